// The deferred-free list keeps blocks until it is flushed.
#include "runtime/context/DeferredFreeList.h"

#include <cstring>

#include <gtest/gtest.h>

#include "runtime/memory/Memory.h"
#include "tests/support/LeakCheck.h"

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

// The first blocks wait in the list's own slots, so memory that fails
// cannot make a release lose them; the flush frees them all.
TEST(DeferredFreeList, BlocksWaitWithoutMemoryOfTheirOwn) {
  LeakCheckScope scope;
  {
    DeferredFreeList list;
    void* blocks[DeferredFreeList::kInlineBlocks];
    for (void*& block : blocks) {
      block = allocMemory(4096);
      ASSERT_NE(block, nullptr);
    }
    setAllocationFailureCountdown(1);  // any allocation the list makes fails
    for (void* block : blocks) list.add(block);
    const size_t unused = allocationFailureCountdown();
    setAllocationFailureCountdown(0);
    EXPECT_EQ(unused, 1u);  // the list allocated nothing
    EXPECT_FALSE(list.isEmpty());
    list.flush();
    EXPECT_TRUE(list.isEmpty());
  }
  EXPECT_TRUE(scope.leftNothing());
}

// Past the inline slots a block takes a list node; one that cannot have
// its node is kept rather than freed under the script still reading it.
TEST(DeferredFreeList, ABlockThatCannotWaitIsKeptRatherThanFreedEarly) {
  DeferredFreeList list;
  for (int32_t i = 0; i < DeferredFreeList::kInlineBlocks; ++i) list.add(allocMemory(16));
  char* block = static_cast<char*>(allocMemory(64));
  ASSERT_NE(block, nullptr);
  std::strcpy(block, "still read");
  setAllocationFailureCountdown(1);  // the list's node cannot be had
  list.add(block);
  setAllocationFailureCountdown(0);
  list.flush();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_STREQ(block, "still read");  // not freed: a sanitizer build would report the read
  freeMemory(block);
}

}  // namespace
