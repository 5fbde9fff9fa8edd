// Dragging a clip: the clip follows pointer positions (as the tick and the
// mouse input hand them over) with its centre locked or its offset kept,
// inside an optional rectangle; the drop target names the clip under the
// pointer; a drag ends by script or with the dragged clip's node.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "player/tests/ClipOpcodeTestSupport.h"

using namespace clipopcodes;

namespace {

// A laid-out stage without a window shows the frame at one pixel per
// twenty twips from the window's corner.
struct DragScene {
  PlayedMovie p;
  DragScene(int version, std::initializer_list<RootClip> clips) : p(squaresMovie(version, clips), version) {
    p.player->updateLayout(Player::LayoutRedraw::kNone);
  }
  DisplayNode* node(const char* name) { return childNamed(*p.player, p.movie->displayNode(), name); }
  MovieInstance* clip(const char* name) {
    DisplayNode* n = node(name);
    return n != nullptr ? n->ownTimeline() : nullptr;
  }
  // What the pointer input does: the position is stored, then the drag
  // follows it.
  void moveTo(int32_t x, int32_t y) {
    p.player->setMousePoint({x, y});
    p.player->updateDrag(p.player->mousePoint());
  }
  std::string dropTarget(const DisplayNode* dragged) const {
    const char* path = dragged->extras->dropTargetPath;
    return path != nullptr ? path : "(none)";
  }
};

// Fixed-form matrices (movies before version 8) lose a little on the
// way to pixels and back.
constexpr int32_t kRoundingTwips = 2;

void expectAt(const DisplayNode* node, int32_t x, int32_t y) {
  EXPECT_NEAR(node->matrix.tx, x, kRoundingTwips);
  EXPECT_NEAR(node->matrix.ty, y, kRoundingTwips);
}

TEST(PlayerDrag, TheSceneShowsTwentyTwipsAPixel) {
  DragScene s(8, {{"clip", 1}});
  const Matrix2D view = s.p.stage->getViewMatrix();
  EXPECT_EQ(Matrix2D::transformPoint(view, {2000, 1000}), (IntPoint{100, 50}));
}

// With the centre locked the clip's origin goes to the pointer, measured
// in its parent's space: here the holder, moved by 1000 twips and scaled
// twice.
TEST(PlayerDrag, ALockedCentreFollowsThePointerThroughItsParentsMatrices) {
  struct Row {
    IntPoint pointer;
    IntPoint position;
  };
  const Row rows[] = {
      {{150, 50}, {1000, 500}},
      {{50, 0}, {0, 0}},
      {{0, 100}, {-500, 1000}},
      {{350, 20}, {3000, 200}},
  };
  for (int version : {6, 8}) {
    SCOPED_TRACE(version);
    DragScene s(version, {{"holder", 1, 1000, 0, 0x20000, kHolder}});
    MovieInstance* inner = s.clip("holder")->displayNode()->firstChild->ownTimeline();
    ASSERT_NE(inner, nullptr);
    s.p.player->beginNodeDrag(inner, 1, 0, 0, 0, 0, 0);
    ASSERT_EQ(s.p.player->dragNode(), inner->displayNode());
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(row.pointer.x) + "," + std::to_string(row.pointer.y));
      s.moveTo(row.pointer.x, row.pointer.y);
      expectAt(inner->displayNode(), row.position.x, row.position.y);
    }
  }
}

// Without the lock the clip keeps the offset it had from the pointer when
// the drag began.
TEST(PlayerDrag, AnUnlockedClipKeepsItsOffsetFromThePointer) {
  for (int version : {6, 8}) {
    SCOPED_TRACE(version);
    DragScene s(version, {{"clip", 1, 2000, 1000}});
    s.p.player->setMousePoint({10, 10});
    s.p.player->beginNodeDrag(s.clip("clip"), 0, 0, 0, 0, 0, 0);
    DisplayNode* node = s.node("clip");
    EXPECT_FALSE(node->hasFlag(DisplayNodeFlag::kDragLockCentre));
    s.moveTo(30, 20);
    expectAt(node, 2400, 1200);
    s.moveTo(0, 0);
    expectAt(node, 1800, 800);
    s.moveTo(10, 10);
    expectAt(node, 2000, 1000);
  }
}

