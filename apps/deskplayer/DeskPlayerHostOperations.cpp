// DeskPlayerApp: the host operations the player calls on the desktop
// program: focus, keys, timers, the window's rectangles, questions and
// alerts, the pointer's capture and shape, redraws, the print dialog and
// resource texts.
#include <cstring>
#include <string>

#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerContextMenus.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/Timeline.h"
#include "render/PixelBuffer.h"
#include "runtime/memory/Memory.h"
#include "winplatform/host/WindowDcTarget.h"
#include "winplatform/os/Dialog.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/StringResources.h"
#include "winplatform/os/Window.h"

namespace {

// String resources of the time-limit question and of the alert, with the
// longest text each may have (characters).
constexpr int32_t kStopScriptTextId = 104;
constexpr int32_t kStopScriptCaptionId = 105;
constexpr int32_t kAlertTextId = 106;
constexpr int32_t kAlertCaptionId = 107;
constexpr int32_t kLongestBoxText = 512;
constexpr int32_t kLongestBoxCaption = 256;
constexpr int32_t kLongestLocalizedText = 512;
// Yes and no with the warning icon; OK with the warning icon.
constexpr uint32_t kStopScriptBoxStyle = kMessageBoxYesNo | kMessageBoxIconWarning;
constexpr uint32_t kAlertBoxStyle = kMessageBoxOk | kMessageBoxIconWarning;

// The menus whose captions a movie's own items may not take.
constexpr int32_t kBuiltInCaptionMenus[] = {kTextFieldContextMenuId, kStageContextMenuId};

// Special keys that the focused text field also gets as edit keys: the
// arrows, home, end, insert, delete, backspace, enter, up, down, page up,
// page down, tab and escape.
bool isEditKey(const KeyEvent& event) {
  if (!event.isSpecial()) return false;
  const int32_t code = event.code;
  return (code >= SpecialKey::kLeft && code <= SpecialKey::kDelete) || code == SpecialKey::kBackspace ||
         (code >= SpecialKey::kEnter && code <= SpecialKey::kEscape);
}

std::string resourceText(int32_t id, int32_t longest) {
  std::string text;
  if (loadStringResource(id, longest, &text) <= 0) text.clear();
  return text;
}

}  // namespace

bool DeskPlayerApp::hasFocus() { return m_viewWindow != nullptr && focusWindow() == m_viewWindow; }

void DeskPlayerApp::keyDown(const KeyEvent& event) {
  Player::keyDown(event);
  if (isEditKey(event)) (void)keyPress(event, nullptr);
}

bool DeskPlayerApp::rejectMenuCaption(const char* caption) {
  return menuHasCaption(kBuiltInCaptionMenus, static_cast<int32_t>(std::size(kBuiltInCaptionMenus)), caption);
}

bool DeskPlayerApp::startTimer(int32_t periodMs, int32_t idleMs) { return startFrameTimer(periodMs, idleMs); }
void DeskPlayerApp::stopTimer() { stopFrameTimer(); }

int DeskPlayerApp::askStopScript() {
  const std::string text = resourceText(kStopScriptTextId, kLongestBoxText);
  const std::string caption = resourceText(kStopScriptCaptionId, kLongestBoxCaption);
  const int32_t answer = messageBox(m_viewWindow, text.c_str(), caption.c_str(), kStopScriptBoxStyle);
  // The box covered part of the stage while the script held the window's
  // thread: the whole buffer goes to the window again.
  if (PixelBuffer* buffer = displayBuffer()) {
    if (buffer->lockBits()) buffer->copyToWindow(0, 0, buffer->width, buffer->height);
    buffer->unlockBits();
  }
  return answer == kIdYes ? 1 : 0;
}

void DeskPlayerApp::showAlert() {
  const std::string text = resourceText(kAlertTextId, kLongestBoxText);
  const std::string caption = resourceText(kAlertCaptionId, kLongestBoxCaption);
  (void)messageBox(m_viewWindow, text.c_str(), caption.c_str(), kAlertBoxStyle);
}

void DeskPlayerApp::captureMouse() {
  if (m_viewWindow != nullptr) setCapture(m_viewWindow);
}

// Only a capture the view window holds is let go: a dialog's stays.
void DeskPlayerApp::releaseMouse() {
  if (m_viewWindow != nullptr && captureWindow() == m_viewWindow) releaseCapture();
}

void DeskPlayerApp::setCursor(int32_t kind) { (void)setCursorKind(kind); }

void DeskPlayerApp::paintBackground(uint32_t colour) {
  WindowDc* dc = acquireWindowDc();
  if (dc == nullptr) return;
  paintWindowBackground(dc, colour);
  releaseWindowDc();
}

// The display buffer's copies go to the view window through its drawing
// context: the paint's while the window paints, else the window's own.
WindowTarget* DeskPlayerApp::windowTarget() {
  if (m_viewWindow == nullptr) return nullptr;
  m_windowTarget.setWindow(m_viewWindow);
  m_windowTarget.setPaletteSource(&DeskPlayerApp::displayPaletteSource, this);
  return &m_windowTarget;
}

// The dirty region goes to the window's invalid region; the paint that
// follows copies it.
void DeskPlayerApp::requestRedraw() { invalidateDirty(); }
void DeskPlayerApp::invalidateWindowRect(const IntRect& rect) { invalidateRect(rect); }

bool DeskPlayerApp::printDialog(PrintRequest& request) { return showPrintDialog(request); }

bool DeskPlayerApp::canDraw() { return m_viewWindow != nullptr; }
bool DeskPlayerApp::presentBuffer() { return true; }

char* DeskPlayerApp::localizedText(int32_t id) {
  const std::string text = resourceText(id, kLongestLocalizedText);
  char* out = static_cast<char*>(allocMemory(text.size() + 1));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

void* DeskPlayerApp::ownerWindow() { return m_viewWindow; }
void* DeskPlayerApp::moduleHandle() { return m_hostApp != nullptr ? m_hostApp->m_instance : nullptr; }

bool DeskPlayerApp::isKeyDown(int32_t virtualKey) { return hasFocus() && keyIsDown(virtualKey); }
bool DeskPlayerApp::isKeyToggled(int32_t virtualKey) { return hasFocus() && keyIsToggled(virtualKey); }

void DeskPlayerApp::stepForward() {
  if (const MovieInstance* root = rootMovie()) gotoRootFrame(root->currentFrame() + 1);
}

void DeskPlayerApp::stepBack() {
  if (const MovieInstance* root = rootMovie()) gotoRootFrame(root->currentFrame() - 1);
}

void DeskPlayerApp::setLoop(bool loop) {
  MovieInstance* root = rootMovie();
  if (root == nullptr) return;
  if (loop) {
    root->setFlags(TimelineFlag::kLoop);
  } else {
    root->clearFlags(TimelineFlag::kLoop);
  }
}
