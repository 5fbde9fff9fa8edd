// Placeholder bodies of the window system's functions: every call fails or
// does nothing. Replaced file by file by the implementation.
#include "winplatform/os/Cursor.h"
#include "winplatform/os/DroppedFiles.h"
#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/InputComposition.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/PeriodicTimer.h"
#include "winplatform/os/PlatformBackend.h"
#include "winplatform/os/Window.h"

// Gives the window system's interface inert bodies, so that code calling it can run with no
// window, input or display behind it. Queries answer with zero, false, null or an empty value, and
// commands return without effect. Nothing is remembered between the free functions: after
// setFocusWindow, focusWindow still returns null. The answers agree with each other, since no
// window can be created and isWindow rejects every pointer. A few bodies do a little more, such as
// calling a given procedure, clearing an output or reporting an error text.
uint16_t registerWindowClass(const WindowClass&) { return 0; }
bool unregisterWindowClass(uint16_t) { return false; }
uint16_t findWindowClass(const char*) { return 0; }
Window* createWindow(uint16_t, const char*, uint32_t, const WinRect*, Window*) { return nullptr; }
Window* createChildWindow(Window*, uint16_t, const WinRect&, int32_t, uint32_t) { return nullptr; }
void destroyWindow(Window*) {}
bool isWindow(const Window*) { return false; }
Window* windowParent(Window*) { return nullptr; }
Window* windowOwner(Window*) { return nullptr; }
int32_t windowId(Window*) { return 0; }
Window* topLevelWindow(Window*) { return nullptr; }
int32_t childWindowCount(Window*) { return 0; }
Window* childWindowAt(Window*, int32_t) { return nullptr; }
// The null returned as the previous procedure can be handed to callWindowProc, which answers 0 for
// it.
WindowProc setWindowProc(Window*, WindowProc) { return nullptr; }
WindowProc windowProc(Window*) { return nullptr; }
// Runs the caller's procedure for real. The window is passed on unchecked, so the procedure may
// receive null.
intptr_t callWindowProc(WindowProc procedure, Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  return procedure ? procedure(window, message, first, second) : 0;
}
intptr_t defaultWindowProc(Window*, uint32_t, uintptr_t, intptr_t) { return 0; }
void setWindowUserData(Window*, void*) {}
void* windowUserData(Window*) { return nullptr; }
WinRect windowRect(Window*) { return {}; }
WinRect clientRect(Window*) { return {}; }
void setWindowRect(Window*, const WinRect&, bool) {}
void setClientSize(Window*, int32_t, int32_t) {}
uint32_t windowStyle(Window*) { return 0; }
void setWindowStyle(Window*, uint32_t) {}
void showWindow(Window*, int32_t) {}
bool windowVisible(Window*) { return false; }
void setWindowTitle(Window*, const char*) {}
std::string windowTitle(Window*) { return {}; }
// Both conversions return the point unchanged, so converting there and back still gives the
// starting point.
WinPoint screenToClient(Window*, WinPoint p) { return p; }
WinPoint clientToScreen(Window*, WinPoint p) { return p; }
Window* windowFromPoint(WinPoint) { return nullptr; }
WinPoint cursorPosition() { return {}; }
Window* focusWindow() { return nullptr; }
void setFocusWindow(Window*) {}
void setCapture(Window*) {}
void releaseCapture() {}
Window* captureWindow() { return nullptr; }
void acceptDroppedFiles(Window*, bool) {}
bool acceptsDroppedFiles(Window*) { return false; }
void enableWindow(Window*, bool) {}
bool windowEnabled(Window*) { return false; }
void setWindowMenu(Window*, Menu*) {}
Menu* windowMenu(Window*) { return nullptr; }
void drawMenuBar(Window*) {}
WinRect menuBarRect(Window*) { return {}; }
void setMenuBarHandler(const MenuBarHandler*) {}
ScreenInfo screenInfo() { return {}; }
WindowPixels windowPixels(Window*) { return {}; }
void invalidateRect(Window*, const WinRect*, bool) {}
void validateRect(Window*, const WinRect*) {}
bool invalidBounds(Window*, WinRect*) { return false; }
void updateWindow(Window*) {}
// The box is cleared even on failure, so a caller that reads it without testing the result finds
// an empty rectangle. No painting is opened, and endPaint has nothing to close.
bool beginPaint(Window*, WinRect* clipBox) { if (clipBox) *clipBox = {}; return false; }
void endPaint(Window*) {}
WindowDc* getWindowDc(Window*) { return nullptr; }
void releaseWindowDc(Window*, WindowDc*) {}
WinRect dcClipBox(WindowDc*) { return {}; }
WindowPixels dcPixels(WindowDc*) { return {}; }
Window* dcWindow(WindowDc*) { return nullptr; }
void dcFillRect(WindowDc*, const WinRect&, uint32_t) {}
void dcMarkDrawn(WindowDc*, const WinRect&) {}

