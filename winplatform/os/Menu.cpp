// Menus: the item model, its edits and the menu resource registry.
#include "winplatform/os/Menu.h"

#include <map>
#include <utility>

#include "winplatform/os/MenuModel.h"

namespace {

// Built on first use, so it is ready even for a registration that runs during static
// initialisation.
std::map<int32_t, MenuTemplate>& menuRegistry() {
  static std::map<int32_t, MenuTemplate> registry;
  return registry;
}

// Where a command lives: the menu that holds it and its position there.
struct ItemLocation {
  // The defaults stand for "not found"; callers test menu before using position.
  Menu* menu = nullptr;
  int32_t position = -1;
};

// Depth first in item order, so the first item with the id wins, as the
// system searches. A separator inserted with an id is found by it, so a list
// of items and its closing separator can be deleted by command; id 0 (the
// separators of templates) names nothing.
ItemLocation findCommand(Menu* menu, int32_t id) {
  for (int32_t i = 0; i < static_cast<int32_t>(menu->items.size()); ++i) {
    MenuItem& item = menu->items[i];
    // An item with a submenu is only searched inside. Its own id is not compared, so a command
    // search never returns the submenu's item itself.
    if (item.child != nullptr) {
      ItemLocation inner = findCommand(item.child, id);
      if (inner.menu != nullptr) return inner;
    } else if (item.id == id && id != 0) {
      return {menu, i};
    }
  }
  return {};
}

// By position only this menu is looked at; by command its submenus are searched too. The pointer
// goes into the items vector, so it must not be kept across an insertion or removal.
MenuItem* findItem(Menu* menu, int32_t item, MenuPlace place) {
  if (menu == nullptr) return nullptr;
  if (place == MenuPlace::kByPosition) {
    if (item < 0 || item >= static_cast<int32_t>(menu->items.size())) return nullptr;
    return &menu->items[item];
  }
  ItemLocation location = findCommand(menu, item);
  return location.menu == nullptr ? nullptr : &location.menu->items[location.position];
}

Menu* buildMenu(const std::vector<MenuTemplateItem>& items, bool popup) {
  Menu* menu = new Menu;
  menu->popup = popup;
  for (const MenuTemplateItem& source : items) {
    MenuItem item;
    item.label = source.label;
    // The popup flag is not stored. The child pointer tells that an item opens a submenu, and
    // menuItemFlags adds the flag back when asked.
    item.flags = source.flags & ~kMenuPopup;
    // Either sign makes a submenu, so an item flagged as popup without children gets an empty one.
    if ((source.flags & kMenuPopup) != 0 || !source.children.empty()) {
      item.id = kSubmenuItemId;
      item.child = buildMenu(source.children, true);
    } else {
      item.id = (source.flags & kMenuSeparator) != 0 ? 0 : source.id;
    }
    menu->items.push_back(std::move(item));
  }
  return menu;
}

// Compares both the raw label and the text as shown, so an item labelled "&File" is found by
// "&File" and by "File". An item is tested before its submenu is searched.
bool hasCaption(Menu* menu, const std::string& caption) {
  for (const MenuItem& item : menu->items) {
    if ((item.flags & kMenuSeparator) == 0 &&
        (item.label == caption || menuDisplayText(item.label) == caption)) {
      return true;
    }
    if (item.child != nullptr && hasCaption(item.child, caption)) return true;
  }
  return false;
}

}  // namespace

std::string menuDisplayText(const std::string& label) {
  std::string text;
  for (size_t i = 0; i < label.size(); ++i) {
    // Skips the marker and lets the character after it through, even another ampersand: "Save &&
    // &Exit" becomes "Save & Exit". A lone ampersand at the end is dropped.
    if (label[i] == '&' && i + 1 < label.size()) ++i;
    else if (label[i] == '&') continue;
    text += label[i];
  }
  return text;
}

// The result indexes the bytes of menuDisplayText's string, not the label: "A && &B" is shown as
// "A & B" and gives 4, the place of B. A doubled ampersand counts as one shown character, and -1
// means there is no mnemonic.
int32_t menuMnemonicIndex(const std::string& label) {
  int32_t shown = 0;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) {
      if (label[i + 1] != '&') return shown;
      ++i;
    }
    ++shown;
  }
  return -1;
}

MenuTemplateItem menuCommand(const char* label, int32_t id, uint32_t flags) {
  MenuTemplateItem item;
  // The label must not be null here, unlike in insertMenuItem and appendSubMenu, which turn null
  // into an empty label.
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
  item.id = kSubmenuItemId;
  item.flags = kMenuPopup;
  item.children = std::move(children);
  return item;
}

Menu* createMenu() {
  ensureMenuBarHandler();
  return new Menu;
}

Menu* createPopupMenu() {
  ensureMenuBarHandler();
  Menu* menu = new Menu;
  menu->popup = true;
  return menu;
}

// Frees the whole tree below the menu, so pointers obtained from subMenu die with it. Items
// without a submenu pass null, which ends the recursion.
void destroyMenu(Menu* menu) {
  if (menu == nullptr) return;
  for (MenuItem& item : menu->items) destroyMenu(item.child);
  delete menu;
}

