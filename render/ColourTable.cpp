// Shared palettes of 8-bit displays with their inverse colour maps, and their cache.
#include "render/ColourTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Levels of the cube's green and blue (red uses 51 x r, the same values).
constexpr uint8_t kCubeLevels[6] = {0, 51, 102, 153, 204, 255};

// The first claiming radius and the last: every cell lies within 15 cells of
// any other, so the last pass claims whatever is left.
constexpr int kFirstRadius = 3;
constexpr int kLastRadius = 15;
constexpr uint8_t kUnclaimed = 255;
// One below the unclaimed marker, so a cell's first candidate compares as nearer however far it
// is, and a claimed cell can't be mistaken for an unclaimed one.
constexpr int kDistanceCap = 254;

struct InverseMapScratch {
  uint8_t distance[ColourTable::kInverseMapCells];
  int32_t unclaimed;
};

// Cell coordinate 15 stands for 255 so that white is represented exactly.
inline int representative(int coordinate) { return coordinate == 15 ? 255 : coordinate * 16; }

// Offers one palette entry to each cell within radius cells of its own on every axis, the box
// being cut off at the cube's faces. With red 255 and radius 3, i runs from 12 to 15.
void claimCells(InverseMapScratch& scratch, uint8_t* map, uint32_t colour, int index, int radius) {
  int red = colour >> 16 & 255, green = colour >> 8 & 255, blue = colour & 255;
  int cr = red >> 4, cg = green >> 4, cb = blue >> 4;
  for (int i = std::max(0, cr - radius); i <= std::min(15, cr + radius); ++i) {
    int dr = std::abs(representative(i) - red);
    for (int j = std::max(0, cg - radius); j <= std::min(15, cg + radius); ++j) {
      int dg = std::abs(representative(j) - green);
      for (int k = std::max(0, cb - radius); k <= std::min(15, cb + radius); ++k) {
        // The sum of the three channel differences can reach 765, black against the white cell, so
        // it is capped to fit the byte it is stored in.
        int distance = std::min(dr + dg + std::abs(representative(k) - blue), kDistanceCap);
        int cell = i << 8 | j << 4 | k;
        // Strictly less: on a tie the entry offered first keeps the cell, and offering the same
        // entry again at a larger radius changes nothing it already holds.
        if (distance < scratch.distance[cell]) {
          if (scratch.distance[cell] == kUnclaimed) --scratch.unclaimed;
          scratch.distance[cell] = static_cast<uint8_t>(distance);
          map[cell] = static_cast<uint8_t>(index);
        }
      }
    }
  }
}

}  // namespace

// The top byte of an entry is masked out, so lists that differ only there share a table.
bool ColourTable::equals(const ColourList& a, const ColourList& b) {
  if (a.count != b.count) return false;
  int32_t used = std::clamp(a.count, 0, ColourList::kMaxEntries);
  for (int32_t i = 0; i < used; ++i) {
    if ((a.entries[i] & 0x00FFFFFF) != (b.entries[i] & 0x00FFFFFF)) return false;
  }
  return true;
}

ColourList& ColourTable::buildCube(ColourList& colours) {
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r) colours.entries[b * 36 + g * 6 + r] = colourEntry(51 * r, kCubeLevels[g], kCubeLevels[b], 0);
  colours.count = 216;
  return colours;
}

// Every entry is offered at one radius before the unclaimed count is tested, so all compete on
// equal terms and later entries are not shut out. An empty list claims nothing and leaves the map
// unchanged.
void ColourTable::buildInverseMap(const ColourList& colours, uint8_t* map) {
  auto* scratch = static_cast<InverseMapScratch*>(allocMemory(sizeof(InverseMapScratch)));
  if (scratch == nullptr) return;
  std::memset(scratch->distance, kUnclaimed, sizeof scratch->distance);
  scratch->unclaimed = kInverseMapCells;
  int32_t used = std::clamp(colours.count, 0, ColourList::kMaxEntries);
  for (int radius = kFirstRadius; radius <= kLastRadius && scratch->unclaimed > 0; ++radius) {
    for (int32_t j = 0; j < used; ++j) claimCells(*scratch, map, colours.entries[j], j, radius);
  }
  freeMemory(scratch);
}

ColourTable* ColourTableCache::acquire(const ColourList& colours, bool forceNew) {
  if (!forceNew) {
    for (ColourTable* table = head; table != nullptr; table = table->next) {
      if (ColourTable::equals(table->colours, colours)) {
        ++table->refCount;
        return table;
      }
    }
  }
  auto* table = new ColourTable;
  if (table == nullptr) return nullptr;
  // Linked at the head, so later searches meet the newest table first.
  table->next = head;
  head = table;
  table->refCount = 1;
  table->colours.count = std::clamp(colours.count, 0, ColourList::kMaxEntries);
  std::memcpy(table->colours.entries, colours.entries, 4 * static_cast<size_t>(table->colours.count));
  // The colours must be in place by now, as both the platform palette and the inverse map are made
  // from them.
  table->createPlatformPalette();
  ColourTable::buildInverseMap(table->colours, table->inverseMap);
  ++count;
  return table;
}

int32_t ColourTableCache::release(ColourTable* table) {
  if (table == nullptr) return 0;
  if (--table->refCount > 0) return table->refCount;
  // Walks the links rather than the tables, so unlinking the head needs no separate case.
  for (ColourTable** link = &head; *link != nullptr; link = &(*link)->next) {
    if (*link == table) {
      *link = table->next;
      // Must come before the delete: the handle is kept in the table, and the defaulted destructor
      // does not release it.
      table->deletePlatformPalette();
      --count;
      delete table;
      break;
    }
  }
  return 0;
}

ColourList& buildBlackAndWhite(ColourList& colours) {
  colours.entries[0] = colourEntry(0, 0, 0, 0);
  colours.entries[1] = colourEntry(255, 255, 255, 0);
  colours.count = 2;
  return colours;
}

// The levels equal the representative values of the inverse map's cells, so each grey lies at
// distance 0 from its own cell, 16 in cell 1 and 255 in cell 15.
ColourList& buildSixteenGreys(ColourList& colours) {
  // Steps of 16, with the last grey raised to full white.
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t level = i == 15 ? 255 : i * 16;
    colours.entries[i] = colourEntry(level, level, level, 0);
  }
  colours.count = 16;
  return colours;
}
