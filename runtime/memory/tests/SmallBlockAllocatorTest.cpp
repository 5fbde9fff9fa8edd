// Tests of the small-block allocator: the size-class table, the small and
// large paths, the page life of a class, private pools, the revision
// differences, absurd sizes and the sanitizer's poisoning.
#include "runtime/memory/SmallBlockAllocator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory/Memory.h"
#include "runtime/memory/PageArena.h"
#include "runtime/memory/Revision.h"

namespace {

using PageArena::kPageSize;

uintptr_t pageOffset(const void* block) { return reinterpret_cast<uintptr_t>(block) & (kPageSize - 1); }

SmallBlockAllocator& allocator() { return SmallBlockAllocator::process(); }

// Pages held by every size class of the process allocator.
int32_t pagesHeldByClasses() {
  int32_t pages = 0;
  for (size_t size : SmallBlockAllocator::kSizeClassBlockSizes) pages += allocator().sizeClassFor(size)->pagesHeld();
  return pages;
}

TEST(SmallBlockAllocatorTest, EverySmallSizeGetsTheSmallestClassThatHoldsIt) {
  for (size_t size = 0; size <= SmallBlockAllocator::kLargestSmallBlock; ++size) {
    SizeClass* sizeClass = allocator().sizeClassFor(size);
    ASSERT_GE(sizeClass->blockSize(), size) << size;
    ASSERT_EQ(sizeClass->blockSize() % 16, 0u) << size;
    ASSERT_GE(sizeClass->blocksPerPage(), 1) << size;
    ASSERT_LE(sizeClass->blocksPerPage() * sizeClass->blockSize() + sizeof(PageHeader), kPageSize) << size;
    if (size > 16) {
      ASSERT_LT(allocator().sizeClassFor(size - 16)->blockSize(), sizeClass->blockSize() + 16) << size;
    }
  }
  EXPECT_EQ(allocator().sizeClassFor(2032)->blockSize(), 2032u);
}

// Every block of a page of each class lies inside the page, past the header,
// 16-aligned, and none overlaps another.
TEST(SmallBlockAllocatorTest, BlocksOfEveryClassTileTheirPage) {
  for (size_t size : SmallBlockAllocator::kSizeClassBlockSizes) {
    SizeClass pool(size);
    std::vector<char*> blocks;
    for (int32_t i = 0; i < pool.blocksPerPage(); ++i) blocks.push_back(static_cast<char*>(pool.allocateBlock()));
    PageHeader* page = pageHeaderOf(blocks[0]);
    for (size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_EQ(pageHeaderOf(blocks[i]), page) << size;
      ASSERT_GE(pageOffset(blocks[i]), sizeof(PageHeader)) << size;
      ASSERT_LE(pageOffset(blocks[i]) + size, kPageSize) << size;
      ASSERT_EQ(pageOffset(blocks[i]) % 16, 0u) << size;
      if (i > 0) {
        ASSERT_EQ(blocks[i], blocks[i - 1] + size) << size;
      }
    }
    EXPECT_EQ(page->bumpPointer, nullptr) << size;
    EXPECT_EQ(page->inUseCount, pool.blocksPerPage()) << size;
    for (char* block : blocks) returnBlockToPage(block);
  }
}

// 0 pages means a small block from a class.
struct SizeCase {
  size_t size;
  size_t pages;
};

TEST(SmallBlockAllocatorTest, SizeDecidesBetweenClassAndWholePages) {
  const SizeCase cases[] = {
      {0, 0}, {1, 0}, {16, 0}, {17, 0}, {2031, 0}, {2032, 0}, {2033, 1}, {4095, 1}, {4096, 1}, {4097, 2}, {40000, 10},
  };
  for (const SizeCase& test : cases) {
    size_t pagesBefore = PageArena::pagesInUse();
    int32_t classPagesBefore = pagesHeldByClasses();
    void* block = allocMemory(test.size);
    ASSERT_NE(block, nullptr) << test.size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << test.size;
    if (test.pages == 0) {
      EXPECT_NE(pageOffset(block), 0u) << test.size;
      EXPECT_GE(pageHeaderOf(block)->owner->blockSize(), test.size) << test.size;
    } else {
      EXPECT_EQ(pageOffset(block), 0u) << test.size;
      EXPECT_EQ(PageArena::pagesInUse() - pagesBefore, test.pages) << test.size;
      EXPECT_EQ(pagesHeldByClasses(), classPagesBefore) << test.size;
      std::memset(block, 0x77, test.size);
    }
    freeMemory(block);
    if (test.pages != 0) {
      // A large block goes straight back to the arena, past every class.
      EXPECT_EQ(PageArena::pagesInUse(), pagesBefore) << test.size;
      EXPECT_EQ(pagesHeldByClasses(), classPagesBefore) << test.size;
    }
  }
}

// A zeroed block reads as zero even where it reuses memory that an earlier
// block filled: small blocks from a class, runs of the arena's run stacks
// (up to 16 pages) and longer runs from its bins. Each size is filled, freed
// and asked for again zeroed, so the second block is likely the first's.
TEST(SmallBlockAllocatorTest, ZeroedBlocksReadAsZeroWhereverTheirMemoryWasBefore) {
  const SizeCase cases[] = {
      {1, 0}, {100, 0}, {2032, 0}, {2033, 1}, {4096, 1}, {40000, 10}, {65536, 16}, {200000, 49},
  };
  for (const SizeCase& test : cases) {
    void* filled = allocMemory(test.size);
    ASSERT_NE(filled, nullptr) << test.size;
    std::memset(filled, 0x5A, test.size);
    freeMemory(filled);
    size_t pagesBefore = PageArena::pagesInUse();
    auto* block = static_cast<unsigned char*>(allocZeroedMemory(test.size));
    ASSERT_NE(block, nullptr) << test.size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << test.size;
    EXPECT_EQ(pageOffset(block) == 0, test.pages != 0) << test.size;
    if (test.pages != 0) EXPECT_EQ(PageArena::pagesInUse() - pagesBefore, test.pages) << test.size;
    const size_t nonZero = test.size - static_cast<size_t>(std::count(block, block + test.size, 0));
    EXPECT_EQ(nonZero, 0u) << test.size;
    freeMemory(block);
  }
  size_t pagesBefore = PageArena::pagesInUse();
  EXPECT_EQ(allocZeroedMemory(SIZE_MAX), nullptr);
  EXPECT_EQ(allocZeroedMemory(0xFFFFFFFD), nullptr);
  EXPECT_EQ(PageArena::pagesInUse(), pagesBefore);
}

TEST(SmallBlockAllocatorTest, FreeingNullDoesNothing) {
  size_t pagesBefore = PageArena::pagesInUse();
  freeMemory(nullptr);
  allocator().free(nullptr);
  EXPECT_EQ(PageArena::pagesInUse(), pagesBefore);
}

// Sizes whose page count wrapped in 32-bit arithmetic, and sizes no 32-bit
// request can have, fail cleanly in both revisions.
TEST(SmallBlockAllocatorTest, AbsurdSizesFailWithoutWrapping) {
  const size_t refused[] = {
      SIZE_MAX, SIZE_MAX - 3, SIZE_MAX - 4095, size_t{1} << 32, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD,
  };
  size_t pagesBefore = PageArena::pagesInUse();
  for (size_t size : refused) {
    EXPECT_EQ(allocMemory(size), nullptr) << size;
    EXPECT_EQ(PageArena::pagesInUse(), pagesBefore) << size;
  }
}

TEST(SmallBlockAllocatorTest, SizesNearFourGigabytesGetAllTheirPagesOrNone) {
#ifdef ENGINE_SANITIZE
  GTEST_SKIP() << "poisoning 4 GB would write 512 MB of shadow memory";
#else
  // 0xFFFFF001 is the smallest size whose page count wrapped to 0 in 32 bits.
  for (size_t size : {size_t{0xFFFFF001}, size_t{0xFFFFFFFC}}) {
    size_t pagesBefore = PageArena::pagesInUse();
    void* block = allocMemory(size);
    if (block == nullptr) continue;  // the system may refuse 4 GB
    EXPECT_EQ(pageOffset(block), 0u);
    EXPECT_EQ(PageArena::pagesInUse() - pagesBefore, size_t{0x100000}) << size;
    freeMemory(block);
    EXPECT_EQ(PageArena::pagesInUse(), pagesBefore);
  }
#endif
}

// A private pool of 1,008-byte records: four to a page.
class PrivatePoolTest : public testing::Test {
 protected:
  static constexpr size_t kRecordSize = 1008;
  SizeClass m_pool{kRecordSize};
};

TEST_F(PrivatePoolTest, FreedBlocksAreReusedLastFreedFirst) {
  void* blocks[3];
  for (void*& block : blocks) block = m_pool.allocateBlock();
  returnBlockToPage(blocks[0]);
  returnBlockToPage(blocks[2]);
  EXPECT_EQ(m_pool.allocateBlock(), blocks[2]);
  EXPECT_EQ(m_pool.allocateBlock(), blocks[0]);
  // The free list is empty again: the bump pointer serves the next one.
  void* fourth = m_pool.allocateBlock();
  EXPECT_EQ(static_cast<char*>(fourth), static_cast<char*>(blocks[2]) + kRecordSize);
  for (void* block : {blocks[0], blocks[1], blocks[2], fourth}) returnBlockToPage(block);
}

TEST_F(PrivatePoolTest, FullPageLeavesTheListAndAFreshPageIsPrepared) {
  ASSERT_EQ(m_pool.blocksPerPage(), 4);
  size_t pagesBefore = PageArena::pagesInUse();
  void* blocks[4];
  for (void*& block : blocks) block = m_pool.allocateBlock();
  PageHeader* full = pageHeaderOf(blocks[0]);
  EXPECT_EQ(full->bumpPointer, nullptr);
  EXPECT_EQ(full->inUseCount, 4);
  EXPECT_EQ(full->nextPage, nullptr);
  EXPECT_EQ(full->previousPage, nullptr);
  // The list emptied, so a page was fetched for the next request.
  PageHeader* prepared = m_pool.currentPage();
  ASSERT_NE(prepared, nullptr);
  EXPECT_NE(prepared, full);
  EXPECT_EQ(prepared->inUseCount, 0);
  EXPECT_EQ(m_pool.pagesHeld(), 2);
  EXPECT_EQ(PageArena::pagesInUse(), pagesBefore + 2);
  for (void* block : blocks) returnBlockToPage(block);
  // The full page emptied and went back; the prepared one stays.
  EXPECT_EQ(m_pool.pagesHeld(), 1);
  EXPECT_EQ(PageArena::pagesInUse(), pagesBefore + 1);
}

TEST_F(PrivatePoolTest, EmptiedPagesGoBackToThePageSource) {
  size_t pagesBefore = PageArena::pagesInUse();
  void* first[4];
  for (void*& block : first) block = m_pool.allocateBlock();
  void* second = m_pool.allocateBlock();
  ASSERT_NE(pageHeaderOf(second), pageHeaderOf(first[0]));
  EXPECT_EQ(m_pool.pagesHeld(), 2);
  for (void* block : first) returnBlockToPage(block);
  EXPECT_EQ(m_pool.pagesHeld(), 1);
  EXPECT_EQ(m_pool.currentPage(), pageHeaderOf(second));
  returnBlockToPage(second);
  EXPECT_EQ(m_pool.pagesHeld(), 0);
  EXPECT_EQ(m_pool.currentPage(), nullptr);
  EXPECT_EQ(PageArena::pagesInUse(), pagesBefore);
}

TEST(PrivatePoolLifetimeTest, DroppedPoolGivesBackItsPreparedPage) {
  size_t pagesBefore = PageArena::pagesInUse();
  {
    SizeClass pool(40);
    EXPECT_EQ(pool.blockSize(), 48u);
    std::vector<void*> records;
    for (int32_t i = 0; i < pool.blocksPerPage(); ++i) records.push_back(pool.allocateBlock());
    for (void* record : records) returnBlockToPage(record);
    EXPECT_EQ(pool.pagesHeld(), 1);
  }
  EXPECT_EQ(PageArena::pagesInUse(), pagesBefore);
}

// A page that filled and then had a block freed: in the later revision it
// goes back to the head of its class's list and its freed blocks are reused;
// in the base revision it stays off the list until it empties.
enum class NextBlockFrom { kPreparedPage, kFreedBlockOfFullPage };

struct RelinkCase {
  EngineRevision revision;
  NextBlockFrom nextBlock;
  int32_t pagesHeldAtEnd;  // after every block is back
};

TEST_F(PrivatePoolTest, FreeingIntoAFullPageRelinksItOnlyInTheLaterRevision) {
  const RelinkCase cases[] = {
      // The prepared page served a block and emptied again.
      {EngineRevision::kBase, NextBlockFrom::kPreparedPage, 0},
      // The prepared page never served a block and stays.
      {EngineRevision::kLater, NextBlockFrom::kFreedBlockOfFullPage, 1},
  };
  for (const RelinkCase& test : cases) {
    if (test.revision != engineRevision()) continue;
    void* blocks[4];
    for (void*& block : blocks) block = m_pool.allocateBlock();
    PageHeader* full = pageHeaderOf(blocks[0]);
    PageHeader* prepared = m_pool.currentPage();
    returnBlockToPage(blocks[1]);
    returnBlockToPage(blocks[2]);
    void* next = m_pool.allocateBlock();
    if (test.nextBlock == NextBlockFrom::kPreparedPage) {
      EXPECT_EQ(pageHeaderOf(next), prepared);
      EXPECT_EQ(m_pool.currentPage(), prepared);
      EXPECT_EQ(full->nextPage, nullptr);
      returnBlockToPage(next);
      returnBlockToPage(blocks[0]);
      returnBlockToPage(blocks[3]);
    } else {
      EXPECT_EQ(next, blocks[2]);
      EXPECT_EQ(m_pool.currentPage(), full);
      EXPECT_EQ(full->nextPage, prepared);
      EXPECT_EQ(prepared->previousPage, full);
      // Filling it again unlinks it; the page behind becomes current with
      // no previous page.
      EXPECT_EQ(m_pool.allocateBlock(), blocks[1]);
      EXPECT_EQ(m_pool.currentPage(), prepared);
      EXPECT_EQ(prepared->previousPage, nullptr);
      for (void* block : blocks) returnBlockToPage(block);
    }
    EXPECT_EQ(m_pool.pagesHeld(), test.pagesHeldAtEnd);
  }
}

// A process class keeps one emptied page for its next request instead of
// handing it to the arena and fetching it again; a second empty page goes
// back. A private pool keeps none (the tests of the pool above).
TEST(SmallBlockAllocatorTest, ProcessClassKeepsOneEmptiedPage) {
  constexpr size_t kSize = 1344;  // three blocks a page, used by nothing else here
  SizeClass* sizeClass = allocator().sizeClassFor(kSize);
  ASSERT_EQ(sizeClass->blocksPerPage(), 3);
  void* warm = allocMemory(kSize);
  freeMemory(warm);
  size_t pagesBefore = PageArena::pagesInUse();
  int32_t heldBefore = sizeClass->pagesHeld();
  ASSERT_EQ(sizeClass->emptyPagesHeld(), 1);
  // One block that comes and goes reuses the kept page every time.
  for (int i = 0; i < 100; ++i) {
    void* block = allocMemory(kSize);
    ASSERT_EQ(pageHeaderOf(block), pageHeaderOf(warm));
    freeMemory(block);
  }
  EXPECT_EQ(PageArena::pagesInUse(), pagesBefore);
  // Three pages' worth of blocks, all freed: one empty page stays.
  std::vector<void*> blocks;
  for (int i = 0; i < 9; ++i) blocks.push_back(allocMemory(kSize));
  EXPECT_GE(sizeClass->pagesHeld(), heldBefore + 2);
  for (void* block : blocks) freeMemory(block);
  EXPECT_EQ(sizeClass->pagesHeld(), heldBefore);
  EXPECT_EQ(sizeClass->emptyPagesHeld(), 1);
  ASSERT_NE(sizeClass->currentPage(), nullptr);
  EXPECT_EQ(sizeClass->currentPage()->inUseCount, 0);
  EXPECT_EQ(PageArena::pagesInUse(), pagesBefore);
}

// Several threads take blocks of one class at once; no block is handed out
// twice, and blocks freed on other threads go back correctly.
TEST(SmallBlockAllocatorTest, ThreadsNeverGetTheSameBlock) {
  constexpr int kThreads = 4;
  constexpr int kBlocksPerThread = 20000;
  std::vector<std::vector<void*>> taken(kThreads);
  std::atomic<bool> start{false};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      while (!start.load()) std::this_thread::yield();
      for (int i = 0; i < kBlocksPerThread; ++i) taken[thread].push_back(allocMemory(64));
    });
  }
  start = true;
  for (std::thread& thread : threads) thread.join();
  std::vector<void*> all;
  for (const std::vector<void*>& blocks : taken) all.insert(all.end(), blocks.begin(), blocks.end());
  EXPECT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  // Each thread frees the blocks another took.
  threads.clear();
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      for (void* block : taken[(thread + 1) % kThreads]) freeMemory(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  SizeClass* sizeClass = allocator().sizeClassFor(64);
  EXPECT_LE(sizeClass->pagesHeld(), 1);
}