void registerMenuResource(int32_t id, MenuTemplate menuTemplate) {
  ensureMenuBarHandler();
  // Registering an id again replaces its template; menus already loaded from the old one are
  // separate copies and do not change.
  menuRegistry()[id] = std::move(menuTemplate);
}

Menu* loadMenuResource(int32_t id) {
  auto found = menuRegistry().find(id);
  if (found == menuRegistry().end()) return nullptr;
  ensureMenuBarHandler();
  // Each load builds a new tree, so edits to one menu affect neither the template nor other loads.
  // The caller has to release it with destroyMenu.
  return buildMenu(found->second.items, false);
}

// The submenu still belongs to its parent menu; the caller must not destroy it while it is
// attached.
Menu* subMenu(Menu* menu, int32_t position) {
  MenuItem* item = findItem(menu, position, MenuPlace::kByPosition);
  return item == nullptr ? nullptr : item->child;
}

int32_t menuItemCount(Menu* menu) {
  return menu == nullptr ? -1 : static_cast<int32_t>(menu->items.size());
}

int32_t menuItemId(Menu* menu, int32_t position) {
  MenuItem* item = findItem(menu, position, MenuPlace::kByPosition);
  // A position out of range and an item with a submenu give the same answer, so check
  // menuItemCount when the difference matters.
  if (item == nullptr || item->child != nullptr) return kSubmenuItemId;
  return item->id;
}

bool menuItemFlags(Menu* menu, int32_t item, MenuPlace place, uint32_t* flags) {
  MenuItem* found = findItem(menu, item, place);
  if (found == nullptr) return false;
  *flags = found->flags | (found->child != nullptr ? kMenuPopup : 0);
  return true;
}

bool menuItemLabel(Menu* menu, int32_t item, MenuPlace place, std::string* out) {
  MenuItem* found = findItem(menu, item, place);
  if (found == nullptr) return false;
  *out = found->label;
  return true;
}

bool menuHasCaption(Menu* menu, const char* caption) {
  if (menu == nullptr || caption == nullptr) return false;
  return hasCaption(menu, caption);
}

bool removeMenuItemAt(Menu* menu, int32_t position) {
  if (findItem(menu, position, MenuPlace::kByPosition) == nullptr) return false;
  // Takes the item out without destroying its submenu, unlike deleteMenuItemByCommand. A caller
  // that wants to reuse or free the submenu must fetch it with subMenu first.
  menu->items.erase(menu->items.begin() + position);
  return true;
}

bool deleteMenuItemByCommand(Menu* menu, int32_t id) {
  if (menu == nullptr) return false;
  ItemLocation location = findCommand(menu, id);
  if (location.menu == nullptr) return false;
  destroyMenu(location.menu->items[location.position].child);
  location.menu->items.erase(location.menu->items.begin() + location.position);
  return true;
}

// By command, the new item goes in front of the named one, in whichever submenu holds it, and an
// unknown command fails. By position it goes into this menu, and a position out of range, such as
// -1, appends.
bool insertMenuItem(Menu* menu, int32_t before, MenuPlace place, uint32_t flags, int32_t id,
                    const char* label) {
  if (menu == nullptr) return false;
  Menu* target = menu;
  int32_t position = before;
  if (place == MenuPlace::kByCommand) {
    ItemLocation location = findCommand(menu, before);
    if (location.menu == nullptr) return false;
    target = location.menu;
    position = location.position;
  } else if (position < 0 || position > static_cast<int32_t>(menu->items.size())) {
    position = static_cast<int32_t>(menu->items.size());
  }
  MenuItem item;
  // Submenus are attached through appendSubMenu, so a popup flag given here is dropped.
  item.flags = flags & ~kMenuPopup;
  item.id = id;
  if ((flags & kMenuSeparator) == 0) item.label = label != nullptr ? label : "";
  target->items.insert(target->items.begin() + position, std::move(item));
  return true;
}

bool appendSubMenu(Menu* menu, Menu* child, const char* label) {
  if (menu == nullptr || child == nullptr) return false;
  MenuItem item;
  item.label = label != nullptr ? label : "";
  item.id = kSubmenuItemId;
  // The menu now owns the child, and destroyMenu on it frees both. Attaching the same child twice
  // would free it twice. After a false return the child still belongs to the caller.
  item.child = child;
  menu->items.push_back(std::move(item));
  return true;
}

bool enableMenuItem(Menu* menu, int32_t item, MenuPlace place, MenuEnable enable) {
  MenuItem* found = findItem(menu, item, place);
  if (found == nullptr) return false;
  // Both bits are cleared first, so grayed and disabled never stand together and an enabled item
  // has neither.
  found->flags &= ~(kMenuGrayed | kMenuDisabled);
  if (enable == MenuEnable::kGrayed) found->flags |= kMenuGrayed;
  if (enable == MenuEnable::kDisabled) found->flags |= kMenuDisabled;
  return true;
}

// Changes only the check mark of the item found; marks on neighbouring items have to be cleared by
// the caller.
bool checkMenuItem(Menu* menu, int32_t item, MenuPlace place, bool checked) {
  MenuItem* found = findItem(menu, item, place);
  if (found == nullptr) return false;
  if (checked) found->flags |= kMenuChecked;
  else found->flags &= ~kMenuChecked;
  return true;
}