bool postMessage(Window*, uint32_t, uintptr_t, intptr_t) { return false; }
intptr_t sendMessage(Window*, uint32_t, uintptr_t, intptr_t) { return 0; }
void postQuitMessage(int32_t) {}
// A loop that runs while this returns true ends at its first test. The message record is left as
// the caller set it.
bool getMessage(WindowMessage*) { return false; }
bool peekMessage(WindowMessage*, PeekMode) { return false; }
void translateMessage(const WindowMessage&) {}
// The message's window procedure is not called.
intptr_t dispatchMessage(const WindowMessage&) { return 0; }
int32_t quitCode() { return 0; }
bool setWindowTimer(Window*, uintptr_t, uint32_t) { return false; }
bool killWindowTimer(Window*, uintptr_t) { return false; }
// Returns at once without asking the callback whether the loop is done.
void runModalLoop(ModalLoopDone, void*) {}
int32_t modalLoopDepth() { return 0; }
bool pumpPendingMessages() { return false; }

// No timer starts and the callback is not called.
uint32_t startPeriodicTimer(uint32_t, uint32_t, PeriodicTimerCallback, void*) { return 0; }
void killPeriodicTimer(uint32_t) {}
// One rather than zero, so code that divides by the period or steps by it still works.
uint32_t periodicTimerMinimumPeriod() { return 1; }
void beginTimerPeriod(uint32_t) {}
void endTimerPeriod(uint32_t) {}

bool keyIsDown(int32_t) { return false; }
bool keyIsToggled(int32_t) { return false; }
int32_t unshiftedCharacterForKey(int32_t) { return 0; }
int32_t keyboardLayoutCodePage() { return 0; }
void setCursorShape(CursorShape) {}
// The same shape a new WindowSystem starts with; setCursorShape does not change it.
CursorShape cursorShape() { return CursorShape::kArrow; }
int32_t dropFileCount(DropList*) { return 0; }
// Goes with a count of 0: a caller that loops up to dropFileCount does not reach this null.
const char* dropFileName(DropList*, int32_t) { return nullptr; }
WinPoint dropPoint(DropList*) { return {}; }
void finishDrop(DropList*) {}
// The string is left untouched, so the result must be tested before the text is used. The same
// holds for currentResultString.
bool currentCompositionString(std::u16string*) { return false; }
bool currentResultString(std::u16string*) { return false; }
int32_t currentCompositionCursor() { return 0; }

// Stays null even after setPlatformBackend, so callers must test it, as the present functions in
// WindowPaint.cpp do.
PlatformBackend* platformBackend() { return nullptr; }
void setPlatformBackend(PlatformBackend*) {}
PlatformBackend* createBackendFromEnvironment(std::string* error) {
  // The text replaces whatever the string held; a caller that passes null learns of the failure
  // from the null result alone.
  if (error) *error = "no display backend";
  return nullptr;
}
void registerSdlBackendFactory(BackendFactory) {}

