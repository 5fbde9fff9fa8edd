// The fill record of the compositing stage, as far as the row functions read it.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/Pixel64.h"

struct RowContext;

// The kinds of fill.
enum class FillKind : uint8_t {
  kSolid = 0,
  kBitmap = 1,
  kGradient = 2,
  kGlyphCoverage = 3,
  kGlyphCoverageSecond = 4,
  kMask = 5,
};

// The prepared pattern of a solid fill (the kind data of kind 0).
//
// Targets of formats 4..8 keep 4 bytes: the colour packed in the target's
// pixel layout (555 or 565 in the low 16 bits; blue, green, red, alpha for
// 24- and 32-bit targets, of which 24-bit ones use the three low bytes).
//
// Indexed targets keep 64 bytes: four pattern rows of 16 bytes, of which the
// first 4 are used. Each 4-byte row is one 32-bit word of the target row and
// holds a whole number of 4-pixel pattern periods, leftmost pixel in the
// highest bits of its byte, so row column x takes pattern column x & 3.
inline constexpr int32_t kSolidPackedBytes = 4;
inline constexpr int32_t kSolidPatternRowBytes = 16;
inline constexpr int32_t kSolidPatternRows = 4;
inline constexpr int32_t kSolidPatternBytes = kSolidPatternRowBytes * kSolidPatternRows;

// One colour source of a shape. This is the part the row functions and the
// bitmap samplers read; the compositing stage adds its links, depth key,
// mask chain, span operations and layer stack.
struct FillNode {
  uint32_t cacheKey = 0;           // (row << 16) | x of the last per-pixel evaluation
  Pixel64 colour;                  // the solid colour, or the last per-pixel evaluation
  RowContext* rasterizer = nullptr;  // the owning rasterizer's row state
  uint8_t blendMode = 0;           // 0 opaque, 1 alpha composition, 2..14 a layer's blend mode
  uint8_t kind = 0;                // FillKind
  void* kindData = nullptr;        // kind 0: the solid pattern above
};

// The packed colour of a solid fill prepared for a target of format 4..8.
inline uint32_t solidPackedValue(const FillNode& fill) {
  uint32_t value;
  std::memcpy(&value, fill.kindData, sizeof value);
  return value;
}

// The 32-bit word of pattern row (row & 3) of a solid fill prepared for an
// indexed target, in memory byte order.
inline uint32_t solidPatternWord(const FillNode& fill, int32_t row) {
  uint32_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(fill.kindData) + kSolidPatternRowBytes * (row & 3), sizeof word);
  return word;
}
