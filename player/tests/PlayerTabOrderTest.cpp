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
// running off the end and the focus record names no node; nothing leaks
// and the next tab works again. A fresh player's first allocation is the
// growth of its focusable list; once that has grown, the entries'.
TEST(TabOrder, AnOrderThatCannotBeAllocatedBehavesAsEmpty) {
  for (const bool listGrown : {false, true}) {
    SCOPED_TRACE(listGrown ? "the entries fail" : "the list fails");
    PlayedMovie p(indexedClips(), 8);
    Player& player = *p.player;
    if (listGrown) {
      (void)tabThrough(player, 1);
      ASSERT_EQ(focusDepth(player), 2);
    }
    setAllocationFailureCountdown(1);
    int32_t out = 0;
    player.tabNavigate(false, &out);
    EXPECT_EQ(allocationFailureCountdown(), 0u);
    setAllocationFailureCountdown(0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(focusDepth(player), 0);
    EXPECT_EQ(tabThrough(player, 1), std::vector<int32_t>{2});
  }
}

}  // namespace
