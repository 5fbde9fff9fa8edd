// Tests of shared palettes, their cache and the inverse colour map.
#include <gtest/gtest.h>

#include "render/ColourTable.h"
#include "render/PlatformPalettes.h"
#include "render/RendererRecords.h"
#include "runtime/memory/Memory.h"
#include "tests/support/LeakCheck.h"

namespace {

// Three acquisitions share one table here, the third through a copy that differs only in an
// unmatched byte, so it takes three releases to bring the count from 3 to 0.
TEST(ColourTableCache, SharesEqualPalettesAndFreesOnTheLastRelease) {
  ColourTableCache cache;
  ColourList cube;
  ColourTable::buildCube(cube);
  ColourTable* first = cache.acquire(cube, false);
  ColourTable* second = cache.acquire(cube, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->refCount, 2);
  EXPECT_EQ(cache.count, 1);
  // The fourth byte plays no part in matching.
  ColourList marked = cube;
  marked.entries[7] |= 0xAB000000;
  EXPECT_EQ(cache.acquire(marked, false), first);
  EXPECT_EQ(cache.release(first), 2);
  EXPECT_EQ(cache.release(first), 1);
  // The last release also unlinks the table, so `first` must not be read after this line.
  EXPECT_EQ(cache.release(first), 0);
  EXPECT_EQ(cache.count, 0);
  EXPECT_EQ(cache.head, nullptr);
  EXPECT_EQ(cache.release(nullptr), 0);
}

TEST(ColourTableCache, ForceNewMakesASecondTable) {
  ColourTableCache cache;
  ColourList colours;
  buildSixteenGreys(colours);
  ColourTable* shared = cache.acquire(colours, false);
  ColourTable* separate = cache.acquire(colours, true);
  EXPECT_NE(shared, separate);
  EXPECT_EQ(cache.count, 2);
  // A new table goes in at the head of the cache's list, ahead of the one it duplicates.
  EXPECT_EQ(cache.head, separate);
  // A palette of another count does not match.
  colours.count = 15;
  ColourTable* shorter = cache.acquire(colours, false);
  EXPECT_NE(shorter, shared);
  EXPECT_EQ(cache.count, 3);
  // Each table was acquired once, so a single release of each has to reach 0.
  for (ColourTable* t : {shared, separate, shorter}) EXPECT_EQ(cache.release(t), 0);
  EXPECT_EQ(cache.count, 0);
}

// Without the platform layer's palettes a table has no platform palette,
// and it still maps colours.
TEST(ColourTableCache, TablesWithoutInstalledPlatformPalettesStillMapColours) {
  // The palettes are process-wide state, so this stops the test if an earlier one left them
  // installed.
  ASSERT_EQ(PlatformPalettes::installed(), nullptr);
  ColourTableCache cache;
  ColourList cube;
  ColourTable* table = cache.acquire(ColourTable::buildCube(cube), false);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->platformPalette, 0u);
  // Pure red is level 5 of red and 0 of the others: 5 + 0 * 6 + 0 * 36 = 5.
  EXPECT_EQ(table->nearestIndex(255, 0, 0), 5);
  EXPECT_EQ(cache.release(table), 0);
}

// The host's renderer records make their cache on first use, try again
// after a failed allocation, and free the record with the records.
TEST(ColourTableCache, HostRecordsMakeTheirCacheOnFirstUse) {
  LeakCheckScope scope;
  {
    // The inner block destroys the records before the leak check below runs.
    RendererRecords host;
    // Set after the records are built, so that the one failure falls on the cache's allocation.
    // The null result must not be remembered: the next call allocates again and succeeds.
    setAllocationFailureCountdown(1);
    EXPECT_EQ(host.colourTableCache(), nullptr);
    ColourTableCache* cache = host.colourTableCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(host.colourTableCache(), cache);
    EXPECT_EQ(cache->count, 0);
  }
  EXPECT_TRUE(scope.leftNothing());
}

// Six levels, 51 apart, for each channel give 6 * 6 * 6 = 216 entries, at index red + 6 * green +
// 36 * blue in levels. White is 5 + 30 + 180 = 215.
TEST(ColourTable, BuildsTheCubeRedFastest) {
  ColourList cube;
  ColourTable::buildCube(cube);
  EXPECT_EQ(cube.count, 216);
  EXPECT_EQ(cube.entries[1], colourEntry(51, 0, 0, 0));
  EXPECT_EQ(cube.entries[6], colourEntry(0, 51, 0, 0));
  EXPECT_EQ(cube.entries[36], colourEntry(0, 0, 51, 0));
  EXPECT_EQ(cube.entries[215], colourEntry(255, 255, 255, 0));
}

TEST(ColourTable, InverseMapFindsNearbyEntries) {
  uint8_t map[ColourTable::kInverseMapCells];
  ColourList one;
  one.count = 1;
  one.entries[0] = colourEntry(255, 0, 0, 0);
  // 0xEE is 238, no index of a one-entry palette, so a cell the build leaves unwritten shows up in
  // the loop below.
  std::fill(std::begin(map), std::end(map), 0xEE);
  ColourTable::buildInverseMap(one, map);
  for (uint8_t index : map) ASSERT_EQ(index, 0);

  ColourList blackWhite;
  buildBlackAndWhite(blackWhite);
  ColourTable::buildInverseMap(blackWhite, map);
  EXPECT_EQ(map[ColourTable::inverseMapCell(8, 8, 8)], 0);
  // The one-entry build left 0 in this cell, so finding 1 shows that the build overwrites what the
  // map held.
  EXPECT_EQ(map[ColourTable::inverseMapCell(250, 250, 250)], 1);

  ColourList cube;
  ColourTable::buildCube(cube);
  ColourTable::buildInverseMap(cube, map);
  EXPECT_EQ(map[ColourTable::inverseMapCell(255, 0, 0)], 5);
  EXPECT_EQ(map[ColourTable::inverseMapCell(0, 0, 0)], 0);
  EXPECT_EQ(map[ColourTable::inverseMapCell(255, 255, 255)], 215);
  // The nearest levels are 102, 153 and 204, that is 2, 3 and 4, which gives index 144 + 18 + 2 =
  // 164.
  EXPECT_EQ(map[ColourTable::inverseMapCell(100, 150, 200)], 4 * 36 + 3 * 6 + 2);
}

}  // namespace
