// RenderTarget: a rasterizer bound to a pixel buffer, with the dirty
// rectangles that say what must be drawn again; RenderSurface, the stage's
// drawing surface, is one.
#pragma once

#include <cstdint>

#include "base/IntRect.h"
#include "render/Rasterizer.h"
#include "runtime/memory/Memory.h"

class MovieOwner;
class PixelBuffer;
class RendererRecords;
class StageView;

// At most four rectangles are kept: the fourth addition merges the
// cheapest pair.
inline constexpr int32_t kMaxDirtyRects = 4;

// A list of at most four rectangles with their areas, merged by cost.
struct DirtyRectList {
  int32_t count = 0;
  int64_t areas[kMaxDirtyRects] = {};
  IntRect rects[kMaxDirtyRects];

  enum class Merge : uint8_t { kOptional, kForced };
  // Appends one rectangle (the caller clipped it), then one merge step:
  // forced when the list is now full.
  void add(const IntRect& rect);
  // Appends one rectangle without a merge step after it; a full list first
  // merges its cheapest pair.
  void append(const IntRect& rect);
  // One merge step; true when a pair was merged.
  bool mergeStep(Merge merge);
  // Optional merges until none applies, then overlapping pairs split into
  // disjoint bands: no pixel lies in two rectangles.
  void normalise();
  void clear() { count = 0; }

 private:
  void removeAt(int32_t index);
  // Replaces an overlapping pair by two disjoint bands covering both.
  void splitPair(int32_t i, int32_t j);
};

class RenderTarget : public EngineObject {
 public:
  RenderTarget(StageView* stage, MovieOwner* player, RendererRecords& records, RasterClient* client);
  virtual ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // Ignored while inactive or frozen; inflate grows the rectangle by two
  // pixels on the grid; clipped to bounds (dropped outside them).
  enum class Inflate : uint8_t { kNo, kYes };
  void invalidateRect(const IntRect& rect, Inflate inflate);
  // bounds := the buffer's (0, width, 0, height), or 2000 x 2000 without
  // one, on the rasterizer grid.
  void updateBounds();

  StageView* stage = nullptr;    //!< not owned
  MovieOwner* player = nullptr;  //!< not owned
  Rasterizer rasterizer;
  uint8_t bufferNotOwned = 0;    //!< 1: attached from outside; never deleted here
  uint8_t active = 1;            //!< invalidations are ignored while 0
  PixelBuffer* buffer = nullptr;
  int32_t format = 9;            //!< the buffer's pixel format; 9 without a buffer
  IntRect bounds;                //!< the drawable area on the rasterizer grid
  IntRect dirtyBounds;           //!< union of the rectangles added since the last redraw
  DirtyRectList dirty;
  uint8_t redrawNeeded = 1;      //!< a node drawn into this target changed
  uint8_t frozen = 0;            //!< invalidations are ignored while set
};

// The surface a node is drawn into. The stage has one; the cache surfaces
// of cached nodes extend it.
class RenderSurface : public RenderTarget {
 public:
  using RenderTarget::RenderTarget;
  ~RenderSurface() override = default;
};
