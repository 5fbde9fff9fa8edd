// Tests of windows: procedure chains, destruction, focus and capture,
// geometry with the menu strip, the window under a point and enabling.
#include "winplatform/os/Window.h"

#include "winplatform/os/tests/WindowTestSupport.h"

namespace {

class WindowTest : public WindowSystemTest {};

constexpr uint32_t kPrivate = kMsgUser + 7;

// Window procedures are plain functions without a context argument, so the log and the previous
// procedures reach them through these globals. The log pointer must be set before kPrivate is
// sent, and is cleared at the end because it points at a local of the test.
std::vector<std::string>* chainLog = nullptr;
WindowProc outerPrevious = nullptr;
WindowProc innerPrevious = nullptr;

// Logs kPrivate, then either ends the chain by returning 11 or hands the message on to the
// procedure it replaced.
intptr_t innerProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  if (message == kPrivate) chainLog->push_back("inner");
  if (message == kPrivate && first == 1) return 11;  // consumed here
  return callWindowProc(innerPrevious, window, message, first, second);
}

intptr_t outerProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  if (message == kPrivate) chainLog->push_back("outer");
  return callWindowProc(outerPrevious, window, message, first, second);
}

TEST_F(WindowTest, SubclassedProceduresPassWhatTheyDoNotConsumeToThePreviousOne) {
  std::vector<std::string> log;
  chainLog = &log;
  Window* window = makeWindow();
  EXPECT_EQ(windowProc(window), &WindowSystemTest::recordingProc);
  // The procedure installed last runs first. After these two calls a message goes through
  // outerProc, innerProc and recordingProc, each found through the pointer that setWindowProc
  // returned.
  innerPrevious = setWindowProc(window, innerProc);
  outerPrevious = setWindowProc(window, outerProc);
  EXPECT_EQ(innerPrevious, &WindowSystemTest::recordingProc);
  EXPECT_EQ(outerPrevious, innerProc);
  take();
  // With a first argument of 1, innerProc answers 11 itself and outerProc passes that back, so
  // recordingProc has nothing to record.
  EXPECT_EQ(sendMessage(window, kPrivate, 1, 0), 11);
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
  EXPECT_TRUE(take(kPrivate).empty());
  log.clear();
  // With 2, innerProc passes the message on; recordingProc records it, and the 0 from default
  // processing travels back through both.
  EXPECT_EQ(sendMessage(window, kPrivate, 2, 0), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
  EXPECT_EQ(take(kPrivate).size(), 1u);
  // Putting the old procedure back removes the subclass.
  EXPECT_EQ(setWindowProc(window, innerPrevious), outerProc);
  log.clear();
  sendMessage(window, kPrivate, 1, 0);
  EXPECT_TRUE(log.empty());
  chainLog = nullptr;
}

TEST_F(WindowTest, DestroyingAWindowDestroysItsChildrenAndOwnedWindowsFirst) {
  Window* main = makeWindow();
  Window* child = makeChild(main, {10, 10, 50, 50});
  Window* dialog = makeWindow(kStyleCaption | kStyleVisible, main);
  ASSERT_TRUE(pumpPendingMessages());
  // Drops the messages from creating the windows, so that only those of the destruction are
  // examined.
  take();
  destroyWindow(main);
  std::vector<RecordedMessage> destroyed = take(kMsgDestroy);
  ASSERT_EQ(destroyed.size(), 3u);
  // The owned dialog goes first, then the child, and the window itself last, so each is told while
  // its owner or parent has yet to get its own kMsgDestroy.
  EXPECT_EQ(destroyed[0].window, dialog);
  EXPECT_EQ(destroyed[1].window, child);
  EXPECT_EQ(destroyed[2].window, main);
  EXPECT_FALSE(isWindow(main));
  EXPECT_FALSE(isWindow(child));
  EXPECT_FALSE(isWindow(dialog));
  EXPECT_EQ(focusWindow(), nullptr);
  // A class with no windows left can go.
  EXPECT_TRUE(unregisterWindowClass(m_class));
}

TEST_F(WindowTest, AClassWithWindowsOrATakenNameIsRefused) {
  Window* window = makeWindow();
  EXPECT_FALSE(unregisterWindowClass(m_class));
  WindowClass again;
  again.procedure = &WindowSystemTest::recordingProc;
  again.name = "recording window";
  EXPECT_EQ(registerWindowClass(again), 0);
  // The name is now a free one, so only the null procedure can be the reason for the refusal.
  again.procedure = nullptr;
  again.name = "another";
  EXPECT_EQ(registerWindowClass(again), 0);
  EXPECT_EQ(findWindowClass("recording window"), m_class);
  EXPECT_EQ(createWindow(0, "no class", 0, nullptr, nullptr), nullptr);
  destroyWindow(window);
}

TEST_F(WindowTest, FocusChangesTellBothWindowsAndCaptureChangesTellTheLoser) {
  Window* first = makeWindow();
  Window* second = makeWindow();
  // Puts the focus in a known place first, so the change examined below runs from first to second.
  setFocusWindow(first);
  take();
  setFocusWindow(second);
  std::vector<RecordedMessage> messages = take();
  ASSERT_EQ(messages.size(), 2u);
  // The loser is told before the winner, and each message carries the other window in its first
  // argument.
  EXPECT_EQ(messages[0].window, first);
  EXPECT_EQ(messages[0].message, kMsgKillFocus);
  EXPECT_EQ(messages[0].first, reinterpret_cast<uintptr_t>(second));
  EXPECT_EQ(messages[1].window, second);
  EXPECT_EQ(messages[1].message, kMsgSetFocus);
  EXPECT_EQ(messages[1].first, reinterpret_cast<uintptr_t>(first));
  EXPECT_EQ(focusWindow(), second);

  setCapture(first);
  EXPECT_EQ(captureWindow(), first);
  EXPECT_TRUE(backend().mouseCaptured());
  setCapture(second);
  // Only the window that loses the capture hears of it. The second argument names the new holder,
  // or is 0 when the capture is released.
  messages = take(kMsgCaptureChanged);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].window, first);
  EXPECT_EQ(messages[0].second, reinterpret_cast<intptr_t>(second));
  releaseCapture();
  messages = take(kMsgCaptureChanged);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].window, second);
  EXPECT_EQ(messages[0].second, 0);
  EXPECT_EQ(captureWindow(), nullptr);
  EXPECT_FALSE(backend().mouseCaptured());
}

