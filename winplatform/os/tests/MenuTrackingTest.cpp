// Tests of popup menu tracking under automation, injected keys and clicks,
// the menu select messages, the drawn popup and menu bar, and accelerators.
#include "winplatform/os/Menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/MenuDrawing.h"
#include "winplatform/os/UiStyle.h"
#include "winplatform/os/tests/UiTestSupport.h"

namespace {

// The command ids are all nonzero, because trackPopupMenu answers 0 when nothing was chosen.
constexpr int32_t kRewind = 10;
constexpr int32_t kGrey = 11;
constexpr int32_t kLoop = 12;
constexpr int32_t kHigh = 21;
constexpr int32_t kLow = 22;
// Has to match the order in which makeContextMenu appends its items; inserting one before the
// submenu shifts it.
constexpr int32_t kQualityPosition = 3;
constexpr WinPoint kCorner{200, 150};

// Rewind, a separator, a grey item, the quality submenu, a checked item.
Menu* makeContextMenu() {
  // Position -1 appends, so the order of the calls on menu gives the positions: Rewind 0,
  // separator 1, Grey 2, Quality 3, Loop 4. The checks are EXPECT and not ASSERT because a
  // GoogleTest ASSERT cannot be used in a function that returns a value.
  Menu* menu = createPopupMenu();
  Menu* quality = createPopupMenu();
  EXPECT_TRUE(insertMenuItem(quality, -1, MenuPlace::kByPosition, kMenuChecked, kHigh, "&High"));
  EXPECT_TRUE(insertMenuItem(quality, -1, MenuPlace::kByPosition, kMenuString, kLow, "L&ow"));
  EXPECT_TRUE(insertMenuItem(menu, -1, MenuPlace::kByPosition, kMenuString, kRewind, "&Rewind"));
  EXPECT_TRUE(insertMenuItem(menu, -1, MenuPlace::kByPosition, kMenuSeparator, 0, nullptr));
  EXPECT_TRUE(insertMenuItem(menu, -1, MenuPlace::kByPosition, kMenuGrayed, kGrey, "&Grey"));
  // From here on quality belongs to the tree of menu, and the fixture destroys only the top menu.
  EXPECT_TRUE(appendSubMenu(menu, quality, "&Quality"));
  EXPECT_TRUE(insertMenuItem(menu, -1, MenuPlace::kByPosition, kMenuChecked, kLoop, "&Loop"));
  return menu;
}

// The screen point in the middle of item `position` of a popup at corner.
WinPoint itemPoint(Menu* menu, WinPoint corner, int32_t position) {
  // Layout rectangles are relative to the popup, so the corner is added to reach the screen. An
  // item spanning 0 to 100 across is hit at x 250 when the corner is at 200. The position must
  // name an existing item.
  PopupLayout layout = layoutPopupMenu(menu);
  const WinRect& item = layout.items[position];
  return {corner.x + (item.left + item.right) / 2, corner.y + (item.top + item.bottom) / 2};
}

// Where the submenu of item `position` opens: beside its item.
WinPoint submenuCorner(Menu* menu, WinPoint corner, int32_t position) {
  // The submenu overlaps its parent by 2 pixels and starts 3 above the item's top. These offsets
  // have to agree with where tracking opens the submenu, or a click computed from them lands on
  // the wrong place.
  PopupLayout layout = layoutPopupMenu(menu);
  return {corner.x + layout.width - 2, corner.y + layout.items[position].top - 3};
}

// Tracking runs its own loop and returns only when the menu closes. The tests therefore queue
// their input before calling track, or inject it from a message handler that runs during that
// loop.
class MenuTrackingTest : public UiTestWindows {
 protected:
  void SetUp() override {
    UiTestWindows::SetUp();
    m_menu = makeContextMenu();
    m_quality = subMenu(m_menu, kQualityPosition);
  }
  void TearDown() override {
    // The menu goes first and the windows after it, the reverse of SetUp.
    destroyMenu(m_menu);
    UiTestWindows::TearDown();
  }
  // Gives the chosen command id, or 0 when the menu closed without a choice.
  int32_t track(uint32_t flags = kTrackLeftButton) { return trackPopupMenu(m_menu, flags, kCorner, m_owner); }

