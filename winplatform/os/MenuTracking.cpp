// Popup menu tracking: the popup windows, the modal loop that reads the
// keyboard and pointer for them, submenus, and the automation answer.
#include "winplatform/os/Menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/MenuDrawing.h"
#include "winplatform/os/MenuModel.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/UiAutomation.h"
#include "winplatform/os/Window.h"

namespace {

// One open popup: the root menu or a submenu opened from the level below.
struct PopupLevel {
  // Not owned: closing a level destroys its window and leaves the menu alone.
  Menu* menu = nullptr;
  // Null when the window could not be created; the level still counts, and the code that redraws
  // or closes it checks for this.
  Window* window = nullptr;
  WinRect screen;  //!< the popup's rectangle in screen coordinates
  PopupLayout layout;
  // -1 while no item is highlighted.
  int32_t selected = -1;
};

// The state of one modal run. It lives on the stack of trackPopupMenu, and levels runs from the
// root popup at index 0 to the deepest open submenu.
struct Tracking {
  Window* owner = nullptr;
  uint32_t flags = 0;
  std::vector<PopupLevel> levels;
  bool done = false;
  // The command id, or 0 for a cancelled run.
  int32_t chosen = 0;
  WinPoint start;             //!< the pointer when tracking began
  bool pointerMoved = false;  //!< the pointer left its starting point
  bool pressedInside = false;
};

// Lets popupWindowProc find the level it has to paint, and marks that a popup is being tracked so
// that a nested call is turned away.
Tracking* g_tracking = nullptr;

// The pointer opens a submenu as it reaches the item; moving with the arrow keys only highlights
// it.
enum class SubmenuOpening { kOpen, kKeepClosed };

// The result points into the levels vector, so it is good only until a level is opened or closed.
const PopupLevel* levelOfWindow(const Tracking& tracking, Window* window) {
  for (const PopupLevel& level : tracking.levels) {
    if (level.window == window) return &level;
  }
  return nullptr;
}

intptr_t popupWindowProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  // Claims the erase as done, because drawPopupMenu fills the whole popup itself.
  if (message == kMsgEraseBackground) return 1;
  if (message == kMsgPaint) {
    WinRect clip;
    if (beginPaint(window, &clip)) {
      const PopupLevel* level = g_tracking != nullptr ? levelOfWindow(*g_tracking, window) : nullptr;
      WindowPixels pixels = windowPixels(window);
      if (level != nullptr) drawPopupMenu(level->menu, level->layout, level->selected, pixels);
      endPaint(window);
    }
    return 0;
  }
  return defaultWindowProc(window, message, first, second);
}

uint16_t popupWindowClass() {
  WindowClass windowClass;
  windowClass.procedure = popupWindowProc;
  windowClass.name = kPopupMenuClassName;
  return findOrRegisterWindowClass(windowClass);
}

// Keeps a popup on the screen: past the right or bottom edge it moves to
// the other side of `flipX` (the point, or the parent popup's left edge).
WinRect placePopup(WinPoint corner, int32_t flipX, int32_t width, int32_t height) {
  // With a screen 800 wide, a popup 100 wide at x = 750 would end at 850, so it moves to flipX -
  // 100, which is 650 when flipX is the point itself. Vertically it only slides up to the bottom
  // edge. A popup larger than the screen starts at 0 and runs off the far side.
  ScreenInfo screen = screenInfo();
  int32_t x = corner.x;
  int32_t y = corner.y;
  if (x + width > screen.width) x = flipX - width;
  if (y + height > screen.height) y = screen.height - height;
  x = std::max(0, std::min(x, screen.width - width));
  y = std::max(0, y);
  return {x, y, x + width, y + height};
}

void openLevel(Tracking& tracking, Menu* menu, WinPoint corner, int32_t flipX) {
  PopupLevel level;
  level.menu = menu;
  level.layout = layoutPopupMenu(menu);
  level.screen = placePopup(corner, flipX, level.layout.width, level.layout.height);
  level.window = createWindow(popupWindowClass(), "", kStylePopup | kStyleVisible, &level.screen, tracking.owner);
  // The level has to be in the list before updateWindow, since the paint procedure looks it up
  // there. The push may move the vector's storage, so references to levels held by callers are
  // invalid afterwards.
  tracking.levels.push_back(level);
  if (level.window != nullptr) updateWindow(level.window);
}