TEST_F(WindowTest, HidingOrDestroyingAnOwnedWindowGivesTheFocusBackToItsOwner) {
  Window* main = makeWindow();
  EXPECT_EQ(focusWindow(), main);
  Window* dialog = makeWindow(kStyleCaption | kStyleVisible, main);
  EXPECT_EQ(focusWindow(), dialog);
  showWindow(dialog, kShowHide);
  EXPECT_EQ(focusWindow(), main);
  showWindow(dialog, kShow);
  EXPECT_EQ(focusWindow(), dialog);
  destroyWindow(dialog);
  EXPECT_EQ(focusWindow(), main);
}

// A menu bar 20 pixels high whose clicks are recorded.
struct BarClicks {
  std::vector<WinPoint> points;
};
// The handler's lambdas capture nothing and find the record through this pointer, so it must be
// set before a click reaches the strip.
BarClicks* barClicks = nullptr;

const MenuBarHandler kTestBar{
    [](Menu*, int32_t) -> int32_t { return 20; },
    [](Menu*, WindowPixels& strip) {
      // Rows are stepped by stride, not width, because a row in memory may be longer than the part
      // drawn.
      for (int32_t y = 0; y < strip.height; ++y) {
        for (int32_t x = 0; x < strip.width; ++x) strip.pixels[y * strip.stride + x] = 0x00FF00;
      }
    },
    [](Window*, Menu*, WinPoint point) { barClicks->points.push_back(point); },
    nullptr,
    nullptr,
};

