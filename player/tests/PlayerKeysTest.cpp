// Tests of the key entry points: key events reach the clips and the key
// listeners, the last key is kept, a key-down handler that moves the focus
// ends that key's navigation, and codes outside every table do nothing.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "movie/display/DisplayNode.h"
#include "player/PlayerNames.h"
#include "player/tests/KeyFocusTestSupport.h"

namespace {

using clipevents::append;
using clipevents::clipActions;
using clipevents::kSprite;
using clipevents::toBytes;
using namespace keyfocus;

// The node the moveFocus native gives the focus to.
DisplayNode* g_moveFocusTo = nullptr;

// moveFocus(): what the focus native does when script sets the focus.
void moveFocus(NativeCall& call) {
  auto* player = static_cast<Player*>(call.player);
  player->setFocusTarget(g_moveFocusTo);
  player->noteFocusMovedDuringKey();
  call.result = ScriptValue::undefined();
}

// Counts its calls in the "released" member of its this object.
void countRelease(NativeCall& call) {
  const std::string before = clipevents::variable(*static_cast<Player*>(call.player), call.thisObject, "released");
  (void)call.thisObject->putNumberByCString("released", before == "(none)" ? 1 : std::stoi(before) + 1);
  call.result = ScriptValue::undefined();
}

ByteVector callGlobal(const char* name) {
  BytecodeAssembler code;
  code.pushInteger(0).pushString(name).op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop).end();
  return toBytes(code);
}

// Sprites at depths 1 to 3 with tab indexes 1 to 3; the first carries the
// handler block.
MovieBuilder clipsWithHandlers(const std::vector<clipevents::EventRecord>& handlers) {
  MovieBuilder builder(8);
  clipevents::defineSprite(builder, {});
  Placement first = Placement::of(kSprite, 1, "a");
  first.clipActions = clipActions(handlers, 8);
  builder.placeObject2(first);
  builder.placeObject2(Placement::of(kSprite, 2, "b"));
  builder.placeObject2(Placement::of(kSprite, 3, "c"));
  for (uint16_t depth = 1; depth <= 3; ++depth) tabIndexTag(builder, depth, depth);
  builder.showFrame();
  return builder;
}

TEST(KeyEntryPoints, KeyDownAndUpReachTheClipsAndTheListeners) {
  PlayedMovie p(clipsWithHandlers({{ClipEvent::kKeyDown, append("/:events", "d")},
                                   {ClipEvent::kKeyUp, append("/:events", "u")}}),
                8);
  Player& player = *p.player;
  ScriptObject* listener = addListener(p, PlayerNames::kKeyListenersName, PlayerNames::kKeyDownMethodName);
  ASSERT_NE(listener, nullptr);
  ASSERT_TRUE(putObject(*listener, PlayerNames::kKeyUpMethodName, nativeFunction(player, countRelease)));
  const KeyEvent a('a', KeyFlag::kShift, KeyMotion::kPress);
  player.keyDown(a);
  EXPECT_EQ(p.rootVariable("events"), "d");
  EXPECT_EQ(calls(player, listener), 1);
  EXPECT_EQ(player.lastKey().code, 'a');
  EXPECT_EQ(player.lastKey().shift, 1);
  EXPECT_EQ(player.lastKey().down, 1);
  EXPECT_EQ(player.keyDispatching(), 0u);
  // The host hands a release with its down byte as made; the player keeps
  // it as a release.
  player.keyUp(a);
  EXPECT_EQ(p.rootVariable("events"), "du");
  EXPECT_EQ(player.lastKey().down, 0);
  EXPECT_EQ(clipevents::variable(player, listener, "released"), "1");
  EXPECT_EQ(calls(player, listener), 1);
}

