// A randomised mutator against a shadow model of reachability: object graphs
// change through barriered stores while incremental steps interleave, and
// after every cycle the collector's verdicts are checked against the model.
//
// The model's roots are the root range and the counted holders outside
// collected memory (GcRefs). Counted references held by value slots of
// collected objects (directly or through an indirect cell) are edges like
// any pointer field: they keep nothing alive by themselves, so cycles of
// counted objects die with their last outside holder.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/GcRef.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/values/IndirectCell.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/values/ValueSlot.h"
#include "runtime/memory/WeakLink.h"

namespace {

std::vector<int> g_finalisedCount;

uint64_t canaryFor(int id) { return 0xC0DE000000000000u ^ (static_cast<uint64_t>(id) * 0x9E3779B97F4Au); }

// The part every test object shares: three pointer fields, one uncounted
// value word, one counted value slot and a weak link.
struct NodeBody {
  uint64_t canary;
  int32_t id;
  GcField<GcObject> fields[3];
  uintptr_t valueWord;
  ValueSlot countedSlot;
  WeakLink weak;
};

void finaliseBody(NodeBody& body) {
  EXPECT_EQ(body.canary, canaryFor(body.id)) << "node " << body.id << " finalised twice or corrupted";
  body.canary = 0;
  // As script objects do: the slot gives its reference up (a peer dying in
  // the same collection is left alone).
  body.countedSlot.clearSlot();
  g_finalisedCount[body.id] += 1;
}

class PlainNode : public GcObject {
 public:
  ~PlainNode() override { finaliseBody(body); }
  NodeBody body;
};

// A large object: its last word lies on its second page.
class BigNode : public GcObject {
 public:
  ~BigNode() override { finaliseBody(body); }
  NodeBody body;
  uintptr_t padding[600] = {};
};

class CountedNodeForModel : public CountedObject {
 public:
  ~CountedNodeForModel() override { finaliseBody(body); }
  NodeBody body;
};

struct RootSlots : GcRoot {
  RootSlots() { setRange(words, sizeof words); }
  uintptr_t words[8] = {};
};

constexpr int kNone = -1;
constexpr int kPointerFields = 3;
constexpr int kCountedSlot = 5;

struct ModelNode {
  GcObject* object;
  NodeBody* body;
  uintptr_t* farWord;          // BigNode: a value word on the second page
  CountedNodeForModel* counted;
  std::array<int, 6> slots;    // fields 0-2, value word, far word, counted slot: target ids
  int weakTarget = kNone;
  bool finalisedExpected = false;
};

class MutatorModel {
 public:
  MutatorModel(Collector& collector, unsigned seed) : m_collector(collector), m_random(seed) {
    g_finalisedCount.clear();
    m_refTargets.fill(kNone);
  }

  void run(int operations, bool torture) {
    for (int i = 0; i < operations && !testing::Test::HasFatalFailure(); ++i) {
      mutate();
      if (torture) {
        std::vector<bool> garbage = unreachable();
        m_collector.safePoint();
        checkAfterCycle(garbage);
        checkCounts();
      } else if (chance(30)) {
        advanceCollector();
      }
    }
  }

  void releaseRefs() {
    for (auto& ref : m_refs) ref.assign(nullptr);
  }

  void checkEveryNodeFinalisedOnce() const {
    for (size_t id = 0; id < m_nodes.size(); ++id) EXPECT_EQ(g_finalisedCount[id], 1) << "node " << id;
  }

  size_t nodeCount() const { return m_nodes.size(); }
  size_t cyclesChecked() const { return m_cyclesChecked; }

 private:
  bool chance(int percent) { return static_cast<int>(m_random() % 100) < percent; }
  int pick(int count) { return static_cast<int>(m_random() % static_cast<unsigned>(count)); }

  // --- The model's reachability ------------------------------------------------
  std::vector<bool> reachable() const {
    std::vector<bool> seen(m_nodes.size(), false);
    std::vector<int> work;
    auto visit = [&](int id) {
      if (id != kNone && !seen[id]) {
        seen[id] = true;
        work.push_back(id);
      }
    };
    for (int id : m_rootTargets) visit(id);
    for (int id : m_refTargets) visit(id);
    while (!work.empty()) {
      int id = work.back();
      work.pop_back();
      for (int target : m_nodes[id].slots) visit(target);
    }
    return seen;
  }

  std::vector<bool> unreachable() const {
    std::vector<bool> seen = reachable();
    for (size_t id = 0; id < seen.size(); ++id) seen[id] = !seen[id] && !m_nodes[id].finalisedExpected;
    return seen;
  }

  std::vector<int> reachableIds() const {
    std::vector<bool> seen = reachable();
    std::vector<int> ids;
    for (size_t id = 0; id < seen.size(); ++id) {
      if (seen[id]) ids.push_back(static_cast<int>(id));
    }
    return ids;
  }