TEST_F(WindowTest, TheMenuStripSitsAboveTheClientAreaAndTakesItsClicks) {
  BarClicks clicks;
  barClicks = &clicks;
  setMenuBarHandler(&kTestBar);
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  take();
  auto* anyMenu = reinterpret_cast<Menu*>(&clicks);  // the handler never looks inside
  setWindowMenu(window, anyMenu);
  // Setting the menu shrinks the client area by the bar's 20 pixels, from 150 to 130, which the
  // window learns as a size message. The outer rectangle stays as it was.
  std::vector<RecordedMessage> sizes = take(kMsgSize);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].second, makeLongArgument(200, 130));
  WinRect client = clientRect(window);
  EXPECT_EQ(client.width(), 200);
  EXPECT_EQ(client.height(), 130);
  WinRect whole = windowRect(window);
  EXPECT_EQ(whole.top, 50);
  EXPECT_EQ(whole.height(), 150);
  WinRect bar = menuBarRect(window);
  EXPECT_EQ(bar.top, 50);
  EXPECT_EQ(bar.bottom, 70);
  // The client area now starts at 50 + 20 = 70 on the screen, so screen row 75 is client row 5.
  EXPECT_EQ(screenToClient(window, {110, 75}).y, 5);
  EXPECT_EQ(clientToScreen(window, {0, 0}).y, 70);

  // The point lies in the strip (rows 50 to 69). The handler gets it relative to the window's
  // corner at (100, 50), as (30, 10), and the window procedure sees no button message.
  backend().click(130, 60);
  ASSERT_TRUE(pumpPendingMessages());
  ASSERT_EQ(clicks.points.size(), 1u);
  EXPECT_EQ(clicks.points[0].x, 30);
  EXPECT_EQ(clicks.points[0].y, 10);
  EXPECT_TRUE(take(kMsgLeftButtonDown).empty());
  int32_t width = 0;
  int32_t height = 0;
  const uint32_t* pixels = backend().presentedPixels(window, &width, &height);
  ASSERT_NE(pixels, nullptr);
  // Pixel (5, 5) of the presented picture lies in the strip, so it has the colour the handler
  // painted.
  EXPECT_EQ(pixels[5 * width + 5], 0x00FF00u);

  setWindowMenu(window, nullptr);
  EXPECT_EQ(clientRect(window).height(), 150);
  setMenuBarHandler(nullptr);
  barClicks = nullptr;
}

std::vector<Menu*>* destroyedMenus = nullptr;

const MenuBarHandler kRecordingDestroyBar{
    [](Menu*, int32_t) -> int32_t { return 10; },
    [](Menu*, WindowPixels&) {},
    [](Window*, Menu*, WinPoint) {},
    nullptr,
    [](Menu* menu) { destroyedMenus->push_back(menu); },
};

TEST_F(WindowTest, AMenuStillSetIsDestroyedWithItsWindowAndADetachedOneIsNot) {
  std::vector<Menu*> destroyed;
  destroyedMenus = &destroyed;
  setMenuBarHandler(&kRecordingDestroyBar);
  // Only the addresses are used, as two distinct menu handles; this handler does not look inside
  // them.
  int markers[2] = {};
  auto* kept = reinterpret_cast<Menu*>(&markers[0]);
  auto* attached = reinterpret_cast<Menu*>(&markers[1]);
  Window* first = makeWindow();
  setWindowMenu(first, kept);
  // Detaching the menu takes it out of the window's ownership, so destroying the window leaves it
  // alone.
  setWindowMenu(first, nullptr);
  destroyWindow(first);
  EXPECT_TRUE(destroyed.empty());
  Window* second = makeWindow();
  setWindowMenu(second, attached);
  destroyWindow(second);
  EXPECT_EQ(destroyed, std::vector<Menu*>{attached});
  setMenuBarHandler(nullptr);
  destroyedMenus = nullptr;
}

