// The platform palettes of colour tables: made from each new table's colours, deleted with the table.
#include "winplatform/host/PlatformPalette.h"

#include <gtest/gtest.h>

#include "render/ColourTable.h"
#include "tests/support/LeakCheck.h"

namespace {

// Each new table makes its platform palette from its colours, every entry
// flagged not to collapse, and the last release deletes it with the table.
TEST(ColourTableCache, TablesCarryAPlatformPaletteForTheirLifetime) {
  // The platform layer installs its palettes at start-up.
  PlatformPalettes::install(&PlatformPaletteFactory::instance());
  LeakCheckScope scope;
  {
    ColourTableCache cache;
    ColourList colours;
    buildSixteenGreys(colours);
    colours.entries[3] = colourEntry(10, 20, 30, 99);
    ColourTable* table = cache.acquire(colours, false);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->platformTable(), table);
    PlatformPalette* palette = PlatformPalette::fromHandle(table->platformPalette);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->count, 16);
    EXPECT_EQ(palette->entries[3].red, 10);
    EXPECT_EQ(palette->entries[3].green, 20);
    EXPECT_EQ(palette->entries[3].blue, 30);
    for (int32_t i = 0; i < palette->count; ++i) EXPECT_EQ(palette->entries[i].flags, kPaletteEntryNoCollapse);
    EXPECT_EQ(cache.release(table), 0);
  }
  EXPECT_TRUE(scope.leftNothing());
  PlatformPalettes::install(nullptr);
}

}  // namespace
