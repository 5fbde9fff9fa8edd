// Per-format row readers, row writers and palette-index converters of the rasterizer.
#pragma once

#include <cstdint>

#include "render/ColourList.h"
#include "movie/Pixel64.h"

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

// The row-function slots of the host's table, in slot order.
struct RowFunctionTable {
  IndexConverter indexConverters[3] = {};
  RowWriter writers[9] = {};        // scalar
  RowWriter vectorWriters[9] = {};  // SSE2 (indexed formats as the scalar ones)
  RowReader readers[9] = {};
  int32_t ready = 0;

  // The writer of a format for the current processor path.
  RowWriter writerFor(int32_t format) const;
};

// Fills the table; called once by the host's runtime initialisation.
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