// Closes from the deepest level upwards until `keep` levels are left; 0 closes the root too.
void closeLevelsAbove(Tracking& tracking, size_t keep) {
  while (tracking.levels.size() > keep) {
    if (tracking.levels.back().window != nullptr) destroyWindow(tracking.levels.back().window);
    tracking.levels.pop_back();
  }
}

void redraw(const PopupLevel& level) {
  if (level.window != nullptr) invalidateRect(level.window, nullptr, false);
}

void sendMenuSelect(Window* owner, int32_t position, Menu* submenu) {
  if (owner == nullptr || !isWindow(owner)) return;
  sendMessage(owner, kMsgMenuSelect, static_cast<uintptr_t>(makeLongArgument(position, kMenuSelectPopup)),
              reinterpret_cast<intptr_t>(submenu));
}

// Opens the submenu of item `position` of level `index` above it; the owner
// hears of it first, so it can grey the submenu's items.
void openSubmenu(Tracking& tracking, size_t index, int32_t position) {
  // The owner hears before the submenu is laid out and drawn, so the first picture already shows
  // the state it sets. The parent level is looked up only after that message.
  Menu* child = tracking.levels[index].menu->items[position].child;
  sendMenuSelect(tracking.owner, position, child);
  const PopupLevel& parent = tracking.levels[index];
  const WinRect& item = parent.layout.items[position];
  // The submenu overlaps its parent by two pixels on either side. For a parent from x = 300 to 450
  // the corner is at 448 and the flip point at 302, so a flipped submenu 120 wide spans 182 to
  // 302.
  openLevel(tracking, child, {parent.screen.right - 2, parent.screen.top + item.top - 3}, parent.screen.left + 2);
}

// Moves the highlight of one level and, if asked, opens the item's submenu. A position of -1
// clears the highlight.
void select(Tracking& tracking, size_t index, int32_t position, SubmenuOpening opening) {
  PopupLevel& level = tracking.levels[index];
  bool sameItem = level.selected == position;
  bool childOpen = tracking.levels.size() > index + 1;
  // Without this test each pointer move over an item whose submenu is open would open it again.
  // The same item with its submenu closed does go on under kOpen, which is how Enter opens an item
  // the arrow keys highlighted.
  if (sameItem && (childOpen || opening == SubmenuOpening::kKeepClosed)) return;
  if (!sameItem) {
    // Deeper levels belong to the item being left, so they close before the highlight moves.
    // Removing them from the end leaves the `level` reference valid.
    closeLevelsAbove(tracking, index + 1);
    level.selected = position;
    redraw(level);
  }
  if (position < 0 || opening == SubmenuOpening::kKeepClosed) return;
  const MenuItem& item = level.menu->items[position];
  // Stays the last step, because openSubmenu adds a level and may leave `level` dangling.
  if (item.child != nullptr && menuItemSelectable(item)) openSubmenu(tracking, index, position);
}

int32_t nextSelectable(const PopupLevel& level, int32_t step) {
  int32_t count = static_cast<int32_t>(level.menu->items.size());
  int32_t position = level.selected;
  for (int32_t tried = 0; tried < count; ++tried) {
    // Adding count keeps the remainder from going negative: with four items, stepping up from 0
    // gives (0 - 1 + 4) % 4 = 3, and stepping down from 3 gives 0. With no selection the search
    // starts at the first or last item. After count tries every item has been seen, so an empty or
    // wholly unselectable menu ends with -1.
    position = position < 0 ? (step > 0 ? 0 : count - 1) : (position + step + count) % count;
    if (menuItemSelectable(level.menu->items[position])) return position;
  }
  return -1;
}

