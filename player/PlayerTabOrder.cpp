// Player: which nodes take the keyboard focus, and the tab order over them
// (by explicit tab index, else by position) with tab navigation.
#include "movie/display/DisplayNode.h"
#include "movie/display/DisplayNodeExtras.h"
#include "movie/display/StageView.h"
#include "movie/display/TextFieldInput.h"
#include "movie/definitions/DefinitionRecord.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/PlayerFocusGuard.h"
#include "render/Rasterizer.h"
#include "runtime/memory/Memory.h"
#include "runtime/values/Numeric.h"

namespace {

// The focusable list grows by this many entries at a time.
constexpr int32_t kFocusableGrowth = 50;

bool isKind(const DisplayNode& node, DefinitionKind kind) { return node.kindCode() == static_cast<uint8_t>(kind); }

// The level a node of the stage tree belongs to: the depth of its ancestor
// under the stage root (each level's movie sits at its level's depth).
int32_t levelOf(const DisplayNode& node) {
  const DisplayNode* at = &node;
  while (at->parent.get() != nullptr && at->parent->parent.get() != nullptr) at = at->parent.get();
  return at->depth;
}

IntRect interactiveBoundsOf(const DisplayNode& node) {
  IntRect bounds;
  node.interactiveStageBounds(&bounds, false);
  return bounds;
}

// The entry tab moves to from key current (the focus node's, -1 without
// one), skipping the focus node itself. Running off either end wraps, or
// with report set gives -1 and sets *ranOff to the end's direction (-1
// before the first, 1 past the last).
int32_t chooseTabEntry(const Player::TabOrderEntry* entries, int32_t count, int32_t current,
                       const DisplayNode* focus, bool backward, bool report, int32_t* ranOff) {
  auto pastEnd = [&](int32_t direction) {
    if (report) {
      *ranOff = direction;
      return -1;
    }
    return direction > 0 ? 0 : count - 1;
  };
  int32_t chosen = 0;
  if (!backward) {
    while (chosen < count && entries[chosen].key <= current) ++chosen;
    if (chosen == count) chosen = pastEnd(1);
    if (*ranOff == 0 && entries[chosen].node == focus && ++chosen == count) chosen = pastEnd(1);
    return chosen;
  }
  chosen = count - 1;
  if (current != -1) {
    while (chosen >= 0 && entries[chosen].key >= current) --chosen;
    if (chosen < 0) chosen = pastEnd(-1);
  }
  if (*ranOff == 0 && entries[chosen].node == focus && --chosen < 0) chosen = pastEnd(-1);
  return chosen;
}

}  // namespace

int32_t Player::positionKey(const IntRect& bounds) const {
  // Interactive bounds lie on the rasterizer's grid; the key is that of
  // the window pixels, whatever the anti-aliasing factor. The sum wraps:
  // bounds far off the stage must not overflow.
  const StageView* view = stage();
  const int32_t factor = view != nullptr && view->rasterizer() != nullptr ? view->rasterizer()->aaFactor : 1;
  const int32_t x = factor > 1 ? bounds.xmin / factor : bounds.xmin;
  const int32_t y = factor > 1 ? bounds.ymin / factor : bounds.ymin;
  return wrappingAdd32(x / 3, wrappingMul32(y, 2));
}

// ---------------------------------------------------------------------------
// Collecting the focusable nodes

bool Player::isFocusable(DisplayNode& node, int32_t* tabIndex) {
  *tabIndex = -1;
  StageView* view = stage();
  if (view == nullptr || &node != view->rootNode()) *tabIndex = node.extras->tabIndex;
  bool candidate = false;
  if (isKind(node, DefinitionKind::kEditText)) {
    candidate = (textFieldInput().fieldFlags(node) & TextFieldFlag::kNotFocusable) == 0;
  } else if (isKind(node, DefinitionKind::kButton) || node.actsAsButton()) {
    candidate = true;
  } else if (node.isSpriteLike()) {
    candidate = *tabIndex != -1 || node.booleanMember(inputMemberName(InputMember::kTabEnabled), false);
  }
  return candidate && node.booleanMember(inputMemberName(InputMember::kTabEnabled), true);
}

bool Player::appendFocusable(DisplayNode& node) {
  KeyFocusState& keys = m_keys;
  if (keys.focusableCount == keys.focusableCapacity) {
    const int64_t capacity = static_cast<int64_t>(keys.focusableCapacity) + kFocusableGrowth;
    auto* grown = capacity <= INT32_MAX / static_cast<int64_t>(sizeof(DisplayNode*))
                      ? static_cast<DisplayNode**>(allocMemory(sizeof(DisplayNode*) * static_cast<size_t>(capacity)))
                      : nullptr;
    if (grown == nullptr) {
      // A list that cannot hold every focusable node is no order at all:
      // it stays empty for the rest of the walk.
      keys.focusableCount = 0;
      keys.focusablesFailed = true;
      return false;
    }
    for (int32_t i = 0; i < keys.focusableCount; ++i) grown[i] = keys.focusables[i];
    freeMemory(keys.focusables);
    keys.focusables = grown;
    keys.focusableCapacity = static_cast<int32_t>(capacity);
  }
  keys.focusables[keys.focusableCount++] = &node;
  return true;
}

