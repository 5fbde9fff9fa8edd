// The desktop player's main routine: the context and the application
// object, the shell associations, the message loop with the accelerators,
// and teardown in a fixed order.
#include "apps/deskplayer/DeskPlayerMain.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerResources.h"
#include "movie/host/HostContext.h"
#include "player/Player.h"
#include "render/ColourTable.h"
#include "render/RendererRecords.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/Registry.h"
#include "winplatform/os/Window.h"

namespace {

// Carries one run of the player from start to teardown, with a DeskPlayerRun handed from step to
// step. The application object is not in that record: deskPlayerStart sets it as
// DeskPlayerApp::instance(), the message handler and deskPlayerStop fetch it there, and the stop
// clears it. The waiting loop and the pump that never waits share deskPlayerHandleMessage, so both
// treat keys alike. The registry helpers ignore the result of a write, so a start goes on when the
// associations cannot be written.
void writeOpenCommand(const char* key, const std::string& path) {
  const std::string command = "\"" + path + kShellOpenCommandSuffix;
  (void)registrySetString(RegistryRoot::kClassesRoot, key, command.c_str(), RegistryKeep::kOverwrite, nullptr);
}

void writeIcon(const char* key, const std::string& path, const char* suffix) {
  const std::string icon = path + suffix;
  (void)registrySetString(RegistryRoot::kClassesRoot, key, icon.c_str(), RegistryKeep::kKeepExisting, nullptr);
}

void writeExtension(const char* extension, const char* typeName) {
  (void)registrySetString(RegistryRoot::kClassesRoot, extension, typeName, RegistryKeep::kKeepExisting, nullptr);
}

}  // namespace

// Bytes are compared as unsigned, so UTF-8 bytes above 127 count as part of an unquoted name. For
// "a b" x, with the quotes, the scan stops at the closing quote, steps over it and the blank, and
// returns x.
const char* skipProgramName(const char* commandLine) {
  const char* at = commandLine;
  if (*at == '"') {
    ++at;
    while (*at != '\0' && *at != '"') ++at;
    if (*at == '"') ++at;
  } else {
    while (static_cast<unsigned char>(*at) > ' ') ++at;
  }
  while (*at != '\0' && static_cast<unsigned char>(*at) <= ' ') ++at;
  return at;
}

bool wideCommandLineArgument(const std::string& line, std::string* argument) {
  size_t at = 0;
  if (!line.empty() && line[0] == '"') {
    // The search starts at 1 to pass the opening quote. In "a b" x y the closing quote is at 4, so
    // at becomes 5, the blank moves it to 6 and the argument is x y.
    const size_t close = line.find('"', 1);
    if (close == std::string::npos) return false;
    at = close + 1;
  } else {
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  }
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  // With nothing after the name, at equals the line's size and the argument becomes empty, which
  // still counts as success.
  argument->assign(line, at, std::string::npos);
  return true;
}

std::string modulePath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  // readlink writes no terminator, so the string is built from the returned length.
  return std::string(path, static_cast<size_t>(length));
}

void writeShellAssociations(const char* modulePath) {
  const std::string path = modulePath != nullptr ? modulePath : "";
  writeOpenCommand(kShellMovieOpenCommandKey, path);
  writeIcon(kShellMovieIconKey, path, kShellMovieIconSuffix);
  writeExtension(kShellMovieExtension, kShellMovieTypeName);
  // Both extensions name the same type, so they share its open command and icon.
  writeExtension(kShellMovieLongExtension, kShellMovieTypeName);
  writeOpenCommand(kShellCompressedOpenCommandKey, path);
  writeIcon(kShellCompressedIconKey, path, kShellCompressedIconSuffix);
  writeExtension(kShellCompressedExtension, kShellCompressedMovieTypeName);
}

bool deskPlayerStart(DeskPlayerRun& run, void* instance, void* previousInstance, const char* commandLine,
                     int32_t showCommand) {
  // The module's resources: menus, dialogs, accelerators and strings.
  registerDeskPlayerResources();
  run.host = new HostContext;
  if (run.host == nullptr) return false;
  DeskPlayerApp* app = Player::createHosted<DeskPlayerApp>(*run.host, kStartMovieVersion);
  // Set before the window is made: mainWindowProcThunk looks the instance up and leaves messages
  // to the default procedure while there is none.
  DeskPlayerApp::setInstance(app);
  if (app == nullptr) return false;
  run.instance = instance;
  app->m_instance = instance;
  // Sockets need no start-up on this system.
  if (previousInstance == nullptr && !app->registerWindowClass()) return false;
  if (!app->createMainWindow(showCommand, commandLine != nullptr ? commandLine : "")) return false;
  if (!app->projector()) writeShellAssociations(modulePath().c_str());
  run.accelerators = loadAccelerators(kMainAcceleratorResource);
  return true;
}

void deskPlayerHandleMessage(DeskPlayerRun& run, const WindowMessage& message) {
  DeskPlayerApp* app = DeskPlayerApp::instance();
  const bool keysToMovie = app != nullptr && app->m_keysToMovie != 0;
  // A message the accelerators took is not dispatched as well, or one key press would act twice.
  if (!keysToMovie && run.accelerators != nullptr && translateAccelerator(message.window, run.accelerators, message)) {
    return;
  }
  translateMessage(message);
  (void)dispatchMessage(message);
}

int32_t deskPlayerRunLoop(DeskPlayerRun& run) {
  WindowMessage message;
  while (getMessage(&message)) deskPlayerHandleMessage(run, message);
  return quitCode();
}

bool deskPlayerPumpMessages(DeskPlayerRun& run) {
  WindowMessage message;
  while (peekMessage(&message, PeekMode::kRemove)) {
    // The quit message is already off the queue here; messages behind it stay there for a later
    // call.
    if (message.message == kMsgQuit) return false;
    deskPlayerHandleMessage(run, message);
  }
  return true;
}

void deskPlayerStop(DeskPlayerRun& run) {
  DeskPlayerApp* app = DeskPlayerApp::instance();
  if (app != nullptr) {
    if (app->m_displayColourTable != nullptr) {
      // The table goes back to the cache while the application can still reach the renderer
      // through its host.
      if (ColourTableCache* cache = app->host().renderer().colourTableCache()) cache->release(app->m_displayColourTable);
      app->m_displayColourTable = nullptr;
      app->m_displayPaletteBuilt = 0;
    }
    // Closing the window posts the quit message; it is taken here so that
    // it does not end a later loop.
    if (app->mainWindow() != nullptr && isWindow(app->mainWindow())) {
      destroyWindow(app->mainWindow());
      (void)deskPlayerPumpMessages(run);
    }
    // The class is unregistered only after its main window is gone; the atom is 0 when no class
    // was registered.
    if (app->classAtom() != 0) {
      (void)unregisterWindowClass(app->classAtom());
      app->clearClassAtom();
    }
    delete app;
    DeskPlayerApp::setInstance(nullptr);
  }
  run.accelerators = nullptr;
  // The context outlives the application object that refers to it. Deleting null does nothing, so
  // a stop after a failed start, or a second stop, is harmless.
  delete run.host;
  run.host = nullptr;
}

int32_t deskPlayerMain(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand) {
  DeskPlayerRun run;
  // A failed start ends the process at once, as its caller does next.
  if (!deskPlayerStart(run, instance, previousInstance, commandLine, showCommand)) return 0;
  const int32_t code = deskPlayerRunLoop(run);
  deskPlayerStop(run);
  return code;
}