void finish(Tracking& tracking, int32_t command) {
  // Only marks the end; runTracking leaves its loop and closes the popups once the current handler
  // has returned.
  tracking.done = true;
  tracking.chosen = command;
}

// Enter on an item, or the pointer released over it.
void activate(Tracking& tracking, size_t index, int32_t position) {
  // A command ends the tracking, a submenu opens, and a separator, grey or disabled item does
  // nothing.
  const MenuItem& item = tracking.levels[index].menu->items[position];
  if (menuItemChoosable(item)) {
    finish(tracking, item.id);
  } else if (item.child != nullptr && menuItemSelectable(item)) {
    select(tracking, index, position, SubmenuOpening::kOpen);
    PopupLevel& opened = tracking.levels.back();
    // The new level has no selection yet, so this highlights its first selectable item and the
    // arrow keys can go on from there. A submenu nested in it stays closed.
    if (tracking.levels.size() > index + 1) select(tracking, tracking.levels.size() - 1, nextSelectable(opened, 1), SubmenuOpening::kKeepClosed);
  }
}

void handleKey(Tracking& tracking, int32_t virtualKey) {
  // Keys act on the deepest open popup. The root level stays open for as long as the loop runs, so
  // the subtraction cannot wrap.
  size_t top = tracking.levels.size() - 1;
  PopupLevel& level = tracking.levels[top];
  switch (virtualKey) {
    case kVkDown:
    case kVkUp:
      select(tracking, top, nextSelectable(level, virtualKey == kVkDown ? 1 : -1), SubmenuOpening::kKeepClosed);
      break;
    case kVkRight:
      // Right opens submenus only; on a plain command it must not choose.
      if (level.selected >= 0 && level.menu->items[level.selected].child != nullptr) activate(tracking, top, level.selected);
      break;
    case kVkLeft:
      // Keeping `top` levels drops just the deepest one: with three open, top is 2 and two remain.
      // The parent's highlight is still on the item that opened it.
      if (top > 0) closeLevelsAbove(tracking, top);
      break;
    case kVkReturn:
    case kVkSpace:
      if (level.selected >= 0) activate(tracking, top, level.selected);
      break;
    case kVkEscape:
      // Escape backs out one submenu at a time, and cancels the tracking only at the root.
      if (top > 0) closeLevelsAbove(tracking, top);
      else finish(tracking, 0);
      break;
    case kVkMenu:
    case kVkF10:
      // The Alt key and F10 cancel the whole run, however deep it is.
      finish(tracking, 0);
      break;
    default:
      break;
  }
}

// A typed character chooses the item of the top popup whose mnemonic it is.
void handleCharacter(Tracking& tracking, uint32_t character) {
  // Only printable ASCII can match, and the case folding below covers just A to Z.
  if (character < 32 || character > 126) return;
  auto lower = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  size_t top = tracking.levels.size() - 1;
  const PopupLevel& level = tracking.levels[top];
  for (int32_t i = 0; i < static_cast<int32_t>(level.menu->items.size()); ++i) {
    const MenuItem& item = level.menu->items[i];
    int32_t index = menuMnemonicIndex(item.label);
    // Unselectable items are passed over, so of several items with the same mnemonic the first
    // selectable one answers.
    if (index < 0 || !menuItemSelectable(item)) continue;
    std::string shown = menuDisplayText(item.label);
    if (lower(static_cast<unsigned char>(shown[index])) == lower(character)) {
      // Highlights without opening, then leaves it to activate to choose the command or open the
      // submenu.
      select(tracking, top, i, SubmenuOpening::kKeepClosed);
      activate(tracking, top, i);
      return;
    }
  }
}

// The deepest open level under the screen point and the item there.
bool hitTest(const Tracking& tracking, WinPoint screen, size_t* index, int32_t* position) {
  // Searches from the deepest level, because a submenu overlaps its parent and lies on top of it.
  // The result can be true with position -1, when the point is on a popup's border or padding.
  for (size_t i = tracking.levels.size(); i-- > 0;) {
    const PopupLevel& level = tracking.levels[i];
    if (!level.screen.contains(screen)) continue;
    *index = i;
    *position = popupItemAt(level.layout, {screen.x - level.screen.left, screen.y - level.screen.top});
    return true;
  }
  return false;
}

