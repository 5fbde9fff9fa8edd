// Player: desktop shell services not yet filled in.
#include "player/CustomMenuItem.h"
#include "player/Player.h"

// Answers menu, caret and movie-opening requests with fixed results: adding an item or opening a
// movie reports failure, and a URL request returns false, whatever the arguments.
CustomMenuItem::CustomMenuItem() { m_root.setRange(values, sizeof(values)); }
CustomMenuItem::~CustomMenuItem() = default;
ScriptObject* CustomMenuItem::itemObject() const { return nullptr; }
ScriptObject* CustomMenuItem::targetObject() const { return nullptr; }

Player::AddMenuItemResult Player::addCustomMenuItem(const char*, ScriptValue, ScriptObject*, ScriptObject*,
                                                    const CustomMenuItemOptions&) {
  return AddMenuItemResult::kNoMemory;
}
void Player::setCustomMenuItems(CustomMenuItem*) {}
void Player::freeCustomMenuItems() {}
// The result refers to the player's own m_contextMenu, not a copy, so it must not outlive the
// player.
const ContextMenuState& Player::buildContextMenuState(int32_t, int32_t, CustomMenuItem** customOut) {
  // Callers may pass null when they want no items; otherwise their pointer is cleared, so no stale
  // value survives.
  if (customOut != nullptr) *customOut = nullptr;
  return m_contextMenu;
}
// Overwrites whatever the caller left in out.
void Player::fillHostMenuState(HostMenuState& out) { out = HostMenuState{}; }
void Player::toggleCaret() {}
void Player::setCompositionActive(bool active) { m_compositionActive = active; }
void Player::focusTextAt(int32_t, int32_t) {}
bool Player::queueHostUrlRequest(const char*, const char*, HostUrlWindow) { return false; }
Player::OpenMovieResult Player::openMovie(const char*, MoviePathText) { return OpenMovieResult::kCannotRead; }
void Player::clearContextMenuLink() {}
