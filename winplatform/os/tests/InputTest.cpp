// Tests of input routing: pointer, wheel, keys, text, composition, focus
// from the backend, close requests and dropped files.
#include "winplatform/os/Cursor.h"
#include "winplatform/os/DroppedFiles.h"
#include "winplatform/os/InputComposition.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/tests/WindowTestSupport.h"

namespace {

// Simulates devices through the backend and checks which messages reach a recording window
// procedure. Events wait until pumpPendingMessages dispatches them, and take then returns what was
// recorded and empties the record, so a test goes from event to pump to take. An extra take before
// the events discards messages left by setup, such as those of a focus or capture change. Where a
// test needs the window to react, it installs a handler with answer; other messages get the
// fixture's usual treatment.
class InputTest : public WindowSystemTest {
 protected:
  // The window is at (100, 50); its client area starts there (no menu bar).
  Window* shownWindow() {
    // Pumping and then discarding the messages of creation and first display leaves callers with
    // an empty record.
    Window* window = makeWindow();
    EXPECT_TRUE(pumpPendingMessages());
    take();
    return window;
  }
};

TEST_F(InputTest, PointerMessagesCarryClientCoordinatesAfterASetCursor) {
  Window* window = shownWindow();
  // Less the window's corner at (100, 50), this screen point is (30, 20) in client coordinates.
  backend().movePointer(130, 70);
  ASSERT_TRUE(pumpPendingMessages());
  std::vector<RecordedMessage> messages = take();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, kMsgSetCursor);
  // The set-cursor message packs the hit-test result in the low half and the message that caused
  // it in the high half.
  EXPECT_EQ(lowWord(static_cast<uintptr_t>(messages[0].second)), kHitClient);
  EXPECT_EQ(highWord(static_cast<uintptr_t>(messages[0].second)), kMsgMouseMove);
  EXPECT_EQ(messages[1].message, kMsgMouseMove);
  EXPECT_EQ(signedLowHalf(static_cast<uintptr_t>(messages[1].second)), 30);
  EXPECT_EQ(signedHighHalf(static_cast<uintptr_t>(messages[1].second)), 20);
  // The cursor position stays in screen coordinates, unlike the point in the message.
  EXPECT_EQ(cursorPosition().x, 130);
  EXPECT_EQ(windowFromPoint(cursorPosition()), window);

  backend().click(131, 71);
  backend().rightClick(132, 72);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(numbersWithout(take(), {kMsgSetCursor, kMsgMouseMove}),
            (std::vector<uint32_t>{kMsgLeftButtonDown, kMsgLeftButtonUp, kMsgRightButtonDown, kMsgRightButtonUp}));
}

TEST_F(InputTest, ACapturedPointerReachesTheWindowOutsideItWithNegativeCoordinates) {
  Window* window = shownWindow();
  setCapture(window);
  take();
  // Left of and above the window: 90 - 100 and 40 - 50 both give -10. The halves must be read as
  // signed, since an unsigned 16-bit read would give 65526.
  backend().movePointer(90, 40);
  backend().releaseButton(PointerButton::kLeft, 90, 40);
  ASSERT_TRUE(pumpPendingMessages());
  std::vector<RecordedMessage> messages = take();
  // No set-cursor while captured.
  ASSERT_EQ(numbers(messages), (std::vector<uint32_t>{kMsgMouseMove, kMsgLeftButtonUp}));
  EXPECT_EQ(signedLowHalf(static_cast<uintptr_t>(messages[1].second)), -10);
  EXPECT_EQ(signedHighHalf(static_cast<uintptr_t>(messages[1].second)), -10);
  // Without the capture the same place is outside every window.
  releaseCapture();
  take();
  backend().movePointer(91, 41);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_TRUE(take().empty());
}

TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskForThem) {
  Window* window = shownWindow();
  // The fixture's own class asks for double clicks, so the second press arrives as a double-click
  // message in place of a button down.
  backend().doubleClick(150, 100);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(numbersWithout(take(), {kMsgSetCursor, kMsgMouseMove}),
            (std::vector<uint32_t>{kMsgLeftButtonDown, kMsgLeftButtonUp, kMsgLeftButtonDoubleClick,
                                   kMsgLeftButtonUp}));
  WindowClass plain;
  // Sharing the recording procedure puts this window's messages in the same record, although its
  // class leaves the double-click setting at its default.
  plain.procedure = &WindowSystemTest::recordingProc;
  plain.name = "no double clicks";
  uint16_t atom = registerWindowClass(plain);
  // Placed clear of the first window, so that (450, 450) can hit only this one.
  WinRect rect{400, 400, 500, 500};
  Window* other = createWindow(atom, "plain", kStyleVisible, &rect, nullptr);
  ASSERT_TRUE(pumpPendingMessages());
  take();
  backend().doubleClick(450, 450);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(numbersWithout(take(), {kMsgSetCursor, kMsgMouseMove}),
            (std::vector<uint32_t>{kMsgLeftButtonDown, kMsgLeftButtonUp, kMsgLeftButtonDown, kMsgLeftButtonUp}));
  destroyWindow(other);
  destroyWindow(window);
}

TEST_F(InputTest, TheWheelGoesToTheFocusWithItsDeltaAndScreenPoint) {
  Window* window = shownWindow();
  setFocusWindow(window);
  // The pointer messages use client coordinates, but the wheel keeps the screen point: (120, 60)
  // arrives unchanged, not as (20, 10). The signed delta travels in the high half of the first
  // parameter.
  backend().wheel(-240, 120, 60);
  ASSERT_TRUE(pumpPendingMessages());
  std::vector<RecordedMessage> wheels = take(kMsgMouseWheel);
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].window, window);
  EXPECT_EQ(signedHighHalf(wheels[0].first), -240);
  EXPECT_EQ(signedLowHalf(static_cast<uintptr_t>(wheels[0].second)), 120);
  EXPECT_EQ(signedHighHalf(static_cast<uintptr_t>(wheels[0].second)), 60);
}

TEST_F(InputTest, KeysGoToTheFocusAndAltOrF10MakeSystemKeys) {
  Window* window = shownWindow();
  setFocusWindow(window);
  take();
  struct Case {
    int32_t key;
    bool alt;
    uint32_t down;
    uint32_t up;
  };
  const Case cases[] = {
      {'A', false, kMsgKeyDown, kMsgKeyUp},
      {kVkLeft, false, kMsgKeyDown, kMsgKeyUp},
      {'A', true, kMsgSysKeyDown, kMsgSysKeyUp},
      {kVkF10, false, kMsgSysKeyDown, kMsgSysKeyUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " alt " << c.alt);
    // Alt is held around the whole press and released within the same case, so it cannot turn the
    // next case's keys into system keys.
    if (c.alt) backend().pressKey(kVkLeftMenu);
    backend().pressKey(c.key);
    backend().releaseKey(c.key);
    if (c.alt) backend().releaseKey(kVkLeftMenu);
    ASSERT_TRUE(pumpPendingMessages());
    std::vector<RecordedMessage> keys;
    for (const RecordedMessage& message : take()) {
      // The first parameter holds the virtual key, so this drops the messages of the Alt key
      // itself and leaves one down and one up.
      if (message.first == static_cast<uintptr_t>(c.key)) keys.push_back(message);
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].message, c.down);
    EXPECT_EQ(keys[1].message, c.up);
    // Bit 31 marks a release. The shift is done in intptr_t because bit 31 is the sign bit of a
    // 32-bit int.
    EXPECT_EQ(keys[1].second & (intptr_t{1} << 31), intptr_t{1} << 31);
  }
  // A held key repeats with its previous-state bit set.
  backend().pressKey('R');
  // A second press with no release between stands for the repeat; bit 30 is clear on the first
  // message and set on this one.
  backend().pressKey('R');
  ASSERT_TRUE(pumpPendingMessages());
  std::vector<RecordedMessage> repeats = take(kMsgKeyDown);
  ASSERT_EQ(repeats.size(), 2u);
  EXPECT_EQ(repeats[0].second & (intptr_t{1} << 30), 0);
  EXPECT_NE(repeats[1].second & (intptr_t{1} << 30), 0);
  EXPECT_TRUE(keyIsDown('R'));
  // The state follows the messages taken, not the device.
  backend().releaseKey('R');
  // The release has been queued but not pumped, so the key still counts as down until the next
  // pump.
  EXPECT_TRUE(keyIsDown('R'));
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_FALSE(keyIsDown('R'));
  // Without a focus window keys go nowhere.
  setFocusWindow(nullptr);
  take();
  backend().pressKey('B');
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_TRUE(take().empty());
}

