// Input through the player window's handler, injected into the headless
// backend: key releases the later movies filter, characters and the edit
// keys a focused field receives, Control+Z, the wheel's lines, the pointer
// leaving the window, the focus and the cursor.
#include <cstdlib>

#include "apps/deskplayer/tests/DeskPlayerHarness.h"
#include "winplatform/os/Cursor.h"
#include "winplatform/os/FakeInputMethod.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/WheelScrollLines.h"

using namespace deskplayertest;

namespace {

constexpr int32_t kVkA = 'A';
constexpr int32_t kVkB = 'B';
constexpr int32_t kVkZ = 'Z';

class DeskPlayerKeys : public DeskPlayerHarness, public ::testing::WithParamInterface<int> {
 protected:
  DeskPlayerKeys() { version = GetParam(); }
};

// A release reaches the player as the last key it saw. Movies of version 8
// and later hear no release of a key other than the last one pressed; the
// earlier ones hear every release.
TEST_P(DeskPlayerKeys, ReleasesOfOtherKeysReachOnlyEarlierMovies) {
  play(emptyMovieBytes(version, 2));
  setFocusWindow(window);
  const struct Row {
    int32_t pressed;
    int32_t released;
    bool heardByLaterMovies;
  } rows[] = {
      {kVkA, kVkA, true},
      {kVkA, kVkB, false},
      {kVkB, kVkA, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.released);
    backend->pressKey(row.pressed);
    pump();
    ASSERT_TRUE(app->lastKey().isPress());
    EXPECT_EQ(app->lastKeyDown(), row.pressed);
    backend->releaseKey(row.released);
    pump();
    const bool heard = !app->lastKey().isPress();
    EXPECT_EQ(heard, version >= 8 ? row.heardByLaterMovies : true);
    // A release that was heard forgets the key pressed.
    EXPECT_EQ(app->lastKeyDown(), heard ? 0 : row.pressed);
    // Both go on to the main window's procedure.
    backend->releaseKey(row.pressed);
    pump();
  }
  EXPECT_EQ(passedCount(kMsgKeyDown), 3);
  EXPECT_EQ(passedCount(kMsgKeyUp), 6);
}

INSTANTIATE_TEST_SUITE_P(MovieVersions, DeskPlayerKeys, ::testing::Values(7, 8));

class DeskPlayerInput : public DeskPlayerHarness {
 protected:
  void SetUp() override {
    DeskPlayerHarness::SetUp();
    if (HasFatalFailure()) return;
    playFieldMovie(40);
    focusField();
    (void)fields.take();
  }
  void TearDown() override {
    unsetenv("DESKPLAYER_WHEEL_SCROLL_LINES");
    DeskPlayerHarness::TearDown();
  }
};

// What the focused field receives for keys and typed text: typed
// characters as they are; the edit keys as special keys after their
// key-down; backspace only once, from its key-down, though the key also
// types character 8.
TEST_F(DeskPlayerInput, TheFocusedFieldGetsCharactersAndEditKeys) {
  const struct Row {
    const char* what;
    std::function<void(HeadlessBackend&)> input;
    const char* received;
  } rows[] = {
      {"typed text", [](HeadlessBackend& b) { b.typeText("hi"); }, "key:104 key:105"},
      {"a letter key", [](HeadlessBackend& b) { b.tapKey(kVkA); }, ""},
      {"left", [](HeadlessBackend& b) { b.tapKey(kVkLeft); }, "special:1"},
      {"up", [](HeadlessBackend& b) { b.tapKey(kVkUp); }, "special:14"},
      {"delete", [](HeadlessBackend& b) { b.tapKey(kVkDelete); }, "special:6"},
      {"home", [](HeadlessBackend& b) { b.tapKey(kVkHome); }, "special:3"},
      {"end", [](HeadlessBackend& b) { b.tapKey(kVkEnd); }, "special:4"},
      {"insert", [](HeadlessBackend& b) { b.tapKey(kVkInsert); }, "special:5"},
      {"backspace", [](HeadlessBackend& b) { b.tapKey(kVkBack); }, "special:8"},
      {"page down", [](HeadlessBackend& b) { b.tapKey(kVkNext); }, "special:17"},
      {"escape", [](HeadlessBackend& b) { b.tapKey(kVkEscape); }, "special:19 key:27"},
      {"a function key", [](HeadlessBackend& b) { b.tapKey(kVkF1); }, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.input(*backend);
    pump();
    EXPECT_EQ(fields.take(), row.received);
  }
}

// Control+Z types character 26: while keys go to the shell it is the undo
// edit key; with keysToMovie set the movie gets the character itself.
TEST_F(DeskPlayerInput, ControlZIsUndoUnlessKeysGoToTheMovie) {
  for (const int32_t keysToMovie : {0, 1}) {
    SCOPED_TRACE(keysToMovie);
    app->m_keysToMovie = keysToMovie;
    backend->pressKey(kVkControl);
    backend->tapKey(kVkZ);
    backend->releaseKey(kVkControl);
    pump();
    EXPECT_EQ(fields.take(), keysToMovie != 0 ? "key:26" : "special:20");
  }
}

// One notch is 120. The field under the pointer scrolls by the notches
// times the lines setting (earlier lines for a turn away from the user);
// with page scrolling by the notches alone; less than a notch does
// nothing, and a setting that cannot be read counts as no lines.
TEST_F(DeskPlayerInput, TheWheelScrollsByNotchesTimesTheLinesSetting) {
  const struct Row {
    const char* setting;  // null: unset
    int32_t delta;
    const char* received;
  } rows[] = {
      {nullptr, 120, "scroll:-3"},    {nullptr, -240, "scroll:6"}, {"1", 360, "scroll:-3"},
      {"page", 240, "scroll:-2"},     {"page", -120, "scroll:1"},  {nullptr, 119, ""},
      {"page", 60, ""},               {"5", -100, ""},             {"many", 240, ""},
      {"0", 240, ""},
  };
  const int32_t x = kFieldLeft + 10;
  const int32_t y = kFieldTop + 5;
  movePointerTo(x, y);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.setting != nullptr ? row.setting : "unset") + " " + std::to_string(row.delta));
    if (row.setting != nullptr) {
      setenv("DESKPLAYER_WHEEL_SCROLL_LINES", row.setting, 1);
    } else {
      unsetenv("DESKPLAYER_WHEEL_SCROLL_LINES");
    }
    const WinPoint point = screenPoint(x, y);
    backend->wheel(row.delta, point.x, point.y);
    pump();
    EXPECT_EQ(fields.take(), row.received);
  }
  // Away from the field nothing scrolls.
  const WinPoint elsewhere = screenPoint(400, 100);
  backend->wheel(240, elsewhere.x, elsewhere.y);
  pump();
  EXPECT_EQ(fields.take(), "");
}

