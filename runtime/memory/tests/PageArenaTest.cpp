// Tests of the process page arena: alignment, zero fill, reuse and merging of
// freed runs, pages given back to the system, and use from several threads.
#include "runtime/memory/PageArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using PageArena::kPageSize;

char* pagesAt(void* pages) { return static_cast<char*>(pages); }

bool isAllZero(const void* memory, size_t bytes) {
  const unsigned char* bytesPointer = static_cast<const unsigned char*>(memory);
  for (size_t i = 0; i < bytes; ++i) {
    if (bytesPointer[i] != 0) return false;
  }
  return true;
}

// How many of count pages at pages are resident in memory.
size_t residentPages(void* pages, size_t count) {
  std::vector<unsigned char> residency(count);
  if (mincore(pages, count * kPageSize, residency.data()) != 0) return SIZE_MAX;
  size_t resident = 0;
  for (unsigned char flag : residency) resident += flag & 1;
  return resident;
}

// Runs far longer than anything the other tests of this program free, so
// they come from the never-used top of the arena, one after the other.
constexpr size_t kFirstRun = 10000;
constexpr size_t kSecondRun = 12000;
constexpr size_t kThirdRun = 8000;

TEST(PageArenaTest, NeighbouringFreeRunsMergeIntoOneRun) {
  char* first = pagesAt(PageArena::allocatePages(kFirstRun));
  char* second = pagesAt(PageArena::allocatePages(kSecondRun));
  char* third = pagesAt(PageArena::allocatePages(kThirdRun));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(second, first + kFirstRun * kPageSize);
  ASSERT_EQ(third, second + kSecondRun * kPageSize);
  // The middle run freed last merges with a free run on each side.
  PageArena::freePages(first, kFirstRun);
  PageArena::freePages(third, kThirdRun);
  PageArena::freePageRun(second);
  size_t whole = kFirstRun + kSecondRun + kThirdRun;
  char* merged = pagesAt(PageArena::allocatePages(whole));
  EXPECT_EQ(merged, first);
  PageArena::freePages(merged, whole);
}

TEST(PageArenaTest, RunsArePageAlignedZeroFilledAndInsideTheArena) {
  size_t before = PageArena::pagesInUse();
  for (size_t count : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, size_t{65}, size_t{300}}) {
    char* run = pagesAt(PageArena::allocatePages(count));
    ASSERT_NE(run, nullptr) << count;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(run) % kPageSize, 0u);
    EXPECT_TRUE(PageArena::contains(run));
    EXPECT_TRUE(PageArena::contains(run + count * kPageSize - 1));
    EXPECT_EQ(PageArena::pageIndex(run), (reinterpret_cast<uintptr_t>(run) - PageArena::base()) / kPageSize);
    EXPECT_TRUE(isAllZero(run, count * kPageSize)) << count;
    EXPECT_EQ(PageArena::pagesInUse(), before + count);
    std::memset(run, 0xA5, count * kPageSize);
    PageArena::freePages(run, count);
    EXPECT_EQ(PageArena::pagesInUse(), before);
  }
}

TEST(PageArenaTest, ContainsOnlyTheReservedRange) {
  ASSERT_GE(PageArena::capacityPages(), size_t{65536});
  const char* base = reinterpret_cast<const char*>(PageArena::base());
  size_t bytes = PageArena::capacityPages() * kPageSize;
  EXPECT_TRUE(PageArena::contains(base));
  EXPECT_TRUE(PageArena::contains(base + bytes - 1));
  EXPECT_FALSE(PageArena::contains(base - 1));
  EXPECT_FALSE(PageArena::contains(base + bytes));
  int local = 0;
  EXPECT_FALSE(PageArena::contains(&local));
  EXPECT_EQ(PageArena::pageIndex(base + 5 * kPageSize + 17), 5u);
}

TEST(PageArenaTest, ImpossibleCountsFail) {
  size_t before = PageArena::pagesInUse();
  EXPECT_EQ(PageArena::allocatePages(0), nullptr);
  EXPECT_EQ(PageArena::allocatePages(PageArena::capacityPages() + 1), nullptr);
  EXPECT_EQ(PageArena::allocatePages(SIZE_MAX), nullptr);
  EXPECT_EQ(PageArena::pagesInUse(), before);
  PageArena::freePageRun(nullptr);
}

TEST(PageArenaTest, FreedRunIsReusedAndZeroedAgain) {
  for (size_t count : {size_t{1}, size_t{3}, size_t{100}}) {
    char* run = pagesAt(PageArena::allocatePages(count));
    ASSERT_NE(run, nullptr);
    std::memset(run, 0x5A, count * kPageSize);
    PageArena::freePages(run, count);
    // The freed run is the most recent in its bin, so it comes back first.
    char* again = pagesAt(PageArena::allocatePages(count));
    EXPECT_EQ(again, run) << count;
    EXPECT_TRUE(isAllZero(again, count * kPageSize)) << count;
    PageArena::freePages(again, count);
  }
}

TEST(PageArenaTest, UnclearedRunIsServedFromFreedPages) {
  char* run = pagesAt(PageArena::allocatePages(2, PageArena::PageFill::kUncleared));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(run) % kPageSize, 0u);
  std::memset(run, 0x33, 2 * kPageSize);
  PageArena::freePages(run, 2);
  char* again = pagesAt(PageArena::allocatePages(2, PageArena::PageFill::kUncleared));
  EXPECT_EQ(again, run);
  PageArena::freePageRun(again);
}