  // --- Mutation ------------------------------------------------------------------
  void mutate() {
    std::vector<int> live = reachableIds();
    int roll = pick(100);
    bool crowded = live.size() > 200;
    if (live.empty() || roll < (crowded ? 10 : 35)) {
      int id = makeNode();
      if (id != kNone) attach(id, live);
    } else if (roll < 65) {
      int from = live[pick(static_cast<int>(live.size()))];
      if (chance(35)) {
        storeCountedSlot(from, chance(20) ? kNone : pickCounted(live));
      } else {
        int to = chance(20) ? kNone : live[pick(static_cast<int>(live.size()))];
        storeSlot(from, pick(slotCount(from)), to);
      }
    } else if (roll < (crowded ? 90 : 75)) {
      if (chance(50)) {
        setRoot(pick(8), kNone);
      } else {
        int from = live[pick(static_cast<int>(live.size()))];
        if (chance(30)) {
          storeCountedSlot(from, kNone);
        } else {
          storeSlot(from, pick(slotCount(from)), kNone);
        }
      }
    } else if (roll < 85) {
      int from = live[pick(static_cast<int>(live.size()))];
      int to = live[pick(static_cast<int>(live.size()))];
      m_nodes[from].body->weak.set(m_nodes[to].object);
      m_nodes[from].weakTarget = to;
    } else {
      int ref = pick(static_cast<int>(m_refs.size()));
      int target = chance(40) ? kNone : pickCounted(live);
      m_refs[ref].assign(target == kNone ? nullptr : m_nodes[target].counted);
      m_refTargets[ref] = target;
    }
  }

  int makeNode() {
    int id = static_cast<int>(m_nodes.size());
    g_finalisedCount.push_back(0);
    ModelNode node{};
    node.slots.fill(kNone);
    int kind = pick(10);
    if (kind < 2) {
      auto* counted = new (m_collector) CountedNodeForModel;
      if (counted == nullptr) return kNone;
      node.object = counted;
      node.body = &counted->body;
      node.counted = counted;
    } else if (kind < 3) {
      auto* big = new (m_collector) BigNode;
      if (big == nullptr) return kNone;
      node.object = big;
      node.body = &big->body;
      node.farWord = &big->padding[599];
    } else {
      auto* plain = new (m_collector) PlainNode;
      if (plain == nullptr) return kNone;
      node.object = plain;
      node.body = &plain->body;
    }
    EXPECT_EQ(node.body->canary, 0u) << "storage is zero-filled";
    node.body->canary = canaryFor(id);
    node.body->id = id;
    m_nodes.push_back(node);
    return id;
  }

  // A new node becomes reachable at once: in a root, a field or a counted holder.
  void attach(int id, const std::vector<int>& live) {
    if (live.empty() || chance(30)) {
      setRoot(pick(8), id);
    } else if (m_nodes[id].counted != nullptr && chance(30)) {
      int ref = pick(static_cast<int>(m_refs.size()));
      m_refs[ref].assign(m_nodes[id].counted);
      m_refTargets[ref] = id;
    } else if (m_nodes[id].counted != nullptr && chance(50)) {
      storeCountedSlot(live[pick(static_cast<int>(live.size()))], id);
    } else {
      int from = live[pick(static_cast<int>(live.size()))];
      storeSlot(from, pick(slotCount(from)), id);
    }
  }

  int slotCount(int id) const { return m_nodes[id].farWord != nullptr ? 5 : 4; }

  void setRoot(int slot, int id) {
    uintptr_t word = id == kNone ? 0 : reinterpret_cast<uintptr_t>(m_nodes[id].object) | (chance(50) ? 6 : 0);
    m_roots.words[slot] = word;
    m_rootTargets[slot] = id;
  }

  // A counted node among the live ones; kNone when there is none.
  int pickCounted(const std::vector<int>& live) {
    std::vector<int> counted;
    for (int id : live) {
      if (m_nodes[id].counted != nullptr) counted.push_back(id);
    }
    return counted.empty() ? kNone : counted[pick(static_cast<int>(counted.size()))];
  }

  // A counted store into the holder's value slot: the target (a counted
  // node), sometimes tagged through an indirect cell, or no object.
  void storeCountedSlot(int holder, int target) {
    ValueSlot& slot = m_nodes[holder].body->countedSlot;
    if (target == kNone) {
      if (chance(50)) {
        slot.clear();
      } else {
        slot.store(ScriptValue::smallInteger(pick(1000)));
      }
    } else {
      ScriptValue value;
      value.setObject(m_nodes[target].counted);
      slot.store(value);
      if (chance(25)) tagCountedSlot(slot);
    }
    if (chance(10)) {
      // Untagging leaves the value (and the model) as it was.
      EXPECT_TRUE(slot.attachTagInObject(m_collector, ScriptValue::undefined()));
    }
    m_nodes[holder].slots[kCountedSlot] = target;
  }

  void tagCountedSlot(ValueSlot& slot) {
    // A leaf block stands for the atom; the cell's tag word keeps it.
    void* atom = m_collector.allocate(16, 0, 3);
    if (atom == nullptr) return;
    EXPECT_TRUE(slot.attachTagInObject(m_collector, ScriptValue::fromPointer(atom, ValueTag::kAtom)));
  }

