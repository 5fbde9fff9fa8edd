// Tests of dialogs: initialisation, automation, focus and typing in edit
// fields, enabled and default buttons, Escape and close, message boxes and
// the file chooser's answers.
#include "winplatform/os/Dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/UiStyle.h"
#include "winplatform/os/tests/UiTestSupport.h"

namespace {

constexpr int32_t kLocationDialog = 9201;
constexpr int32_t kLocationEdit = 525;
constexpr int32_t kBrowse = 526;

// The order of the controls is also the Tab order that the focus test relies on: edit field,
// Browse, OK, Cancel and round again, with the static text passed over. OK is the default button,
// which is what lets Enter press it while the focus is still in the field. Each SetUp registers
// this template again under the same id.
void registerLocationDialog() {
  DialogTemplate dialog;
  dialog.title = "Open location";
  dialog.width = 320;
  dialog.height = 90;
  dialog.controls = {
      {DialogControlKind::kStaticText, -1, "Location:", {10, 10, 300, 22}},
      {DialogControlKind::kEditField, kLocationEdit, "", {10, 26, 230, 48}},
      {DialogControlKind::kPushButton, kBrowse, "&Browse...", {238, 26, 310, 48}},
      {DialogControlKind::kDefaultButton, kIdOk, "OK", {158, 58, 230, 80}},
      {DialogControlKind::kPushButton, kIdCancel, "Cancel", {238, 58, 310, 80}},
  };
  registerDialogResource(kLocationDialog, dialog);
}

// What the open-location procedure saw; the test's hooks run inside it.
struct LocationRun {
  // Filled in only when OK ends the dialog, so it stays empty after a cancel.
  std::string opened;
  // The notification code of each command the edit field sent, in order of arrival.
  std::vector<uint32_t> editNotifications;
  // Runs as the last step of initialisation, when OK is already disabled and the field has the
  // focus. Input that a hook queues here is handled later, by the dialog's own message loop.
  std::function<void(Window*)> afterInit;
  intptr_t initParameter = 0;
  // Starts as true so that a test expecting false also proves that the initialisation message
  // arrived and wrote it.
  bool ownerEnabledDuringDialog = true;
};
// The dialog procedure is a plain function and reaches the running test through this pointer. It
// uses it without a null check, so the fixture must set it before any dialog opens.
LocationRun* g_run = nullptr;

// The open-location pattern: OK disabled until the field has text, Browse
// fills the field from the chooser.
intptr_t locationProc(Window* dialog, uint32_t message, uintptr_t first, intptr_t second) {
  switch (message) {
    case kMsgInitDialog:
      g_run->initParameter = second;
      // The field starts empty, so OK must start disabled; later edit notifications switch it on
      // and off. The focus goes to the field because the tests queue typed text without clicking
      // there first.
      enableWindow(dialogItem(dialog, kIdOk), false);
      setFocusWindow(dialogItem(dialog, kLocationEdit));
      g_run->ownerEnabledDuringDialog = windowEnabled(windowOwner(dialog));
      if (g_run->afterInit) g_run->afterInit(dialog);
      return 0;
    case kMsgCommand: {
      // A command packs two values into its first parameter: the control's id in the low word and,
      // for the edit field, the notification code in the high word.
      int32_t id = static_cast<int32_t>(lowWord(first));
      std::string text;
      if (id == kLocationEdit) {
        g_run->editNotifications.push_back(highWord(first));
        // The state is worked out from the current text at each change, so emptying the field
        // disables OK again.
        if (highWord(first) == kEditChanged) {
          bool filled = windowText(dialogItem(dialog, kLocationEdit), &text) && !text.empty();
          enableWindow(dialogItem(dialog, kIdOk), filled);
        }
        return 0;
      }
      if (id == kIdOk) {
        // The text is read before endDialog, while the edit field is certain to exist.
        EXPECT_TRUE(windowText(dialogItem(dialog, kLocationEdit), &g_run->opened));
        endDialog(dialog, 1);
        return 1;
      }
      if (id == kIdCancel) {
        endDialog(dialog, 0);
        return 1;
      }
      if (id == kBrowse) {
        std::string path;
        // The filter is a list of name and pattern pairs separated by NUL characters. The written
        // final \0 and the literal's own terminator together make the empty string that ends the
        // list.
        if (chooseFile(dialog, "Movies\0*.pmv\0All files\0*.*\0", &path)) {
          // Setting the text makes the field send a change notification, which enables OK. That
          // has to happen before the focus moves there, or the next key would meet a disabled
          // button.
          setWindowText(dialogItem(dialog, kLocationEdit), path.c_str());
          setFocusWindow(dialogItem(dialog, kIdOk));
        }
        return 1;
      }
      return 0;
    }
    default: return 0;
  }
}

class DialogTest : public UiTestWindows {
 protected:
  // The base class prepares the owner window and the input backend, so it goes first. TearDown
  // runs in the opposite order and clears g_run before the base class takes its windows down.
  void SetUp() override {
    UiTestWindows::SetUp();
    registerLocationDialog();
    g_run = &m_run;
  }
  void TearDown() override {
    g_run = nullptr;
    UiTestWindows::TearDown();
  }
  // The 77 is an arbitrary mark: the automation test checks that it reaches the procedure as the
  // second parameter of the initialisation message.
  intptr_t runLocation() { return dialogBox(kLocationDialog, m_owner, locationProc, 77); }