TEST_F(InputTest, TypedTextGivesOneCharacterMessagePerUtf16Unit) {
  Window* window = shownWindow();
  setFocusWindow(window);
  take();
  // Seven UTF-8 bytes become four messages. The emoji is U+1F600, and less 0x10000 that leaves
  // 0xF600: the upper ten bits give 0xD800 + 0x3D = 0xD83D, the lower ten 0xDC00 + 0x200 = 0xDE00.
  backend().typeText("a\xC3\xA9\xF0\x9F\x98\x80");  // a, e acute, an emoji beyond the first plane
  ASSERT_TRUE(pumpPendingMessages());
  std::vector<RecordedMessage> characters = take(kMsgChar);
  ASSERT_EQ(characters.size(), 4u);
  EXPECT_EQ(characters[0].first, 0x61u);
  EXPECT_EQ(characters[1].first, 0xE9u);
  EXPECT_EQ(characters[2].first, 0xD83Du);
  EXPECT_EQ(characters[3].first, 0xDE00u);
}

TEST_F(InputTest, CompositionStartsUpdatesAndEndsWithItsResult) {
  Window* window = shownWindow();
  setFocusWindow(window);
  take();
  // Static, so the handler can reach the lists without capturing them. They outlive the test body,
  // hence the clearing before use.
  static std::vector<std::u16string> seenCompositions;
  static std::vector<std::u16string> seenResults;
  seenCompositions.clear();
  seenResults.clear();
  // Handled here, so the default processing does not turn the result into characters.
  answer(kMsgImeComposition, [](WindowSystemTest&, Window*, uint32_t, uintptr_t, intptr_t second) -> intptr_t {
    std::u16string text;
    // The bits of the second parameter say which string a message brings, so each is tested before
    // its string is read.
    if ((second & kImeCompositionString) != 0 && currentCompositionString(&text)) seenCompositions.push_back(text);
    if ((second & kImeResultString) != 0 && currentResultString(&text)) seenResults.push_back(text);
    return 0;
  });
  backend().composeText("\xE3\x84\xB1", 1);   // a first jamo
  backend().composeText("\xEA\xB0\x80", 1);   // the syllable it becomes
  // The commit sends one more composition message, carrying the result but no composition string.
  // That is why three such messages leave two entries in seenCompositions and one in seenResults.
  backend().commitComposition("\xEA\xB0\x80");
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(numbers(take()), (std::vector<uint32_t>{kMsgImeStartComposition, kMsgImeComposition, kMsgImeComposition,
                                                     kMsgImeComposition, kMsgImeEndComposition}));
  EXPECT_EQ(seenCompositions, (std::vector<std::u16string>{u"\u3131", u"\uAC00"}));
  EXPECT_EQ(seenResults, (std::vector<std::u16string>{u"\uAC00"}));
  // A composition given up ends with an empty composition string.
  backend().composeText("\xE3\x84\xB1", 1);
  backend().composeText("", 0);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(numbers(take()), (std::vector<uint32_t>{kMsgImeStartComposition, kMsgImeComposition, kMsgImeComposition,
                                                     kMsgImeEndComposition}));
  EXPECT_EQ(seenCompositions.back(), u"");
  // Unhandled, a result becomes characters.
  m_answers.clear();
  backend().composeText("x", 1);
  // The result need not equal the text being composed: "x" was showing, yet "xy" gives two
  // characters.
  backend().commitComposition("xy");
  ASSERT_TRUE(pumpPendingMessages());
  std::vector<RecordedMessage> characters = take(kMsgChar);
  ASSERT_EQ(characters.size(), 2u);
  EXPECT_EQ(characters[1].first, static_cast<uintptr_t>('y'));
}

TEST_F(InputTest, FocusFromTheBackendGoesToTheEnabledWindow) {
  Window* main = shownWindow();
  backend().setFocus(main, false);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(focusWindow(), nullptr);
  backend().setFocus(main, true);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(focusWindow(), main);
  // While a modal window owns it, focusing the main window focuses the modal one.
  Window* dialog = makeWindow(kStyleCaption | kStyleVisible, main);
  // The modal state is built by hand: the dialog is created with main as its last argument, and
  // main is disabled. Focus is then taken from the dialog and offered to main, which cannot accept
  // it while disabled.
  enableWindow(main, false);
  backend().setFocus(dialog, false);
  backend().setFocus(main, true);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(focusWindow(), dialog);
}

