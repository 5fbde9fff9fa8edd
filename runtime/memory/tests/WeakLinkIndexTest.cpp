// Freeing blocks clears exactly the weak links the block-start indexes name:
// links to the freed block and links inside it, for every block size, with
// links re-pointed, cleared and destroyed; the walk gives the same answers,
// and a failed index growth falls back to it. The table itself is checked
// against a plain array.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory/CollectedPage.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/WeakLink.h"
#include "runtime/memory/WeakLinkIndex.h"

namespace {

// Every small size class, a large object of one page and one of three.
std::vector<size_t> blockSizes() {
  std::vector<size_t> sizes;
  for (const SizeClassRecord& record : kSizeClasses) sizes.push_back(record.blockSize);
  sizes.push_back(kLargestSmallBlock + 16);
  sizes.push_back(3 * PageArena::kPageSize);
  return sizes;
}

WeakLink* placeLink(void* block, size_t offset) { return new (static_cast<char*>(block) + offset) WeakLink; }

const char* lookupName(WeakLinkLookup lookup) { return lookup == WeakLinkLookup::kIndexed ? "indexed" : "walk"; }

class WeakLinkFreeTest : public testing::TestWithParam<WeakLinkLookup> {
 protected:
  void SetUp() override {
    m_collector = Collector::create(nullptr);
    ASSERT_NE(m_collector, nullptr);
    ASSERT_TRUE(m_collector->setWeakLinkLookup(GetParam()));
  }
  void TearDown() override { delete m_collector; }
  void* allocate(size_t size) {
    void* block = m_collector->allocate(size, kAllocationScanned, 4);
    EXPECT_NE(block, nullptr);
    return block;
  }
  Collector* m_collector = nullptr;
};

// One freed block per size: which links read null, which survive, and which
// leave the collector's list.
TEST_P(WeakLinkFreeTest, FreeingABlockClearsLinksToItAndForgetsLinksInsideIt) {
  for (size_t size : blockSizes()) {
    SCOPED_TRACE(testing::Message() << "block of " << size << " bytes");
    void* freed = allocate(size);
    void* neighbour = allocate(size);
    void* kept = allocate(64);
    ASSERT_TRUE(freed && neighbour && kept);
    const size_t before = m_collector->weakLinkCount();

    WeakLink toFreed[3];  // a chain of three whose middle link leaves first
    for (WeakLink& link : toFreed) link.set(freed);
    toFreed[1].clear();
    WeakLink repointed, cleared, toNeighbour;
    repointed.set(freed);
    repointed.set(kept);
    cleared.set(freed);
    cleared.clear();
    toNeighbour.set(neighbour);
    void* storage = allocMemory(sizeof(WeakLink));  // a link destroyed before the free
    ASSERT_NE(storage, nullptr);
    auto* destroyed = new (storage) WeakLink;
    destroyed->set(freed);
    destroyed->~WeakLink();
    freeMemory(storage);

    size_t inside = 0;
    WeakLink* intoNeighbour = nullptr;
    if (size >= sizeof(WeakLink)) {
      // The first and last link-sized spans of the block (one span when they
      // coincide), one pointing elsewhere and one at the block itself.
      placeLink(freed, 0)->set(kept);
      inside += 1;
      if (size >= 2 * sizeof(WeakLink)) {
        placeLink(freed, size - sizeof(WeakLink))->set(freed);
        inside += 1;
      }
      intoNeighbour = placeLink(neighbour, size - sizeof(WeakLink));
      intoNeighbour->set(freed);
    }
    const size_t registered = 2 + 2 + inside + (intoNeighbour != nullptr ? 1 : 0);
    ASSERT_EQ(m_collector->weakLinkCount(), before + registered);

    m_collector->freeBlock(freed);
    EXPECT_EQ(toFreed[0].get(), nullptr);
    EXPECT_EQ(toFreed[1].get(), nullptr);
    EXPECT_EQ(toFreed[2].get(), nullptr);
    EXPECT_EQ(cleared.get(), nullptr);
    EXPECT_EQ(repointed.get(), kept);
    EXPECT_EQ(toNeighbour.get(), neighbour);
    if (intoNeighbour != nullptr) {
      EXPECT_EQ(intoNeighbour->get(), nullptr);
    }
    // Left registered: repointed and toNeighbour.
    EXPECT_EQ(m_collector->weakLinkCount(), before + 2);

    m_collector->freeBlock(neighbour);
    EXPECT_EQ(toNeighbour.get(), nullptr);
    m_collector->freeBlock(kept);
    EXPECT_EQ(repointed.get(), nullptr);
    EXPECT_EQ(m_collector->weakLinkCount(), before);
  }
}

// A collection clears the links to its dead blocks and forgets the links in
// them; later frees still find the survivors.
TEST_P(WeakLinkFreeTest, FreesAfterACollectionStillFindTheSurvivors) {
  uintptr_t rootWords[2] = {};
  GcRoot roots;
  roots.setRange(rootWords, sizeof rootWords);
  void* survivor = allocate(128);
  void* dying = allocate(128);
  rootWords[0] = reinterpret_cast<uintptr_t>(survivor);
  WeakLink toSurvivor, toDying;
  toSurvivor.set(survivor);
  toDying.set(dying);
  placeLink(dying, 0)->set(survivor);
  placeLink(survivor, 64)->set(dying);
  m_collector->collect();
  EXPECT_EQ(toDying.get(), nullptr);
  EXPECT_EQ(toSurvivor.get(), survivor);
  EXPECT_EQ(m_collector->weakLinkCount(), 1u);
  m_collector->freeBlock(survivor);
  rootWords[0] = 0;
  EXPECT_EQ(toSurvivor.get(), nullptr);
  EXPECT_EQ(m_collector->weakLinkCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lookups, WeakLinkFreeTest, testing::Values(WeakLinkLookup::kIndexed, WeakLinkLookup::kWalk),
                         [](const testing::TestParamInfo<WeakLinkLookup>& info) {
                           return std::string(lookupName(info.param));
                         });

// ---------------------------------------------------------------------------
// A random run of sets, clears, destructions, frees and collections, checked
// against a model after every step; the indexed run, the walk and a run that
// switches between them record the same answers.
// ---------------------------------------------------------------------------
enum class LookupPlan : uint8_t { kIndexed, kWalk, kSwitching };

class WeakLinkModelRun {
 public:
  static constexpr int kNone = -1;
  static constexpr size_t kBlocks = 24;
  static constexpr size_t kOrdinaryLinks = 16;
  static constexpr size_t kPlacesPerBlock = 2;  // offset 0 and the block's last link span

  explicit WeakLinkModelRun(LookupPlan plan) : m_plan(plan) {
    m_collector = Collector::create(nullptr);
    m_roots.setRange(m_rootWords, sizeof m_rootWords);
  }
  ~WeakLinkModelRun() {
    for (WeakLink& link : m_ordinary) link.clear();
    delete m_collector;
  }

  // The answers after every step: each link's target block (or kNone), the
  // registered count, and a marker for each step.
  std::vector<int> run(uint32_t seed, int steps) {
    std::vector<int> trace;
    m_seed = seed;
    if (m_collector == nullptr) return trace;
    if (m_plan == LookupPlan::kWalk) {
      EXPECT_TRUE(m_collector->setWeakLinkLookup(WeakLinkLookup::kWalk));
    }
    for (int step = 0; step < steps && !testing::Test::HasFatalFailure(); ++step) {
      // A fixed rhythm, so the switching run draws the same numbers as the others.
      if (m_plan == LookupPlan::kSwitching && step % 37 == 36) switchLookup();
      act();
      record(trace, step);
    }
    return trace;
  }

 private:
  struct Block {
    void* start = nullptr;
    size_t size = 0;
    WeakLink* places[kPlacesPerBlock] = {};
  };
  struct OrdinaryModel {
    int target = kNone;
  };

  uint32_t next(uint32_t bound) {
    m_seed = m_seed * 1664525u + 1013904223u;
    return (m_seed >> 8) % bound;
  }
  void switchLookup() {
    WeakLinkLookup now = m_collector->weakLinkLookup();
    EXPECT_TRUE(m_collector->setWeakLinkLookup(now == WeakLinkLookup::kIndexed ? WeakLinkLookup::kWalk
                                                                                : WeakLinkLookup::kIndexed));
  }
  int liveBlockOrNone() {
    int pick = static_cast<int>(next(kBlocks));
    return m_blocks[pick].start != nullptr ? pick : kNone;
  }
  void pointAt(WeakLink& link, int& model, int block) {
    link.set(block == kNone ? nullptr : m_blocks[block].start);
    model = block;
  }
  void blockGoes(int block) {
    for (OrdinaryModel& model : m_ordinaryModel) {
      if (model.target == block) model.target = kNone;
    }
    for (Block& other : m_blocks) {
      for (size_t place = 0; place < kPlacesPerBlock; ++place) {
        if (other.places[place] != nullptr && m_placeTargets[&other - m_blocks][place] == block) {
          m_placeTargets[&other - m_blocks][place] = kNone;
        }
      }
    }
    Block& gone = m_blocks[block];
    for (size_t place = 0; place < kPlacesPerBlock; ++place) gone.places[place] = nullptr;
    gone.start = nullptr;
    m_rootWords[block] = 0;
  }

  void act() {
    static constexpr size_t kSizes[] = {64, 96, 160, 448, 1936, kLargestSmallBlock + 16, 2 * PageArena::kPageSize};
    const int block = static_cast<int>(next(kBlocks));
    Block& chosen = m_blocks[block];
    switch (next(8)) {
      case 0:
      case 1:
        if (chosen.start == nullptr) {
          chosen.size = kSizes[next(sizeof kSizes / sizeof kSizes[0])];
          chosen.start = m_collector->allocate(chosen.size, kAllocationScanned, 4);
          ASSERT_NE(chosen.start, nullptr);
          m_rootWords[block] = reinterpret_cast<uintptr_t>(chosen.start);
        }
        break;
      case 2:
        if (chosen.start != nullptr) {
          m_collector->freeBlock(chosen.start);
          blockGoes(block);
        }
        break;
      case 3:
        if (chosen.start != nullptr && next(4) == 0) {
          m_rootWords[block] = 0;
          m_collector->collect();
          blockGoes(block);
        }
        break;
      case 4:
      case 5: {
        size_t link = next(kOrdinaryLinks);
        if (next(4) == 0) {
          m_ordinary[link].clear();
          m_ordinaryModel[link].target = kNone;
        } else {
          pointAt(m_ordinary[link], m_ordinaryModel[link].target, liveBlockOrNone());
        }
        break;
      }
      default: {
        if (chosen.start == nullptr) break;
        // A block too small for two spans has only the first place.
        size_t place = chosen.size < 2 * sizeof(WeakLink) ? 0 : next(kPlacesPerBlock);
        WeakLink*& link = chosen.places[place];
        int& model = m_placeTargets[block][place];
        if (link == nullptr) {
          link = placeLink(chosen.start, place == 0 ? 0 : chosen.size - sizeof(WeakLink));
          model = kNone;
        }
        switch (next(3)) {
          case 0:
            link->~WeakLink();
            link = nullptr;
            break;
          case 1:
            link->clear();
            model = kNone;
            break;
          default:
            pointAt(*link, model, liveBlockOrNone());
            break;
        }
        break;
      }
    }
  }

  int answer(const WeakLink& link) const {
    void* target = link.get();
    if (target == nullptr) return kNone;
    for (size_t block = 0; block < kBlocks; ++block) {
      if (m_blocks[block].start == target) return static_cast<int>(block);
    }
    ADD_FAILURE() << "a link names a block that is not live";
    return kNone - 1;
  }

  void record(std::vector<int>& trace, int step) {
    trace.push_back(-1000 - step);
    size_t registered = 0;
    for (size_t link = 0; link < kOrdinaryLinks; ++link) {
      int seen = answer(m_ordinary[link]);
      EXPECT_EQ(seen, m_ordinaryModel[link].target) << "ordinary link " << link << " at step " << step;
      trace.push_back(seen);
      registered += seen != kNone ? 1 : 0;
    }
    for (size_t block = 0; block < kBlocks; ++block) {
      for (size_t place = 0; place < kPlacesPerBlock; ++place) {
        const WeakLink* link = m_blocks[block].places[place];
        if (link == nullptr) continue;
        int seen = answer(*link);
        EXPECT_EQ(seen, m_placeTargets[block][place]) << "link in block " << block << " at step " << step;
        trace.push_back(seen);
        registered += seen != kNone ? 1 : 0;
      }
    }
    EXPECT_EQ(m_collector->weakLinkCount(), registered) << "at step " << step;
    trace.push_back(static_cast<int>(m_collector->weakLinkCount()));
  }

  LookupPlan m_plan;
  Collector* m_collector = nullptr;
  uint32_t m_seed = 0;
  uintptr_t m_rootWords[kBlocks] = {};
  GcRoot m_roots;
  Block m_blocks[kBlocks];
  int m_placeTargets[kBlocks][kPlacesPerBlock] = {};
  WeakLink m_ordinary[kOrdinaryLinks];
  OrdinaryModel m_ordinaryModel[kOrdinaryLinks];
};

TEST(WeakLinkLookupTest, TheWalkGivesTheSameAnswersAsTheIndexes) {
  for (uint32_t seed : {1u, 7u, 42u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::vector<int> indexed = WeakLinkModelRun(LookupPlan::kIndexed).run(seed, 3000);
    std::vector<int> walked = WeakLinkModelRun(LookupPlan::kWalk).run(seed, 3000);
    std::vector<int> switching = WeakLinkModelRun(LookupPlan::kSwitching).run(seed, 3000);
    ASSERT_FALSE(indexed.empty());
    EXPECT_EQ(indexed, walked);
    EXPECT_EQ(indexed, switching);
  }
}

// An index that cannot grow gives way to the walk without losing a clear;
// the next collection builds the indexes again.
TEST(WeakLinkLookupTest, AFailedIndexGrowthFallsBackToTheWalk) {
  Collector* collector = Collector::create(nullptr);
  ASSERT_NE(collector, nullptr);
  uintptr_t rootWords[2] = {};
  GcRoot roots;
  roots.setRange(rootWords, sizeof rootWords);
  void* target = collector->allocate(64, kAllocationScanned, 4);
  void* other = collector->allocate(64, kAllocationScanned, 4);
  ASSERT_TRUE(target && other);
  rootWords[0] = reinterpret_cast<uintptr_t>(other);
  WeakLink link, toOther;
  setAllocationFailureCountdown(1);
  link.set(target);
  setAllocationFailureCountdown(0);
  EXPECT_EQ(link.get(), target);
  EXPECT_EQ(collector->weakLinkLookup(), WeakLinkLookup::kWalk);
  toOther.set(other);
  placeLink(other, 0)->set(target);
  collector->freeBlock(target);
  EXPECT_EQ(link.get(), nullptr);
  EXPECT_EQ(collector->weakLinkCount(), 1u);

  collector->collect();
  EXPECT_EQ(collector->weakLinkLookup(), WeakLinkLookup::kIndexed);
  EXPECT_EQ(toOther.get(), other);
  collector->freeBlock(other);
  rootWords[0] = 0;
  EXPECT_EQ(toOther.get(), nullptr);
  EXPECT_EQ(collector->weakLinkCount(), 0u);
  delete collector;
}

// The table against a plain array of the same keys: growth, replacement,
// removal from the middle of probe runs and shrinking.
TEST(WeakLinkIndexTableTest, FindsWhatWasPutAndNotWhatWasRemoved) {
  constexpr size_t kKeys = 5000;
  WeakLinkIndex index;
  std::vector<uintptr_t> expected(kKeys, 0);
  auto keyOf = [](size_t i) { return uintptr_t{0x100000} + i * 16; };
  uint32_t seed = 5;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 40000; ++round) {
    size_t i = next(kKeys);
    if (next(3) == 0) {
      index.remove(keyOf(i));
      expected[i] = 0;
    } else {
      uintptr_t value = 1 + next(1000);
      ASSERT_TRUE(index.put(keyOf(i), value));
      expected[i] = value;
    }
    if (round % 4000 == 3999) {
      size_t present = 0;
      for (size_t k = 0; k < kKeys; ++k) {
        ASSERT_EQ(index.find(keyOf(k)), expected[k]) << "key " << k << " after round " << round;
        present += expected[k] != 0 ? 1 : 0;
      }
      ASSERT_EQ(index.size(), present);
    }
  }
  for (size_t k = 0; k < kKeys; ++k) index.remove(keyOf(k));
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find(keyOf(0)), 0u);
}

}  // namespace
