// DeskPlayerApp: the palette messages of the view window: the display
// palette realised when the window becomes active and again when another
// window changed the system palette.
#include "apps/deskplayer/DeskPlayerApp.h"
#include "winplatform/host/DisplayPalette.h"

// The palette goes to the display first (only as the active window's);
// then a system palette that no longer holds the display palette's colours
// makes the display palette anew, and that one is realised. On screens
// without a palette there is nothing to realise.
bool DeskPlayerApp::realiseDisplayPalette(PaletteRealisation realisation) {
  const PlatformPalette* palette = selectPalette();
  if (palette == nullptr) return false;
  if (realisation == PaletteRealisation::kForeground) (void)realizePalette(*palette, PaletteRealization::kForeground);
  refreshPalette();
  if (const PlatformPalette* current = selectPalette()) (void)realizePalette(*current, PaletteRealization::kForeground);
  return true;
}
