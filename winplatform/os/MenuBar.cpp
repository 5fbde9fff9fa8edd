// The menu bar of top-level windows: its height, drawing and the click that
// opens one of its submenus.
#include <vector>

#include "winplatform/os/Menu.h"
#include "winplatform/os/MenuDrawing.h"
#include "winplatform/os/MenuModel.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/UiStyle.h"
#include "winplatform/os/Window.h"

namespace {

// The bar caption whose submenu is being tracked, drawn highlighted.
Menu* g_openBar = nullptr;
int32_t g_openItem = -1;

int32_t barHeight(Menu* menu, int32_t width) { return menu == nullptr ? 0 : kUiBarHeight; }

void barDraw(Menu* menu, WindowPixels& strip) {
  if (menu != nullptr) drawMenuBarStrip(menu, menu == g_openBar ? g_openItem : -1, strip);
}

void barClick(Window* window, Menu* menu, WinPoint point) {
  if (menu == nullptr) return;
  std::vector<WinRect> captions = layoutMenuBar(menu);
  int32_t position = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(captions.size()); ++i) {
    if (point.x >= captions[i].left && point.x < captions[i].right) position = i;
  }
  if (position < 0 || !menuItemSelectable(menu->items[position])) return;
  const MenuItem& item = menu->items[position];
  if (item.child == nullptr) {
    (void)postMessage(window, kMsgCommand, static_cast<uintptr_t>(makeLongArgument(item.id, 0)), 0);
    return;
  }
  Menu* child = item.child;
  g_openBar = menu;
  g_openItem = position;
  drawMenuBar(window);
  // The owner greys the submenu's items when it hears that it opens.
  sendMessage(window, kMsgMenuSelect, static_cast<uintptr_t>(makeLongArgument(position, kMenuSelectPopup)),
              reinterpret_cast<intptr_t>(child));
  WinRect bar = menuBarRect(window);
  if (isWindow(window)) {
    trackPopupMenu(child, kTrackLeftButton, {bar.left + captions[position].left, bar.bottom}, window);
  }
  g_openBar = nullptr;
  g_openItem = -1;
  if (isWindow(window)) drawMenuBar(window);
}

Menu* barLoad(int32_t id) { return loadMenuResource(id); }

const MenuBarHandler kHandler = {barHeight, barDraw, barClick, barLoad, destroyMenu};

}  // namespace

void ensureMenuBarHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  setMenuBarHandler(&kHandler);
}
