// The shell's dialogs: open location with its browse button, the open-file
// chooser, the about box and centring over the owner.
#include "apps/deskplayer/DeskPlayerDialogs.h"

#include <cstring>
#include <string>

#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerResources.h"
#include "apps/deskplayer/DeskPlayerShell.h"
#include "runtime/memory/Memory.h"
#include "winplatform/os/Dialog.h"
#include "winplatform/os/StringResources.h"
#include "winplatform/os/Window.h"

namespace {

// The most characters of the chooser's filter text.
constexpr int32_t kMaxFilterChars = 256;

bool fieldHasText(Window* dialog) {
  std::string text;
  return windowText(dialogItem(dialog, kOpenLocationEditControl), &text) && !text.empty();
}

void updateOkButton(Window* dialog) { enableWindow(dialogItem(dialog, kIdOk), fieldHasText(dialog)); }

// OK: the field's text is read, the dialog ends, then the movie opens.
void openTypedLocation(Window* dialog) {
  DeskPlayerApp* app = DeskPlayerApp::instance();
  std::string typed;
  const bool read = windowText(dialogItem(dialog, kOpenLocationEditControl), &typed);
  (void)endDialog(dialog, 1);
  std::string location;
  bool isCodePage = false;
  if (app == nullptr || !read || !shellTextFromPlatform(*app, typed.c_str(), &location, &isCodePage)) return;
  app->openFromShell(location.c_str(), isCodePage);
}

void browseForFile(Window* dialog) {
  DeskPlayerApp* app = DeskPlayerApp::instance();
  if (app == nullptr) return;
  char* chosen = app->chooseFileToOpen(dialog);
  if (chosen == nullptr) return;
  setWindowText(dialogItem(dialog, kOpenLocationEditControl), chosen);
  freeMemory(chosen);
  // Setting the text by program is no edit notification: OK follows here.
  updateOkButton(dialog);
  setFocusWindow(dialogItem(dialog, kIdOk));
}

}  // namespace

intptr_t openLocationDialogProc(Window* dialog, uint32_t message, uintptr_t first, intptr_t second) {
  (void)second;
  if (message == kMsgInitDialog) {
    centreDialogOverOwner(dialog, windowOwner(dialog));
    enableWindow(dialogItem(dialog, kIdOk), false);
    setFocusWindow(dialogItem(dialog, kOpenLocationEditControl));
    return 0;  // the focus is set
  }
  if (message != kMsgCommand) return 0;
  switch (static_cast<int32_t>(lowWord(first))) {
    case kOpenLocationEditControl:
      if (highWord(first) == kEditChanged) updateOkButton(dialog);
      return 0;
    case kIdOk:
      openTypedLocation(dialog);
      return 1;
    case kIdCancel:
      (void)endDialog(dialog, 0);
      return 1;
    case kOpenLocationBrowseButton:
      browseForFile(dialog);
      return 1;
    default:
      return 0;
  }
}

intptr_t aboutDialogProc(Window* dialog, uint32_t message, uintptr_t first, intptr_t second) {
  (void)second;
  if (message == kMsgInitDialog) {
    centreDialogOverOwner(dialog, windowOwner(dialog));
    return 1;
  }
  if (message == kMsgCommand) {
    const int32_t id = static_cast<int32_t>(lowWord(first));
    if (id == kIdOk || id == kIdCancel) {
      (void)endDialog(dialog, 1);
      return 1;
    }
  }
  return 0;
}

void centreDialogOverOwner(Window* dialog, Window* owner) {
  if (dialog == nullptr || owner == nullptr) return;
  const WinRect ownerRect = windowRect(owner);
  const WinRect dialogRect = windowRect(dialog);
  const ScreenInfo screen = screenInfo();
  const int32_t width = dialogRect.width();
  const int32_t height = dialogRect.height();
  int32_t x = ownerRect.left + (ownerRect.width() - width) / 2;
  int32_t y = ownerRect.top + (ownerRect.height() - height) / 2;
  // Kept from running off the right and bottom first, so that a dialog
  // larger than the screen keeps its top left corner on it.
  if (x > screen.width - width) x = screen.width - width;
  if (y > screen.height - height) y = screen.height - height;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  setWindowRect(dialog, WinRect{x, y, x + width, y + height}, false);
}

intptr_t centringDialogHook(Window* dialog, uint32_t message, uintptr_t first, intptr_t second) {
  (void)first;
  (void)second;
  if (message != kMsgInitDialog) return 0;
  centreDialogOverOwner(dialog, windowOwner(dialog));
  return 1;
}

char* DeskPlayerApp::chooseFileToOpen(Window* owner) {
  std::string filter;
  (void)loadStringResource(kOpenFilterString, kMaxFilterChars, &filter);
  for (char& c : filter) {
    if (c == '|') c = '\0';
  }
  // The list ends with an empty string: one more terminator than c_str's.
  filter.push_back('\0');
  std::string path;
  if (!chooseFile(owner, filter.c_str(), &path) || path.empty()) return nullptr;
  char* copy = static_cast<char*>(allocMemory(path.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  return copy;
}

void DeskPlayerApp::showAbout() { (void)dialogBox(kAboutDialogResource, m_mainWindow, aboutDialogProc, 0); }