  Menu* m_menu = nullptr;
  Menu* m_quality = nullptr;
};

TEST_F(MenuTrackingTest, AutomationAnswersGoThroughTheSubmenusAndTheirState) {
  struct Case {
    const char* name;
    // The id the automation picks, which need not be selectable; chosen below is what tracking
    // makes of it.
    int32_t answer;
    bool greyLowWhenQualityOpens;
    uint32_t flags;
    int32_t chosen;
    std::vector<int32_t> posted;
    // Expected number of menu select messages: one when the answer lies in the submenu, since that
    // submenu is opened on the way, and none for a top-level, cancelled or absent answer.
    int32_t menuSelects;
  };
  // Grey and absent commands both end as 0 with nothing posted. The last two rows still return the
  // id but post no command, because of their flags.
  const Case cases[] = {
      {"top-level command", kRewind, false, kTrackLeftButton, kRewind, {kRewind}, 0},
      {"command in a submenu", kLow, false, kTrackRightButton, kLow, {kLow}, 1},
      {"grey command", kGrey, false, kTrackLeftButton, 0, {}, 0},
      {"greyed as its submenu opens", kLow, true, kTrackLeftButton, 0, {}, 1},
      {"cancel", 0, false, kTrackLeftButton, 0, {}, 0},
      {"absent command", 999, false, kTrackLeftButton, 0, {}, 0},
      {"no notification", kLoop, false, kTrackNoNotify, kLoop, {}, 0},
      {"command returned instead of posted", kLoop, false, kTrackReturnCommand, kLoop, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    // The menu is shared by all rows, and one row greys Low while it runs; enabling it here keeps
    // the rows independent of their order.
    ASSERT_TRUE(enableMenuItem(m_menu, kLow, MenuPlace::kByCommand, MenuEnable::kEnabled));
    ScriptedAutomation automation;
    Menu* seen = nullptr;
    automation.popup = [&](Menu* menu, Window* owner, int32_t* command) {
      seen = menu;
      EXPECT_EQ(owner, m_owner);
      *command = c.answer;
      return AutomationAnswer::kAnswered;
    };
    setUiAutomation(&automation);
    // Greys Low at the moment its submenu is announced, after the automation has answered. The
    // expected result of 0 shows that the item's state is looked at after that message and not
    // before. The message's second parameter carries the submenu.
    onMessage() = [&](Window*, uint32_t message, uintptr_t, intptr_t second) {
      if (message == kMsgMenuSelect && c.greyLowWhenQualityOpens) {
        enableMenuItem(reinterpret_cast<Menu*>(second), kLow, MenuPlace::kByCommand, MenuEnable::kGrayed);
      }
    };
    EXPECT_EQ(track(c.flags), c.chosen);
    // The automation is handed the top menu even when its answer lies in the submenu.
    EXPECT_EQ(seen, m_menu);
    EXPECT_EQ(commands(), c.posted);
    std::vector<RecordedMessage> selects = messagesOf(kMsgMenuSelect);
    ASSERT_EQ(static_cast<int32_t>(selects.size()), c.menuSelects);
    for (const RecordedMessage& select : selects) {
      // For an item that opens a submenu the low word holds its position, here 3, and not a
      // command id.
      EXPECT_EQ(lowWord(select.first), static_cast<uint32_t>(kQualityPosition));
      EXPECT_EQ(highWord(select.first) & kMenuSelectPopup, kMenuSelectPopup);
      EXPECT_EQ(reinterpret_cast<Menu*>(select.second), m_quality);
    }
  }
}

// A step of injected keyboard input: a virtual key tapped, or text typed.
struct KeyStep {
  int32_t key;
  // Null for a tapped key. When text is set it wins, and key is unused; the tables put 0 there.
  const char* text;
};

TEST_F(MenuTrackingTest, KeyboardMovesOverSelectableItemsAndIntoSubmenus) {
  struct Case {
    const char* name;
    std::vector<KeyStep> steps;
    int32_t chosen;
    int32_t menuSelects;
  };
  // With nothing selected, the first Down takes Rewind; the second passes over positions 1 and 2
  // and reaches Quality. Right opens it with High selected, so one more Down and Enter give Low.
  // After Left, Quality is still selected, which is why Down then reaches Loop. The last step of
  // each row closes the menu, so tracking can return.
  const Case cases[] = {
      {"first item", {{kVkDown, nullptr}, {kVkReturn, nullptr}}, kRewind, 0},
      {"separator and grey item skipped, Enter opens",
       {{kVkDown, nullptr}, {kVkDown, nullptr}, {kVkReturn, nullptr}, {kVkReturn, nullptr}}, kHigh, 1},
      {"right opens, down moves in the submenu",
       {{kVkDown, nullptr}, {kVkDown, nullptr}, {kVkRight, nullptr}, {kVkDown, nullptr}, {kVkReturn, nullptr}}, kLow, 1},
      {"up from nothing wraps to the last", {{kVkUp, nullptr}, {kVkReturn, nullptr}}, kLoop, 0},
      {"left closes the submenu",
       {{kVkDown, nullptr}, {kVkDown, nullptr}, {kVkRight, nullptr}, {kVkLeft, nullptr}, {kVkDown, nullptr}, {kVkReturn, nullptr}},
       kLoop, 1},
      {"escape cancels", {{kVkEscape, nullptr}}, 0, 0},
      {"escape closes the submenu first",
       {{kVkDown, nullptr}, {kVkDown, nullptr}, {kVkRight, nullptr}, {kVkEscape, nullptr}, {kVkEscape, nullptr}}, 0, 1},
      {"mnemonic chooses", {{0, "l"}}, kLoop, 0},
      {"mnemonic of a grey item does nothing", {{0, "g"}, {kVkEscape, nullptr}}, 0, 0},
      {"mnemonic opens a submenu, then chooses in it", {{0, "q"}, {0, "o"}}, kLow, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    // The whole sequence is queued before tracking starts, and the tracking loop then takes it key
    // by key.
    for (const KeyStep& step : c.steps) {
      if (step.text != nullptr) m_backend.typeText(step.text);
      else m_backend.tapKey(step.key);
    }
    EXPECT_EQ(track(), c.chosen);
    EXPECT_EQ(static_cast<int32_t>(messagesOf(kMsgMenuSelect).size()), c.menuSelects);
    std::vector<int32_t> expected;
    if (c.chosen != 0) expected.push_back(c.chosen);
    EXPECT_EQ(commands(), expected);
  }
}

TEST_F(MenuTrackingTest, PointerChoosesOnReleaseAndCancelsOutside) {
  WinPoint rewind = itemPoint(m_menu, kCorner, 0);
  WinPoint grey = itemPoint(m_menu, kCorner, 2);
  WinPoint quality = itemPoint(m_menu, kCorner, kQualityPosition);
  // Low is at position 1 of the submenu, whose own corner is derived from the parent's layout; the
  // point is valid only while that submenu is open.
  WinPoint low = itemPoint(m_quality, submenuCorner(m_menu, kCorner, kQualityPosition), 1);

  m_backend.click(rewind.x, rewind.y);
  EXPECT_EQ(track(), kRewind);

  // Hovering opens the submenu; a click in it chooses. The queue keeps only
  // the latest pointer move, so the click waits for a timer after the hover.
  recorded().clear();
  constexpr uintptr_t kClickTimer = 5;
  // Runs inside the tracking loop, which also dispatches the owner's timers. Killing the timer
  // first makes sure the click is injected once.
  onMessage() = [&](Window* window, uint32_t message, uintptr_t first, intptr_t) {
    if (message != kMsgTimer || first != kClickTimer) return;
    killWindowTimer(window, kClickTimer);
    m_backend.click(low.x, low.y);
  };
  m_backend.movePointer(quality.x, quality.y);
  ASSERT_TRUE(setWindowTimer(m_owner, kClickTimer, 10));
  EXPECT_EQ(track(), kLow);
  onMessage() = nullptr;
  // Hovering announced the submenu; the click inside it must not announce it again.
  EXPECT_EQ(messagesOf(kMsgMenuSelect).size(), 1u);

  // A grey item ignores the click; a click outside every popup cancels.
  m_backend.click(grey.x, grey.y);
  // The point (150, 100) lies left of and above the popup's corner, so it is outside the parent
  // and the submenu alike. The grey click before it left the menu open.
  m_backend.click(kCorner.x - 50, kCorner.y - 50);
  EXPECT_EQ(track(), 0);
  // The record was cleared after Rewind was chosen, yet its command is expected here: a posted
  // command is recorded when it is dispatched, and that happens in a later loop.
  EXPECT_EQ(commands(), (std::vector<int32_t>{kRewind, kLow}));
}

TEST_F(MenuTrackingTest, RightButtonReleaseWithoutMovingChoosesNothing) {
  // The context menu opens on a right press at the pointer; its release,
  // still over the menu's corner, must not choose the first item.
  m_backend.movePointer(kCorner.x + 2, kCorner.y + 4);
  (void)pumpPendingMessages();
  // Only the release is queued, as the press belongs to the time before the menu opened. Since it
  // chooses nothing, the Escape after it is what ends the tracking.
  m_backend.releaseButton(PointerButton::kRight, kCorner.x + 2, kCorner.y + 4);
  m_backend.tapKey(kVkEscape);
  EXPECT_EQ(track(kTrackRightButton), 0);

  WinPoint loop = itemPoint(m_menu, kCorner, 4);
  // This time the pointer moves to an item and the button is pressed there before its release, so
  // the release counts as a choice.
  m_backend.movePointer(loop.x, loop.y);
  m_backend.pressButton(PointerButton::kRight, loop.x, loop.y);
  m_backend.releaseButton(PointerButton::kRight, loop.x, loop.y);
  EXPECT_EQ(track(kTrackRightButton), kLoop);

  // Without the right-button flag the right button chooses nothing.
  m_backend.pressButton(PointerButton::kRight, loop.x, loop.y);
  m_backend.releaseButton(PointerButton::kRight, loop.x, loop.y);
  m_backend.tapKey(kVkEscape);
  // The same press and release that chose Loop above is ignored here, and Escape closes the menu.
  EXPECT_EQ(track(kTrackLeftButton), 0);
}

// The rows of the popup's presented pixels that hold a colour.
bool bandHolds(const uint32_t* pixels, int32_t width, const WinRect& band, uint32_t colour) {
  // Right and bottom are exclusive, and pixels are stored row by row: with a width of 100, the
  // point (3, 2) is at index 203. The band is not clipped, so it must lie within the image.
  // Colours must match exactly; blended edge pixels do not count.
  for (int32_t y = band.top; y < band.bottom; ++y) {
    for (int32_t x = band.left; x < band.right; ++x) {
      if (pixels[y * width + x] == colour) return true;
    }
  }
  return false;
}

TEST_F(MenuTrackingTest, PopupDrawsTheSelectionGreyItemsAndCheckMarks) {
  // Holds a copy of the pixels, because the popup is gone by the time track returns and the checks
  // run.
  std::vector<uint32_t> shown;
  int32_t width = 0;
  int32_t height = 0;
  constexpr uintptr_t kLookTimer = 7;
  onMessage() = [&](Window* window, uint32_t message, uintptr_t first, intptr_t) {
    if (message != kMsgTimer || first != kLookTimer) return;
    killWindowTimer(window, kLookTimer);
    Window* popup = windowFromPoint({kCorner.x + 3, kCorner.y + 3});
    ASSERT_NE(popup, nullptr);
    // The owner could also lie under this point, and its pixels would say nothing about the menu.
    ASSERT_NE(popup, m_owner);
    const uint32_t* pixels = m_backend.presentedPixels(popup, &width, &height);
    ASSERT_NE(pixels, nullptr);
    shown.assign(pixels, pixels + static_cast<size_t>(width) * height);
    // Closes the menu only after the copy is made; without it tracking would go on waiting.
    m_backend.tapKey(kVkEscape);
  };
  // Queued ahead of the 10 ms timer, so Rewind is already selected when the handler looks at the
  // popup.
  m_backend.tapKey(kVkDown);
  ASSERT_TRUE(setWindowTimer(m_owner, kLookTimer, 10));
  EXPECT_EQ(track(), 0);
  // Stays empty if the handler never got as far as copying, and the checks below index into it.
  ASSERT_FALSE(shown.empty());

  PopupLayout layout = layoutPopupMenu(m_menu);
  EXPECT_EQ(width, layout.width);
  EXPECT_EQ(height, layout.height);
  // The selected first item is highlighted with light text; the grey item's
  // text is grey; the checked item has dark text with its tick at the left.
  EXPECT_TRUE(bandHolds(shown.data(), width, layout.items[0], kUiHighlightColour));
  EXPECT_TRUE(bandHolds(shown.data(), width, layout.items[0], kUiHighlightTextColour));
  // Only the selected item may have the highlight; Grey was never selected.
  EXPECT_FALSE(bandHolds(shown.data(), width, layout.items[2], kUiHighlightColour));
  EXPECT_TRUE(bandHolds(shown.data(), width, layout.items[2], kUiGreyTextColour));
  EXPECT_FALSE(bandHolds(shown.data(), width, layout.items[2], kUiTextColour));
  WinRect loop = layout.items[4];
  // Narrows the band to the kUiItemLeft pixels before the label, so the label's own text cannot
  // satisfy the check.
  EXPECT_TRUE(bandHolds(shown.data(), width, {loop.left, loop.top, loop.left + kUiItemLeft, loop.bottom}, kUiTextColour));
  WinRect rewind = layout.items[0];
  // Rewind is unchecked but selected, so a tick would be drawn in the light highlight text colour;
  // that is the colour to look for.
  EXPECT_FALSE(bandHolds(shown.data(), width, {rewind.left, rewind.top, rewind.left + kUiItemLeft, rewind.bottom},
                         kUiHighlightTextColour));
}

TEST_F(MenuTrackingTest, MenuBarClickAnnouncesTheSubmenuAndTracksIt) {
  MenuTemplate barTemplate;
  barTemplate.items = {menuPopup("&File", {menuCommand("&Open", 30), menuCommand("E&xit", 31)}),
                       menuPopup("&Help", {menuCommand("&About", 40)})};
  registerMenuResource(9101, barTemplate);
  Menu* bar = loadMenuResource(9101);
  setWindowMenu(m_owner, bar);
  (void)pumpPendingMessages();
  WinRect strip = menuBarRect(m_owner);
  ASSERT_FALSE(strip.isEmpty());
  EXPECT_EQ(strip.height(), kUiBarHeight);

  int32_t width = 0;
  int32_t height = 0;
  const uint32_t* pixels = m_backend.presentedPixels(m_owner, &width, &height);
  ASSERT_NE(pixels, nullptr);
  std::vector<WinRect> captions = layoutMenuBar(bar);
  WinRect outer = windowRect(m_owner);
  // The strip is in screen coordinates and the pixels start at the window's outer corner, so the
  // difference is taken. With the strip at 108, the window at 100 and a caption at 5, the band
  // starts at 13. The height leaves out the strip's last row.
  WinRect fileCaption{strip.left - outer.left + captions[0].left, strip.top - outer.top,
                      strip.left - outer.left + captions[0].right, strip.top - outer.top + kUiBarHeight - 1};
  EXPECT_TRUE(bandHolds(pixels, width, fileCaption, kUiBarColour));
  EXPECT_TRUE(bandHolds(pixels, width, fileCaption, kUiTextColour));

  recorded().clear();
  // Caption rectangles are relative to the strip, unlike the click, which needs screen
  // coordinates.
  WinPoint help{strip.left + (captions[1].left + captions[1].right) / 2, strip.top + kUiBarHeight / 2};
  m_backend.click(help.x, help.y);
  // The popup of a bar item opens at the left edge of its caption and directly under the strip,
  // which gives the corner for itemPoint.
  WinPoint about = itemPoint(subMenu(bar, 1), {strip.left + captions[1].left, strip.bottom}, 0);
  // Both clicks are queued before anything is pumped: the first opens Help and starts tracking,
  // and the tracking loop takes the second.
  m_backend.click(about.x, about.y);
  (void)pumpPendingMessages();
  EXPECT_EQ(commands(), (std::vector<int32_t>{40}));
  std::vector<RecordedMessage> selects = messagesOf(kMsgMenuSelect);
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(lowWord(selects[0].first), 1u);
  EXPECT_EQ(highWord(selects[0].first), kMenuSelectPopup);
  EXPECT_EQ(reinterpret_cast<Menu*>(selects[0].second), subMenu(bar, 1));
  // Takes the bar off the window before destroying it, so the window does not keep a pointer to a
  // destroyed menu.
  setWindowMenu(m_owner, nullptr);
  destroyMenu(bar);
}

class AcceleratorTest : public UiTestWindows {};

TEST_F(AcceleratorTest, KeyDownsWithTheirModifiersBecomeCommands) {
  // An entry matches only its exact set of modifiers, so O can stand for 50 with Control and 51
  // with Control and Shift. The '?' entry lacks the virtual key flag and matches a typed character
  // instead of a key.
  registerAcceleratorResource(9102, {{kAcceleratorVirtualKey | kAcceleratorControl, 'O', 50},
                                     {kAcceleratorVirtualKey | kAcceleratorControl | kAcceleratorShift, 'O', 51},
                                     {kAcceleratorVirtualKey, kVkF1, 52},
                                     {kAcceleratorVirtualKey | kAcceleratorAlt, kVkReturn, 53},
                                     {0, '?', 54}});
  Accelerators* table = loadAccelerators(9102);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(loadAccelerators(9103), nullptr);
  struct Case {
    const char* name;
    std::vector<int32_t> held;
    uint32_t message;
    int32_t key;
    int32_t command;  // 0: not translated
  };
  // Alt with Control and O matches no entry, because the Control entry does not tolerate the extra
  // Alt; Shift with F1 fails in the same way. The '?' rows differ only in the message kind.
  const Case cases[] = {
      {"control O", {kVkControl}, kMsgKeyDown, 'O', 50},
      {"control shift O", {kVkControl, kVkShift}, kMsgKeyDown, 'O', 51},
      {"plain O", {}, kMsgKeyDown, 'O', 0},
      {"alt control O", {kVkControl, kVkMenu}, kMsgSysKeyDown, 'O', 0},
      {"F1", {}, kMsgKeyDown, kVkF1, 52},
      {"shift F1", {kVkShift}, kMsgKeyDown, kVkF1, 0},
      {"alt enter as a system key", {kVkMenu}, kMsgSysKeyDown, kVkReturn, 53},
      {"key up", {kVkControl}, kMsgKeyUp, 'O', 0},
      {"typed character", {}, kMsgChar, '?', 54},
      {"typed character is not a key", {}, kMsgKeyDown, '?', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Modifiers are not part of the message; they are pressed and pumped first so the keyboard
    // state shows them as held. The record is cleared afterwards to drop the messages this causes.
    for (int32_t key : c.held) m_backend.pressKey(key);
    (void)pumpPendingMessages();
    recorded().clear();
    // Built by hand and passed straight to the translation, so it never goes through the queue.
    WindowMessage message;
    message.window = m_owner;
    message.message = c.message;
    message.first = static_cast<uintptr_t>(c.key);
    EXPECT_EQ(translateAccelerator(m_owner, table, message), c.command != 0);
    std::vector<RecordedMessage> sent = messagesOf(kMsgCommand);
    if (c.command != 0) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(lowWord(sent[0].first), static_cast<uint32_t>(c.command));
      // A high word of 1 marks the command as coming from an accelerator.
      EXPECT_EQ(highWord(sent[0].first), 1u);
    } else {
      EXPECT_TRUE(sent.empty());
    }
    // A modifier left down would change the outcome of the next row.
    for (int32_t key : c.held) m_backend.releaseKey(key);
    (void)pumpPendingMessages();
  }
}

}  // namespace
