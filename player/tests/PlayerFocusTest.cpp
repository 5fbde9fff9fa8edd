// Tests of the focus object: the lost and gained handlers of the clips and
// the focus listeners hear of each change with the clips involved, a
// handler may take the focus away, and suspending the focus puts it back.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "movie/display/DisplayNode.h"
#include "player/PlayerNames.h"
#include "player/tests/KeyFocusTestSupport.h"

namespace {

using clipevents::kSprite;
using namespace keyfocus;

std::string g_log;
bool g_dropFocusOnce = false;
bool g_dropFocusAlways = false;

// The depth of the clip a clip-reference argument names; "null" otherwise.
std::string clipArgument(NativeCall& call, int32_t index) {
  if (index >= call.argumentCount) return "none";
  ScriptObject* face = static_cast<Player*>(call.player)->liveClipFace(call.arguments[index]);
  MovieInstance* clip = face != nullptr ? face->attachedClip() : nullptr;
  return clip != nullptr && clip->displayNode() != nullptr ? std::to_string(clip->displayNode()->depth) : "null";
}

std::string thisDepth(NativeCall& call) {
  MovieInstance* clip = call.thisObject != nullptr ? call.thisObject->attachedClip() : nullptr;
  return clip != nullptr && clip->displayNode() != nullptr ? std::to_string(clip->displayNode()->depth) : "?";
}

void focusLost(NativeCall& call) {
  g_log += thisDepth(call) + " lost to " + clipArgument(call, 0) + "; ";
  if (g_dropFocusOnce || g_dropFocusAlways) {
    g_dropFocusOnce = false;
    static_cast<Player*>(call.player)->setFocusTarget(nullptr);
  }
  call.result = ScriptValue::undefined();
}
void focusGained(NativeCall& call) {
  g_log += thisDepth(call) + " gained from " + clipArgument(call, 0) + "; ";
  call.result = ScriptValue::undefined();
}
void focusChanged(NativeCall& call) {
  g_log += "changed " + clipArgument(call, 0) + " to " + clipArgument(call, 1) + "; ";
  call.result = ScriptValue::undefined();
}

// Sprites at depths 1 to 3 with tab indexes 1 to 3, each with both focus
// handlers; a focus listener in the globals.
struct HandledClips {
  PlayedMovie p;
  HandledClips() : p(build(), 8) {
    g_log.clear();
    Player& player = *p.player;
    for (int32_t depth = 1; depth <= 3; ++depth) {
      ScriptObject* face = p.childAt(depth)->ownTimeline()->scriptObject();
      EXPECT_TRUE(putObject(*face, PlayerNames::kFocusLostMethodName, nativeFunction(player, focusLost)));
      EXPECT_TRUE(putObject(*face, PlayerNames::kFocusGainedMethodName, nativeFunction(player, focusGained)));
    }
    ScriptObject* listener = addListener(p, PlayerNames::kFocusListenersName, "unused");
    EXPECT_NE(listener, nullptr);
    if (listener != nullptr) {
      EXPECT_TRUE(putObject(*listener, PlayerNames::kFocusChangedMethodName, nativeFunction(player, focusChanged)));
    }
  }
  static MovieBuilder build() {
    MovieBuilder builder(8);
    clipevents::defineSprite(builder, {});
    const char* names[] = {"a", "b", "c"};
    for (uint16_t depth = 1; depth <= 3; ++depth) {
      builder.placeObject2(Placement::of(kSprite, depth, names[depth - 1]));
      tabIndexTag(builder, depth, depth);
    }
    builder.showFrame();
    return builder;
  }
};

TEST(FocusObject, HandlersAndListenersHearOfEveryChangeWithTheClips) {
  HandledClips h;
  Player& player = *h.p.player;
  (void)tabThrough(player, 1);
  EXPECT_EQ(g_log, "1 gained from null; changed null to 1; ");
  g_log.clear();
  (void)tabThrough(player, 1);
  EXPECT_EQ(g_log, "1 lost to 2; 2 gained from 1; changed 1 to 2; ");
  EXPECT_EQ(player.focusObject(), h.p.childAt(2));
  g_log.clear();
  // The same node again tells nobody.
  player.setFocusObject(h.p.childAt(2));
  EXPECT_EQ(g_log, "");
  player.setFocusTarget(nullptr);
  EXPECT_EQ(g_log, "2 lost to null; changed 2 to null; ");
  EXPECT_EQ(player.focusObject(), nullptr);
  EXPECT_EQ(player.focusRecord().node, nullptr);
}

// A lost handler that takes the focus away: the clip the focus was going
// to gains nothing.
TEST(FocusObject, ALostHandlerThatTakesTheFocusAwayKeepsTheNextClipFromGainingIt) {
  HandledClips h;
  Player& player = *h.p.player;
  (void)tabThrough(player, 1);
  g_log.clear();
  g_dropFocusOnce = true;
  (void)tabThrough(player, 1);
  EXPECT_EQ(player.focusObject(), nullptr);
  EXPECT_EQ(player.focusTarget(), nullptr);
  EXPECT_EQ(g_log.find("2 gained"), std::string::npos) << g_log;
  g_dropFocusOnce = false;
}

// A lost handler that takes the focus away every time it runs: the nested
// changes end at the script recursion limit instead of the stack's.
TEST(FocusObject, ALostHandlerThatAlwaysTakesTheFocusAwayEnds) {
  HandledClips h;
  Player& player = *h.p.player;
  (void)tabThrough(player, 1);
  g_dropFocusAlways = true;
  (void)tabThrough(player, 1);
  g_dropFocusAlways = false;
  size_t lost = 0;
  for (size_t at = g_log.find("lost"); at != std::string::npos; at = g_log.find("lost", at + 1)) ++lost;
  EXPECT_GT(lost, 1u);
  EXPECT_LE(lost, static_cast<size_t>(player.recursionLimit()) + 1);
  EXPECT_EQ(player.focusObject(), nullptr);
  EXPECT_EQ(player.focusTarget(), nullptr);
}

// While suspended the focus is elsewhere (the settings panel's level
// only); resuming gives it back to the clip that had it.
TEST(FocusObject, SuspendingAndResumingTheFocusPutsItBack) {
  HandledClips h;
  Player& player = *h.p.player;
  (void)tabThrough(player, 2);
  ASSERT_EQ(player.focusObject(), h.p.childAt(2));
  player.suspendFocus();
  EXPECT_EQ(player.focusObject(), nullptr);
  // Nothing on the panel's level takes the focus meanwhile.
  EXPECT_EQ(tabThrough(player, 1), std::vector<int32_t>{0});
  player.suspendFocus();
  player.resumeFocus();
  EXPECT_EQ(player.focusObject(), h.p.childAt(2));
  EXPECT_EQ(focusDepth(player), 2);
  player.resumeFocus();
  EXPECT_EQ(focusDepth(player), 2);
}

// Losing the window's focus drops the keyboard focus; gaining it changes
// nothing.
TEST(FocusObject, LosingTheWindowsFocusDropsTheKeyboardFocus) {
  HandledClips h;
  Player& player = *h.p.player;
  (void)tabThrough(player, 1);
  player.windowFocusChanged(true);
  EXPECT_EQ(focusDepth(player), 1);
  player.windowFocusChanged(false);
  EXPECT_EQ(focusDepth(player), 0);
  EXPECT_EQ(player.focusObject(), nullptr);
}

}  // namespace
