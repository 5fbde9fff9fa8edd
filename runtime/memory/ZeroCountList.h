// The later revision's list of counted objects that lost their last counted reference.
#pragma once

#include <cstddef>
#include <cstdint>

class CountedObject;

// The set of a collector's counted objects whose biased count is 1 (no
// counted references). Each listed object carries the listed bit and its
// position here, so insert and remove are O(1). The list is not a root: the
// tracing collector may free a listed object that nothing reaches, and the
// object's destructor takes it off the list.
class ZeroCountList {
 public:
  ZeroCountList() = default;
  ~ZeroCountList();
  ZeroCountList(const ZeroCountList&) = delete;
  ZeroCountList& operator=(const ZeroCountList&) = delete;

  // Lists object and sets its listed bit. When the list cannot grow the
  // object stays unlisted and is left to the tracing collector.
  void insert(CountedObject* object);
  // Takes object off the list and clears its listed bit; nothing if unlisted.
  void remove(CountedObject* object);
  // Destroys and frees every listed object, also those that destructors list
  // while the flush runs. Returns the number of objects freed.
  size_t flush();

  size_t size() const { return m_count; }
  bool contains(const CountedObject* object) const;

 private:
  [[nodiscard]] bool grow();

  CountedObject** m_items = nullptr;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
};