bool isPointerMessage(uint32_t message) {
  return message >= kMsgMouseMove && message <= kMsgMouseWheel;
}

// Key downs and ups, characters and dead characters, plain and system.
constexpr uint32_t kLastKeyMessage = 0x108;

bool isKeyMessage(uint32_t message) { return message >= kMsgKeyDown && message <= kLastKeyMessage; }

void handlePointer(Tracking& tracking, const WindowMessage& message) {
  WinPoint screen = message.point;
  if (message.window != nullptr && isWindow(message.window)) {
    // The message carries client coordinates of its window, and with the capture set these can be
    // negative when the pointer is left of or above the popup, hence the signed halves. If the
    // window is gone, the message's own point serves instead.
    screen = clientToScreen(message.window, {signedLowHalf(static_cast<uintptr_t>(message.second)),
                                             signedHighHalf(static_cast<uintptr_t>(message.second))});
  }
  // Once set, this stays set, even if the pointer comes back to where it started.
  if (screen.x != tracking.start.x || screen.y != tracking.start.y) tracking.pointerMoved = true;
  size_t index = 0;
  int32_t position = -1;
  bool inside = hitTest(tracking, screen, &index, &position);
  bool rightChooses = (tracking.flags & kTrackRightButton) != 0;
  switch (message.message) {
    case kMsgMouseMove:
      // Passing over a separator, a grey item or the border changes nothing, so the highlight and
      // any open submenu stay.
      if (inside && position >= 0 && menuItemSelectable(tracking.levels[index].menu->items[position])) {
        select(tracking, index, position, SubmenuOpening::kOpen);
      }
      break;
    case kMsgLeftButtonDown:
    case kMsgLeftButtonDoubleClick:
    case kMsgRightButtonDown:
      // A press of either button outside cancels, even when the right button may not choose. The
      // press is used up here and does not reach the window below.
      if (!inside) {
        finish(tracking, 0);
        break;
      }
      if (message.message == kMsgRightButtonDown && !rightChooses) break;
      tracking.pressedInside = true;
      if (position >= 0 && menuItemSelectable(tracking.levels[index].menu->items[position])) {
        select(tracking, index, position, SubmenuOpening::kOpen);
      }
      break;
    case kMsgLeftButtonUp:
    case kMsgRightButtonUp:
      if (message.message == kMsgRightButtonUp && !rightChooses) break;
      // The release of the press that opened the menu chooses nothing until
      // the pointer has moved or pressed inside.
      if (!inside || position < 0 || !(tracking.pointerMoved || tracking.pressedInside)) break;
      // Releasing over a submenu item or an unavailable one keeps the menu open.
      if (menuItemChoosable(tracking.levels[index].menu->items[position])) {
        finish(tracking, tracking.levels[index].menu->items[position].id);
      }
      break;
    default:
      break;
  }
}

void runTracking(Tracking& tracking) {
  Window* capture = tracking.levels.front().window;
  // The capture brings in clicks outside the popups too, which is how they can cancel the menu.
  if (capture != nullptr) setCapture(capture);
  WindowMessage message;
  while (!tracking.done) {
    // Checked on every turn, since a message dispatched or sent in the last one may have destroyed
    // the owner.
    if (tracking.owner != nullptr && !isWindow(tracking.owner)) {
      finish(tracking, 0);
      break;
    }
    if (!getMessage(&message)) {
      // The quit message has been taken from the queue here, so it is posted again with the same
      // code for the outer message loop to end as well.
      postQuitMessage(quitCode());
      finish(tracking, 0);
      break;
    }
    // Key messages are not passed on to a window: those without a handler here, such as key ups,
    // are dropped while the menu is open.
    if (isKeyMessage(message.message)) {
      if (message.message == kMsgKeyDown || message.message == kMsgSysKeyDown) {
        handleKey(tracking, static_cast<int32_t>(message.first));
      } else if (message.message == kMsgChar) {
        handleCharacter(tracking, static_cast<uint32_t>(message.first));
      }
    } else if (isPointerMessage(message.message)) {
      handlePointer(tracking, message);
    } else {
      // Everything else goes on as usual, including the paint messages of the popups themselves.
      dispatchMessage(message);
    }
  }
  // Releases the capture only if the root popup still holds it, so that a capture taken by another
  // window in the meantime is left alone.
  if (capture != nullptr && captureWindow() == capture) releaseCapture();
  closeLevelsAbove(tracking, 0);
}