TEST(PageArenaTest, LongFreedRunGoesBackToTheSystem) {
  size_t count = PageArena::kReleaseAtOncePages;
  char* run = pagesAt(PageArena::allocatePages(count));
  ASSERT_NE(run, nullptr);
  std::memset(run, 1, count * kPageSize);
  EXPECT_EQ(residentPages(run, count), count);
  PageArena::freePages(run, count);
  EXPECT_EQ(residentPages(run, count), 0u);
}

TEST(PageArenaTest, ShortFreedRunsStayResidentOnlyUpToTheLimit) {
  // Twice the limit of single pages, written and freed: most of them must
  // have gone back to the system.
  size_t count = 2 * PageArena::kRetainedFreePages;
  std::vector<char*> pages;
  for (size_t i = 0; i < count; ++i) {
    char* page = pagesAt(PageArena::allocatePages(1));
    ASSERT_NE(page, nullptr);
    page[0] = 1;
    pages.push_back(page);
  }
  for (char* page : pages) PageArena::freePages(page, 1);
  size_t resident = 0;
  for (char* page : pages) resident += residentPages(page, 1);
  EXPECT_LE(resident, PageArena::kRetainedFreePages);
}

// Short runs wait, by length, in front of the bins; more than a stack holds
// go on to the bins. However they are held, every run comes back once,
// distinct from every other run in use, and zeroed when asked.
TEST(PageArenaTest, ManyShortRunsOfOneLengthComeBackDistinct) {
  for (size_t count : {size_t{1}, size_t{5}, size_t{16}}) {
    size_t before = PageArena::pagesInUse();
    std::vector<char*> runs;
    for (int i = 0; i < 24; ++i) {
      char* run = pagesAt(PageArena::allocatePages(count, PageArena::PageFill::kUncleared));
      ASSERT_NE(run, nullptr);
      std::memset(run, 0x6C, count * kPageSize);
      runs.push_back(run);
    }
    for (char* run : runs) PageArena::freePages(run, count);
    EXPECT_EQ(PageArena::pagesInUse(), before) << count;
    std::vector<char*> again;
    for (int i = 0; i < 24; ++i) {
      char* run = pagesAt(PageArena::allocatePages(count));
      ASSERT_NE(run, nullptr);
      EXPECT_TRUE(isAllZero(run, count * kPageSize)) << count;
      again.push_back(run);
    }
    std::sort(again.begin(), again.end());
    EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end()) << count;
    EXPECT_EQ(PageArena::pagesInUse(), before + 24 * count);
    for (char* run : again) PageArena::freePageRun(run);
    EXPECT_EQ(PageArena::pagesInUse(), before) << count;
  }
}

// A short run given back twice must not be handed out twice. The second
// free is a fault of the caller: debug builds stop on it, others refuse it.
TEST(PageArenaDeathTest, ShortRunFreedTwiceIsHandedOutOnce) {
#ifdef NDEBUG
  size_t before = PageArena::pagesInUse();
  char* run = pagesAt(PageArena::allocatePages(3));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(PageArena::freePageRun(run), 3u);
  EXPECT_EQ(PageArena::freePageRun(run), 0u);
  EXPECT_EQ(PageArena::pagesInUse(), before);
  char* first = pagesAt(PageArena::allocatePages(3));
  char* second = pagesAt(PageArena::allocatePages(3));
  EXPECT_NE(first, second);
  PageArena::freePageRun(first);
  PageArena::freePageRun(second);
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void* run = PageArena::allocatePages(3);
        PageArena::freePageRun(run);
        PageArena::freePageRun(run);
      },
      "not a whole run in use");
#endif
}

// Several threads take and give back runs of random lengths; each run is
// filled with its owner's tag, which must be intact when it is freed, and
// zeroed runs must come zero.
TEST(PageArenaTest, ThreadsNeverShareARun) {
  constexpr int kThreads = 4;
  constexpr int kLiveRuns = 16;
#ifdef ENGINE_SANITIZE
  constexpr int kSteps = 1500;
#else
  constexpr int kSteps = 6000;
#endif
  size_t before = PageArena::pagesInUse();
  std::atomic<int> failures{0};
  auto work = [&](int thread) {
    std::mt19937 random(1234 + thread);
    struct Run {
      char* pages = nullptr;
      size_t count = 0;
      unsigned char tag = 0;
    };
    Run runs[kLiveRuns];
    auto check = [&](const Run& run) {
      for (size_t i = 0; i < run.count * kPageSize; i += 512) {
        if (static_cast<unsigned char>(run.pages[i]) != run.tag) {
          failures++;
          return;
        }
      }
    };
    for (int step = 0; step < kSteps; ++step) {
      Run& run = runs[random() % kLiveRuns];
      if (run.pages != nullptr) {
        check(run);
        PageArena::freePages(run.pages, run.count);
      }
      run.count = 1 + random() % 20;
      bool zeroed = random() % 2 == 0;
      run.pages = pagesAt(PageArena::allocatePages(
          run.count, zeroed ? PageArena::PageFill::kZeroed : PageArena::PageFill::kUncleared));
      if (run.pages == nullptr) {
        failures++;
        return;
      }
      if (zeroed && (run.pages[0] != 0 || run.pages[run.count * kPageSize - 1] != 0)) failures++;
      run.tag = static_cast<unsigned char>(thread * 64 + step % 64);
      std::memset(run.pages, run.tag, run.count * kPageSize);
    }
    for (Run& run : runs) {
      if (run.pages == nullptr) continue;
      check(run);
      PageArena::freePageRun(run.pages);
    }
  };
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(work, thread);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(PageArena::pagesInUse(), before);
}

}  // namespace
