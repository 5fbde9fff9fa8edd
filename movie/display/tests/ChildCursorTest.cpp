// The depth cursor on long child lists: lookups, placements and removals in
// falling-depth runs (where its checkpoints serve) and rising ones, checked
// against the walk from the front of the list.
#include "movie/display/ChildList.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/timeline/MovieInstance.h"
#include "tests/support/TestPlayer.h"
#include "movie/timeline/StreamLoader.h"
#include "movie/tests/EmptyMovie.h"
#include "tests/support/MovieBuilder.h"

namespace {

// A list under the stage root, changed through the display list (whose
// lookups go through its cursor), with a definition of a version 5 movie
// so that placements at occupied depths stack.
class LongList {
 public:
  // Depths span several thousand children, so the checkpoints fill up and
  // are thinned more than once.
  static constexpr int32_t kDepths = 6000;

  explicit LongList(uint32_t seed) : m_random(seed) {
    m_oldMovie = loadEmptyMovie(m_oldStage, 5);
    m_stacking.id = 1;
    m_stacking.owner = m_oldMovie;
    m_single.id = 2;
    m_list.reset(new DisplayList(m_player->collector(), m_player, nullptr));
    EXPECT_TRUE(m_list->initialise());
  }
  ~LongList() {
    m_list.reset();
    delete m_oldMovie;
    delete m_player;
  }

  void fill() {
    for (int32_t depth = 1; depth <= kDepths; ++depth) (void)m_list->placeObject(parent(), record(depth));
  }

  // Runs of operations that step down (mostly) or up through the depths;
  // false at the first lookup that differs from the walk or a list out of
  // order.
  bool run(int32_t operations) {
    int32_t depth = kDepths;
    int32_t step = -1;
    for (int32_t i = 0; i < operations; ++i) {
      if (pick(50) == 0) {
        depth = static_cast<int32_t>(pick(kDepths)) + 1;
        step = pick(4) == 0 ? 1 : -1;
      }
      depth += step * static_cast<int32_t>(pick(3));
      if (depth < 1 || depth > kDepths) depth = step < 0 ? kDepths : 1;
      const uint32_t choice = pick(10);
      if (choice < 2) {
        (void)m_list->removeObjectAtDepth(parent(), depth);
      } else if (choice < 4) {
        (void)m_list->placeObject(parent(), record(depth));
      } else if (choice < 5) {
        PlacementRecord move = record(depth);
        move.flags = PlacementFlag::kMove | PlacementFlag::kHasMatrix;
        move.matrix.tx = static_cast<int32_t>(pick(1000));
        (void)m_list->modifyObjectAt(parent(), move);
      }
      if (m_list->childAtDepth(*parent(), depth) != ChildList::childAtDepth(*parent(), depth)) {
        ADD_FAILURE() << "lookup of depth " << depth << " at operation " << i;
        return false;
      }
      if (i % 256 == 0 && !ChildList::isConsistent(*parent())) {
        ADD_FAILURE() << "list out of order at operation " << i;
        return false;
      }
    }
    return ChildList::isConsistent(*parent());
  }

 private:
  uint32_t pick(uint32_t bound) { return static_cast<uint32_t>(m_random() % bound); }
  DisplayNode* parent() const { return m_list->root(); }
  PlacementRecord record(int32_t depth) {
    PlacementRecord placement;
    placement.definition = pick(3) == 0 ? &m_stacking : &m_single;
    placement.depth = depth;
    placement.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    return placement;
  }

  std::mt19937 m_random;
  Player* m_player = Player::create(8);
  StageView m_oldStage;  // declared before the movie it outlives
  MovieInstance* m_oldMovie = nullptr;
  DefinitionRecord m_stacking;
  DefinitionRecord m_single;
  std::unique_ptr<DisplayList> m_list;
};

TEST(ChildCursor, FallingAndRisingRunsOnALongListFindWhatTheWalkFinds) {
  for (uint32_t seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(seed);
    LongList list(seed);
    list.fill();
    EXPECT_TRUE(list.run(20000));
  }
}

// Each lookup below its predecessor starts from a checkpoint; removing the
// children that the checkpoints name must leave them pointing at nothing
// that has gone.
TEST(ChildCursor, RemovingEveryChildFromTheBackKeepsTheCheckpointsSound) {
  Player* player = Player::create(8);
  std::unique_ptr<DisplayList> list(new DisplayList(player->collector(), player, nullptr));
  ASSERT_TRUE(list->initialise());
  DisplayNode& root = *list->root();
  DefinitionRecord shape;
  for (int32_t depth = 1; depth <= LongList::kDepths; ++depth) {
    PlacementRecord placement;
    placement.definition = &shape;
    placement.depth = depth;
    ASSERT_NE(list->placeObject(&root, placement), nullptr);
  }
  for (int32_t depth = LongList::kDepths; depth >= 1; --depth) {
    ASSERT_NE(list->childAtDepth(root, depth), nullptr) << depth;
    ASSERT_NE(list->removeObjectAtDepth(&root, depth), nullptr) << depth;
    // The collector may reuse the removed nodes' blocks at once.
    if (depth % 500 == 0) player->collector().collect();
  }
  EXPECT_EQ(root.firstChild.get(), nullptr);
  list.reset();
  delete player;
}

}  // namespace
