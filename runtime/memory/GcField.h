// Typed pointer fields of collected objects whose every store runs the write barrier.
#pragma once

#include "runtime/memory/Collector.h"

// A pointer field. The only way to change it is assignment (or assign),
// which goes through storePointerWithBarrier; there is no writable access to
// the raw pointer. Zero-filled storage is a null field. A GcField outside
// collected memory behaves as a plain pointer.
template <typename T>
class GcField {
 public:
  GcField() = default;
  GcField(const GcField&) = delete;
  GcField& operator=(const GcField&) = delete;

  GcField& operator=(T* pointer) {
    assign(pointer);
    return *this;
  }
  void assign(T* pointer) {
    storePointerWithBarrier(static_cast<void*>(&m_pointer), const_cast<void*>(static_cast<const void*>(pointer)));
  }

  // Stores null, which needs no barrier (clearPointerSlot).
  void clear() { clearPointerSlot(static_cast<void*>(&m_pointer)); }

  T* get() const { return m_pointer; }
  T* operator->() const { return m_pointer; }
  operator T*() const { return m_pointer; }
  explicit operator bool() const { return m_pointer != nullptr; }

 private:
  T* m_pointer = nullptr;
};
static_assert(sizeof(GcField<int>) == sizeof(void*));

// The later revision's name for the same field.
template <typename T>
using BarrieredPointer = GcField<T>;