TEST_F(WindowTest, TheWindowUnderAPointIsTheDeepestVisibleOne) {
  Window* lower = makeWindow();
  WinRect over{250, 150, 400, 300};
  Window* upper = createWindow(m_class, "upper", kStyleVisible, &over, nullptr);
  Window* child = makeChild(lower, {10, 10, 60, 60});
  // Style 0 leaves this child hidden. It covers screen columns 200 to 249 and rows 60 to 109, so
  // the point (205, 65) falls through it to lower.
  Window* hidden = createChildWindow(lower, m_class, {100, 10, 150, 60}, 8, 0);
  ASSERT_NE(hidden, nullptr);
  struct Case {
    WinPoint point;
    Window* expected;
  };
  // The windows lower and upper overlap in columns 250 to 299 and rows 150 to 199, where upper,
  // created later, wins; (299, 199) is the last such pixel. (99, 55) lies one column left of
  // lower.
  const Case cases[] = {
      {{105, 55}, lower}, {{115, 65}, child}, {{205, 65}, lower}, {{260, 160}, upper},
      {{299, 199}, upper}, {{99, 55}, nullptr}, {{500, 500}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(windowFromPoint(c.point), c.expected);
  }
  EXPECT_EQ(windowParent(child), lower);
  EXPECT_EQ(windowId(child), 7);
  // The count includes the hidden child.
  EXPECT_EQ(childWindowCount(lower), 2);
  EXPECT_EQ(topLevelWindow(child), lower);
  WinRect childOnScreen = windowRect(child);
  EXPECT_EQ(childOnScreen.left, 110);
  EXPECT_EQ(childOnScreen.top, 60);
}

TEST_F(WindowTest, ADisabledWindowGetsNoInputAndGivesUpFocusAndCapture) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  // With the capture taken as well, disabling has both focus and capture to remove.
  setCapture(window);
  take();
  enableWindow(window, false);
  EXPECT_FALSE(windowEnabled(window));
  EXPECT_EQ(focusWindow(), nullptr);
  EXPECT_EQ(captureWindow(), nullptr);
  backend().click(150, 100);
  backend().pressKey('Q');
  backend().requestClose(window);
  ASSERT_TRUE(pumpPendingMessages());
  // The two skipped messages may come from the disabling itself. Nothing else may arrive: the
  // click, the key and the close request are all dropped, so the window still exists.
  EXPECT_EQ(numbersWithout(take(), {kMsgKillFocus, kMsgCaptureChanged}), std::vector<uint32_t>{});
  EXPECT_TRUE(isWindow(window));
  enableWindow(window, true);
  backend().click(150, 100);
  ASSERT_TRUE(pumpPendingMessages());
  // The same click now arrives exactly once, so the earlier one was discarded rather than held
  // back.
  EXPECT_EQ(take(kMsgLeftButtonDown).size(), 1u);
}

TEST_F(WindowTest, StyleAndGeometryChanges) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  take();
  // Leaving out kStyleVisible hides the window, and putting it back shows it, without a call to
  // showWindow.
  setWindowStyle(window, kStyleOverlappedWindow);
  EXPECT_FALSE(windowVisible(window));
  EXPECT_FALSE(backend().windowShown(window));
  setWindowStyle(window, kStyleOverlappedWindow | kStyleVisible);
  EXPECT_TRUE(backend().windowShown(window));
  setClientSize(window, 320, 240);
  EXPECT_EQ(clientRect(window).width(), 320);
  EXPECT_EQ(clientRect(window).height(), 240);
  std::vector<RecordedMessage> sizes = take(kMsgSize);
  // The single size message comes from setClientSize; hiding and showing through the style added
  // none.
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].second, makeLongArgument(320, 240));
  // A move alone sends no size.
  setWindowRect(window, {0, 0, 320, 240}, false);
  EXPECT_TRUE(take(kMsgSize).empty());
  setWindowTitle(window, "Grüße");
  EXPECT_EQ(windowTitle(window), "Grüße");
}

}  // namespace
