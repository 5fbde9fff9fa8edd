// WinPlayer: the movie's custom items in the context menu: their place at
// the top of the menu with ids of their own, the call of the chosen item's
// handler, and the caption test against the built-in menus.
#include <string>

#include "player/ContextMenuState.h"
#include "player/CustomMenuItem.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/CText.h"
#include "winplatform/host/WinPlayer.h"
#include "winplatform/os/Menu.h"

namespace {

// The ids the context-menu commands keep for custom items.
constexpr int32_t kCustomIdCount = ContextMenuCommand::kLastCustom - ContextMenuCommand::kFirstCustom + 1;

// A label as the menu shows it: each '&' mnemonic mark dropped, "&&" one '&'.
std::string shownLabel(const std::string& label) {
  std::string shown;
  for (size_t index = 0; index < label.size(); ++index) {
    if (label[index] != '&') {
      shown += label[index];
    } else if (index + 1 < label.size() && label[index + 1] == '&') {
      shown += '&';
      ++index;
    }
  }
  return shown;
}

// Whether an item of the menu or of its submenus shows the caption.
bool showsCaption(Menu* menu, const char* caption, int32_t depth) {
  if (menu == nullptr || depth > 8) return false;
  const int32_t count = menuItemCount(menu);
  for (int32_t position = 0; position < count; ++position) {
    std::string label;
    if (menuItemLabel(menu, position, MenuPlace::kByPosition, &label) && shownLabel(label) == caption) return true;
    if (showsCaption(subMenu(menu, position), caption, depth + 1)) return true;
  }
  return false;
}

}  // namespace

void WinPlayer::insertCustomMenuItems(Menu* menu) {
  if (menu == nullptr) return;
  int32_t position = 0;
  int32_t inserted = 0;
  for (CustomMenuItem* item = customMenuItems(); item != nullptr; item = item->next) {
    if (!item->visible || item->caption == nullptr) continue;
    // Items past the last id have no command to come back as.
    if (inserted == kCustomIdCount) break;
    // Menu labels are UTF-8 like the caption; the copy is what the menu
    // shows.
    char* text = duplicateText(item->caption);
    if (text == nullptr) continue;
    if (item->separatorBefore && position > 0) {
      if (insertMenuItem(menu, position, MenuPlace::kByPosition, kMenuSeparator, 0, "")) ++position;
    }
    const uint32_t flags = item->enabled ? kMenuString : kMenuGrayed | kMenuDisabled;
    if (!insertMenuItem(menu, position, MenuPlace::kByPosition, flags, kFirstCustomMenuCommand + inserted, text)) {
      freeMemory(text);
      continue;
    }
    freeMemory(item->insertedText);
    item->insertedText = text;
    ++position;
    ++inserted;
  }
  if (inserted > 0) (void)insertMenuItem(menu, position, MenuPlace::kByPosition, kMenuSeparator, 0, "");
}

void WinPlayer::runCustomMenuItem(int32_t index) {
  CustomMenuItem* chosen = nullptr;
  int32_t visible = 0;
  for (CustomMenuItem* item = customMenuItems(); item != nullptr && chosen == nullptr; item = item->next) {
    if (!item->visible) continue;
    if (visible == index) chosen = item;
    ++visible;
  }
  const ScriptValue handler = chosen != nullptr ? chosen->values[CustomMenuItem::kHandler] : ScriptValue::undefined();
  ScriptObject* function = toCallable(handler);
  if (chosen != nullptr && function != nullptr && !scriptAborted()) {
    const ScriptValue arguments[2] = {chosen->values[CustomMenuItem::kItem], chosen->values[CustomMenuItem::kTarget]};
    ScriptValue result;
    bool ran = false;
    {
      SecurityScope scope(this, function->securityContext());
      ran = callFunction(handler, nullptr, arguments, 2, &result);
    }
    if (ran) runQueuedActions();
  }
  freeCustomMenuItems();
}

bool WinPlayer::menuHasCaption(const int32_t* menuIds, int32_t count, const char* caption) {
  if (caption == nullptr) return false;
  for (int32_t index = 0; index < count; ++index) {
    Menu* menu = loadMenuResource(menuIds[index]);
    if (menu == nullptr) continue;
    // The caption a movie gives has no mnemonic marks; the labels may.
    const bool found = showsCaption(menu, caption, 0);
    destroyMenu(menu);
    if (found) return true;
  }
  return false;
}
