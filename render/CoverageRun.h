// The coverage run: the fills visible over one x interval of a pixel row, recorded sub-row by sub-row.
#pragma once

#include <cstdint>

#include "render/FillStackStore.h"

struct FillNode;
class Rasterizer;

inline constexpr int kCoverageSubRows = 4;
inline constexpr int kRunsPerChunk = 40;
inline constexpr int kRunChunkSlots = 1024;      // the table ends with a null slot

// The recorded lists of a run, one stored stack a sub-row: lists[s][i] is
// entry i of sub-row s. Only the sub-rows the run counts are set.
struct CoverageLists {
  FillStack* stacks[kCoverageSubRows] = {};
  FillNode** operator[](int32_t subRow) const { return stacks[subRow]->fills; }
};

// One x interval of a pixel row at anti-aliasing factor 2 or 4: 64 bytes,
// the stacks it records being shared with the other runs of the row.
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
  CoverageLists lists;          // top-most first
};

// The runs of one pixel row come from chunks of 40, reused row after row.
struct CoverageRunPool {
  int32_t used = kRunsPerChunk;      // runs taken from the current chunk
  int32_t capacity = kRunsPerChunk;
  CoverageRun* chunk = nullptr;      // current chunk
  CoverageRun** chunks = nullptr;    // kRunChunkSlots entries, null-terminated
  int32_t chunkIndex = -1;           // -1: no current chunk
};

namespace coverage_run {
// Splits the run at x (x0 < x < x1): a run from the rasterizer's pool takes
// x..x1 and the records of this one and follows it; this one keeps x0..x.
// Null, the run left whole, when the pool has no run to give.
[[nodiscard]] CoverageRun* split(Rasterizer& rasterizer, CoverageRun& run, int32_t x);
// The visible fills of an active list (top-most first) as a candidate
// stack, its hash set: lists hold 12 entries for movies up to version 7 and
// 24 from version 8, the last slot taking the fill nearest the bottom.
void collectVisibleFills(FillStack& out, FillNode* activeFills, int32_t movieVersion);
// Records a stored stack as the list of the run's next sub-row; a run that
// holds all its sub-rows, or an empty or missing stack, records nothing.
inline void recordStack(CoverageRun& run, FillStack* stack) {
  const int32_t subRow = run.subRows;
  if (subRow >= kCoverageSubRows || stack == nullptr || stack->count == 0) return;
  run.lists.stacks[subRow] = stack;
  run.counts[subRow] = stack->count;
  run.nonSolid |= stack->nonSolid;
  run.translucent |= stack->translucent;
  run.needsBackground |= stack->needsBackground;
  // An overflowed list wrote fills into its last slot that the first list
  // does not hold there, so it always differs. Other lists differ when their
  // entries do; stored stacks of equal entries are mostly one record.
  if (subRow > 0) {
    const FillStack* first = run.lists.stacks[0];
    const bool differs = stack->overflowed != 0 ||
                         (stack != first && (stack->hash != first->hash || stack->count != first->count ||
                                             !sameFills(stack->fills, first->fills, stack->count)));
    if (differs) run.listsDiffer = 1;
  }
  run.subRows = static_cast<uint8_t>(subRow + 1);
}
// Records the visible fills of the active list as the list of the run's
// next sub-row, the list kept in the stack store of the rasterizer the
// fills draw for (the recording of one run outside the scanline loop).
void appendVisibleFills(CoverageRun& run, FillNode* activeFills, int32_t movieVersion);
// The sum over the recorded sub-rows of the composed colour of pixel px of
// the rasterizer's current row (the scalar and the SSE2 forms).
CoverageSum colourSum(Rasterizer& rasterizer, CoverageRun& run, int32_t px);
CoverageSum colourSumScalar(Rasterizer& rasterizer, CoverageRun& run, int32_t px);
CoverageSum colourSumVector(Rasterizer& rasterizer, CoverageRun& run, int32_t px);
}  // namespace coverage_run
