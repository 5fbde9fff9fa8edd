// The headless backend: a virtual clock, in-memory framebuffers, injected
// input and readback of what was presented.
#pragma once

#include <cstdint>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

#include "winplatform/os/Clock.h"
#include "winplatform/os/PlatformBackend.h"

class HeadlessScript;

// How time passes. kVirtual: only through advanceTime, or when the message
// loop would wait (it then jumps to the next deadline); for tests and
// scripted runs. kRealTime: the loop waits real time for the next deadline;
// for whole-process runs without a script.
enum class HeadlessPacing { kVirtual, kRealTime };

class HeadlessBackend final : public PlatformBackend, public ClockSource {
 public:
  // The backend makes itself the current backend; with kVirtual it is the
  // clock source while it is current. The virtual clock starts at an
  // arbitrary non-zero time.
  explicit HeadlessBackend(HeadlessPacing pacing = HeadlessPacing::kVirtual, ScreenInfo screen = ScreenInfo());
  ~HeadlessBackend() override;
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  HeadlessPacing pacing() const { return m_pacing; }

  // ---- Time ----
  // Moves virtual time on by ms, firing due periodic timers and dispatching
  // every message that becomes ready (window timers included) in time order.
  void advanceTime(uint32_t ms);
  // Makes startPeriodicTimer fail while set, as when the system has none.
  void failPeriodicTimers(bool fail) { m_failPeriodicTimers = fail; }
  bool periodicTimersFail() const { return m_failPeriodicTimers; }

  // ---- Injected input (screen coordinates); each queues backend events
  // that the next get or pump turns into messages ----
  void movePointer(int32_t x, int32_t y);
  void pressButton(PointerButton button, int32_t x, int32_t y);
  void releaseButton(PointerButton button, int32_t x, int32_t y);
  void click(int32_t x, int32_t y);
  void doubleClick(int32_t x, int32_t y);
  void rightClick(int32_t x, int32_t y);
  void wheel(int32_t delta, int32_t x, int32_t y);
  void pressKey(int32_t virtualKey);
  void releaseKey(int32_t virtualKey);
  // Press and release.
  void tapKey(int32_t virtualKey);
  void typeText(const char* utf8);
  // An input-method composition in progress (empty ends it without result).
  void composeText(const char* utf8, int32_t cursor = 0);
  // A composition's result.
  void commitComposition(const char* utf8);
  void dropFiles(const std::vector<std::string>& paths, int32_t x, int32_t y);
  void requestClose(Window* window);
  void setFocus(Window* window, bool focused);
  void resize(Window* window, int32_t width, int32_t height);
  void movePointerOutside();
  void toggleKey(int32_t virtualKey, bool on);

  // ---- Readback ----
  // The top-level window's pixels as last presented (menu strip included);
  // null when it has not been presented.
  const uint32_t* presentedPixels(Window* window, int32_t* width, int32_t* height);
  int32_t presentCount() const { return m_presentCount; }
  // The union of the rectangles presented since the last call (window
  // coordinates of the top-level window).
  WinRect takePresentedArea(Window* window);
  bool windowShown(Window* window);
  CursorShape shownCursor() const { return m_cursor; }
  bool mouseCaptured() const { return m_captured; }
  bool textInputActive() const { return m_textInput; }

  // A script run by the loop's idle step (see HeadlessScript.h).
  void setScript(std::unique_ptr<HeadlessScript> script);
  // The virtual time now, in milliseconds since the clock started.
  uint64_t virtualMilliseconds() const;

  // ---- PlatformBackend ----
  ScreenInfo screen() override { return m_screen; }
  NativeWindowId createNativeWindow(const NativeWindowSpec& spec) override;
  void destroyNativeWindow(NativeWindowId id) override;
  void setNativeGeometry(NativeWindowId id, const WinRect& outer) override;
  void setNativeTitle(NativeWindowId id, const char* utf8) override;
  void showNativeWindow(NativeWindowId id, bool show) override;
  void present(NativeWindowId id, const uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
               const WinRect& dirty) override;
  void waitEvents(std::vector<BackendEvent>& out, int64_t timeoutMs) override;
  void wake() override;
  bool virtualTime() override { return m_pacing == HeadlessPacing::kVirtual; }
  void setCursorShape(CursorShape shape) override { m_cursor = shape; }
  void captureMouse(bool capture) override { m_captured = capture; }
  WinPoint pointerPosition() override { return m_pointer; }
  bool keyDown(int32_t virtualKey) override;
  bool keyToggled(int32_t virtualKey) override;
  [[nodiscard]] bool clipboardText(std::string* out) override;
  [[nodiscard]] bool setClipboardText(const char* utf8) override;
  void startTextInput(NativeWindowId id, const WinRect& area) override { m_textInput = true; }
  void stopTextInput() override { m_textInput = false; }
  bool idle() override;
  ClockSource* clockSource() override { return m_pacing == HeadlessPacing::kVirtual ? this : nullptr; }

  // ---- ClockSource ----
  uint64_t monotonicNanoseconds() override;
  int64_t systemFileTime() override;

 private:
  struct NativeWindow {
    NativeWindowSpec spec;
    bool shown = false;
    std::vector<uint32_t> presented;
    int32_t width = 0;
    int32_t height = 0;
    WinRect presentedArea;
  };

  void queueEvent(BackendEvent event);
  void queuePointer(BackendEventKind kind, PointerButton button, int32_t x, int32_t y, int32_t clicks);
  NativeWindow* nativeOf(Window* window);
  NativeWindowId nativeIdOf(Window* window);
  // Moves the virtual clock to `targetNs`, firing periodic timers due on
  // the way.
  void moveClockTo(uint64_t targetNs);

  HeadlessPacing m_pacing;
  ScreenInfo m_screen;
  std::atomic<uint64_t> m_virtualNs;
  std::map<NativeWindowId, NativeWindow> m_windows;
  NativeWindowId m_nextId = 1;
  std::vector<BackendEvent> m_events;
  std::mutex m_wakeLock;
  std::condition_variable m_wakeSignal;
  bool m_woken = false;
  WinPoint m_pointer{-1, -1};
  bool m_keys[256] = {};
  bool m_toggled[256] = {};
  std::string m_clipboard;
  bool m_hasClipboard = false;
  CursorShape m_cursor = CursorShape::kArrow;
  bool m_captured = false;
  bool m_textInput = false;
  bool m_failPeriodicTimers = false;
  int32_t m_presentCount = 0;
  std::unique_ptr<HeadlessScript> m_script;
};

// The headless backend in use, or null when the backend is another one.
HeadlessBackend* headlessBackend();
