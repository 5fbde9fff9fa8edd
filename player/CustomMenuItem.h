// CustomMenuItem: one item a movie adds to the context menu, with the
// handler its choice calls, kept alive for the collector while listed.
#pragma once

#include <cstdint>

#include "runtime/memory/GcRoot.h"
#include "runtime/values/ScriptValue.h"

class ScriptObject;

// An item of the player's list of custom context-menu items. The three
// script values are slots outside collected memory: each holds a reference
// and the item's root range keeps them reachable while the item lives.
// Items are made and freed through the player (Player::addCustomMenuItem,
// Player::freeCustomMenuItems).
struct CustomMenuItem {
  CustomMenuItem();
  ~CustomMenuItem();
  CustomMenuItem(const CustomMenuItem&) = delete;
  CustomMenuItem& operator=(const CustomMenuItem&) = delete;

  ScriptObject* itemObject() const;
  ScriptObject* targetObject() const;

  char* caption = nullptr;  //!< allocMemory UTF-8 text
  // The handler function, the item object and the menu's target object,
  // in one root range.
  enum Value : int32_t { kHandler = 0, kItem = 1, kTarget = 2, kValueCount = 3 };
  ScriptValue values[kValueCount];
  bool visible = true;
  bool enabled = true;
  bool separatorBefore = false;
  CustomMenuItem* next = nullptr;
  // The caption as the host put it into its menu (allocMemory; null until
  // it did).
  char* insertedText = nullptr;

 private:
  GcRoot m_root;
};
