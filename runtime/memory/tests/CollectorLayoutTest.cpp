// Collected page layout: size-class reciprocals, the page-kind map,
// findObjectStart, isMarked and the block storage the collector hands out.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/memory/CollectedPage.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/Memory.h"

namespace {

// Checks the layout that lets the collector work back from a bare address to its block, its owner
// and its mark. Small blocks are reached through the header at the start of their page and their
// size class, large objects through the page-kind map and the header below their first byte. The
// two size-class tests read only the constant table and need no collector. The others each get a
// new collector, and blocks they leave allocated go when TearDown deletes it.
class CollectorLayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    m_collector = Collector::create(nullptr);
    ASSERT_NE(m_collector, nullptr);
  }
  // GoogleTest also calls this after a fatal failure in SetUp; the pointer is null then, and
  // deleting null does nothing.
  void TearDown() override { delete m_collector; }
  Collector* m_collector = nullptr;
};

TEST(SizeClassTest, ReciprocalGivesTheBlockIndexAtEveryOffsetOfEveryClass) {
  for (const SizeClassRecord& record : kSizeClasses) {
    SCOPED_TRACE(record.blockSize);
    ASSERT_GT(record.blocksPerPage, 0);
    EXPECT_LE(size_t{record.blocksPerPage} * record.blockSize, kSmallPageSpan);
    // Tries each offset up to the end of the page, because a rounded reciprocal can go wrong at a
    // single offset beside a block boundary. The range includes any tail left after the last whole
    // block.
    for (uint32_t offset = 0; offset < PageArena::kPageSize - kFirstBlockOffset; ++offset) {
      // Multiply and shift must equal the division exactly: with 112-byte blocks, offset 111 gives
      // 0, and 112 to 223 give 1.
      uint32_t index = (offset * record.reciprocal) >> record.shift;
      ASSERT_EQ(index, offset / record.blockSize) << "offset " << offset;
    }
  }
}

TEST(SizeClassTest, EverySizeGoesToTheSmallestClassThatHoldsIt) {
  for (size_t size = 1; size <= kLargestSmallBlock; ++size) {
    size_t index = sizeClassIndexFor(size);
    ASSERT_GE(kSizeClasses[index].blockSize, size);
    // The next smaller class must be too small for the size, which rules out wasteful choices;
    // class 0 has no smaller neighbour.
    if (index > 0) {
      ASSERT_LT(kSizeClasses[index - 1].blockSize, size);
    }
  }
}

TEST_F(CollectorLayoutTest, SmallBlocksAreZeroedAlignedAndNeverAtOffsetSixteen) {
  for (size_t size : {1u, 8u, 16u, 24u, 100u, 1000u, 1936u}) {
    for (int repeat = 0; repeat < 40; ++repeat) {
      auto* block = static_cast<unsigned char*>(m_collector->allocate(size, kAllocationScanned, 3));
      ASSERT_NE(block, nullptr);
      uintptr_t address = reinterpret_cast<uintptr_t>(block);
      EXPECT_EQ(address % 16, 0u);
      // Large objects start at this page offset, so a small block starting there could not be told
      // from one by its offset alone.
      EXPECT_NE(address & kPageOffsetMask, kLargeObjectOffset);
      EXPECT_EQ(pageKindOf(block), PageKind::kSmallBlocks);
      for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << size;
      // Dirties the block before freeing it, so that a later round that gets the same memory back
      // fails the zero check unless the allocator clears it.
      std::memset(block, 0xAB, size);
      m_collector->freeBlock(block);
    }
  }
}

TEST_F(CollectorLayoutTest, PageHeaderNamesTheCollectorAndDescribesTheBlocks) {
  void* block = m_collector->allocate(100, kAllocationScanned, 4);
  ASSERT_NE(block, nullptr);
  // Clearing the page-offset bits of a small block's address gives its page header.
  auto* page = reinterpret_cast<CollectedPageHeader*>(reinterpret_cast<uintptr_t>(block) & ~kPageOffsetMask);
  EXPECT_EQ(page->collector, m_collector);
  EXPECT_EQ(Collector::owning(block), m_collector);
  // The 100 bytes asked for are rounded up to the 112-byte class, and the header records the class
  // size, not the request.
  EXPECT_EQ(page->blockSize, 112);
  EXPECT_EQ(page->sizeClass->blockSize, 112);
  EXPECT_EQ(page->markArray, page->marks);
  // firstBlock is an address, not an offset, and blocks lie at whole multiples of the block size
  // from it.
  EXPECT_EQ((reinterpret_cast<uintptr_t>(block) - page->firstBlock) % 112, 0u);
}

