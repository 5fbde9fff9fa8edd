// Menus of the window system: menu bars, popup menus and their tracking,
// menu resources, and keyboard accelerators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winplatform/os/WinRect.h"

struct Window;
struct WindowMessage;

// A menu: an ordered list of items, each a command string, a separator or a
// submenu. Opaque; made and destroyed through the functions below.
struct Menu;

// Item state and kind flags, with the system's values. A grey item is also
// disabled; a disabled item is drawn normally but cannot be chosen.
inline constexpr uint32_t kMenuString = 0;
inline constexpr uint32_t kMenuGrayed = 0x1;
inline constexpr uint32_t kMenuDisabled = 0x2;
inline constexpr uint32_t kMenuChecked = 0x8;
inline constexpr uint32_t kMenuPopup = 0x10;
inline constexpr uint32_t kMenuSeparator = 0x800;

// The high-word flag of a menu select message's first argument when the
// selected item opens a submenu.
inline constexpr uint32_t kMenuSelectPopup = 0x10;

// The item id reported for an item that opens a submenu.
inline constexpr int32_t kSubmenuItemId = -1;

// How an item argument is read: as a command id (the first item with that
// id, submenus searched too) or as a position in the given menu.
enum class MenuPlace { kByCommand, kByPosition };

// The state enableMenuItem gives an item.
enum class MenuEnable { kEnabled, kGrayed, kDisabled };

// One item of a menu template. A popup item has children and no id.
struct MenuTemplateItem {
  std::string label;  //!< UTF-8; '&' marks the mnemonic, "&&" a literal '&'
  int32_t id = 0;
  uint32_t flags = kMenuString;
  std::vector<MenuTemplateItem> children;
};

// A menu as a resource describes it: the top-level items.
struct MenuTemplate {
  std::vector<MenuTemplateItem> items;
};

// Template builders, so resource tables read as a tree.
MenuTemplateItem menuCommand(const char* label, int32_t id, uint32_t flags = kMenuString);
MenuTemplateItem menuSeparator();
MenuTemplateItem menuPopup(const char* label, std::vector<MenuTemplateItem> children);

// Making and destroying menus. destroyMenu destroys the submenus too; a
// null menu is ignored.
[[nodiscard]] Menu* createMenu();
[[nodiscard]] Menu* createPopupMenu();
void destroyMenu(Menu* menu);

// The menu resource registry. A registered id replaces an earlier one.
// loadMenuResource returns a fresh copy that the caller destroys (or hands
// to a window as its menu bar), or null for an unknown id.
void registerMenuResource(int32_t id, MenuTemplate menuTemplate);
[[nodiscard]] Menu* loadMenuResource(int32_t id);

// Reading a menu. subMenu is null unless the item at position opens a
// submenu; menuItemId is the command id, kSubmenuItemId for a submenu item,
// the separator's id for a separator (0 unless it was inserted with one),
// and also kSubmenuItemId for a position out of range. menuItemCount is -1
// for a null menu.
Menu* subMenu(Menu* menu, int32_t position);
int32_t menuItemCount(Menu* menu);
int32_t menuItemId(Menu* menu, int32_t position);
// The item's flags (kMenuGrayed, kMenuChecked, ...); false when no such item.
[[nodiscard]] bool menuItemFlags(Menu* menu, int32_t item, MenuPlace place, uint32_t* flags);
// The item's label as stored (with its '&' marks); false when no such item.
[[nodiscard]] bool menuItemLabel(Menu* menu, int32_t item, MenuPlace place, std::string* out);
// True when an item of the menu or of any of its submenus has this label.
bool menuHasCaption(Menu* menu, const char* caption);

// Editing a menu. removeMenuItemAt takes an item out of the menu without
// destroying a submenu it opens (the caller keeps that one, as the system
// does); deleteMenuItemByCommand destroys it. insertMenuItem puts a new
// item before the item named by `before` (by command: in whichever menu or
// submenu holds that command; by position: -1 or the count appends). A
// separator keeps the id it is inserted with, so it can be deleted by it.
[[nodiscard]] bool removeMenuItemAt(Menu* menu, int32_t position);
[[nodiscard]] bool deleteMenuItemByCommand(Menu* menu, int32_t id);
[[nodiscard]] bool insertMenuItem(Menu* menu, int32_t before, MenuPlace place, uint32_t flags,
                                  int32_t id, const char* label);
// Appends a submenu item that opens `child`; the menu takes ownership.
[[nodiscard]] bool appendSubMenu(Menu* menu, Menu* child, const char* label);
// Both return false when the item does not exist.
bool enableMenuItem(Menu* menu, int32_t item, MenuPlace place, MenuEnable enable);
bool checkMenuItem(Menu* menu, int32_t item, MenuPlace place, bool checked);

// Popup menu tracking flags, with the system's values.
inline constexpr uint32_t kTrackLeftButton = 0x0;
inline constexpr uint32_t kTrackRightButton = 0x2;
inline constexpr uint32_t kTrackReturnCommand = 0x100;
inline constexpr uint32_t kTrackNoNotify = 0x80;

// Shows the popup menu with its top-left corner at `screen` (moved to stay
// on the screen) and tracks it modally: arrow keys, Enter and Escape; the
// pointer hovers and clicks; a click outside cancels. A submenu that opens
// sends kMsgMenuSelect to the owner first. The chosen command is posted to
// the owner as kMsgCommand (unless kTrackNoNotify or kTrackReturnCommand)
// and returned; 0 when the tracking was cancelled or another popup is being
// tracked. kTrackRightButton lets the right button choose too. When an
// automation hook answers, the submenus on the way to its command are
// announced as if opened, and a command grey or disabled by then counts as
// cancelled.
int32_t trackPopupMenu(Menu* menu, uint32_t flags, WinPoint screen, Window* owner);

// Keyboard accelerators: a key with modifiers that stands for a command.
inline constexpr uint8_t kAcceleratorVirtualKey = 0x01;
inline constexpr uint8_t kAcceleratorShift = 0x04;
inline constexpr uint8_t kAcceleratorControl = 0x08;
inline constexpr uint8_t kAcceleratorAlt = 0x10;

struct AcceleratorEntry {
  uint8_t modifiers = kAcceleratorVirtualKey;  //!< kAccelerator* bits
  int32_t key = 0;                             //!< virtual key (or character without kAcceleratorVirtualKey)
  int32_t command = 0;
};

struct Accelerators;

void registerAcceleratorResource(int32_t id, std::vector<AcceleratorEntry> entries);
// The table of a registered id; the registry owns it. Null for an unknown id.
Accelerators* loadAccelerators(int32_t id);
// When the message is a key down whose key and modifiers match an entry,
// sends kMsgCommand with the command in the low word and 1 in the high word
// to the window and returns true; otherwise false.
bool translateAccelerator(Window* window, Accelerators* accelerators, const WindowMessage& message);