// A rectangle of (0, 0, 100, 0) pixels holds the clip on a line of 2000
// twips. Past an end the clip stops, and the pointer counts from there:
// coming back moves the clip at once instead of after the overshoot.
TEST(PlayerDrag, AConstrainedClipStaysInItsRectangleAndDoesNotLagBehind) {
  struct Step {
    IntPoint pointer;
    IntPoint position;
  };
  const Step steps[] = {
      {{60, 30}, {1200, 0}},  {{150, 0}, {2000, 0}}, {{140, 10}, {2000, 0}}, {{90, 0}, {1800, 0}},
      {{-100, 0}, {0, 0}},    {{10, 0}, {200, 0}},   {{10, -40}, {200, 0}},  {{60, 0}, {1200, 0}},
  };
  for (int version : {6, 8}) {
    SCOPED_TRACE(version);
    DragScene s(version, {{"clip", 1, 1000, 0}});
    s.p.player->setMousePoint({50, 0});
    s.p.player->beginNodeDrag(s.clip("clip"), 0, 1, 0, 0, 100, 0);
    DisplayNode* node = s.node("clip");
    for (const Step& step : steps) {
      SCOPED_TRACE(std::to_string(step.pointer.x) + "," + std::to_string(step.pointer.y));
      s.moveTo(step.pointer.x, step.pointer.y);
      expectAt(node, step.position.x, step.position.y);
    }
  }
}

// With the centre locked the clip stops at the rectangle's edge while the
// pointer goes beyond; the rectangle's corners may come in any order.
TEST(PlayerDrag, ALockedCentreStopsAtTheRectangle) {
  struct Step {
    IntPoint pointer;
    IntPoint position;
  };
  const Step steps[] = {
      {{150, 50}, {2000, 1000}}, {{50, 200}, {1000, 2000}}, {{-5, -5}, {0, 0}}, {{40, 60}, {800, 1200}},
  };
  DragScene s(8, {{"clip", 1}});
  s.p.player->beginNodeDrag(s.clip("clip"), 1, 1, 100, 100, 0, 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.pointer.x) + "," + std::to_string(step.pointer.y));
    s.moveTo(step.pointer.x, step.pointer.y);
    expectAt(s.node("clip"), step.position.x, step.position.y);
  }
}

// A new drag snaps the clip once on the next tick (the tick calls the
// drag with the stored pointer while the start is pending): until then
// the clip stays where it was.
TEST(PlayerDrag, TheClipJumpsToThePointerOnTheTickAfterTheDragStarts) {
  DragScene s(8, {{"clip", 1, 2000, 2000}});
  s.p.player->setMousePoint({10, 20});
  s.p.player->beginNodeDrag(s.clip("clip"), 1, 0, 0, 0, 0, 0);
  EXPECT_TRUE(s.p.player->dragStartPending());
  expectAt(s.node("clip"), 2000, 2000);
  if (s.p.player->dragStartPending()) {
    s.p.player->updateDrag(s.p.player->mousePoint());
    s.p.player->clearDragStartPending();
  }
  expectAt(s.node("clip"), 200, 400);
  EXPECT_TRUE(s.node("clip")->hasFlag(DisplayNodeFlag::kChanged));
}

// The drop target is the clip under the pointer, the dragged clip aside
// (it lies above the others here): its slash path, or none over nothing.
TEST(PlayerDrag, TheDropTargetNamesTheClipUnderThePointer) {
  // The target covers pixels 200..220 on both axes; the holder's inner
  // clip 0..20 across and 100..120 down.
  DragScene s(8, {{"target", 2, 4000, 4000}, {"holder", 3, 0, 2000, 0x10000, kHolder}, {"clip", 5}});
  DisplayNode* dragged = s.node("clip");
  s.p.player->beginNodeDrag(s.clip("clip"), 1, 0, 0, 0, 0, 0);
  struct Step {
    IntPoint pointer;
    const char* dropTarget;
  };
  const Step steps[] = {
      {{210, 210}, "/target"}, {{300, 300}, "(none)"}, {{5, 110}, "/holder/inner"},
      {{5, 5}, "(none)"},      {{219, 201}, "/target"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.pointer.x) + "," + std::to_string(step.pointer.y));
    s.moveTo(step.pointer.x, step.pointer.y);
    EXPECT_EQ(s.dropTarget(dragged), step.dropTarget);
    EXPECT_TRUE(dragged->hasFlag(DisplayNodeFlag::kVisible));
  }
  // Ending the drag looks once more, at the pointer as it is now.
  s.p.player->setMousePoint({5, 110});
  s.p.player->endNodeDrag();
  EXPECT_EQ(s.dropTarget(dragged), "/holder/inner");
  EXPECT_EQ(s.p.player->dragNode(), nullptr);
  // With no drag, nothing moves and nothing is looked up.
  s.moveTo(210, 210);
  EXPECT_EQ(s.dropTarget(dragged), "/holder/inner");
  expectAt(dragged, 4380, 4020);
}

