// The coverage run: the fills visible over one x interval of a pixel row, recorded sub-row by sub-row.
#pragma once

#include <cstdint>

struct FillNode;
class Rasterizer;

inline constexpr int kCoverageSubRows = 4;
inline constexpr int kCoverageListEntries = 24;  // 12 are used for movies up to version 7
inline constexpr int kRunsPerChunk = 40;
inline constexpr int kRunChunkSlots = 1024;      // the table ends with a null slot

// One x interval of a pixel row at anti-aliasing factor 2 or 4.
struct CoverageRun {
  int32_t x0 = 0;  // sub-pixels, half-open
  int32_t x1 = 0;
  CoverageRun* next = nullptr;
  uint8_t subRows = 0;          // sub-rows recorded, 0..4
  uint8_t nonSolid = 0;         // some recorded fill is not of kind 0
  uint8_t listsDiffer = 0;      // a recorded list differs from the first
  uint8_t translucent = 0;      // some recorded list holds a fill that is not opaque
  uint8_t needsBackground = 0;  // a non-opaque glyph fill or a fill with a layer stack
  uint8_t counts[kCoverageSubRows] = {};
  FillNode* lists[kCoverageSubRows][kCoverageListEntries] = {};  // top-most first
};

// The runs of one pixel row come from chunks of 40, reused row after row.
struct CoverageRunPool {
  int32_t used = kRunsPerChunk;      // runs taken from the current chunk
  int32_t capacity = kRunsPerChunk;
  CoverageRun* chunk = nullptr;      // current chunk
  CoverageRun** chunks = nullptr;    // kRunChunkSlots entries, null-terminated
  int32_t chunkIndex = -1;           // -1: no current chunk
};

// A colour sum of the coverage resolution: per-lane sums of composed
// colours in the lane layout of Pixel64 (16 bits a lane), as two words,
// blue | green << 16 and red | alpha << 16. Up to 16 samples of 0..255 fit
// a lane.
struct CoverageSum {
  uint32_t low = 0;
  uint32_t high = 0;
};

namespace coverage_run {
// Splits the run at x (x0 < x < x1): a run from the rasterizer's pool takes
// x..x1 and the records of this one and follows it; this one keeps x0..x.
// Null, the run left whole, when the pool has no run to give.
[[nodiscard]] CoverageRun* split(Rasterizer& rasterizer, CoverageRun& run, int32_t x);
// Records the visible fills of the active list (top-most first) as the
// list of the run's next sub-row; lists hold 12 entries for movies up to
// version 7 and 24 from version 8, the last slot taking the fill nearest the
// bottom. A run that holds all its sub-rows takes no more.
void appendVisibleFills(CoverageRun& run, FillNode* activeFills, int32_t movieVersion);
// The sum over the recorded sub-rows of the composed colour of pixel px of
// the rasterizer's current row (the scalar and the SSE2 forms).
CoverageSum colourSum(Rasterizer& rasterizer, CoverageRun& run, int32_t px);
// Sub-rows a and b of the run recorded the same fills in the same order.
inline bool sameList(const CoverageRun& run, int32_t a, int32_t b) {
  const int32_t count = run.counts[a];
  if (count != run.counts[b]) return false;
  for (int32_t i = 0; i < count; ++i)
    if (run.lists[a][i] != run.lists[b][i]) return false;
  return true;
}
CoverageSum colourSumScalar(Rasterizer& rasterizer, CoverageRun& run, int32_t px);
CoverageSum colourSumVector(Rasterizer& rasterizer, CoverageRun& run, int32_t px);
}  // namespace coverage_run
