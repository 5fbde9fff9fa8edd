// CountedBlock: the release rule of plainly allocated records that carry a count.
#pragma once

#include <cassert>
#include <cstdint>

#include "runtime/memory/Memory.h"

// A record from allocMemory whose second word counts its holders. The
// record's own first word stays its owner's; only the count is read here.
//
//   +0  first word (the record's own)
//   +8  count word: holders of the record
class CountedBlock {
 public:
  static uintptr_t& countWord(void* record) { return static_cast<uintptr_t*>(record)[1]; }

  // Lowers the count by one and frees the record with freeMemory when it
  // reaches zero. A count of zero here is a release without a matching
  // hold; it is refused rather than wrapped round to a huge count.
  static void release(void* record) {
    if (record == nullptr) return;
    uintptr_t& count = countWord(record);
    assert(count != 0 && "CountedBlock released more often than it was held");
    if (count == 0) return;
    if (--count == 0) freeMemory(record);
  }
};

static_assert(sizeof(uintptr_t) == sizeof(void*), "the count is the record's second pointer-sized word");
