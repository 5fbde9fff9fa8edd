// The coverage run: the fills visible over one x interval of a pixel row, recorded sub-row by sub-row.
#pragma once

#include <cstdint>

struct FillNode;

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
