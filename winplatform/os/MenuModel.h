// The item model behind the Menu handle, shared by the menu operations,
// popup tracking and the menu bar.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winplatform/os/Menu.h"

struct MenuItem {
  std::string label;  //!< UTF-8 with '&' mnemonic marks
  int32_t id = 0;
  uint32_t flags = kMenuString;  //!< kMenuGrayed, kMenuDisabled, kMenuChecked, kMenuSeparator
  Menu* child = nullptr;         //!< owned; set for an item that opens a submenu
};

struct Menu {
  std::vector<MenuItem> items;
  bool popup = false;  //!< made as a popup menu rather than a menu bar
};

// The text an item shows: its label without the mnemonic marks ("&&"
// stays one '&').
std::string menuDisplayText(const std::string& label);

// The index of the mnemonic character in the display text, or -1.
int32_t menuMnemonicIndex(const std::string& label);

// True when a person can choose the item: a command that is neither grey nor
// disabled.
inline bool menuItemChoosable(const MenuItem& item) {
  return item.child == nullptr && (item.flags & kMenuSeparator) == 0 &&
         (item.flags & (kMenuGrayed | kMenuDisabled)) == 0;
}

// True when the item can be selected at all (highlighted, opened): not a
// separator, not grey or disabled.
inline bool menuItemSelectable(const MenuItem& item) {
  return (item.flags & kMenuSeparator) == 0 && (item.flags & (kMenuGrayed | kMenuDisabled)) == 0;
}

// Installs the menu bar's drawing and click handling in the window system;
// every way of making a menu calls it, so a window never shows a bar that
// nothing draws.
void ensureMenuBarHandler();
