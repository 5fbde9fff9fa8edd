// The display palette on a simulated 8-bit palette screen: built from the system palette, found changed, realised, released; the halftone palette.
#include "winplatform/host/DisplayPalette.h"

#include <gtest/gtest.h>

#include "render/ColourTable.h"
#include "render/RendererRecords.h"
#include "winplatform/host/PlatformPalette.h"
#include "winplatform/host/tests/HeadlessWindowFixture.h"
#include "winplatform/os/SystemPalette.h"

namespace {

constexpr ScreenInfo kPaletteScreen{1024, 768, 8, true};
constexpr int32_t kHalf = kSystemReservedColours / 2;

struct PaletteScope {
  PaletteScope() {
    resetSystemPalette();
    PlatformPalettes::install(&PlatformPaletteFactory::instance());
  }
  ~PaletteScope() {
    releaseHalftonePalette();
    PlatformPalettes::install(nullptr);
    resetSystemPalette();
  }
};

bool reservedIndex(int32_t i) { return i < kHalf || i >= kSystemPaletteSize - kHalf; }

// The table holds the system palette's colours; its platform palette keeps
// the reserved colours without flags and marks the rest no-collapse. The
// table is the cache's, and releasing it frees it.
TEST(DisplayPalette, BuildsFromTheSystemPaletteAndReleases) {
  PaletteScope palettes;
  HeadlessWindowFixture fixture(8, 8, kPaletteScreen);
  SystemPaletteEntry system[kSystemPaletteSize];
  for (int32_t i = 0; i < kSystemPaletteSize; ++i) {
    system[i] = SystemPaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 0};
  }
  writeSystemPalette(kHalf, kSystemPaletteSize - kSystemReservedColours, system + kHalf);
  readSystemPalette(system);

  ColourTableCache cache;
  ColourTable* table = buildDisplayColourTable(&cache);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->colours.count, kSystemPaletteSize);
  for (int32_t i = 0; i < kSystemPaletteSize; ++i) {
    EXPECT_EQ(table->colours.entries[i] & 0xFFFFFF, colourEntry(system[i].red, system[i].green, system[i].blue, 0))
        << i;
    const uint32_t flags = displayPaletteRecord().entries[i] >> 24;
    EXPECT_EQ(flags, reservedIndex(i) ? 0u : kPaletteEntryNoCollapse) << i;
  }
  PlatformPalette* palette = platformPaletteOf(table);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->count, kSystemPaletteSize);
  EXPECT_EQ(palette->entries[200].red, 200);

  // The same colours give the same cached table.
  ColourTable* again = buildDisplayColourTable(&cache);
  EXPECT_EQ(again, table);
  releaseDisplayColourTable(&cache, &again);
  EXPECT_EQ(again, nullptr);
  releaseDisplayColourTable(&cache, &table);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(cache.count, 0);
}

// Deeper screens have no display palette.
TEST(DisplayPalette, TrueColourScreensHaveNone) {
  PaletteScope palettes;
  HeadlessWindowFixture fixture(8, 8);
  ColourTableCache cache;
  EXPECT_EQ(buildDisplayColourTable(&cache), nullptr);
  EXPECT_EQ(buildDisplayColourTable(nullptr), nullptr);
  EXPECT_EQ(systemReservedColourCount(), 0);
  // Realising on a display without a palette changes nothing.
  PlatformPalette* halftone = halftonePalette();
  ASSERT_NE(halftone, nullptr);
  EXPECT_EQ(realizePalette(*halftone, PaletteRealization::kForeground), 0);
}

