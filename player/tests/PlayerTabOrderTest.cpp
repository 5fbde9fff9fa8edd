// Tests of the tab order: tab indexes from the movie's tag and from
// script, which clips take part, wrapping and the out indicator, and tab
// orders that cannot be made.
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "movie/display/DisplayNode.h"
#include "movie/display/DisplayNodeExtras.h"
#include "player/tests/KeyFocusTestSupport.h"
#include "runtime/memory/Memory.h"

namespace {

using clipevents::kSprite;
using namespace keyfocus;

// Empty sprites at depths 1 to 4, named a to d; the tag gives depth 1
// index 5, depth 2 index 1 and depth 4 index 3; depth 3 has none.
MovieBuilder indexedClips() {
  MovieBuilder builder(8);
  clipevents::defineSprite(builder, {});
  const char* names[] = {"a", "b", "c", "d"};
  for (uint16_t depth = 1; depth <= 4; ++depth) builder.placeObject2(Placement::of(kSprite, depth, names[depth - 1]));
  tabIndexTag(builder, 1, 5);
  tabIndexTag(builder, 2, 1);
  tabIndexTag(builder, 4, 3);
  builder.showFrame();
  return builder;
}

// Only the clips with a tab index take part, in index order; tab runs
// round to the first and shift-tab from the first to the last.
TEST(TabOrder, TabIndexesFromTheMovieOrderTheFocusAndWrap) {
  PlayedMovie p(indexedClips(), 8);
  Player& player = *p.player;
  ASSERT_NE(p.childAt(3), nullptr);
  EXPECT_EQ(p.childAt(1)->extras->tabIndex, 5);
  EXPECT_EQ(tabThrough(player, 4), (std::vector<int32_t>{2, 4, 1, 2}));
  EXPECT_EQ(tabThrough(player, 3, true), (std::vector<int32_t>{1, 4, 2}));
  // The order holds positions: the focus record's node is the target.
  EXPECT_EQ(player.focusTarget(), p.childAt(2));
  int32_t count = 0;
  Player::TabOrderEntry* entries = player.buildTabOrder(&count);
  ASSERT_EQ(count, 3);
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(entries[i].key, i);
  EXPECT_EQ(entries[count].node, nullptr);
  freeMemory(entries);
}

// With the out indicator tab reports running off either end and keeps
// the focus where it is; shift-tab with no focus starts at the last.
TEST(TabOrder, TheOutIndicatorReportsRunningOffEitherEnd) {
  PlayedMovie p(indexedClips(), 8);
  Player& player = *p.player;
  int32_t out = 7;
  EXPECT_TRUE(player.keyPress(shiftTab(), &out));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(focusDepth(player), 1);
  EXPECT_TRUE(player.keyPress(tab(), &out));
  EXPECT_EQ(out, 1);
  EXPECT_EQ(focusDepth(player), 1);
  (void)tabThrough(player, 1);  // wraps to the first without the indicator
  ASSERT_EQ(focusDepth(player), 2);
  EXPECT_TRUE(player.keyPress(shiftTab(), &out));
  EXPECT_EQ(out, -1);
  EXPECT_EQ(focusDepth(player), 2);
}

// A hidden clip is left out.
TEST(TabOrder, HiddenClipsAreLeftOut) {
  PlayedMovie p(indexedClips(), 8);
  Player& player = *p.player;
  p.childAt(4)->setFlagBits(DisplayNodeFlag::kVisible, false);
  EXPECT_EQ(tabThrough(player, 3), (std::vector<int32_t>{2, 1, 2}));
}

// The tab-enabled member: false takes a clip out, true brings in a clip
// without a tab index; the tab-children member false keeps a clip's
// children out. Depth 3 holds a clip with a child of index 2.
TEST(TabOrder, TheTabMembersTakeClipsAndTheirChildrenInAndOut) {
  MovieBuilder builder(8);
  clipevents::defineSprite(builder, {});
  TimelineBuilder holder;
  holder.placeObject2(Placement::of(kSprite, 1, "inner"));
  holder.showFrame();
  holder.end();
  constexpr uint16_t kHolder = 11;
  builder.defineSprite(kHolder, holder);
  builder.placeObject2(Placement::of(kSprite, 1, "a"));
  builder.placeObject2(Placement::of(kSprite, 2, "b"));
  builder.placeObject2(Placement::of(kHolder, 3, "c"));
  tabIndexTag(builder, 1, 1);
  tabIndexTag(builder, 2, 3);
  builder.showFrame();
  PlayedMovie p(builder, 8);
  Player& player = *p.player;
  DisplayNode* inner = p.childAt(3)->firstChild.get();
  ASSERT_NE(inner, nullptr);
  inner->setTabPosition(2);
  auto setMember = [&](DisplayNode* node, MovieOwner::InputMember which, bool value) {
    ScriptValue truth;
    truth.setBoolean(value);
    ASSERT_NE(node->ownTimeline()->scriptObject()->put(player.inputMemberName(which), truth, 0), nullptr);
  };
  EXPECT_EQ(tabThrough(player, 3), (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(player.focusRecord().node, p.childAt(2));
  EXPECT_EQ(tabThrough(player, 1), std::vector<int32_t>{1});
  EXPECT_EQ(tabThrough(player, 1).back(), 1);  // the child, at its own depth 1
  EXPECT_EQ(player.focusRecord().node, inner);
  setMember(p.childAt(3), MovieOwner::InputMember::kTabChildren, false);
  setMember(p.childAt(1), MovieOwner::InputMember::kTabEnabled, false);
  player.setFocusTarget(nullptr);
  EXPECT_EQ(tabThrough(player, 2), (std::vector<int32_t>{2, 2}));
  // In automatic order a clip takes part only when its member says so.
  p.childAt(2)->setTabPosition(-1);
  p.childAt(1)->setTabPosition(-1);
  inner->setTabPosition(-1);
  player.setFocusTarget(nullptr);
  EXPECT_EQ(tabThrough(player, 1), std::vector<int32_t>{0});
  setMember(p.childAt(3), MovieOwner::InputMember::kTabEnabled, true);
  EXPECT_EQ(tabThrough(player, 2), (std::vector<int32_t>{3, 3}));
}

// Script may set any tab index: the greatest and negative ones order like
// others, and -1 takes the clip out again.
TEST(TabOrder, HugeAndNegativeTabIndexesOrderLikeOthers) {
  PlayedMovie p(indexedClips(), 8);
  Player& player = *p.player;
  p.childAt(3)->setTabPosition(std::numeric_limits<int32_t>::max());
  p.childAt(1)->setTabPosition(-2);
  EXPECT_EQ(tabThrough(player, 5), (std::vector<int32_t>{1, 2, 4, 3, 1}));
  p.childAt(3)->setTabPosition(-1);
  EXPECT_EQ(tabThrough(player, 3), (std::vector<int32_t>{2, 4, 1}));
}

// A tab order that cannot be allocated is an empty one: tab reports
// running off the end and the focus record names no node. Each run fails
// one allocation further on: every run ends in either the empty order or
// the first clip, the empty order is met, and the next tab works again.
TEST(TabOrder, AnOrderThatCannotBeAllocatedBehavesAsEmpty) {
  bool metEmpty = false;
  for (size_t failing = 1; failing <= 64; ++failing) {
    SCOPED_TRACE(failing);
    PlayedMovie p(indexedClips(), 8);
    Player& player = *p.player;
    setAllocationFailureCountdown(failing);
    int32_t out = 0;
    player.tabNavigate(false, &out);
    const bool failed = allocationFailureCountdown() == 0;
    setAllocationFailureCountdown(0);
    if (out == 1) {
      metEmpty = true;
      EXPECT_EQ(focusDepth(player), 0);
    } else {
      EXPECT_EQ(out, 0);
      EXPECT_EQ(focusDepth(player), 2);
    }
    player.setFocusTarget(nullptr);
    EXPECT_EQ(tabThrough(player, 1), std::vector<int32_t>{2});
    if (!failed) break;
  }
  EXPECT_TRUE(metEmpty);
}

}  // namespace
