// Shared palettes of 8-bit displays with their inverse colour maps, and their cache.
#pragma once

#include <cstdint>

#include "render/ColourList.h"
#include "runtime/memory/Memory.h"

class PlatformPalettes;

// A palette and the 16 x 16 x 16 map that gives the palette index nearest to
// a colour in one lookup. Tables are reference counted and shared through a
// ColourTableCache.
class ColourTable : public EngineObject {
 public:
  static constexpr int kInverseMapCells = 4096;

  virtual ~ColourTable() = default;

  // ORDER: platform operations, in slot order.
  // The table that holds the platform palette to select into a device
  // context; null selects none.
  virtual ColourTable* platformTable() { return this; }
  // Called once after the colours of a new table are set: makes the
  // platform palette from the entries through the installed platform
  // palettes, each entry flagged not to collapse onto a system colour, and
  // keeps its handle (0 when it cannot be made or none are installed).
  virtual void createPlatformPalette();
  // Called just before the table is freed: deletes the platform palette;
  // the handle goes back to 0.
  virtual void deletePlatformPalette();

  // The cell of a colour: (red >> 4) << 8 | (green >> 4) << 4 | (blue >> 4).
  static constexpr uint32_t inverseMapCell(uint32_t red, uint32_t green, uint32_t blue) {
    return (red >> 4) << 8 | (green >> 4) << 4 | (blue >> 4);
  }
  uint8_t nearestIndex(uint32_t red, uint32_t green, uint32_t blue) const {
    return inverseMap[inverseMapCell(red, green, blue)];
  }

  // The same count and, for every used entry, the same blue, green and red.
  [[nodiscard]] static bool equals(const ColourList& a, const ColourList& b);
  // The 216-colour cube: index b x 36 + g x 6 + r, red varying fastest.
  static ColourList& buildCube(ColourList& colours);
  // Nearest entry per cell by a growing search radius. When its scratch
  // record cannot be had the map is left as it was.
  static void buildInverseMap(const ColourList& colours, uint8_t* map);

  ColourList colours;
  uint8_t inverseMap[kInverseMapCells] = {};
  ColourTable* next = nullptr;
  int32_t refCount = 0;
  uintptr_t platformPalette = 0;  // platform palette object; 0 when none
  PlatformPalettes* paletteMaker = nullptr;  // what made platformPalette and deletes it
};

// One per host context: a list of tables, most recently created first.
class ColourTableCache : public EngineObject {
 public:
  // A table with one reference for the caller: an equal cached one unless
  // forceNew, else a new one. Null when memory runs out.
  [[nodiscard]] ColourTable* acquire(const ColourList& colours, bool forceNew);
  // Drops one reference; returns the references left (0 when the table was
  // freed or is null). A table that is not in the list is never freed.
  int32_t release(ColourTable* table);
  // Adds a reference for a holder that already has the table.
  static void retain(ColourTable* table) { ++table->refCount; }

  ColourTable* head = nullptr;
  int32_t count = 0;
};

// The default palettes the platform layer binds to indexed buffers.
ColourList& buildBlackAndWhite(ColourList& colours);
ColourList& buildSixteenGreys(ColourList& colours);
