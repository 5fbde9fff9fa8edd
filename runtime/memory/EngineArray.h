// EngineArray: a growable array of plain items over allocMemory whose growth reports failure.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "runtime/memory/Memory.h"

// The engine's stand-in for std::vector. A standard container can only
// report a failed allocation by throwing, and the engine throws nothing, so
// under allocMemory it would end the process when memory runs out; this
// array instead returns false from every operation that needs memory and
// leaves its items as they were. Items are trivially copyable: they move by
// memcpy and need no destructor.
template <typename T>
class EngineArray {
  static_assert(std::is_trivially_copyable_v<T>, "EngineArray moves its items by memcpy");

 public:
  EngineArray() = default;
  ~EngineArray() { freeMemory(m_items); }
  EngineArray(const EngineArray&) = delete;
  EngineArray& operator=(const EngineArray&) = delete;
  EngineArray(EngineArray&& other) noexcept
      : m_items(other.m_items), m_size(other.m_size), m_capacity(other.m_capacity) {
    other.m_items = nullptr;
    other.m_size = 0;
    other.m_capacity = 0;
  }

  // Room for at least capacity items; false when the array cannot grow.
  [[nodiscard]] bool reserve(size_t capacity) {
    if (capacity <= m_capacity) return true;
    if (capacity > kMaxBytes / sizeof(T)) return false;
    T* items = static_cast<T*>(allocMemory(capacity * sizeof(T)));
    if (items == nullptr) return false;
    if (m_size > 0) std::memcpy(items, m_items, m_size * sizeof(T));
    freeMemory(m_items);
    m_items = items;
    m_capacity = capacity;
    return true;
  }

  // Appends a copy of item; false (nothing appended) when the array cannot grow.
  [[nodiscard]] bool append(const T& item) {
    if (m_size == m_capacity && !reserve(m_capacity < kFirstCapacity ? kFirstCapacity : m_capacity * 2)) {
      return false;
    }
    m_items[m_size++] = item;
    return true;
  }

  // count copies of item in place of the items; false (unchanged) when the
  // room cannot be had.
  [[nodiscard]] bool assign(size_t count, const T& item) {
    if (!reserve(count)) return false;
    for (size_t index = 0; index < count; ++index) m_items[index] = item;
    m_size = count;
    return true;
  }

  void removeLast() { m_size -= 1; }
  void clear() { m_size = 0; }

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  T& operator[](size_t index) { return m_items[index]; }
  const T& operator[](size_t index) const { return m_items[index]; }
  T& back() { return m_items[m_size - 1]; }
  const T& back() const { return m_items[m_size - 1]; }
  T* begin() { return m_items; }
  T* end() { return m_items + m_size; }
  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_size; }

 private:
  // The first growth gives room for this many items; later ones double.
  static constexpr size_t kFirstCapacity = 8;
  // No array asks for more bytes than this (allocMemory refuses far less).
  static constexpr size_t kMaxBytes = size_t{1} << 40;

  T* m_items = nullptr;   //!< allocMemory array of m_capacity items, or null
  size_t m_size = 0;      //!< items held
  size_t m_capacity = 0;  //!< items the array has room for
};