TEST_F(InputTest, ACloseRequestDestroysAWindowThatDoesNotAnswerIt) {
  Window* window = shownWindow();
  backend().requestClose(window);
  ASSERT_TRUE(pumpPendingMessages());
  // No handler for the close message is installed here, so the request runs through to
  // destruction.
  EXPECT_EQ(numbersWithout(take(), {kMsgKillFocus}), (std::vector<uint32_t>{kMsgClose, kMsgDestroy}));
  EXPECT_FALSE(isWindow(window));
}

TEST_F(InputTest, DropsReachOnlyWindowsThatAcceptThem) {
  Window* window = shownWindow();
  // At the parent's corner, this child covers screen points from (100, 50) up to (150, 100), so a
  // drop at (110, 60) lands on it.
  Window* child = makeChild(window, {0, 0, 50, 50});
  ASSERT_TRUE(pumpPendingMessages());
  take();
  static std::vector<std::string> names;
  static WinPoint where;
  names.clear();
  answer(kMsgDropFiles, [](WindowSystemTest&, Window*, uint32_t, uintptr_t first, intptr_t) -> intptr_t {
    // The message carries the drop list as a pointer in its first parameter. The handler must copy
    // out the names and the point before finishDrop, which ends its use of the list.
    auto* drop = reinterpret_cast<DropList*>(first);
    for (int32_t i = 0; i < dropFileCount(drop); ++i) names.push_back(dropFileName(drop, i));
    // An index equal to the count is one past the last file and gives null.
    EXPECT_EQ(dropFileName(drop, dropFileCount(drop)), nullptr);
    where = dropPoint(drop);
    finishDrop(drop);
    return 0;
  });
  // Not accepted: the list is freed without a message (the leak check would
  // find it otherwise).
  backend().dropFiles({"/tmp/a.pmv"}, 110, 60);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_TRUE(take(kMsgDropFiles).empty());
  // Dropped on a child, the files go to the accepting parent in its coordinates.
  acceptDroppedFiles(window, true);
  backend().dropFiles({"/tmp/a.pmv", "/tmp/b c.pmv"}, 110, 60);
  ASSERT_TRUE(pumpPendingMessages());
  std::vector<RecordedMessage> drops = take(kMsgDropFiles);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].window, window);
  EXPECT_EQ(names, (std::vector<std::string>{"/tmp/a.pmv", "/tmp/b c.pmv"}));
  // 110 - 100 and 60 - 50, measured from the accepting window's corner.
  EXPECT_EQ(where.x, 10);
  EXPECT_EQ(where.y, 10);
  // A drop still queued when its window goes is freed too.
  backend().dropFiles({"/tmp/c.pmv"}, 110, 60);
  WindowMessage message;
  // kKeep looks at the message without removing it, so the window is destroyed while its drop is
  // still undelivered.
  ASSERT_TRUE(peekMessage(&message, PeekMode::kKeep));
  destroyWindow(window);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_FALSE(isWindow(child));
}

TEST_F(InputTest, UnshiftedCharactersOfTheUsLayout) {
  struct Case {
    int32_t key;
    int32_t character;
  };
  // Letters come out in lower case, and keys that type nothing, such as Shift, F1 and the arrows,
  // give 0.
  const Case cases[] = {
      {'A', 'a'},       {'Z', 'z'},         {'0', '0'},         {kVkNumpad0 + 7, '7'}, {kVkSpace, ' '},
      {kVkOem1, ';'},   {kVkOemPlus, '='},  {kVkOemMinus, '-'}, {kVkOem2, '/'},        {kVkOem7, '\''},
      {kVkShift, 0},    {kVkF1, 0},         {kVkLeft, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(unshiftedCharacterForKey(c.key), c.character) << "key " << c.key;
}

TEST_F(InputTest, LockKeysToggleAndTheCursorShapeReachesTheBackend) {
  EXPECT_FALSE(keyIsToggled(kVkCapital));
  // No pump is needed here: the toggle state changes with the tap itself, whereas keyIsDown waits
  // for the message to be taken. The second tap turns the lock off again.
  backend().tapKey(kVkCapital);
  EXPECT_TRUE(keyIsToggled(kVkCapital));
  backend().tapKey(kVkCapital);
  EXPECT_FALSE(keyIsToggled(kVkCapital));
  setCursorShape(CursorShape::kHand);
  EXPECT_EQ(backend().shownCursor(), CursorShape::kHand);
  EXPECT_EQ(cursorShape(), CursorShape::kHand);
}

}  // namespace