// Where a command sits: the submenus to open on the way, as positions.
bool pathToCommand(Menu* menu, int32_t command, std::vector<int32_t>* path) {
  // Searches depth first, pushing each position and popping it again when its branch fails, so a
  // failed search leaves the path as it was. The last entry is the command's own position: {0, 2,
  // 1} means item 0, then item 2 of its submenu, then command 1 in that one.
  for (int32_t i = 0; i < static_cast<int32_t>(menu->items.size()); ++i) {
    const MenuItem& item = menu->items[i];
    path->push_back(i);
    if (item.child == nullptr ? item.id == command && command != 0 : pathToCommand(item.child, command, path)) return true;
    path->pop_back();
  }
  return false;
}

// An automation answer goes the way a person would: each submenu on the
// way to the command is announced to the owner as it opens, and a command
// that is grey or disabled by then cannot be chosen.
int32_t followAutomationAnswer(Menu* menu, Window* owner, int32_t command) {
  std::vector<int32_t> path;
  if (command == 0 || !pathToCommand(menu, command, &path)) return 0;
  Menu* current = menu;
  // Stops before the last entry, which is the command itself and opens nothing.
  for (size_t step = 0; step + 1 < path.size(); ++step) {
    // The positions were found before the owner was told anything, and it may have edited the menu
    // since, so each one is checked again. A missing, grey or disabled submenu on the way cancels
    // the answer.
    if (path[step] >= static_cast<int32_t>(current->items.size())) return 0;
    const MenuItem& item = current->items[path[step]];
    Menu* child = item.child;
    if (child == nullptr || !menuItemSelectable(item)) return 0;
    // The owner may edit the submenu as it hears of it, so the command is
    // looked up again afterwards.
    sendMenuSelect(owner, path[step], child);
    current = child;
  }
  // Looks for the id instead of using the stored position, which may be out of date by now. A
  // command that has left this menu gives 0.
  for (const MenuItem& item : current->items) {
    if (item.child == nullptr && item.id == command) return menuItemChoosable(item) ? command : 0;
  }
  return 0;
}

}  // namespace

int32_t trackPopupMenu(Menu* menu, uint32_t flags, WinPoint screen, Window* owner) {
  if (menu == nullptr || g_tracking != nullptr) return 0;
  int32_t command = 0;
  UiAutomation* automation = uiAutomation();
  // An answered call creates no popup window and runs no loop; it goes through the same
  // notification rule at the end.
  if (automation != nullptr && automation->answerPopupMenu(menu, owner, &command) == AutomationAnswer::kAnswered) {
    command = followAutomationAnswer(menu, owner, command);
  } else {
    Tracking tracking;
    tracking.owner = owner;
    tracking.flags = flags;
    tracking.start = cursorPosition();
    // Set before openLevel, which paints the root at once, and cleared only after runTracking has
    // closed the popups.
    g_tracking = &tracking;
    openLevel(tracking, menu, screen, screen.x);
    runTracking(tracking);
    g_tracking = nullptr;
    command = tracking.chosen;
  }
  // The command is posted, not sent, so the owner handles it after this call has returned. Either
  // flag leaves the return value as the only report.
  if (command != 0 && (flags & (kTrackNoNotify | kTrackReturnCommand)) == 0 && owner != nullptr) {
    (void)postMessage(owner, kMsgCommand, static_cast<uintptr_t>(makeLongArgument(command, 0)), 0);
  }
  return command;
}
