// Player: the list of custom context-menu items a movie adds: making an
// item (with the host's caption check), replacing and freeing the list.
#include <cstring>

#include "player/CustomMenuItem.h"
#include "player/Player.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/CText.h"

namespace {

ScriptObject* objectOf(const ScriptValue& value) {
  return value.isObject() ? static_cast<ScriptObject*>(value.unwrapped().countedObject()) : nullptr;
}

// The next pointer is read before the delete, because the item that holds it is gone afterwards.
void freeItems(CustomMenuItem* item) {
  while (item != nullptr) {
    CustomMenuItem* next = item->next;
    delete item;
    item = next;
  }
}

}  // namespace

// The whole values array is registered as one root range, its size given in bytes, so one
// registration covers the handler, the item and the target.
CustomMenuItem::CustomMenuItem() { m_root.setRange(values, sizeof(values)); }

// The values are cleared while their range is still registered; only then is the root withdrawn
// and the texts freed.
CustomMenuItem::~CustomMenuItem() {
  for (ScriptValue& value : values) value.clear();
  m_root.unregister();
  freeMemory(caption);
  freeMemory(insertedText);
}

ScriptObject* CustomMenuItem::itemObject() const { return objectOf(values[kItem]); }
ScriptObject* CustomMenuItem::targetObject() const { return objectOf(values[kTarget]); }

// The caption is checked before anything is allocated, and the entry keeps its own copy of it.
Player::AddMenuItemResult Player::addCustomMenuItem(const char* caption, ScriptValue handler, ScriptObject* item,
                                                    ScriptObject* target, const CustomMenuItemOptions& options) {
  if (caption == nullptr || caption[0] == '\0' || rejectMenuCaption(caption)) return AddMenuItemResult::kCaptionRefused;
  auto* entry = new CustomMenuItem();
  if (entry == nullptr) return AddMenuItemResult::kNoMemory;
  entry->caption = duplicateText(caption);
  if (entry->caption == nullptr) {
    // The entry is not linked into the list yet, so deleting it is the whole cleanup.
    delete entry;
    return AddMenuItemResult::kNoMemory;
  }
  entry->values[CustomMenuItem::kHandler].assign(handler);
  entry->values[CustomMenuItem::kItem].assignObject(item);
  entry->values[CustomMenuItem::kTarget].assignObject(target);
  entry->visible = options.visible;
  entry->enabled = options.enabled;
  entry->separatorBefore = options.separatorBefore;
  // Walking the links rather than the items lets an empty list take the same path, and new items
  // go to the end, in the order they were added.
  CustomMenuItem** tail = &m_customMenuItems;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  return AddMenuItemResult::kAdded;
}

// The player takes ownership of the new list and frees the old one. Passing the current head
// changes nothing; without that test the list would be freed and then kept.
void Player::setCustomMenuItems(CustomMenuItem* items) {
  if (items == m_customMenuItems) return;
  freeItems(m_customMenuItems);
  m_customMenuItems = items;
}

void Player::freeCustomMenuItems() {
  CustomMenuItem* items = m_customMenuItems;
  // A handler that runs script while the list goes finds it empty.
  m_customMenuItems = nullptr;
  freeItems(items);
}
