// DeskPlayerApp: the display palette of screens of 8 bits or fewer, built, refreshed and released with the view.
#include "apps/deskplayer/DeskPlayerApp.h"
#include "movie/host/HostContext.h"
#include "render/RendererRecords.h"
#include "winplatform/host/DisplayPalette.h"
#include "winplatform/os/Window.h"

// Builds the display's colour table on first request and keeps it until it is released.
// m_displayPaletteBuilt records the attempt, not its success, so a null table is not built again
// at each call. When the system palette differs, refreshPalette drops the table and invalidates
// the window, and the next selectPalette or displayPaletteSource builds a new one.
PlatformPalette* DeskPlayerApp::selectPalette() {
  if (m_displayPaletteBuilt == 0) {
    m_displayPaletteBuilt = 1;
    m_displayColourTable = buildDisplayColourTable(host().renderer().colourTableCache());
  }
  return platformPaletteOf(m_displayColourTable);
}

void DeskPlayerApp::refreshPalette() {
  if (m_displayColourTable != nullptr && systemPaletteDiffers(*m_displayColourTable)) releasePalette();
}

void DeskPlayerApp::releasePalette() {
  if (m_viewWindow != nullptr) ::invalidateRect(m_viewWindow, nullptr, false);
  discardDisplayBuffer();
  releaseDisplayColourTable(host().renderer().colourTableCache(), &m_displayColourTable);
  m_displayPaletteBuilt = 0;
}

ColourTable* DeskPlayerApp::displayPaletteSource(void* app) {
  auto* application = static_cast<DeskPlayerApp*>(app);
  (void)application->selectPalette();
  return application->m_displayColourTable;
}