  LocationRun m_run;
};

// An id that was not registered gives -1, which differs from the 0 and 1 that the procedure passes
// to endDialog.
TEST_F(DialogTest, UnknownTemplateFails) {
  EXPECT_EQ(dialogBox(kLocationDialog + 50, m_owner, locationProc, 0), -1);
}

// The hook answers before any key is read. With the texts "a" and "", the first enables OK and the
// second disables it, so the final click does nothing and the dialog is still open when the hook
// returns. dialogBox then gives kIdCancel, whereas the procedure's own Cancel branch would have
// given 0.
TEST_F(DialogTest, AutomationFillsTheFieldAndClicksOnlyEnabledButtons) {
  struct Case {
    const char* name;
    std::vector<const char*> texts;  // set in order
    intptr_t result;
    const char* opened;
  };
  const Case cases[] = {
      {"typed location", {"movie.pmv"}, 1, "movie.pmv"},
      {"emptied again", {"a", ""}, kIdCancel, ""},
      {"nothing typed", {}, kIdCancel, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning a new value keeps the object's address, so g_run stays valid from case to case.
    m_run = LocationRun();
    ScriptedAutomation automation;
    automation.dialog = [&](Window* dialog, int32_t templateId) {
      EXPECT_EQ(templateId, kLocationDialog);
      EXPECT_FALSE(windowEnabled(dialogItem(dialog, kIdOk)));
      EXPECT_FALSE(clickDialogButton(dialog, kIdOk));
      for (const char* text : c.texts) setWindowText(dialogItem(dialog, kLocationEdit), text);
      clickDialogButton(dialog, kIdOk);
      return AutomationAnswer::kAnswered;
    };
    setUiAutomation(&automation);
    EXPECT_EQ(runLocation(), c.result);
    EXPECT_EQ(m_run.opened, c.opened);
    // One notification comes from each setWindowText call, including the one that empties the
    // field: 1, 2 and 0 for the three cases.
    EXPECT_EQ(m_run.editNotifications.size(), c.texts.size());
    EXPECT_EQ(m_run.initParameter, 77);
    EXPECT_FALSE(m_run.ownerEnabledDuringDialog);
    EXPECT_TRUE(windowEnabled(m_owner));
  }
}

// The keys are queued before the dialog exists and are consumed once its loop runs. In the first
// case "ab", Left and "X" give "aXb"; End and Backspace leave "aX"; Home and Delete leave "X". In
// the last case one Backspace must remove the whole character made of a surrogate pair, not half
// of it, leaving the euro sign and "z".
TEST_F(DialogTest, TypingEditsAtTheCaretAndEnterPressesTheDefaultButton) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, const char*>> steps;  // a key, or text when the key is 0
    const char* opened;
  };
  const Case cases[] = {
      {"caret keys",
       {{0, "ab"}, {kVkLeft, nullptr}, {0, "X"}, {kVkEnd, nullptr}, {kVkBack, nullptr}, {kVkHome, nullptr},
        {kVkDelete, nullptr}},
       "X"},
      {"backspace at the start and delete at the end change nothing",
       {{0, "pq"}, {kVkDelete, nullptr}, {kVkHome, nullptr}, {kVkBack, nullptr}},
       "pq"},
      {"characters beyond ASCII and a surrogate pair", {{0, "\xE2\x82\xAC\xF0\x9F\x98\x80z"}, {kVkLeft, nullptr}, {kVkBack, nullptr}},
       "\xE2\x82\xACz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_run = LocationRun();
    for (const auto& [key, text] : c.steps) {
      if (key == 0) m_backend.typeText(text);
      else m_backend.tapKey(key);
    }
    m_backend.tapKey(kVkReturn);
    EXPECT_EQ(runLocation(), 1);
    EXPECT_EQ(m_run.opened, c.opened);
    EXPECT_TRUE(windowEnabled(m_owner));
  }
}

// Had Enter pressed the disabled button, the result would be 1; the 0 shows that the dialog was
// still open for Escape to cancel.
TEST_F(DialogTest, EnterDoesNothingWhileTheDefaultButtonIsDisabledAndEscapeCancels) {
  m_backend.tapKey(kVkReturn);
  m_backend.tapKey(kVkEscape);
  EXPECT_EQ(runLocation(), 0);
  EXPECT_EQ(m_run.opened, "");
}

// The first click must neither press OK nor take the focus from the field, since the text typed
// next still has to land there. That text enables OK, and the same click then works.
TEST_F(DialogTest, DisabledButtonIgnoresClicksAndEnabledOneTakesThem) {
  m_run.afterInit = [&](Window* dialog) {
    WinRect ok = windowRect(dialogItem(dialog, kIdOk));
    WinPoint centre{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2};
    m_backend.click(centre.x, centre.y);  // disabled: nothing
    m_backend.typeText("x.pmv");
    m_backend.click(centre.x, centre.y);
  };
  EXPECT_EQ(runLocation(), 1);
  EXPECT_EQ(m_run.opened, "x.pmv");
}

// The two clicks fall one pixel to either side of a boundary, so rounding down alone would fail.
// The first is just right of boundary 2 and turns "abcdef" into "abXcdef". The second is just left
// of boundary 6, counted in the new text, so "Y" goes between "e" and "f".
TEST_F(DialogTest, ClickInTheFieldPutsTheCaretAtTheNearestCharacterBoundary) {
  m_run.afterInit = [&](Window* dialog) {
    m_backend.typeText("abcdef");
    WinRect field = windowRect(dialogItem(dialog, kLocationEdit));
    // Characters are one cell wide after the field's padding: a click just
    // right of the boundary between b and c puts the caret there.
    int32_t boundary = field.left + 3 + 2 * kUiCellWidth;
    m_backend.click(boundary + 1, (field.top + field.bottom) / 2);
    m_backend.typeText("X");
    m_backend.click(boundary - 1 + 4 * kUiCellWidth, (field.top + field.bottom) / 2);
    m_backend.typeText("Y");
    m_backend.tapKey(kVkReturn);
  };
  EXPECT_EQ(runLocation(), 1);
  EXPECT_EQ(m_run.opened, "abXcdeYf");
}

TEST_F(DialogTest, TabMovesTheFocusAndSpacePressesTheFocusedButton) {
  ScriptedAutomation automation;
  std::string filter;
  automation.file = [&](const char* given, std::string* path, bool* chosen) {
    // The text contains NUL characters, so its length must be given: 6+1+5+1+9+1+3 = 26, up to but
    // not including the NUL after the last pattern.
    filter.assign(given, 26);
    *path = "/movies/chosen.pmv";
    *chosen = true;
    return AutomationAnswer::kAnswered;
  };
  // Only the file hook is set, so the dialog itself still runs from the queued keys.
  setUiAutomation(&automation);
  // Tab from the field reaches Browse; Browse fills the field and moves the
  // focus to OK, which Enter presses.
  m_backend.tapKey(kVkTab);
  m_backend.tapKey(kVkSpace);
  m_backend.tapKey(kVkReturn);
  EXPECT_EQ(runLocation(), 1);
  EXPECT_EQ(m_run.opened, "/movies/chosen.pmv");
  EXPECT_EQ(filter, std::string("Movies\0*.pmv\0All files\0*.*", 26));

  // Shift+Tab from the field goes back round to Cancel (OK is disabled).
  m_run = LocationRun();
  // Typing and erasing a letter enables OK and disables it again, so the field is empty once more
  // when Shift+Tab leaves it.
  m_backend.typeText("y");
  m_backend.tapKey(kVkBack);
  m_backend.pressKey(kVkShift);
  m_backend.tapKey(kVkTab);
  m_backend.releaseKey(kVkShift);
  m_backend.tapKey(kVkSpace);
  EXPECT_EQ(runLocation(), 0);
}

TEST_F(DialogTest, CloseRequestCancels) {
  m_run.afterInit = [&](Window* dialog) { m_backend.requestClose(dialog); };
  EXPECT_EQ(runLocation(), 0);
  EXPECT_TRUE(windowEnabled(m_owner));
}

// Looks for one pixel of the colour in row-major pixels. The right and bottom edges are exclusive,
// and the band must lie inside the picture because nothing is clipped here.
bool holds(const std::vector<uint32_t>& pixels, int32_t width, const WinRect& band, uint32_t colour) {
  for (int32_t y = band.top; y < band.bottom; ++y) {
    for (int32_t x = band.left; x < band.right; ++x) {
      if (pixels[static_cast<size_t>(y) * width + x] == colour) return true;
    }
  }
  return false;
}

// The dialog is drawn only once its loop runs, so a timer on the owner takes the pictures from
// inside that loop. The first tick copies the pixels with OK disabled and types a letter; the
// second copies them with OK enabled, stops the timer and sends Escape to end the dialog.
TEST_F(DialogTest, DialogDrawsItsFaceAndGreysADisabledButton) {
  constexpr uintptr_t kLookTimer = 9;
  std::vector<std::vector<uint32_t>> looks;
  int32_t width = 0;
  int32_t height = 0;
  WinRect okArea;
  Window* shownDialog = nullptr;
  m_run.afterInit = [&](Window* dialog) {
    shownDialog = dialog;
    WinRect ok = windowRect(dialogItem(dialog, kIdOk));
    WinRect outer = windowRect(dialog);
    // Window rectangles share one coordinate space, while the presented pixels start at the
    // dialog's own corner, so the corner is subtracted.
    okArea = {ok.left - outer.left, ok.top - outer.top, ok.right - outer.left, ok.bottom - outer.top};
    ASSERT_TRUE(setWindowTimer(m_owner, kLookTimer, 10));
  };
  onMessage() = [&](Window* window, uint32_t message, uintptr_t first, intptr_t) {
    if (message != kMsgTimer || first != kLookTimer) return;
    const uint32_t* pixels = m_backend.presentedPixels(shownDialog, &width, &height);
    ASSERT_NE(pixels, nullptr);
    looks.emplace_back(pixels, pixels + static_cast<size_t>(width) * height);
    if (looks.size() == 1) {
      m_backend.typeText("m");
    } else {
      killWindowTimer(window, kLookTimer);
      m_backend.tapKey(kVkEscape);
    }
  };
  EXPECT_EQ(runLocation(), 0);
  ASSERT_EQ(looks.size(), 2u);
  // The template's buttons end at 80 of its height of 90, so the lowest four rows show nothing but
  // the dialog's face.
  EXPECT_TRUE(holds(looks[0], width, {0, height - 4, width, height}, kUiFaceColour));
  EXPECT_TRUE(holds(looks[0], width, okArea, kUiGreyTextColour));
  EXPECT_FALSE(holds(looks[0], width, okArea, kUiTextColour));
  // Typed text enabled OK, and the button was drawn again.
  EXPECT_TRUE(holds(looks[1], width, okArea, kUiTextColour));
}

class MessageBoxTest : public UiTestWindows {};

// No key is queued, so the answer can come only from the hook. The style reaches it as one number,
// 36 for the two flags combined.
TEST_F(MessageBoxTest, AutomationAnswersWithTheBoxTexts) {
  ScriptedAutomation automation;
  std::string seen;
  automation.box = [&](const char* text, const char* caption, uint32_t style, int32_t* result) {
    seen = std::string(caption) + "|" + text + "|" + std::to_string(style);
    *result = kIdYes;
    return AutomationAnswer::kAnswered;
  };
  setUiAutomation(&automation);
  EXPECT_EQ(messageBox(m_owner, "Keep running the script?", "Slow script", kMessageBoxYesNo | kMessageBoxIconQuestion),
            kIdYes);
  EXPECT_EQ(seen, "Slow script|Keep running the script?|36");
}

// Enter takes the first button, Tab moves on to the second, and Escape takes the button that
// declines: Cancel, No, or OK where it is the sole button.
TEST_F(MessageBoxTest, KeysChooseAmongTheStylesButtons) {
  struct Case {
    uint32_t style;
    std::vector<int32_t> keys;
    int32_t result;
  };
  const Case cases[] = {
      {kMessageBoxOk, {kVkReturn}, kIdOk},
      {kMessageBoxOk | kMessageBoxIconWarning, {kVkEscape}, kIdOk},
      {kMessageBoxOkCancel, {kVkReturn}, kIdOk},
      {kMessageBoxOkCancel, {kVkEscape}, kIdCancel},
      {kMessageBoxOkCancel, {kVkTab, kVkReturn}, kIdCancel},
      {kMessageBoxYesNo | kMessageBoxIconQuestion, {kVkReturn}, kIdYes},
      {kMessageBoxYesNo, {kVkTab, kVkSpace}, kIdNo},
      {kMessageBoxYesNo, {kVkEscape}, kIdNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    for (int32_t key : c.keys) m_backend.tapKey(key);
    EXPECT_EQ(messageBox(m_owner, "A line of text\nand a second line that is a good deal longer than the first",
                         "Caption", c.style),
              c.result);
    EXPECT_TRUE(windowEnabled(m_owner));
  }
}

class FileChooserTest : public UiTestWindows {};

// The hook writes a path in both rounds, but when it reports that nothing was chosen the caller's
// string must keep its old value.
TEST_F(FileChooserTest, AutomationAnswersAPathOrCancel) {
  ScriptedAutomation automation;
  bool choose = true;
  automation.file = [&](const char*, std::string* path, bool* chosen) {
    *path = "/tmp/a.pmv";
    *chosen = choose;
    return AutomationAnswer::kAnswered;
  };
  setUiAutomation(&automation);
  std::string path = "unchanged";
  EXPECT_TRUE(chooseFile(m_owner, "Movies\0*.pmv\0", &path));
  EXPECT_EQ(path, "/tmp/a.pmv");
  choose = false;
  path = "unchanged";
  EXPECT_FALSE(chooseFile(m_owner, "Movies\0*.pmv\0", &path));
  EXPECT_EQ(path, "unchanged");
}

// Without a file hook the chooser opens a dialog with a path field, and the queued text and keys
// drive it like any other dialog.
TEST_F(FileChooserTest, HeadlessRunsFallBackOnThePathEntryDialog) {
  std::string path;
  m_backend.typeText("/movies/typed.pmv");
  m_backend.tapKey(kVkReturn);
  EXPECT_TRUE(chooseFile(m_owner, "Movies\0*.pmv\0", &path));
  EXPECT_EQ(path, "/movies/typed.pmv");

  path = "unchanged";
  m_backend.tapKey(kVkReturn);  // OK is disabled while the field is empty
  m_backend.tapKey(kVkEscape);
  EXPECT_FALSE(chooseFile(m_owner, "Movies\0*.pmv\0", &path));
  EXPECT_EQ(path, "unchanged");

  // The dialog is offered to a hook that answers dialogs but not choosers.
  ScriptedAutomation automation;
  automation.dialog = [&](Window* dialog, int32_t templateId) {
    EXPECT_EQ(templateId, kFilePathDialogTemplate);
    setWindowText(dialogItem(dialog, kFilePathDialogEdit), "/from/hook.pmv");
    EXPECT_TRUE(clickDialogButton(dialog, kIdOk));
    return AutomationAnswer::kAnswered;
  };
  setUiAutomation(&automation);
  EXPECT_TRUE(chooseFile(m_owner, "Movies\0*.pmv\0", &path));
  EXPECT_EQ(path, "/from/hook.pmv");
}

}  // namespace
