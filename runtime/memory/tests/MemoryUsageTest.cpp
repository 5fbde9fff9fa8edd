// The allocator's live-block accounting: small and large blocks counted
// with the bytes they occupy, private pools left out, exact under threads.
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory/Memory.h"
#include "runtime/memory/PageArena.h"
#include "runtime/memory/SmallBlockAllocator.h"
#include "tests/support/LeakCheck.h"

namespace {

struct UsageCase {
  size_t size;
  size_t bytes;  // what the block occupies
};

TEST(MemoryUsage, EachBlockCountsItsClassBlockOrItsPages) {
  // The later revision rounds requests to 4 bytes first; none of these
  // sizes changes class or page count by that.
  const UsageCase cases[] = {
      {0, 16}, {1, 16}, {16, 16}, {17, 32}, {257, 288}, {2032, 2032}, {2033, 4096}, {4097, 8192}, {40000, 40960},
  };
  for (const UsageCase& c : cases) {
    const MemoryUsage before = memoryUsage();
    void* block = allocMemory(c.size);
    ASSERT_NE(block, nullptr);
    const MemoryUsage during = memoryUsage();
    EXPECT_EQ(during.blocks, before.blocks + 1) << c.size;
    EXPECT_EQ(during.bytes, before.bytes + c.bytes) << c.size;
    freeMemory(block);
    const MemoryUsage after = memoryUsage();
    EXPECT_EQ(after.blocks, before.blocks) << c.size;
    EXPECT_EQ(after.bytes, before.bytes) << c.size;
  }
}

TEST(MemoryUsage, RefusedRequestsAndNullFreesChangeNothing) {
  LeakCheckScope scope;
  EXPECT_EQ(allocMemory(SmallBlockAllocator::kLargestRequest + 1), nullptr);
  EXPECT_EQ(allocMemory(SIZE_MAX), nullptr);
  freeMemory(nullptr);
  EXPECT_TRUE(scope.leftNothing());
}

TEST(MemoryUsage, PrivatePoolsAreNotCounted) {
  LeakCheckScope scope;
  {
    SizeClass pool(48);
    std::vector<void*> records;
    for (int32_t i = 0; i < pool.blocksPerPage() + 3; ++i) records.push_back(pool.allocateBlock());
    EXPECT_EQ(scope.blocksLeft(), 0);
    for (void* record : records) returnBlockToPage(record);
  }
  EXPECT_TRUE(scope.leftNothing());
}

TEST(MemoryUsage, TheScopeReportsWhatWasLeft) {
  LeakCheckScope scope;
  void* small = allocMemory(100);
  void* large = allocMemory(5000);
  EXPECT_EQ(scope.blocksLeft(), 2);
  EXPECT_EQ(scope.bytesLeft(), 112 + 8192);
  const testing::AssertionResult result = scope.leftNothing();
  EXPECT_FALSE(result);
  EXPECT_STREQ(result.message(), "2 engine block(s) of 8304 byte(s) left behind");
  freeMemory(small);
  freeMemory(large);
  EXPECT_TRUE(scope.leftNothing());
}

// Threads that allocate and free across classes and pages, each freeing
// some of its blocks on another thread, leave the counts where they were.
TEST(MemoryUsage, CountsStayExactUnderThreads) {
  constexpr int kThreads = 4;
  constexpr int kBlocksPerThread = 20000;
  LeakCheckScope scope;
  std::vector<std::vector<void*>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &kept] {
      uint32_t state = 12345u + static_cast<uint32_t>(t);
      for (int i = 0; i < kBlocksPerThread; ++i) {
        state = state * 1103515245u + 12345u;
        const size_t size = (state >> 8) % 64 == 0 ? 3000 + (state >> 16) % 9000 : (state >> 12) % 600;
        void* block = allocMemory(size);
        if (block == nullptr) continue;
        if (i % 3 == 0) {
          kept[t].push_back(block);
        } else {
          freeMemory(block);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  EXPECT_GT(scope.blocksLeft(), 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &kept] {
      for (void* block : kept[(t + 1) % kThreads]) freeMemory(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(scope.leftNothing());
}

}  // namespace
