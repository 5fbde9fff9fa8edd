// The blend-mode layers a fill is drawn inside, with their colour transforms turned into lookup tables.
#pragma once

#include <cstdint>

#include "base/ColourTransform.h"
#include "base/Pixel64.h"

inline constexpr int kMaxRenderLayers = 24;

// A layer's colour transform as lookup tables, built on first use.
struct PreparedTransform {
  enum Mode : uint8_t {
    kAllLanes = 0,   // every lane, alpha included, through its table (bitmap fills)
    kTables = 1,     // colour lanes un-premultiplied, through their tables, premultiplied again
    kAlphaOnly = 3,  // every lane times the alpha multiplier
  };
  uint8_t red[256];
  uint8_t green[256];
  uint8_t blue[256];
  uint8_t alpha[256];
  uint8_t mode = kTables;
  int16_t multipliers[4];  // lane order blue, green, red, alpha
  int16_t adds[4];
};

// A level's colour transform and its prepared tables.
struct LayerEntry {
  ColourTransform transform;
  PreparedTransform* prepared = nullptr;
};

// The layers of the display nodes above a fill, outermost first. `current`
// is a level index; with kFromCurrentUp set it means that level and every
// level above it.
struct RenderLayerStack {
  static constexpr uint8_t kFromCurrentUp = 0x80;

  uint8_t count = 0;
  uint8_t current = 0;
  int16_t ids[kMaxRenderLayers] = {};    // the shape serial of the shape that pushed the layer
  uint8_t kinds[kMaxRenderLayers] = {};  // the layer's blend mode
  LayerEntry* entries[kMaxRenderLayers] = {};  // null: no colour transform
};

namespace layer_stack {
// Each of the 24 levels owns its entry (null or allocated), whether or not
// it lies below the count.
// dst := src: each of src's levels gets a fresh copy of src's transform in
// dst's entry (made when missing, its prepared table dropped) or has its
// entry freed when src's level has none; dst's levels from src's count up
// are freed, so an empty source empties dst.
void assign(RenderLayerStack& dst, const RenderLayerStack& src);
// Gives the level an entry (made when missing, reset to identity, prepared
// table dropped) holding the transform, or frees it when transform is null.
void setEntry(RenderLayerStack& stack, int level, const ColourTransform* transform);
void freeEntry(RenderLayerStack& stack, int level);
// Forgets every level's entry pointer without freeing it.
void clearEntries(RenderLayerStack& stack);
// Frees every level's entry and prepared table.
void releaseEntries(RenderLayerStack& stack);
// The prepared transform of level `current`, or with kFromCurrentUp and a
// cursor the next level at or above *cursor + current that has one (the
// cursor moves past it); null when there is none.
PreparedTransform* preparedTransform(RenderLayerStack& stack, int* cursor);
}  // namespace layer_stack

// Fills the tables, multipliers and adds from the transform and sets the
// mode; the alpha table maps 0 to 0. Bitmap fills build their own mode-0
// tables with it.
void buildPreparedTransform(PreparedTransform& prepared, const ColourTransform& transform,
                            PreparedTransform::Mode mode);

// Applies prepared tables to n pixels (the SSE2 form on the vector path).
void applyPreparedTransform(const PreparedTransform& prepared, Pixel64* pixels, int32_t n);
void applyPreparedTransformScalar(const PreparedTransform& prepared, Pixel64* pixels, int32_t n);
void applyPreparedTransformVector(const PreparedTransform& prepared, Pixel64* pixels, int32_t n);
