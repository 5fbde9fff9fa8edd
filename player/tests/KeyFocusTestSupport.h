// KeyFocusTestSupport: movies of focusable clips and buttons on a player's
// stage, key records, and natives that let the keyboard tests watch the
// focus handlers and listeners.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/tests/ClipEventTestSupport.h"
#include "text/KeyEvent.h"

namespace keyfocus {

using clipevents::PlayedMovie;

inline constexpr int32_t kTagTabIndex = 66;

inline KeyEvent special(int32_t number, uint32_t flags = 0) {
  return KeyEvent(number, KeyFlag::kSpecial | flags, KeyMotion::kPress);
}
inline KeyEvent tab() { return special(SpecialKey::kTab); }
inline KeyEvent shiftTab() { return special(SpecialKey::kTab, KeyFlag::kShift); }

// Gives the clip at depth the tab index through the movie's tag.
inline void tabIndexTag(MovieBuilder& builder, uint16_t depth, uint16_t index) {
  RecordWriter body;
  body.u16(depth);
  body.u16(index);
  builder.tag(kTagTabIndex, body);
}

// The global object of the root movie's domain.
inline ScriptObject* globals(PlayedMovie& p) {
  SecurityScope scope(p.player, p.movie->securityContext());
  return p.player->globalObjectOfRunningContext();
}

// A native function object that runs hook.
inline ScriptObject* nativeFunction(Player& player, NativeHookFunction hook) {
  ScriptObject* function = player.newScriptObject(4);
  if (function != nullptr) function->setNativeHook(hook);
  return function;
}

inline bool putObject(ScriptObject& holder, const char* name, ScriptObject* value) {
  ScriptValue word;
  word.setObject(value);
  return value != nullptr && holder.putByCString(name, word, 0) != nullptr;
}

// The calls count countCall keeps in an object, 0 before the first.
inline int calls(Player& player, ScriptObject* object) {
  const std::string text = clipevents::variable(player, object, "calls");
  return text == "(none)" ? 0 : std::stoi(text);
}

// A listener object put into the globals under name, whose method of the
// given name counts its calls.
inline ScriptObject* addListener(PlayedMovie& p, const char* name, const char* method) {
  ScriptObject* global = globals(p);
  ScriptObject* listener = p.player->newScriptObject(4);
  if (global == nullptr || listener == nullptr) return nullptr;
  if (!putObject(*global, name, listener)) return nullptr;
  if (!putObject(*listener, method, nativeFunction(*p.player, clipevents::countCall))) return nullptr;
  return listener;
}

// The depth of the node the keyboard focus record names; 0 for none.
inline int32_t focusDepth(const Player& player) {
  const DisplayNode* node = player.focusRecord().node;
  return node != nullptr ? node->depth : 0;
}

// Presses tab (or shift-tab) count times; the depths focused on the way.
inline std::vector<int32_t> tabThrough(Player& player, int count, bool backward = false) {
  std::vector<int32_t> depths;
  for (int i = 0; i < count; ++i) {
    (void)player.keyPress(backward ? shiftTab() : tab(), nullptr);
    depths.push_back(focusDepth(player));
  }
  return depths;
}

}  // namespace keyfocus
