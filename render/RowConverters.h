// Per-row format converters between pixel buffers and the table that holds them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/PixelFormat.h"

// The record handed to a row converter. x and y give the dither phase; a
// converter advances its own copy of x per pixel.
struct RowConversion {
  uint8_t* destination = nullptr;
  const uint8_t* source = nullptr;
  int32_t count = 0;  // pixels
  int32_t y = 0;      // destination row
  int32_t x = 0;      // destination start column
  int32_t large = 0;  // 1 when the whole blit moves 65,536 bytes or more
};

using RowConverter = void (*)(const RowConversion& row);

// 81 entries indexed source format + 9 x destination format; null where the
// pair is not supported.
inline constexpr int kRowConverterCount = kPixelFormatCount * kPixelFormatCount;

inline constexpr int rowConverterIndex(PixelFormat source, PixelFormat destination) {
  return formatIndex(source) + kPixelFormatCount * formatIndex(destination);
}

// Fills the converter table on first use, and again after the vector path
// override changes. Runs on the engine's thread only.
void initRowConverters();

// The converter for a pair, or null. Calls initRowConverters.
[[nodiscard]] RowConverter rowConverter(PixelFormat source, PixelFormat destination);

// The whole table, for inspection. Calls initRowConverters.
[[nodiscard]] const RowConverter* rowConverterTable();

// For each of count 32-bit pixels: a = alpha byte of alphaRow's pixel; a = 0
// stores 0, a = 255 leaves the pixel, otherwise each byte c becomes
// (c x a) >> 8.
void premultiplyRowByAlpha(uint32_t* row, const uint32_t* alphaRow, int32_t count);

// A copy that bypasses the cache: bytes until the destination is 8-byte
// aligned, then 64-byte blocks of non-temporal 8-byte stores, then the rest.
void copyRowStreaming(void* destination, const void* source, size_t byteCount);

// ---- The converters themselves (scalar forms) --------------------------
void copyRow32(const RowConversion& row);
void copyRow16(const RowConversion& row);
void convertRowSetOpaque(const RowConversion& row);
void convertRow32To24(const RowConversion& row);
void convertRowOver32(const RowConversion& row);
void convertRowOver24(const RowConversion& row);
void convertRow555To32(const RowConversion& row);
void convertRow565To32(const RowConversion& row);
// The dithered 32-to-16-bit converters run an SSE2 body when the vector
// path is chosen; the Scalar forms are the reference it must equal.
void convertRow32To555Dithered(const RowConversion& row);
void convertRow32To565Dithered(const RowConversion& row);
void convertRow32To555DitheredScalar(const RowConversion& row);
void convertRow32To565DitheredScalar(const RowConversion& row);
void convertRow32To555DitheredVector(const RowConversion& row);
void convertRow32To565DitheredVector(const RowConversion& row);
void convertRowOver555Dithered(const RowConversion& row);
void convertRowOver565Dithered(const RowConversion& row);

// ---- Packed-lane forms (SSE2) ------------------------------------------
// They give the same pixels as the scalar forms for every premultiplied
// source. The 32-bit blend saturates each lane where the scalar form would
// carry into the next one, which only a source that breaks the premultiplied
// rule can provoke.
void convertRowOver32Packed(const RowConversion& row);
void convertRowOver555DitheredPacked(const RowConversion& row);
void convertRowOver565DitheredPacked(const RowConversion& row);

// ---- Wide form (AVX2) --------------------------------------------------
// The same pixels as convertRowOver32Packed, eight at a time. Only a
// processor whose probes find the extension usable may run it.
void convertRowOver32Wide(const RowConversion& row);