// No message says that the pointer left: with no button held the next
// tick finds it outside and the player forgets the pointer.
TEST_F(DeskPlayerInput, ThePointerLeavingIsFoundAtTheNextTick) {
  movePointerTo(300, 200);
  ASSERT_EQ(app->mouseButtons(), 0);
  backend->movePointerOutside();
  pump();
  EXPECT_EQ(app->mouseButtons(), 0);
  advance(8);
  EXPECT_EQ(app->mouseButtons(), -1);
  // On the window's last column and row the pointer is still inside.
  movePointerTo(kClientWidth - 1, kClientHeight - 1);
  advance(8);
  EXPECT_EQ(app->mouseButtons(), 0);
  // Over another window it is outside.
  Window* other = createWindow(classAtom, "other", kStyleOverlapped, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  setWindowRect(other, WinRect{700, 500, 900, 700}, false);
  showWindow(other, kShowNormal);
  backend->movePointer(750, 550);
  pump();
  advance(8);
  EXPECT_EQ(app->mouseButtons(), -1);
  destroyWindow(other);
}

TEST_F(DeskPlayerInput, FocusAndCursorFollowTheWindow) {
  setFocusWindow(nullptr);
  pump();
  EXPECT_FALSE(app->hasFocus());
  EXPECT_FALSE(app->isKeyDown(kVkShift));
  // A press gives the window the focus and the capture.
  clickAt(300, 200);
  EXPECT_TRUE(app->hasFocus());
  EXPECT_EQ(focusWindow(), window);
  backend->pressKey(kVkShift);
  pump();
  EXPECT_TRUE(app->isKeyDown(kVkShift));
  backend->releaseKey(kVkShift);
  backend->toggleKey(kVkCapital, true);
  pump();
  EXPECT_TRUE(app->isKeyToggled(kVkCapital));
  setFocusWindow(nullptr);
  EXPECT_FALSE(app->isKeyToggled(kVkCapital));
  // The player's cursor kinds.
  const struct {
    int32_t kind;
    CursorShape shape;
  } kinds[] = {{Player::kCursorHidden, CursorShape::kBlank}, {Player::kCursorArrow, CursorShape::kArrow},
               {Player::kCursorHand, CursorShape::kHand},    {Player::kCursorPan, CursorShape::kGrab},
               {Player::kCursorText, CursorShape::kTextBeam}};
  for (const auto& row : kinds) {
    SCOPED_TRACE(row.kind);
    setCursorShape(CursorShape::kCross);
    EXPECT_TRUE(app->setCursorKind(row.kind));
    EXPECT_EQ(cursorShape(), row.shape);
  }
  setCursorShape(CursorShape::kCross);
  EXPECT_FALSE(app->setCursorKind(5));
  EXPECT_FALSE(app->setCursorKind(-1));
  EXPECT_EQ(cursorShape(), CursorShape::kCross);
}

}  // namespace

