// The main window's procedure: its menu commands, greying the items that do
// not apply as a menu opens, and files dropped on the window.
#include <string>

#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerDialogs.h"
#include "apps/deskplayer/DeskPlayerResources.h"
#include "apps/deskplayer/DeskPlayerShell.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "winplatform/os/Dialog.h"
#include "winplatform/os/DroppedFiles.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/Window.h"

namespace {

// The background the player paints when its movie is closed: white.
constexpr uint32_t kClosedBackground = 0xFFFFFFFF;
// The most bytes of a recent file's menu label.
constexpr size_t kMaxRecentLabelBytes = 259;
// The label's prefix, digit and blank before the path.
constexpr size_t kRecentLabelLead = 3;

void greyItem(Menu* menu, int32_t id, bool grey) {
  (void)enableMenuItem(menu, id, MenuPlace::kByCommand, grey ? MenuEnable::kGrayed : MenuEnable::kEnabled);
}

// The path of a recent-file item, from its label as the menu holds it.
[[nodiscard]] bool recentFileOfCommand(DeskPlayerApp& app, int32_t command, std::string* path, bool* isCodePage) {
  Menu* first = subMenu(windowMenu(app.mainWindow()), 0);
  std::string label;
  if (first == nullptr || !menuItemLabel(first, command, MenuPlace::kByCommand, &label)) return false;
  if (label.size() > kMaxRecentLabelBytes) label.resize(kMaxRecentLabelBytes);
  if (label.size() <= kRecentLabelLead) return false;
  return shellTextFromPlatform(app, label.c_str() + kRecentLabelLead, path, isCodePage);
}

}  // namespace

bool rootMovieLoadedCompletely(DeskPlayerApp& app) {
  MovieInstance* root = app.rootMovie();
  return root != nullptr && root->isLoadedCompletely();
}

intptr_t DeskPlayerApp::mainWindowProcThunk(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  DeskPlayerApp* app = instance();
  if (app == nullptr) return defaultWindowProc(window, message, first, second);
  return app->mainWindowProc(window, message, first, second);
}

void DeskPlayerApp::openFromShell(const char* path, bool pathIsCodePage) {
  StageView* view = stage();
  const int64_t colour = view != nullptr ? view->backgroundColour() : -1;
  const int32_t priority = view != nullptr ? view->backgroundPriority() : 0;
  if (view != nullptr) view->resetBackground();
  const bool opened = openMovieAndReport(*this, path, pathIsCodePage);
  if (opened) {
    updateRecentFiles(path, pathIsCodePage);
    return;
  }
  // A file that is not opened leaves the movie before it playing: it keeps
  // its background, and the path is not remembered.
  MovieInstance* root = rootMovie();
  if (view != nullptr && colour >= 0 && root != nullptr && root->isHeaderParsed()) {
    view->setBackground(static_cast<uint32_t>(colour), priority);
  }
}

intptr_t DeskPlayerApp::mainWindowProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  switch (message) {
    case kMsgDestroy:
      postQuitMessage(0);
      return 0;
    case kMsgCommand: {
      const int32_t command = static_cast<int32_t>(lowWord(first));
      if (command == kCommandOpenLocation) {
        (void)dialogBox(kOpenLocationDialogResource, m_mainWindow, openLocationDialogProc, 0);
        return 0;
      }
      if (command == kCommandQuit) {
        destroyWindow(m_mainWindow);
        return 0;
      }
      if (command == kCommandAbout) {
        showAbout();
        return 0;
      }
      if (command == kCommandCloseMovie) {
        if (m_projector != 0) {
          destroyWindow(m_mainWindow);
        } else {
          clearAll();
          // The stage forgets the movie's colour too, so that the window
          // stays white when it is painted again.
          if (StageView* view = stage()) view->resetBackground();
          paintBackground(kClosedBackground);
        }
        return 0;
      }
      if (command >= kCommandFirstRecentFile && command <= kCommandRecentSeparator) {
        std::string path;
        bool isCodePage = false;
        if (recentFileOfCommand(*this, command, &path, &isCodePage)) openFromShell(path.c_str(), isCodePage);
        return 0;
      }
      // Saving a projector and full screen are not commands of this program.
      break;
    }
    case kMsgMenuSelect: {
      Menu* menu = reinterpret_cast<Menu*>(second);
      if (menu != nullptr && (highWord(first) & kMenuSelectPopup) != 0) {
        // Items are found by command in the menu and its submenus.
        greyItem(menu, kCommandOpenLocation, m_projector != 0);
        const bool closable = m_projector == 0 && rootMovieLoadedCompletely(*this);
        greyItem(menu, kCommandCloseMovie, !closable);
        greyItem(menu, kCommandSaveProjector, !closable);
      }
      break;
    }
    case kMsgDropFiles: {
      DropList* drop = reinterpret_cast<DropList*>(first);
      if (m_projector != 0) {
        finishDrop(drop);
        return 0;
      }
      const char* name = dropFileName(drop, 0);
      std::string path;
      bool isCodePage = false;
      const bool readable = name != nullptr && shellTextFromPlatform(*this, name, &path, &isCodePage);
      finishDrop(drop);
      if (readable) openFromShell(path.c_str(), isCodePage);
      return 0;
    }
    default:
      break;
  }
  return defaultWindowProc(window, message, first, second);
}