#ifdef ENGINE_SANITIZE

bool isPoisoned(const void* address) { return __asan_address_is_poisoned(address) != 0; }

// How many bytes of a fresh small block are addressable: the request in the
// base revision, the request raised to a multiple of 4 in the later one.
struct AddressableCase {
  EngineRevision revision;
  size_t requested;
  size_t addressable;
};

TEST(SmallBlockPoisoningTest, OnlyTheRequestedBytesAreAddressable) {
  const AddressableCase cases[] = {
      {EngineRevision::kBase, 13, 13},   {EngineRevision::kLater, 13, 16},
      {EngineRevision::kBase, 100, 100}, {EngineRevision::kLater, 100, 100},
      {EngineRevision::kBase, 2033, 2033}, {EngineRevision::kLater, 2033, 2036},
  };
  for (const AddressableCase& test : cases) {
    if (test.revision != engineRevision()) continue;
    char* block = static_cast<char*>(allocMemory(test.requested));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(__asan_region_is_poisoned(block, test.addressable), nullptr) << test.requested;
    EXPECT_TRUE(isPoisoned(block + test.addressable)) << test.requested;
    freeMemory(block);
  }
}

TEST(SmallBlockPoisoningTest, FreedBlocksAndUnusedPageSpaceArePoisoned) {
  SizeClass pool(64);
  char* block = static_cast<char*>(pool.allocateBlock());
  char* unused = block + 64;
  EXPECT_TRUE(isPoisoned(unused));
  EXPECT_TRUE(isPoisoned(reinterpret_cast<char*>(pageHeaderOf(block)) + kPageSize - 1));
  char* other = static_cast<char*>(pool.allocateBlock());
  returnBlockToPage(block);
  EXPECT_TRUE(isPoisoned(block));
  EXPECT_TRUE(isPoisoned(block + 63));
  returnBlockToPage(other);

  char* large = static_cast<char*>(allocMemory(5000));
  EXPECT_TRUE(isPoisoned(large + 5000));
  EXPECT_TRUE(isPoisoned(large + 2 * kPageSize - 1));
  freeMemory(large);
  EXPECT_TRUE(isPoisoned(large));
}

TEST(SmallBlockPoisoningDeathTest, UseAfterFreeAndDoubleFreeAreReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        char* volatile block = static_cast<char*>(allocMemory(32));
        freeMemory(block);
        block[3] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        void* block = allocMemory(48);
        freeMemory(block);
        freeMemory(block);
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        char* volatile block = static_cast<char*>(allocMemory(20));
        block[20] = 1;
      },
      "use-after-poison");
}

#endif  // ENGINE_SANITIZE

}  // namespace
