// DeskPlayerApp: construction and teardown of the application object, and
// the process's one instance that window procedures reach it through.
#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerContextMenus.h"

#include <cstring>

#include "runtime/memory/Memory.h"
#include "runtime/values/FpuControlGuard.h"

namespace {

// The application object of the process; window procedures and the frame
// timer's thunk find it here.
DeskPlayerApp* g_instance = nullptr;

// Relative URLs resolve against the root movie's own URL.
constexpr char kRootRelativeBaseUrl[] = ".";

}  // namespace

DeskPlayerApp* DeskPlayerApp::instance() { return g_instance; }
void DeskPlayerApp::setInstance(DeskPlayerApp* app) { g_instance = app; }

DeskPlayerApp::DeskPlayerApp(HostContext& host) : WinPlayer(host) {
  m_baseUrlSetting = static_cast<char*>(allocMemory(sizeof kRootRelativeBaseUrl));
  if (m_baseUrlSetting != nullptr) std::memcpy(m_baseUrlSetting, kRootRelativeBaseUrl, sizeof kRootRelativeBaseUrl);
  m_hostApp = this;
  // The player starts at high quality; the user, not the frame rate,
  // changes it.
  setAutoQuality(false);
  m_menuShownBeforeFullScreen = 1;
  // The caption test of the movie's own items reads the context menus.
  registerContextMenuResources();
}

DeskPlayerApp::~DeskPlayerApp() {
  FpuControlGuard guard;
  setShuttingDown(true);
  // The window is gone by now: nothing may draw into it or time it.
  m_viewWindow = nullptr;
  clearAll();
  // The display palette's table is the colour cache's; it goes back there.
  if (m_displayColourTable != nullptr) releasePalette();
  freeMemory(m_baseUrlSetting);
  m_baseUrlSetting = nullptr;
  if (g_instance == this) g_instance = nullptr;
}