// An invisible dragged clip stays invisible after the drop-target look-up.
TEST(PlayerDrag, TheDropTargetLookUpLeavesTheClipsVisibilityAsItWas) {
  DragScene s(8, {{"target", 2, 4000, 4000}, {"clip", 5}});
  DisplayNode* dragged = s.node("clip");
  dragged->setFlagBits(DisplayNodeFlag::kVisible, false);
  s.p.player->beginNodeDrag(s.clip("clip"), 1, 0, 0, 0, 0, 0);
  s.moveTo(210, 210);
  EXPECT_EQ(s.dropTarget(dragged), "/target");
  EXPECT_FALSE(dragged->hasFlag(DisplayNodeFlag::kVisible));
}

// The dragged clip's node going (by itself or with an ancestor) ends the
// drag: nothing later reaches the node.
TEST(PlayerDrag, RemovingTheDraggedClipEndsTheDrag) {
  for (bool byAncestor : {false, true}) {
    SCOPED_TRACE(byAncestor ? "ancestor" : "itself");
    DragScene s(8, {{"target", 2, 4000, 4000}, {"holder", 3, 0, 2000, 0x10000, kHolder}});
    MovieInstance* holder = s.clip("holder");
    MovieInstance* inner = holder->displayNode()->firstChild->ownTimeline();
    ASSERT_NE(inner, nullptr);
    s.p.player->beginNodeDrag(inner, 1, 0, 0, 0, 0, 0);
    // The node carries a drop-target text, which goes with it.
    s.moveTo(210, 210);
    ASSERT_STREQ(inner->displayNode()->extras->dropTargetPath, "/target");
    s.p.player->removeClipOrLevel(byAncestor ? *holder : *inner);
    EXPECT_EQ(s.p.player->dragNode(), nullptr);
    EXPECT_FALSE(s.p.player->dragStartPending());
    s.moveTo(20, 20);
    s.p.player->updateDropTarget();
    s.p.player->endNodeDrag();
    EXPECT_EQ(s.p.player->dragNode(), nullptr);
  }
}

// A drag that is still going when the player goes.
TEST(PlayerDrag, APlayerGoesWithADragUnderWay) {
  DragScene s(8, {{"target", 2, 4000, 4000}, {"clip", 5}});
  s.p.player->beginNodeDrag(s.clip("clip"), 1, 0, 0, 0, 0, 0);
  s.moveTo(210, 210);
  EXPECT_NE(s.p.player->dragNode(), nullptr);
}

// Nothing to drag, and pointer and rectangle values at the ends of their
// range: nothing breaks and a constrained clip stays in its rectangle.
TEST(PlayerDrag, ExtremeValuesStayInRange) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  DragScene s(8, {{"clip", 1}});
  s.p.player->beginNodeDrag(nullptr, 1, 1, 0, 0, 10, 10);
  EXPECT_EQ(s.p.player->dragNode(), nullptr);
  s.p.player->updateDrag({5, 5});

  s.p.player->beginNodeDrag(s.clip("clip"), 1, 1, kMin, kMin, kMax, kMax);
  s.moveTo(kMax, kMin);
  s.moveTo(100, 50);
  expectAt(s.node("clip"), 2000, 1000);

  s.p.player->beginNodeDrag(s.clip("clip"), 0, 1, 0, 0, 10, 10);
  for (IntPoint pointer : {IntPoint{kMax, kMax}, IntPoint{kMin, kMin}, IntPoint{kMax, kMin}, IntPoint{3, 4}}) {
    s.moveTo(pointer.x, pointer.y);
    const DisplayNode* node = s.node("clip");
    EXPECT_GE(node->matrix.tx, 0);
    EXPECT_LE(node->matrix.tx, 200);
    EXPECT_GE(node->matrix.ty, 0);
    EXPECT_LE(node->matrix.ty, 200);
  }
}

}  // namespace
