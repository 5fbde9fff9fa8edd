// The rasterizer's row-function table, and its per-format row readers, row writers and palette-index converters.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/Pixel64.h"
#include "render/BitmapRowSamplers.h"
#include "render/ColourList.h"
#include "render/RasterEdge.h"
#include "render/SolidSpanWriters.h"

// Spans of the rasterizer hold at most this many pixels.
inline constexpr int kMaxSpanPixels = 224;

// The row state the row functions work on: the rasterizer embeds it. Spans
// run from x0 to x1 (exclusive) in span coordinates; the row's pixel of
// span coordinate x is column x + xOffset.
struct RowContext {
  uint8_t* rowPointer = nullptr;
  int32_t rowY = 0;
  int32_t xOffset = 0;
  int32_t format = 0;                  // PixelFormat code of the target
  int32_t targetWidth = 0;             // pixels
  const ColourList* palette = nullptr;  // indexed targets
  const uint8_t* inverseMap = nullptr;  // indexed targets: 4,096 cells
  int32_t indexedMode = 0;             // 0 nearest, 1 ordered 8x8, 2 error diffusion
  int32_t ditherOriginY = 0;           // solid patterns take their row at (rowY + ditherOriginY) & 3
  // Error diffusion: two rows of targetWidth + |xOffset| + 2 entries of
  // red, green, blue errors, allocated on first use.
  int32_t* currentErrors = nullptr;
  int32_t* nextErrors = nullptr;
  int32_t errorEntries = 0;

  RowContext() = default;
  RowContext(const RowContext&) = delete;
  RowContext& operator=(const RowContext&) = delete;
  ~RowContext();

  // Moves to another row: the error rows are swapped and the new next row
  // cleared.
  void setRow(uint8_t* row, int32_t y);
  // Allocates the error rows when they are missing; false when memory runs out.
  [[nodiscard]] bool ensureErrorRows();
};

using RowReader = void (*)(RowContext& context, int32_t x0, int32_t x1, Pixel64* out);
using RowWriter = void (*)(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels);
using IndexConverter = void (*)(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels,
                                uint8_t* indexes);

// The edge crossing handlers (render/RasterEdge.h) belong to the
// rasterizer, which fills their slots; the table only keeps the room for them.

// Target formats with direct blits, in the order of their groups.
inline constexpr int kDirectBlitTargets = 4;  // formats 3, 4, 5 and 7

// The row-function slots of the host's table, in slot order. Members with an
// SSE2 form other than the writers (the solid writers, the 32-bit readers,
// the 32-bit nearest and version-8 samplers and the vector bilinear group)
// are the form of the processor path chosen when the table was filled; the
// vector bilinear group holds the alpha group's scalar members on the scalar
// path.
struct RowFunctionTable {
  IndexConverter indexConverters[3] = {};
  RowWriter writers[9] = {};        // scalar
  RowWriter vectorWriters[9] = {};  // SSE2 (indexed formats as the scalar ones)
  SolidSpanWriter solidWriters[9] = {};
  DirectBlit directBlits[kDirectBlitTargets][kBitmapFormatSlots] = {};  // by target group, then bitmap format
  const DirectBlit* blitGroups[6] = {};  // target formats 3..8; null for 6 and 8
  BitmapRowSampler samplers[kSamplerGroupCount][kBitmapFormatSlots] = {};  // by SamplerGroup, then bitmap format
  RowReader readers[9] = {};
  CrossingHandler crossingHandlers[3] = {};  // edge rules 0, 1, 2; filled by the rasterizer
  int32_t ready = 0;
  // The host's slot: it points at the bilinear weights it keeps after the
  // table (what bitmap fills hand their samplers); the three words stay 0.
  const BilinearWeights* hostWeights = nullptr;
  int32_t reservedWords[3] = {};
  uint32_t simdGeneration = 0;  // the processor path choice the members were filled for

  // The writer of a format for the current processor path.
  RowWriter writerFor(int32_t format) const;
  // The direct blit from a bitmap format into a target format, or null.
  DirectBlit directBlitFor(int32_t targetFormat, int32_t bitmapFormat) const;
  // The sampler of a group for a bitmap format, or null.
  BitmapRowSampler samplerFor(SamplerGroup group, int32_t bitmapFormat) const;
};

static_assert(std::is_trivially_destructible_v<RowFunctionTable>, "the host frees the table as a plain block");

// Fills the table: the host's renderer records do it on first use
// (RendererRecords::rowFunctionTable), tests for tables of their own.
void initRowFunctionTable(RowFunctionTable& table);

// ---- Packing operations -----------------------------------------------
inline constexpr uint32_t packPixel32(const Pixel64& p) {
  return static_cast<uint32_t>(p.blue & 255) | static_cast<uint32_t>(p.green & 255) << 8 |
         static_cast<uint32_t>(p.red & 255) << 16 | static_cast<uint32_t>(p.alpha & 255) << 24;
}
inline constexpr Pixel64 unpackPixel32(uint32_t v) {
  return Pixel64{static_cast<uint16_t>(v & 255), static_cast<uint16_t>(v >> 8 & 255),
                 static_cast<uint16_t>(v >> 16 & 255), static_cast<uint16_t>(v >> 24)};
}
inline constexpr Pixel64 unpackBytes(const uint8_t* b) { return Pixel64{b[0], b[1], b[2], b[3]}; }
inline constexpr uint16_t pack555(const Pixel64& p) {
  return static_cast<uint16_t>((p.red >> 3) << 10 | (p.green >> 3) << 5 | p.blue >> 3);
}
inline constexpr uint16_t pack565(const Pixel64& p) {
  return static_cast<uint16_t>((p.red >> 3) << 11 | (p.green >> 2) << 5 | p.blue >> 3);
}
Pixel64 unpack555(uint32_t v);
Pixel64 unpack565(uint32_t v);
// The bit position of pixel x within its byte for bitmap formats 0..2 (8 bits
// has none to compute); null for other formats.
const uint8_t* shiftTableForFormat(int32_t bitmapFormat);

// ---- Members ------------------------------------------------------------
void indexNearest(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels, uint8_t* indexes);
void indexOrdered(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels, uint8_t* indexes);
void indexDiffused(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels, uint8_t* indexes);

void readRowIndexed(RowContext& context, int32_t x0, int32_t x1, Pixel64* out);
void readRow555(RowContext& context, int32_t x0, int32_t x1, Pixel64* out);
void readRow565(RowContext& context, int32_t x0, int32_t x1, Pixel64* out);
void readRow24(RowContext& context, int32_t x0, int32_t x1, Pixel64* out);
void readRow32(RowContext& context, int32_t x0, int32_t x1, Pixel64* out);

void writeRowIndexed(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels);
void writeRow555(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels);
void writeRow565(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels);
void writeRow24(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels);
void writeRow32(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels);

// SSE2 forms; the 16-bit writer serves formats 4 and 5. They clamp each lane
// to 0..255 and otherwise give the scalar writers' pixels.
void writeRow16Vector(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels);
void writeRow24Vector(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels);
void writeRow32Vector(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels);
// The SSE2 form of readRow32: the same pixels.
void readRow32Vector(RowContext& context, int32_t x0, int32_t x1, Pixel64* out);
