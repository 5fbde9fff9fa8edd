// PlatformPalettes: the display's palette objects that colour tables carry, made by the platform layer.
#pragma once

#include <cstdint>

#include "render/ColourList.h"

// The platform layer implements this and installs it at start-up. While
// none is installed, tables carry no platform palette: they still map
// colours, they only have no palette to select into a device context.
class PlatformPalettes {
 public:
  // The palette of the colours, each entry flagged not to collapse onto a
  // system colour, as a handle; 0 when it cannot be made.
  [[nodiscard]] virtual uintptr_t createPalette(const ColourList& colours) = 0;
  // Deletes a palette this object made; 0 is ignored.
  virtual void deletePalette(uintptr_t handle) = 0;

  // The installed palettes, or null.
  static PlatformPalettes* installed();
  // Installs palettes for tables made from now on (null for none). A table
  // keeps the palettes that made its palette until it deletes it.
  static void install(PlatformPalettes* palettes);

 protected:
  // Owned by the platform layer, never deleted through this interface.
  ~PlatformPalettes() = default;
};