int32_t Player::collectFocusables(DisplayNode* node, bool* explicitOrder) {
  KeyFocusState& keys = m_keys;
  if (node == nullptr || keys.focusablesFailed) return keys.focusableCount;
  for (DisplayNode* child = node->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
    int32_t tabIndex = child->extras->tabIndex;
    if (tabIndex != -1 && !*explicitOrder) {
      // From the first tab index on only nodes with one take part.
      *explicitOrder = true;
      keys.focusableCount = 0;
    }
    if (!child->hasFlag(DisplayNodeFlag::kVisible)) continue;
    if (keys.focusSuspended && levelOf(*child) != MovieInstance::kFirstPlayerLevel) continue;
    if (isFocusable(*child, &tabIndex) && (!*explicitOrder || tabIndex != -1)) {
      if (!appendFocusable(*child)) return 0;
    }
    const bool descends = child->isSpriteLike()
                              ? child->booleanMember(inputMemberName(InputMember::kTabChildren), true)
                              : !isKind(*child, DefinitionKind::kButton);
    if (descends) (void)collectFocusables(child, explicitOrder);
    if (keys.focusablesFailed) return 0;
  }
  return keys.focusableCount;
}

int32_t Player::collectStageFocusables(bool* explicitOrder) {
  m_keys.focusableCount = 0;
  m_keys.focusablesFailed = false;
  *explicitOrder = false;
  StageView* view = stage();
  const int32_t count = view != nullptr ? collectFocusables(view->rootNode(), explicitOrder) : 0;
  m_keys.focusablesFailed = false;
  return count;
}

// ---------------------------------------------------------------------------
// The tab order

Player::TabOrderEntry* Player::buildTabOrder(int32_t* count) {
  *count = 0;
  bool explicitOrder = false;
  const int32_t found = collectStageFocusables(&explicitOrder);
  if (found <= 0) return nullptr;
  auto* entries = static_cast<TabOrderEntry*>(allocMemory(sizeof(TabOrderEntry) * (static_cast<size_t>(found) + 1)));
  if (entries == nullptr) return nullptr;
  bool anyExplicit = false;
  int32_t used = 0;
  for (int32_t i = 0; i < found; ++i) {
    DisplayNode* node = m_keys.focusables[i];
    if (node == nullptr) continue;
    TabOrderEntry entry;
    entry.node = node;
    entry.bounds = interactiveBoundsOf(*node);
    int32_t tabIndex = -1;
    (void)isFocusable(*node, &tabIndex);
    if (tabIndex != -1) {
      entry.key = tabIndex;
      anyExplicit = true;
    } else {
      entry.key = positionKey(entry.bounds);
    }
    // Entries are placed by key as they come, behind every equal key: the
    // order of a stable sort, so equal keys keep the collection order.
    int32_t at = used;
    while (at > 0 && entries[at - 1].key > entry.key) {
      entries[at] = entries[at - 1];
      --at;
    }
    entries[at] = entry;
    ++used;
  }
  if (used == 0) {
    freeMemory(entries);
    return nullptr;
  }
  if (anyExplicit) {
    for (int32_t i = 0; i < used; ++i) entries[i].key = i;
  }
  entries[used] = TabOrderEntry();
  *count = used;
  return entries;
}

bool Player::findFocusableWithBounds(const IntRect& rect, TabOrderEntry* out) {
  bool explicitOrder = false;
  const int32_t count = collectStageFocusables(&explicitOrder);
  for (int32_t i = 0; i < count; ++i) {
    DisplayNode* node = m_keys.focusables[i];
    if (node == nullptr) continue;
    const IntRect bounds = interactiveBoundsOf(*node);
    if (bounds == rect) {
      if (out != nullptr) *out = TabOrderEntry{node, bounds, 0};
      return true;
    }
  }
  return false;
}

void Player::tabNavigate(bool backward, int32_t* out) {
  KeyFocusState& keys = m_keys;
  if (out != nullptr) *out = 0;
  if (keys.focusedText != nullptr) {
    keys.focusRecord.node = keys.focusedText;
    keys.focusRecord.bounds = interactiveBoundsOf(*keys.focusedText);
  }
  DisplayNode* focus = keys.focusRecord.node;
  const int32_t focusIndex = focus != nullptr ? focus->extras->tabIndex : -1;
  int32_t current = -1;
  if (focus != nullptr) current = focusIndex != -1 ? focusIndex : positionKey(keys.focusRecord.bounds);
  // The release runs the button's actions, which may remove the node.
  FocusGuard held(*this, focus);
  releaseKeyboardButton(ReleaseRedraw::kNotAsked);
  focus = held.node();
  int32_t count = 0;
  TabOrderEntry* entries = buildTabOrder(&count);
  if (entries == nullptr) {
    keys.focusRecord.node = nullptr;
    if (out != nullptr) *out = backward ? -1 : 1;
    return;
  }
  if (focus != nullptr && focusIndex != -1) {
    for (int32_t i = 0; i < count; ++i) {
      if (entries[i].node == focus) current = i;
    }
  }
  int32_t ranOff = 0;
  const int32_t chosen = chooseTabEntry(entries, count, current, focus, backward, out != nullptr, &ranOff);
  if (ranOff != 0) {
    *out = ranOff;
  } else {
    keys.focusRecord.node = entries[chosen].node;
    keys.focusRecord.bounds = entries[chosen].bounds;
  }
  DisplayNode* target = ranOff == 0 ? entries[chosen].node : nullptr;
  freeMemory(entries);
  if (target != nullptr) setFocusTarget(target);
}