TEST_F(CollectorLayoutTest, FindObjectStartMapsEveryInteriorAddressOfASmallBlock) {
  for (size_t classIndex = 0; classIndex < kSizeClassCount; ++classIndex) {
    size_t size = kSizeClasses[classIndex].blockSize;
    char* first = static_cast<char*>(m_collector->allocate(size, 0, 3));
    // When both blocks share a page, at least one has an index above 0, so a lookup that always
    // gave the page's first block would fail.
    char* second = static_cast<char*>(m_collector->allocate(size, 0, 3));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (char* block : {first, second}) {
      for (size_t offset = 0; offset < size; ++offset) {
        ASSERT_EQ(Collector::findObjectStart(block + offset), block) << size << " +" << offset;
      }
    }
  }
}

TEST_F(CollectorLayoutTest, FindObjectStartOfALargeObjectIsItsFirstPagePlusSixteen) {
  // The object starts 16 bytes into its first page, so five pages of payload spill onto a sixth:
  // the last byte lies at offset 15 there.
  constexpr size_t kBytes = 5 * PageArena::kPageSize;
  char* object = static_cast<char*>(m_collector->allocate(kBytes, kAllocationScanned, 3));
  ASSERT_NE(object, nullptr);
  uintptr_t firstPage = reinterpret_cast<uintptr_t>(object) - kLargeObjectOffset;
  EXPECT_EQ(firstPage & kPageOffsetMask, 0u);
  EXPECT_EQ(pageKindOf(object), PageKind::kLargeFirst);
  EXPECT_EQ(pageKindOf(reinterpret_cast<void*>(firstPage + PageArena::kPageSize)), PageKind::kLargeContinuation);
  // Inside the third page, at its start, in its middle and at the last byte of the object.
  for (uintptr_t address : {firstPage + 2 * PageArena::kPageSize, firstPage + 2 * PageArena::kPageSize + 1234,
                            reinterpret_cast<uintptr_t>(object) + kBytes - 1, reinterpret_cast<uintptr_t>(object)}) {
    EXPECT_EQ(Collector::findObjectStart(reinterpret_cast<void*>(address)), object);
  }
  for (size_t i = 0; i < kBytes; i += 512) ASSERT_EQ(object[i], 0);
  m_collector->freeBlock(object);
  // The freed address is only looked up in the map, never read.
  EXPECT_EQ(pageKindOf(object), PageKind::kNotCollected);
}

// Objects of many pages, placed at every phase of the map's four pages to
// a byte, and each next to another large object: every page of each maps to
// its own start, never to the neighbour's.
TEST_F(CollectorLayoutTest, EveryPageOfABigObjectFindsItsStart) {
  for (size_t pages : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 33u, 300u}) {
    char* before = static_cast<char*>(m_collector->allocate(pages * PageArena::kPageSize, kAllocationScanned, 3));
    char* object = static_cast<char*>(m_collector->allocate(pages * PageArena::kPageSize, kAllocationScanned, 3));
    ASSERT_NE(before, nullptr);
    ASSERT_NE(object, nullptr);
    for (char* start : {before, object}) {
      for (size_t page = 0; page < pages; ++page) {
        // The added bytes cycle through 0, 1000 and 2000, so the lookups do not all fall at the
        // same place in a page: page 4 is tried at 4 pages + 1000.
        const size_t offset = page * PageArena::kPageSize + (page % 3) * 1000;
        ASSERT_EQ(Collector::findObjectStart(start + offset), start) << pages << " pages, page " << page;
      }
    }
    m_collector->freeBlock(object);
    m_collector->freeBlock(before);
  }
}

