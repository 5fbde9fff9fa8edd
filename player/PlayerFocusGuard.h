// FocusGuard: a display node the focus code keeps hold of while script runs.
#pragma once

#include "player/Player.h"

// Focus changes call script (focus handlers, listeners, button actions),
// and script may remove the very node the change is about. The guard links
// itself into the player's list for its lifetime; when the node is disposed
// of meanwhile, Player::forgetFocusNode clears it, so node() is either the
// node, still alive, or null. Guards nest (a handler may move the focus
// again); each one stands for its own scope.
class FocusGuard {
 public:
  FocusGuard(Player& player, DisplayNode* node) : m_player(player) {
    m_record.node = node;
    m_record.next = player.m_keys.guards;
    player.m_keys.guards = &m_record;
  }
  ~FocusGuard() {
    Player::FocusNodeGuard** link = &m_player.m_keys.guards;
    while (*link != nullptr && *link != &m_record) link = &(*link)->next;
    if (*link == &m_record) *link = m_record.next;
  }
  FocusGuard(const FocusGuard&) = delete;
  FocusGuard& operator=(const FocusGuard&) = delete;

  DisplayNode* node() const { return m_record.node; }
  void drop() { m_record.node = nullptr; }

 private:
  Player& m_player;
  Player::FocusNodeGuard m_record;
};
