// The platform palette object made for each colour table, and the factory that the renderer calls.
#pragma once

#include <cstdint>

#include "render/ColourList.h"
#include "render/PlatformPalettes.h"
#include "runtime/memory/Memory.h"

// One entry as the display takes it.
struct PlatformPaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
};

// Flag of an entry that must keep its own place in the display's palette
// instead of collapsing onto an equal system colour.
inline constexpr uint8_t kPaletteEntryNoCollapse = 4;

// Made from a table's colours when the table is created and deleted before
// the table is freed; the table keeps it as its platform handle.
class PlatformPalette : public EngineObject {
 public:
  // Null when memory runs out.
  [[nodiscard]] static PlatformPalette* create(const ColourList& colours);
  static PlatformPalette* fromHandle(uintptr_t handle) { return reinterpret_cast<PlatformPalette*>(handle); }
  uintptr_t handle() { return reinterpret_cast<uintptr_t>(this); }

  int32_t count = 0;
  PlatformPaletteEntry entries[ColourList::kMaxEntries];
};

// The palettes the platform layer installs for the renderer's colour tables
// (PlatformPalettes::install); one object serves the process.
class PlatformPaletteFactory final : public PlatformPalettes {
 public:
  static PlatformPaletteFactory& instance();

  [[nodiscard]] uintptr_t createPalette(const ColourList& colours) override;
  void deletePalette(uintptr_t handle) override;
};