namespace {

// The input method reports the window system's current composition.
class DeskPlayerComposition : public DeskPlayerInput {
 protected:
  void SetUp() override {
    DeskPlayerInput::SetUp();
    inputMethod.install();
  }
  void TearDown() override {
    unsetenv("DESKPLAYER_KEYBOARD_CODEPAGE");
    DeskPlayerInput::TearDown();
  }
  void useLayoutCodePage(const char* codePage) { setenv("DESKPLAYER_KEYBOARD_CODEPAGE", codePage, 1); }
  FakeInputMethod inputMethod;
};

// On a Korean layout the handler keeps the system's composition window
// away and shows the character being composed in the field itself, as its
// code-page bytes, taking the last one back as the next arrives.
TEST_F(DeskPlayerComposition, AKoreanCompositionShowsInTheField) {
  useLayoutCodePage("949");
  passed.clear();
  EXPECT_EQ(sendMessage(window, kMsgImeStartComposition, 0, 0), 1);
  EXPECT_EQ(passedCount(kMsgImeStartComposition), 0);
  backend->composeText("\xE3\x84\xB1");  // the jamo kiyeok, 0xA4A1 in the code page
  pump();
  EXPECT_EQ(fields.take(), "key:164 key:161 composing");
  EXPECT_EQ(app->m_imeComposing, 1);
  EXPECT_TRUE(app->compositionActive());
  backend->composeText("\xEA\xB0\x80");  // the syllable ga, 0xB0A1
  pump();
  EXPECT_EQ(fields.take(), "special:8 key:176 key:161");
  backend->commitComposition("\xEA\xB0\x80");
  pump();
  EXPECT_EQ(fields.take(), "composed special:8 key:176 key:161");
  EXPECT_EQ(app->m_imeComposing, 0);
  EXPECT_FALSE(app->compositionActive());
}

// Other layouts keep the system's composition window; their results are
// typed in the layout's code page.
TEST_F(DeskPlayerComposition, OtherLayoutsTypeTheirResults) {
  useLayoutCodePage("1252");
  passed.clear();
  (void)sendMessage(window, kMsgImeStartComposition, 0, 0);
  EXPECT_EQ(passedCount(kMsgImeStartComposition), 1);
  backend->composeText("e");
  pump();
  EXPECT_EQ(fields.take(), "");
  EXPECT_EQ(app->m_imeComposing, 0);
  backend->commitComposition("\xC3\xA9");  // e acute, 0xE9
  pump();
  EXPECT_EQ(fields.take(), "key:233");
}

}  // namespace

namespace {

// The player's input-method operations reach the view window's input
// method; without a window they answer as for no input method.
TEST_F(DeskPlayerComposition, TheInputMethodOperationsReachTheWindowsInputMethod) {
  useLayoutCodePage("949");
  app->setImeEnabled(true);
  EXPECT_TRUE(inputMethod.open);
  EXPECT_TRUE(app->imeEnabled());
  app->setImeComposition("\xEA\xB0\x80");
  ASSERT_EQ(inputMethod.stringChanges.size(), 1u);
  EXPECT_EQ(inputMethod.stringChanges[0].text, u"\uAC00");
  app->setImeEnabled(false);
  EXPECT_FALSE(app->imeEnabled());
  EXPECT_NE(app->imeConversionMode(), nullptr);
  app->attachWindow(nullptr);
  inputMethod.open = true;
  EXPECT_FALSE(app->imeEnabled());
  app->setImeComposition("x");
  EXPECT_EQ(inputMethod.stringChanges.size(), 1u);
}

}  // namespace

namespace {

// Asked for the pointer's place, the player gets the pointer in client
// coordinates, kept on the client area's pixels.
TEST_F(DeskPlayerInput, ThePointersPlaceIsKeptOnTheClientArea) {
  const struct {
    int32_t x, y;
    IntPoint expected;
  } rows[] = {{120, 80, {120, 80}},
              {-30, 50, {0, 50}},
              {kClientWidth + 40, kClientHeight + 9, {kClientWidth - 1, kClientHeight - 1}},
              {kClientWidth, -1, {kClientWidth - 1, 0}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
    const WinPoint screen = screenPoint(row.x, row.y);
    backend->movePointer(screen.x, screen.y);
    pump();
    EXPECT_TRUE(app->refreshMousePoint());
    EXPECT_EQ(app->mousePoint(), row.expected);
  }
  app->attachWindow(nullptr);
  EXPECT_FALSE(app->refreshMousePoint());
}

}  // namespace
