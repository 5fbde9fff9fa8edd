// One-word counted holders of counted objects.
#pragma once

#include <type_traits>

#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/memory/Revision.h"

// A one-word holder that owns one counted reference. It does not release on
// destruction: its owner releases it explicitly (as the engine's teardown
// paths do). Stores run the write barrier when the holder lies in collected
// memory. Its reference always counts as held from outside collected memory
// (it keeps the object a root of the collector), wherever the holder lies.
template <typename T>
class GcRef {
 public:
  GcRef() = default;
  GcRef(const GcRef&) = delete;
  GcRef& operator=(const GcRef&) = delete;

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  // Releases the held object, stores object (or null) and adds a reference to it.
  T* assign(T* object) {
    static_assert(std::is_base_of_v<CountedObject, T>, "GcRef holds counted objects");
    if (m_object != nullptr) static_cast<CountedObject*>(m_object)->release();
    storePointerWithBarrier(static_cast<void*>(&m_object), static_cast<void*>(object));
    if (object != nullptr) static_cast<CountedObject*>(object)->addReference();
    return object;
  }

  // Releases the held object. The base revision's holder keeps its pointer;
  // the later revision's is cleared.
  void release() {
    if (m_object == nullptr) return;
    static_cast<CountedObject*>(m_object)->release();
    if (isLaterRevision()) storePointerWithBarrier(static_cast<void*>(&m_object), nullptr);
  }

 private:
  T* m_object = nullptr;
};
