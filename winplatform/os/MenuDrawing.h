// Layout and drawing of popup menus and the menu bar through the painter.
#pragma once

#include <cstdint>
#include <vector>

#include "winplatform/os/MenuModel.h"
#include "winplatform/os/WinRect.h"
#include "winplatform/os/Window.h"

// Where a popup menu's items sit, in the popup's own coordinates.
struct PopupLayout {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<WinRect> items;  //!< one per menu item, in order
};

PopupLayout layoutPopupMenu(Menu* menu);
// Draws the popup with item `selected` highlighted (-1: none).
void drawPopupMenu(Menu* menu, const PopupLayout& layout, int32_t selected, WindowPixels& target);
// The index of the item at the point (popup coordinates), or -1.
int32_t popupItemAt(const PopupLayout& layout, WinPoint point);

// The captions of a menu bar: one rectangle per top-level item, in bar
// coordinates.
std::vector<WinRect> layoutMenuBar(Menu* menu);
// Draws the bar; item `open` (-1: none) is shown as the one being tracked.
void drawMenuBarStrip(Menu* menu, int32_t open, WindowPixels& strip);
