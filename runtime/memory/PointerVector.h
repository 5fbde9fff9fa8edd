// PointerVector: a growable array of pointers that does not own what they point to.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

class PointerVector : public EngineObject {
 public:
  // Starts with a capacity of 8 (the first growth step); when that
  // allocation fails the vector starts empty and the first insert retries.
  PointerVector();
  ~PointerVector();

  PointerVector(const PointerVector&) = delete;
  PointerVector& operator=(const PointerVector&) = delete;

  // Makes room for at least one more item when the capacity is below
  // minimumCapacity. Growth is one step of the rule in nextCapacity whatever
  // minimumCapacity asks for, so reserve(1000) on an empty vector gives 8.
  // False when the new array cannot be had (the vector is unchanged).
  [[nodiscard]] bool reserve(int32_t minimumCapacity);

  // Inserts at index (0..count); false for any other index or when the
  // vector cannot grow.
  [[nodiscard]] bool insertAt(int32_t index, void* pointer);

  // Appends; the new item's index, or -1 when the insert fails.
  [[nodiscard]] int32_t append(void* pointer);

  // The item at index; null for an index outside 0..count - 1.
  void* at(int32_t index) const;

  // Removes and returns the item at index, moving the later items down;
  // null (and nothing changes) for an index outside 0..count - 1.
  void* removeAt(int32_t index);

  int32_t count() const { return m_count; }
  int32_t capacity() const { return m_capacity; }

  // Frees the item array; count and capacity become 0.
  void clear();

  // One growth step: ((capacity * 7) >> 2) + 8 rounded down to a multiple of
  // 8, giving 0, 8, 16, 32, 64, 120, 216, ...; -1 when it would not fit.
  static int32_t nextCapacity(int32_t capacity);

 private:
  int32_t m_count = 0;       //!< items held
  int32_t m_capacity = 0;    //!< items the array has room for
  void** m_items = nullptr;  //!< allocMemory array of m_capacity pointers, or null
};
