// Several threads allocate and free millions of blocks of random sizes
// through allocMemory and freeMemory, handing blocks to each other so that
// many are freed on another thread; every block carries a pattern that must
// be intact when it is freed, and every page goes back in the end.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory/Memory.h"
#include "runtime/memory/PageArena.h"
#include "runtime/memory/SmallBlockAllocator.h"

namespace {

constexpr int kThreads = 4;
#ifdef ENGINE_SANITIZE
constexpr int kAllocationsPerThread = 150000;
#else
constexpr int kAllocationsPerThread = 600000;
#endif
constexpr int kLiveBlocksPerThread = 4096;
// One free in four hands the block to the next thread instead.
constexpr unsigned kHandOverOneIn = 4;
constexpr int kInboxDrainInterval = 64;

struct Block {
  unsigned char* memory = nullptr;
  size_t size = 0;
  uint64_t serial = 0;
};

unsigned char tagOf(uint64_t serial) { return static_cast<unsigned char>(serial * 131 + (serial >> 40)); }

// Mostly small sizes, as the engine asks for, with a tail of large blocks
// up to 40,000 bytes.
size_t randomSize(std::mt19937& random) {
  unsigned bucket = random() % 100;
  if (bucket < 60) return 1 + random() % 256;
  if (bucket < 90) return 257 + random() % (2032 - 256);
  if (bucket < 95) return 2033 + random() % (8192 - 2032);
  return 8193 + random() % (40000 - 8192);
}

// The block is filled with its tag byte and carries its serial at both ends.
void fillBlock(const Block& block) {
  std::memset(block.memory, tagOf(block.serial), block.size);
  if (block.size >= 16) {
    std::memcpy(block.memory, &block.serial, 8);
    std::memcpy(block.memory + block.size - 8, &block.serial, 8);
  }
}

bool blockIsIntact(const Block& block) {
  unsigned char tag = tagOf(block.serial);
  if (block.size < 16) {
    for (size_t i = 0; i < block.size; ++i) {
      if (block.memory[i] != tag) return false;
    }
    return true;
  }
  uint64_t head;
  uint64_t tail;
  std::memcpy(&head, block.memory, 8);
  std::memcpy(&tail, block.memory + block.size - 8, 8);
  if (head != block.serial || tail != block.serial) return false;
  // Every middle byte equals the tag: the first one does, and each equals
  // the next.
  size_t middle = block.size - 16;
  return middle == 0 || (block.memory[8] == tag && std::memcmp(block.memory + 8, block.memory + 9, middle - 1) == 0);
}

struct Inbox {
  std::mutex lock;
  std::vector<Block> blocks;
};

struct Totals {
  std::atomic<int64_t> allocations{0};
  std::atomic<int64_t> freedElsewhere{0};
  std::atomic<int> nullBlocks{0};
  std::atomic<int> misalignedBlocks{0};
  std::atomic<int> wrongPath{0};
  std::atomic<int> damagedBlocks{0};
};

void checkAndFree(const Block& block, Totals& totals) {
  if (!blockIsIntact(block)) totals.damagedBlocks++;
  freeMemory(block.memory);
}

void drainInbox(Inbox& inbox, Totals& totals) {
  std::vector<Block> received;
  {
    std::lock_guard<std::mutex> guard(inbox.lock);
    received.swap(inbox.blocks);
  }
  for (const Block& block : received) checkAndFree(block, totals);
  totals.freedElsewhere += static_cast<int64_t>(received.size());
}

void runThread(int thread, std::vector<Inbox>& inboxes, Totals& totals) {
  std::mt19937 random(977 * (thread + 1));
  std::vector<Block> live(kLiveBlocksPerThread);
  Inbox& next = inboxes[(thread + 1) % kThreads];
  uint64_t serial = static_cast<uint64_t>(thread) << 40;
  for (int step = 0; step < kAllocationsPerThread; ++step) {
    Block& slot = live[random() % kLiveBlocksPerThread];
    if (slot.memory != nullptr) {
      if (random() % kHandOverOneIn == 0) {
        std::lock_guard<std::mutex> guard(next.lock);
        next.blocks.push_back(slot);
      } else {
        checkAndFree(slot, totals);
      }
    }
    slot.size = randomSize(random);
    slot.serial = ++serial;
    slot.memory = static_cast<unsigned char*>(allocMemory(slot.size));
    totals.allocations++;
    if (slot.memory == nullptr) {
      totals.nullBlocks++;
      continue;
    }
    uintptr_t address = reinterpret_cast<uintptr_t>(slot.memory);
    if (address % 16 != 0) totals.misalignedBlocks++;
    bool pageAligned = address % PageArena::kPageSize == 0;
    if (pageAligned != (slot.size > SmallBlockAllocator::kLargestSmallBlock)) totals.wrongPath++;
    fillBlock(slot);
    if (step % kInboxDrainInterval == 0) drainInbox(inboxes[thread], totals);
  }
  for (const Block& block : live) {
    if (block.memory != nullptr) checkAndFree(block, totals);
  }
}

// Pages of the arena in use beyond the pages the size classes hold. A class
// may keep one empty page fetched ahead for its next request; every other
// page must be back with the arena.
int64_t pagesOutsideSizeClasses() {
  int64_t held = 0;
  for (size_t size : SmallBlockAllocator::kSizeClassBlockSizes) {
    held += SmallBlockAllocator::process().sizeClassFor(size)->pagesHeld();
  }
  return static_cast<int64_t>(PageArena::pagesInUse()) - held;
}

TEST(AllocatorStressTest, ThreadsExchangingRandomBlocksLoseNothing) {
  int64_t pagesBefore = pagesOutsideSizeClasses();
  std::vector<Inbox> inboxes(kThreads);
  Totals totals;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back(runThread, thread, std::ref(inboxes), std::ref(totals));
  }
  for (std::thread& thread : threads) thread.join();
  for (Inbox& inbox : inboxes) drainInbox(inbox, totals);

  EXPECT_EQ(totals.allocations.load(), int64_t{kThreads} * kAllocationsPerThread);
  EXPECT_GT(totals.freedElsewhere.load(), totals.allocations.load() / 10);
  EXPECT_EQ(totals.nullBlocks.load(), 0);
  EXPECT_EQ(totals.misalignedBlocks.load(), 0);
  EXPECT_EQ(totals.wrongPath.load(), 0);
  EXPECT_EQ(totals.damagedBlocks.load(), 0);
  EXPECT_EQ(pagesOutsideSizeClasses(), pagesBefore);
  for (size_t size : SmallBlockAllocator::kSizeClassBlockSizes) {
    SizeClass* sizeClass = SmallBlockAllocator::process().sizeClassFor(size);
    EXPECT_LE(sizeClass->pagesHeld(), 1) << size;
    if (sizeClass->pagesHeld() == 1) {
      ASSERT_NE(sizeClass->currentPage(), nullptr) << size;
      EXPECT_EQ(sizeClass->currentPage()->inUseCount, 0) << size;
    }
  }
}

}  // namespace