// The virtual clock starts at 10,000,000,000 ns, which is 10 seconds, so subtracting up to that
// much from the unsigned time does not wrap below zero.
HeadlessBackend::HeadlessBackend(HeadlessPacing pacing, ScreenInfo screen)
    : m_pacing(pacing), m_screen(screen), m_virtualNs(10'000'000'000ull) {}
HeadlessBackend::~HeadlessBackend() = default;
// The clock does not move, so a deadline later than the starting time is not reached by calling
// this.
void HeadlessBackend::advanceTime(uint32_t) {}
void HeadlessBackend::movePointer(int32_t, int32_t) {}
void HeadlessBackend::pressButton(PointerButton, int32_t, int32_t) {}
void HeadlessBackend::releaseButton(PointerButton, int32_t, int32_t) {}
void HeadlessBackend::click(int32_t, int32_t) {}
void HeadlessBackend::doubleClick(int32_t, int32_t) {}
void HeadlessBackend::rightClick(int32_t, int32_t) {}
void HeadlessBackend::wheel(int32_t, int32_t, int32_t) {}
void HeadlessBackend::pressKey(int32_t) {}
void HeadlessBackend::releaseKey(int32_t) {}
void HeadlessBackend::tapKey(int32_t) {}
void HeadlessBackend::typeText(const char*) {}
void HeadlessBackend::composeText(const char*, int32_t) {}
void HeadlessBackend::commitComposition(const char*) {}
void HeadlessBackend::dropFiles(const std::vector<std::string>&, int32_t, int32_t) {}
void HeadlessBackend::requestClose(Window*) {}
void HeadlessBackend::setFocus(Window*, bool) {}
void HeadlessBackend::resize(Window*, int32_t, int32_t) {}
void HeadlessBackend::movePointerOutside() {}
void HeadlessBackend::toggleKey(int32_t, bool) {}
// Both size pointers are written without a test, so they must not be null. The size of 0 by 0
// matches the null result: a loop over it reads no pixel.
const uint32_t* HeadlessBackend::presentedPixels(Window*, int32_t* width, int32_t* height) {
  *width = *height = 0;
  return nullptr;
}
WinRect HeadlessBackend::takePresentedArea(Window*) { return {}; }
bool HeadlessBackend::windowShown(Window*) { return false; }
// Zero is also what a Window's native field holds before it gets a native window.
NativeWindowId HeadlessBackend::createNativeWindow(const NativeWindowSpec&) { return 0; }
void HeadlessBackend::destroyNativeWindow(NativeWindowId) {}
void HeadlessBackend::setNativeGeometry(NativeWindowId, const WinRect&) {}
void HeadlessBackend::setNativeTitle(NativeWindowId, const char*) {}
void HeadlessBackend::showNativeWindow(NativeWindowId, bool) {}
void HeadlessBackend::present(NativeWindowId, const uint32_t*, int32_t, int32_t, int32_t, const WinRect&) {}
// Returns immediately with no events whatever the timeout, so a loop that relies on it to sleep
// would spin.
void HeadlessBackend::waitEvents(std::vector<BackendEvent>&, int64_t) {}
void HeadlessBackend::wake() {}
bool HeadlessBackend::keyDown(int32_t) { return false; }
bool HeadlessBackend::keyToggled(int32_t) { return false; }
// The output string is not written, so only the result tells the caller that there is no text.
bool HeadlessBackend::clipboardText(std::string*) { return false; }
bool HeadlessBackend::setClipboardText(const char*) { return false; }
bool HeadlessBackend::idle() { return false; }
// Returns the constructor's value each time, so the difference between two readings is 0.
uint64_t HeadlessBackend::monotonicNanoseconds() { return m_virtualNs; }
int64_t HeadlessBackend::systemFileTime() { return 0; }
// Null here, so a caller has to check before driving input through it.
HeadlessBackend* headlessBackend() { return nullptr; }
