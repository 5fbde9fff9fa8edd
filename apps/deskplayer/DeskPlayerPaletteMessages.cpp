// DeskPlayerApp: the palette messages of the view window: the display
// palette realised when the window becomes active and again when another
// window changed the system palette.
#include "apps/deskplayer/DeskPlayerApp.h"
#include "winplatform/host/DisplayPalette.h"

// The active window's palette goes to the display first; then a system
// palette that no longer holds the display palette's colours makes the
// display palette anew, and that one is realised: in the foreground for
// the active window, in the background after another window changed the
// display's colours, so that the two do not take the entries from each
// other by turns. On screens without a palette there is nothing to realise.
bool DeskPlayerApp::realiseDisplayPalette(PaletteRealisation realisation) {
  const PlatformPalette* palette = selectPalette();
  if (palette == nullptr) return false;
  const PaletteRealization how = realisation == PaletteRealisation::kForeground ? PaletteRealization::kForeground
                                                                                 : PaletteRealization::kBackground;
  if (how == PaletteRealization::kForeground) (void)realizePalette(*palette, how);
  refreshPalette();
  if (const PlatformPalette* current = selectPalette()) (void)realizePalette(*current, how);
  return true;
}