// The focus native moves the focus; inside a key-down clip event that ends
// the key (the tab that follows does nothing), from a listener, which runs
// after the dispatch, it does not.
TEST(KeyEntryPoints, AKeyDownHandlerThatMovesTheFocusEndsThatKeysNavigation) {
  struct Case {
    const char* what;
    bool fromClipEvent;
    int32_t focusAfterTab;
  };
  const Case cases[] = {{"key-down clip event", true, 3}, {"key listener", false, 1}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    std::vector<clipevents::EventRecord> handlers;
    if (row.fromClipEvent) handlers.push_back({ClipEvent::kKeyDown, callGlobal("moveFocus")});
    PlayedMovie p(clipsWithHandlers(handlers), 8);
    Player& player = *p.player;
    ScriptObject* global = globals(p);
    ASSERT_NE(global, nullptr);
    ASSERT_TRUE(putObject(*global, "moveFocus", nativeFunction(player, moveFocus)));
    if (!row.fromClipEvent) {
      ScriptObject* listener = addListener(p, PlayerNames::kKeyListenersName, "unused");
      ASSERT_NE(listener, nullptr);
      ASSERT_TRUE(putObject(*listener, PlayerNames::kKeyDownMethodName, nativeFunction(player, moveFocus)));
    }
    g_moveFocusTo = p.childAt(3);
    player.keyDown(tab());
    EXPECT_EQ(focusDepth(player), 3);
    EXPECT_TRUE(player.keyPress(tab(), nullptr));
    EXPECT_EQ(focusDepth(player), row.focusAfterTab);
    EXPECT_EQ(player.keyDispatching(), 0u);
    // The next key navigates again.
    EXPECT_EQ(tabThrough(player, 1), std::vector<int32_t>{row.focusAfterTab % 3 + 1});
    g_moveFocusTo = nullptr;
  }
}

int g_listenerCalls = 0;
void countListenerCall(NativeCall& call) {
  ++g_listenerCalls;
  call.result = ScriptValue::undefined();
}

// With the abort flag set every key entry point runs the abort step and
// nothing else: no handler, no listener, no navigation.
TEST(KeyEntryPoints, TheAbortStepComesFirst) {
  PlayedMovie p(clipsWithHandlers({{ClipEvent::kKeyDown, callGlobal("countCall")}}), 8);
  Player& player = *p.player;
  ScriptObject* global = globals(p);
  ASSERT_NE(global, nullptr);
  ASSERT_TRUE(putObject(*global, "countCall", nativeFunction(player, countListenerCall)));
  ScriptObject* listener = addListener(p, PlayerNames::kKeyListenersName, "unused");
  ASSERT_NE(listener, nullptr);
  ASSERT_TRUE(putObject(*listener, PlayerNames::kKeyDownMethodName, nativeFunction(player, countListenerCall)));
  g_listenerCalls = 0;
  player.keyDown(tab());
  EXPECT_EQ(g_listenerCalls, 2);
  player.setAbort();
  player.keyDown(tab());
  player.keyUp(tab());
  int32_t out = 3;
  EXPECT_FALSE(player.keyPress(tab(), &out));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(g_listenerCalls, 2);
  EXPECT_EQ(focusDepth(player), 0);
}

// Codes of no key, as characters and as special numbers, pass through
// every step without effect; a focus set before stays.
TEST(KeyPress, KeyCodesOutsideEveryTableDoNothing) {
  PlayedMovie p(clipsWithHandlers({{ClipEvent::kKeyDown, append("/:events", "d")}}), 8);
  Player& player = *p.player;
  (void)tabThrough(player, 1);
  ASSERT_EQ(focusDepth(player), 1);
  const int32_t codes[] = {-1, 0, 200, 0x7F, 0x80, -0x7F, std::numeric_limits<int32_t>::max(),
                           std::numeric_limits<int32_t>::min()};
  for (const int32_t code : codes) {
    for (const uint32_t flags : {0u, KeyFlag::kSpecial, KeyFlag::kNumpad, KeyFlag::kShift | KeyFlag::kControl}) {
      SCOPED_TRACE(std::to_string(code) + " flags " + std::to_string(flags));
      const KeyEvent event(code, flags, KeyMotion::kPress);
      player.keyDown(event);
      int32_t out = 5;
      EXPECT_FALSE(player.keyPress(event, &out));
      EXPECT_EQ(out, 0);
      player.keyUp(event);
      EXPECT_EQ(focusDepth(player), 1);
      (void)event.virtualKey();
    }
  }
}

}  // namespace
