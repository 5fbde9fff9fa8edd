// The backend in use, starting the window system afresh when it changes,
// and the choice of backend from the environment.
#include "winplatform/os/PlatformBackend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/HeadlessScript.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

// Read by posting threads, so atomic; set on the user-interface thread.
std::atomic<PlatformBackend*> currentBackend{nullptr};
BackendFactory sdlFactory = nullptr;

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Frees every window without calling procedures: the objects behind them
// may be gone already.
void freeAllWindows() {
  WindowSystem& system = windowSystem();
  PlatformBackend* backend = platformBackend();
  for (Window* window : system.windows) {
    forgetWindowDcs(window);
    if (window->menu != nullptr && system.menuBar != nullptr && system.menuBar->destroy != nullptr) {
      system.menuBar->destroy(window->menu);
    }
    if (window->native != 0 && backend != nullptr) backend->destroyNativeWindow(window->native);
  }
  std::vector<Window*> windows = std::move(system.windows);
  system.windows.clear();
  resetMessageQueue();
  for (Window* window : windows) delete window;
  for (Window* window : system.retired) delete window;
  system.retired.clear();
}

}  // namespace

void resetWindowSystem() {
  freeAllWindows();
  freeOrphanedDcs();
  resetVirtualPeriodicTimers();
  resetInputState();
  WindowSystem& system = windowSystem();
  const MenuBarHandler* menuBar = system.menuBar;
  system = WindowSystem();
  system.menuBar = menuBar;
}

PlatformBackend* platformBackend() { return currentBackend.load(std::memory_order_acquire); }

void setPlatformBackend(PlatformBackend* backend) {
  if (backend == platformBackend()) return;
  resetWindowSystem();
  currentBackend.store(backend, std::memory_order_release);
  setClockSource(backend != nullptr ? backend->clockSource() : nullptr);
  if (backend != nullptr) windowSystem().pointer = backend->pointerPosition();
}

void registerSdlBackendFactory(BackendFactory factory) { sdlFactory = factory; }

PlatformBackend* createBackendFromEnvironment(std::string* error) {
  std::string choice;
  if (environmentSet(kBackendVariable)) {
    choice = std::getenv(kBackendVariable);
  } else {
    choice = environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY") ? kSdlBackendName : kHeadlessBackendName;
  }
  if (choice == kSdlBackendName) {
    if (sdlFactory == nullptr) {
      if (error != nullptr) *error = "this build has no display backend: SDL2 was not found when it was configured";
      return nullptr;
    }
    return sdlFactory(error);
  }
  if (choice != kHeadlessBackendName) {
    if (error != nullptr) {
      *error = std::string(kBackendVariable) + " must be \"" + kSdlBackendName + "\" or \"" + kHeadlessBackendName +
               "\", not \"" + choice + "\"";
    }
    return nullptr;
  }
  std::unique_ptr<HeadlessScript> script;
  if (environmentSet(kHeadlessScriptVariable)) {
    script = HeadlessScript::load(std::getenv(kHeadlessScriptVariable), error);
    if (script == nullptr) return nullptr;
  }
  // A script runs on the virtual clock so that its waits are exact and fast;
  // without one, time is real.
  auto* backend = new HeadlessBackend(script != nullptr ? HeadlessPacing::kVirtual : HeadlessPacing::kRealTime);
  if (script != nullptr) backend->setScript(std::move(script));
  return backend;
}