// Another program changing the display's colours is seen as a difference;
// realising the table's own palette in the foreground puts its colours back,
// a background realisation changes nothing.
TEST(DisplayPalette, FindsTheSystemPaletteChangedAndRealisesIntoIt) {
  PaletteScope palettes;
  HeadlessWindowFixture fixture(8, 8, kPaletteScreen);
  ColourTableCache cache;
  ColourTable* table = buildDisplayColourTable(&cache);
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(systemPaletteDiffers(*table));

  const SystemPaletteEntry changed[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  writeSystemPalette(100, 2, changed);
  EXPECT_TRUE(systemPaletteDiffers(*table));
  PlatformPalette* palette = platformPaletteOf(table);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(realizePalette(*palette, PaletteRealization::kBackground), 0);
  EXPECT_TRUE(systemPaletteDiffers(*table));
  EXPECT_EQ(realizePalette(*palette, PaletteRealization::kForeground), 2);
  EXPECT_FALSE(systemPaletteDiffers(*table));
  EXPECT_EQ(realizePalette(*palette, PaletteRealization::kForeground), 0);

  // The reserved colours never move.
  SystemPaletteEntry before[kSystemPaletteSize];
  readSystemPalette(before);
  PlatformPalette* halftone = halftonePalette();
  ASSERT_NE(halftone, nullptr);
  EXPECT_GT(realizePalette(*halftone, PaletteRealization::kForeground), 0);
  SystemPaletteEntry after[kSystemPaletteSize];
  readSystemPalette(after);
  for (int32_t i = 0; i < kSystemPaletteSize; ++i) {
    if (reservedIndex(i)) EXPECT_EQ(after[i].red | after[i].green << 8 | after[i].blue << 16,
                                    before[i].red | before[i].green << 8 | before[i].blue << 16) << i;
  }
  releaseDisplayColourTable(&cache, &table);
}

// With 20 reserved colours: the system's colours at both ends without flags,
// then twenty greys k x 255 / 19, then the cube with red slowest and blue
// fastest, filling exactly up to the last reserved block. Made once.
TEST(DisplayPalette, HalftonePaletteLaysGreysAndCubeBetweenTheReservedColours) {
  PaletteScope palettes;
  HeadlessWindowFixture fixture(8, 8, kPaletteScreen);
  SystemPaletteEntry system[kSystemPaletteSize];
  readSystemPalette(system);
  PlatformPalette* halftone = halftonePalette();
  ASSERT_NE(halftone, nullptr);
  EXPECT_EQ(halftonePalette(), halftone);
  ASSERT_EQ(halftone->count, kSystemPaletteSize);
  for (int32_t i = 0; i < kSystemPaletteSize; ++i) {
    const PlatformPaletteEntry& entry = halftone->entries[i];
    if (reservedIndex(i)) {
      EXPECT_EQ(entry.red, system[i].red) << i;
      EXPECT_EQ(entry.blue, system[i].blue) << i;
      EXPECT_EQ(entry.flags, 0) << i;
      continue;
    }
    EXPECT_EQ(entry.flags, kPaletteEntryNoCollapse) << i;
  }
  const int32_t greys[][2] = {{0, 0}, {1, 13}, {18, 241}, {19, 255}};
  for (const auto& grey : greys) {
    const PlatformPaletteEntry& entry = halftone->entries[kHalf + grey[0]];
    EXPECT_EQ(entry.red, grey[1]);
    EXPECT_EQ(entry.green, grey[1]);
    EXPECT_EQ(entry.blue, grey[1]);
  }
  const int32_t cubeStart = kHalf + kHalftoneGreys;
  struct CubeProbe {
    int32_t j;
    uint8_t red, green, blue;
  };
  const CubeProbe probes[] = {{0, 0, 0, 0}, {1, 0, 0, 51}, {6, 0, 51, 0}, {36, 51, 0, 0}, {215, 255, 255, 255},
                              {63, 51, 204, 153}};
  for (const CubeProbe& probe : probes) {
    const PlatformPaletteEntry& entry = halftone->entries[cubeStart + probe.j];
    EXPECT_EQ(entry.red, probe.red) << probe.j;
    EXPECT_EQ(entry.green, probe.green) << probe.j;
    EXPECT_EQ(entry.blue, probe.blue) << probe.j;
  }
  EXPECT_EQ(cubeStart + 216, kSystemPaletteSize - kHalf);
}

}  // namespace
