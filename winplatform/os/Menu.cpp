// Menus: the item model, menu resources and accelerators.
#include "winplatform/os/Menu.h"

#include <utility>

MenuTemplateItem menuCommand(const char* label, int32_t id, uint32_t flags) {
  MenuTemplateItem item;
  item.label = label;
  item.id = id;
  item.flags = flags;
  return item;
}

MenuTemplateItem menuSeparator() {
  MenuTemplateItem item;
  item.flags = kMenuSeparator;
  return item;
}

MenuTemplateItem menuPopup(const char* label, std::vector<MenuTemplateItem> children) {
  MenuTemplateItem item;
  item.label = label;
  item.flags = kMenuPopup;
  item.children = std::move(children);
  return item;
}

Menu* createMenu() { return nullptr; }
Menu* createPopupMenu() { return nullptr; }
void destroyMenu(Menu* menu) {}
void registerMenuResource(int32_t id, MenuTemplate menuTemplate) {}
Menu* loadMenuResource(int32_t id) { return nullptr; }
Menu* subMenu(Menu* menu, int32_t position) { return nullptr; }
int32_t menuItemCount(Menu* menu) { return 0; }
int32_t menuItemId(Menu* menu, int32_t position) { return kSubmenuItemId; }
bool menuItemFlags(Menu* menu, int32_t item, MenuPlace place, uint32_t* flags) { return false; }
bool menuItemLabel(Menu* menu, int32_t item, MenuPlace place, std::string* out) { return false; }
bool menuHasCaption(Menu* menu, const char* caption) { return false; }
bool removeMenuItemAt(Menu* menu, int32_t position) { return false; }
bool deleteMenuItemByCommand(Menu* menu, int32_t id) { return false; }
bool insertMenuItem(Menu* menu, int32_t before, MenuPlace place, uint32_t flags, int32_t id, const char* label) { return false; }
bool appendSubMenu(Menu* menu, Menu* child, const char* label) { return false; }
bool enableMenuItem(Menu* menu, int32_t item, MenuPlace place, MenuEnable enable) { return false; }
bool checkMenuItem(Menu* menu, int32_t item, MenuPlace place, bool checked) { return false; }
int32_t trackPopupMenu(Menu* menu, uint32_t flags, WinPoint screen, Window* owner) { return 0; }
void registerAcceleratorResource(int32_t id, std::vector<AcceleratorEntry> entries) {}
Accelerators* loadAccelerators(int32_t id) { return nullptr; }
bool translateAccelerator(Window* window, Accelerators* accelerators, const WindowMessage& message) { return false; }
