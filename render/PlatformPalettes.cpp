// The process's installed platform palettes and the colour tables' use of them.
#include "render/PlatformPalettes.h"

#include <atomic>

#include "render/ColourTable.h"

namespace {

// Installed once at start-up, read by every table made afterwards on any thread.
std::atomic<PlatformPalettes*> g_installedPalettes{nullptr};

}  // namespace

PlatformPalettes* PlatformPalettes::installed() { return g_installedPalettes.load(std::memory_order_acquire); }

void PlatformPalettes::install(PlatformPalettes* palettes) {
  g_installedPalettes.store(palettes, std::memory_order_release);
}

void ColourTable::createPlatformPalette() {
  paletteMaker = PlatformPalettes::installed();
  platformPalette = paletteMaker != nullptr ? paletteMaker->createPalette(colours) : 0;
}

void ColourTable::deletePlatformPalette() {
  if (paletteMaker != nullptr) paletteMaker->deletePalette(platformPalette);
  platformPalette = 0;
}
