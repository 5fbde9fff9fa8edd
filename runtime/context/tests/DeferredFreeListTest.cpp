// The deferred-free list keeps blocks until it is flushed.
#include "runtime/context/DeferredFreeList.h"

#include <cstring>

#include <gtest/gtest.h>

#include "runtime/memory/Memory.h"

namespace {

TEST(DeferredFreeList, BlocksStayReadableUntilTheFlush) {
  DeferredFreeList list;
  EXPECT_TRUE(list.isEmpty());
  char* first = static_cast<char*>(allocMemory(16));
  char* second = static_cast<char*>(allocMemory(4096));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::strcpy(first, "kept");
  list.add(first);
  list.add(second);
  list.add(nullptr);  // nothing to keep
  EXPECT_FALSE(list.isEmpty());
  EXPECT_STREQ(first, "kept");
  list.flush();
  EXPECT_TRUE(list.isEmpty());
  // What is added after a flush goes with the list's destructor.
  list.add(allocMemory(32));
}

TEST(DeferredFreeList, ABlockThatCannotWaitIsKeptRatherThanFreedEarly) {
  DeferredFreeList list;
  char* block = static_cast<char*>(allocMemory(64));
  ASSERT_NE(block, nullptr);
  std::strcpy(block, "still read");
  setAllocationFailureCountdown(1);  // the list's node cannot be had
  list.add(block);
  setAllocationFailureCountdown(0);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_STREQ(block, "still read");  // not freed: a sanitizer build would report the read
  freeMemory(block);
}

}  // namespace
