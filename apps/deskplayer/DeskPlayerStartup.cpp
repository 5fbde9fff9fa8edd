// Start-up of the desktop player: the main window class, the main window
// and the first movie named on the command line.
#include <string>

#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerMain.h"
#include "apps/deskplayer/DeskPlayerResources.h"
#include "apps/deskplayer/DeskPlayerShell.h"
#include "movie/host/HostContext.h"
#include "runtime/values/FpuControlGuard.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/ProcessCommandLine.h"
#include "winplatform/os/StringResources.h"
#include "winplatform/os/Window.h"

namespace {

// The background of the class: the system's window colour.
constexpr uint32_t kWindowColour = 0xFFFFFF;
// The most characters of the window title.
constexpr int32_t kMaxTitleChars = 256;

// The mode record of local files: sandboxed, fixed so that no setting
// changes it, and already asked for.
void fixLocalSandboxSetting(HostContext& host) {
  uint8_t* mode = host.playerModeFlags();
  mode[0] = 1;  // value
  mode[1] = 1;  // fixed
  mode[2] = 1;  // queried
}

}  // namespace

bool DeskPlayerApp::registerWindowClass() {
  WindowClass windowClass;
  windowClass.style = kClassHorizontalRedraw | kClassVerticalRedraw;
  windowClass.procedure = &DeskPlayerApp::mainWindowProcThunk;
  windowClass.name = kShellWindowClassName;
  windowClass.iconId = kMainIconResource;
  windowClass.menuId = kMainMenuResource;
  windowClass.backgroundRgb = kWindowColour;
  m_classAtom = ::registerWindowClass(windowClass);
  return m_classAtom != 0;
}

bool DeskPlayerApp::createMainWindow(int32_t showCommand, const char* commandLine) {
  std::string title;
  (void)loadStringResource(kTitleString, kMaxTitleChars, &title);
  Window* window = createWindow(m_classAtom, title.c_str(), kStyleOverlappedWindow, nullptr, nullptr);
  if (window == nullptr) return false;
  acceptDroppedFiles(window, true);
  m_mainWindow = window;
  attachWindow(window);

  FpuControlGuard fpu;
  std::string path;
  bool havePath = false;
  bool pathIsCodePage = false;
  if (commandLine != nullptr && commandLine[0] != '\0') {
    std::string argument;
    if (shellUsesWideText(*this)) {
      havePath = wideCommandLineArgument(processCommandLine(), &argument);
    } else {
      argument = commandLine;
      havePath = true;
      pathIsCodePage = true;
    }
    if (havePath && !argument.empty() && argument[0] == '"') {
      // The opening quote and the last character go.
      argument = argument.size() >= 2 ? argument.substr(1, argument.size() - 2) : std::string();
    }
    path = argument;
    havePath = havePath && !path.empty();
  }
  // A movie appended to the program itself (a projector) is not looked
  // for: this program writes no projectors, so an empty command line starts
  // it without a movie.

  if (m_projector == 0) {
    fixLocalSandboxSetting(host());
    const bool opened = havePath && openMovieAndReport(*this, path.c_str(), pathIsCodePage);
    updateRecentFiles(opened ? path.c_str() : nullptr, pathIsCodePage);
  }
  showWindow(window, showCommand);
  updateWindow(window);
  return true;
}
