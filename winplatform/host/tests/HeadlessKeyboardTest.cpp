// Keys through the window system on the headless backend: the key records
// read the backend's key state, and a conversion request on a plain layout
// types one space into the focused window.
#include <gtest/gtest.h>

#include <vector>

#include "winplatform/host/InputMethodSupport.h"
#include "winplatform/host/KeyEventMapping.h"
#include "winplatform/os/FakeInputMethod.h"
#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/Window.h"

namespace {

struct Received {
  uint32_t message;
  uintptr_t first;
};

// The key messages the test window's procedure saw.
struct WindowLog {
  std::vector<Received> keys;
};

WindowLog*& windowLog() {
  static WindowLog* log = nullptr;
  return log;
}

intptr_t logProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  WindowLog* log = windowLog();
  if (log != nullptr) {
    if (message == kMsgKeyDown || message == kMsgKeyUp || message == kMsgChar) log->keys.push_back({message, first});
  }
  return defaultWindowProc(window, message, first, second);
}

// A headless backend with one focused, shown window whose procedure logs.
struct HeadlessWindow {
  HeadlessBackend backend;
  WindowLog log;
  uint16_t atom = 0;
  Window* window = nullptr;

  HeadlessWindow() {
    setPlatformBackend(&backend);
    windowLog() = &log;
    WindowClass windowClass;
    windowClass.procedure = &logProc;
    windowClass.name = "headless keyboard test";
    atom = registerWindowClass(windowClass);
    const WinRect rect{10, 10, 210, 160};
    window = atom != 0 ? createWindow(atom, "keys", kStyleOverlappedWindow | kStyleVisible, &rect, nullptr) : nullptr;
    EXPECT_NE(window, nullptr);
    setFocusWindow(window);
    (void)pumpPendingMessages();
    log.keys.clear();
  }
  ~HeadlessWindow() {
    if (window != nullptr) destroyWindow(window);
    (void)unregisterWindowClass(atom);
    windowLog() = nullptr;
    setPlatformBackend(nullptr);
  }
};

TEST(HeadlessKeyboard, KeyRecordsReadTheBackendsKeyState) {
  HeadlessWindow w;
  EXPECT_EQ(makeKeyEvent('A', KeyCodeKind::kVirtualKey).code, 'a');
  w.backend.pressKey(kVkShift);
  w.backend.pressKey(kVkRightShift);
  (void)pumpPendingMessages();
  KeyEvent shifted = makeKeyEvent('A', KeyCodeKind::kVirtualKey);
  EXPECT_EQ(shifted.code, 'A');
  EXPECT_EQ(shifted.shift, 1);
  EXPECT_EQ(makeKeyEvent('1', KeyCodeKind::kVirtualKey).code, '!');
  EXPECT_EQ(makeKeyEvent(kVkShift, KeyCodeKind::kVirtualKey).location, KeyLocation::kRight);
  w.backend.releaseKey(kVkRightShift);
  w.backend.releaseKey(kVkShift);
  w.backend.toggleKey(kVkCapital, true);
  (void)pumpPendingMessages();
  EXPECT_EQ(makeKeyEvent('A', KeyCodeKind::kVirtualKey).code, 'A');
  EXPECT_EQ(makeKeyEvent(0x65, KeyCodeKind::kVirtualKey).numpad, 0);
  w.backend.toggleKey(kVkNumLock, true);
  (void)pumpPendingMessages();
  EXPECT_EQ(makeKeyEvent(0x65, KeyCodeKind::kVirtualKey).code, '5');
  w.backend.toggleKey(kVkCapital, false);
  w.backend.toggleKey(kVkNumLock, false);
  (void)pumpPendingMessages();
}

// Without a classic layout, converting presses space in the focused window:
// the key, its character and the release, once each.
TEST(HeadlessKeyboard, ConvertTypesOneSpaceIntoTheFocusedWindow) {
  HeadlessWindow w;
  FakeInputMethod ime;
  ime.install();
  imeConvert(w.window);
  (void)pumpPendingMessages();
  ASSERT_EQ(w.log.keys.size(), 3u);
  EXPECT_EQ(w.log.keys[0].message, kMsgKeyDown);
  EXPECT_EQ(w.log.keys[0].first, static_cast<uintptr_t>(kVkSpace));
  EXPECT_EQ(w.log.keys[1].message, kMsgChar);
  EXPECT_EQ(w.log.keys[1].first, 32u);
  EXPECT_EQ(w.log.keys[2].message, kMsgKeyUp);
  EXPECT_EQ(w.log.keys[2].first, static_cast<uintptr_t>(kVkSpace));
  EXPECT_TRUE(ime.notifications.empty());
}

}  // namespace