TEST_F(CollectorLayoutTest, AddressesOutsideCollectedPagesAreTheirOwnStart) {
  int local = 0;
  void* engineBlock = allocMemory(64);
  ASSERT_NE(engineBlock, nullptr);
  // A stack variable, an engine allocation, null and a tiny integer. The last two cannot be read,
  // so the lookup has to reject them before it touches any page header. The unchanged address it
  // returns does not show that an object starts there; owning and pageKindOf tell the difference.
  for (const void* address : {static_cast<const void*>(&local), static_cast<const void*>(engineBlock),
                              static_cast<const void*>(nullptr), reinterpret_cast<const void*>(uintptr_t{8})}) {
    EXPECT_EQ(Collector::findObjectStart(address), address);
    EXPECT_EQ(pageKindOf(address), PageKind::kNotCollected);
    EXPECT_EQ(Collector::owning(address), nullptr);
  }
  freeMemory(engineBlock);
}

TEST_F(CollectorLayoutTest, FreedSmallPagesReturnToTheArena) {
  size_t before = m_collector->pagesHeld();
  void* blocks[600];
  for (void*& block : blocks) {
    block = m_collector->allocate(64, 0, 3);
    ASSERT_NE(block, nullptr);
  }
  // 600 blocks of 64 bytes are 38,400 bytes, enough to need more than five new pages.
  EXPECT_GT(m_collector->pagesHeld(), before + 5);
  // Freeing alone must give the pages back; no collection cycle runs here.
  for (void* block : blocks) m_collector->freeBlock(block);
  // One emptied page may stay as the class's spare.
  EXPECT_LE(m_collector->pagesHeld(), before + 1);
  EXPECT_EQ(m_collector->blocksInUse(), 0u);
}

TEST_F(CollectorLayoutTest, ArrayAllocationRejectsOverflowingSizes) {
  // With a 64-bit size_t the product wraps to SIZE_MAX - 7, and 16 more bytes for a large object's
  // header would wrap that to 8. Unchecked, such sums end in a tiny block for a huge request.
  EXPECT_EQ(m_collector->allocateArray(SIZE_MAX / 4, 8, 3, 3), nullptr);
  EXPECT_EQ(m_collector->allocate(SIZE_MAX - 8, 0, 3), nullptr);
  // 64 + (SIZE_MAX - 10) wraps to 53, so the sum needs a check of its own.
  EXPECT_EQ(allocCollectedBlock(*m_collector, 64, SIZE_MAX - 10), nullptr);
  void* array = m_collector->allocateArray(10, 8, 3, 3);
  ASSERT_NE(array, nullptr);
  // Byte 79 is the last of the 10 * 8 bytes.
  EXPECT_EQ(Collector::findObjectStart(static_cast<char*>(array) + 79), array);
}

TEST_F(CollectorLayoutTest, IsMarkedReadsTheNibbleOrTheLargeFlagWord) {
  char* small = static_cast<char*>(m_collector->allocate(48, 0, 3));
  char* neighbour = static_cast<char*>(m_collector->allocate(48, 0, 3));
  char* large = static_cast<char*>(m_collector->allocate(3 * PageArena::kPageSize, 0, 3));
  ASSERT_TRUE(small && neighbour && large);
  EXPECT_FALSE(Collector::isMarked(small));
  EXPECT_FALSE(Collector::isMarked(large));
  auto* page = reinterpret_cast<CollectedPageHeader*>(reinterpret_cast<uintptr_t>(small) & ~kPageOffsetMask);
  uint32_t index = smallBlockIndex(page, reinterpret_cast<uintptr_t>(small));
  // Two blocks share a mark byte, one nibble each, and the mark is the nibble's lowest bit. Index
  // 5 uses byte 2 and mask 0x10. The exclusive or sets the bit here because the block was just
  // seen unmarked.
  page->markArray[index >> 1] ^= static_cast<uint8_t>(1u << ((index & 1) * 4));
  EXPECT_TRUE(Collector::isMarked(small));
  EXPECT_FALSE(Collector::isMarked(neighbour));
  // The same flip clears the mark again, so the collector is deleted with its marks as they were.
  page->markArray[index >> 1] ^= static_cast<uint8_t>(1u << ((index & 1) * 4));
  // A large object's mark is bit 0 of the flag word in the header just below it; the other bits of
  // the word must stay as they are.
  reinterpret_cast<LargeObjectHeader*>(large - kLargeObjectOffset)->flagWord |= 1;
  EXPECT_TRUE(Collector::isMarked(large));
  reinterpret_cast<LargeObjectHeader*>(large - kLargeObjectOffset)->flagWord &= ~uintptr_t{1};
}

}  // namespace