  void storeSlot(int holder, int slot, int target) {
    ModelNode& node = m_nodes[holder];
    GcObject* pointer = target == kNone ? nullptr : m_nodes[target].object;
    if (slot < kPointerFields) {
      node.body->fields[slot] = pointer;
    } else {
      // A value word: an object with tag 6, or a small integer.
      uintptr_t word = pointer != nullptr ? reinterpret_cast<uintptr_t>(pointer) | 6
                                          : (static_cast<uintptr_t>(pick(1 << 20)) << 3) | 1;
      uintptr_t* where = slot == kPointerFields ? &node.body->valueWord : node.farWord;
      Collector::writeBarrier(node.object, word);
      *where = word;
    }
    node.slots[slot] = target;
  }

  // --- Collection and checks ---------------------------------------------------------
  void advanceCollector() {
    if (!m_collector.isCollecting()) m_garbageAtCycleStart = unreachable();
    if (chance(3)) {
      // collect finishes the running cycle, then runs a complete one.
      std::vector<bool> garbageNow = unreachable();
      m_collector.collect();
      checkAfterCycle(garbageNow);
      checkCounts();
      return;
    }
    if (m_collector.step(static_cast<size_t>(pick(96)))) checkAfterCycle(m_garbageAtCycleStart);
  }

  void checkAfterCycle(const std::vector<bool>& garbageAtStart) {
    ++m_cyclesChecked;
    for (size_t id = 0; id < garbageAtStart.size(); ++id) {
      if (garbageAtStart[id]) {
        ASSERT_EQ(g_finalisedCount[id], 1) << "node " << id << " was unreachable for a whole cycle";
        m_nodes[id].finalisedExpected = true;
      }
    }
    std::vector<bool> live = reachable();
    for (size_t id = 0; id < live.size(); ++id) {
      if (g_finalisedCount[id] > 0) m_nodes[id].finalisedExpected = true;
      ASSERT_LE(g_finalisedCount[id], 1) << "node " << id;
      if (!live[id]) continue;
      const ModelNode& node = m_nodes[id];
      ASSERT_EQ(g_finalisedCount[id], 0) << "reachable node " << id << " was finalised";
      ASSERT_EQ(node.body->canary, canaryFor(static_cast<int>(id)));
      if (node.weakTarget != kNone) {
        void* expected = g_finalisedCount[node.weakTarget] > 0 ? nullptr : m_nodes[node.weakTarget].object;
        if (live[node.weakTarget] || expected == nullptr) {
          ASSERT_EQ(node.body->weak.get(), expected);
        }
      }
    }
  }

  // After a complete collection every dead holder (cells included) has been
  // finalised, so each live counted node's count is exactly its holders:
  // the value slots of live nodes (internal, the tally) and the GcRefs.
  void checkCounts() const {
    for (size_t id = 0; id < m_nodes.size(); ++id) {
      const ModelNode& node = m_nodes[id];
      if (node.counted == nullptr || g_finalisedCount[id] > 0) continue;
      uint32_t internal = 0;
      uint32_t external = 0;
      for (size_t holder = 0; holder < m_nodes.size(); ++holder) {
        if (g_finalisedCount[holder] == 0 && m_nodes[holder].slots[kCountedSlot] == static_cast<int>(id)) ++internal;
      }
      for (int target : m_refTargets) {
        if (target == static_cast<int>(id)) ++external;
      }
      ASSERT_EQ(node.counted->internalReferences(), internal) << "node " << id;
      ASSERT_EQ(node.counted->countedReferences(), internal + external) << "node " << id;
      ASSERT_EQ(node.counted->holdsExternalReference(), external > 0) << "node " << id;
    }
  }

  Collector& m_collector;
  std::mt19937 m_random;
  std::vector<ModelNode> m_nodes;
  RootSlots m_roots;
  std::array<int, 8> m_rootTargets = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
  std::array<GcRef<CountedNodeForModel>, 6> m_refs;
  std::array<int, 6> m_refTargets;
  std::vector<bool> m_garbageAtCycleStart;
  size_t m_cyclesChecked = 0;
};

class MutatorModelTest : public testing::TestWithParam<unsigned> {};

TEST_P(MutatorModelTest, IncrementalStepsAgreeWithTheModel) {
  Collector* collector = Collector::create(nullptr);
  ASSERT_NE(collector, nullptr);
  {
    MutatorModel model(*collector, GetParam());
    model.run(20000, false);
    EXPECT_GT(model.cyclesChecked(), 20u);
    model.releaseRefs();
    delete collector;
    model.checkEveryNodeFinalisedOnce();
  }
}

TEST_P(MutatorModelTest, TortureModeAgreesWithTheModel) {
  Collector* collector = Collector::create(nullptr);
  ASSERT_NE(collector, nullptr);
  collector->setTortureMode(TortureMode::kOn);
  {
    MutatorModel model(*collector, GetParam() * 7919u);
    model.run(1500, true);
    model.releaseRefs();
    delete collector;
    model.checkEveryNodeFinalisedOnce();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MutatorModelTest, testing::Values(1u, 2u, 3u, 4u));

}  // namespace
