// Row converters from each buffer format into the opaque 32-bit rows of a window framebuffer.
#pragma once

#include <cstdint>

// Every converter writes count opaque pixels (bytes blue, green, red, 255)
// from count source pixels. The vector forms give the same pixels as their
// scalar references for every input; the table below picks by the render
// path (RenderSimd.h).
struct WindowRow {
  uint32_t* destination = nullptr;
  const uint8_t* source = nullptr;  // first byte holding the first pixel
  int32_t count = 0;                // pixels
  int32_t firstBit = 0;             // sub-byte formats: bit offset of the first pixel in its byte, from the top
  const uint32_t* colours = nullptr;  // indexed formats: 2^bits opaque window pixels
};

using WindowRowConverter = void (*)(const WindowRow& row);

// The converter from a buffer format into window rows (formats 0 to 8);
// null for any other code. Format 7 and 8 rows are copied as they are.
[[nodiscard]] WindowRowConverter windowRowConverter(int32_t format);

// ---- Scalar references ----
void windowRowFrom24(const WindowRow& row);
void windowRowFrom555(const WindowRow& row);
void windowRowFrom565(const WindowRow& row);
void windowRowFromIndexed8(const WindowRow& row);
void windowRowFromIndexed4(const WindowRow& row);
void windowRowFromIndexed2(const WindowRow& row);
void windowRowFromIndexed1(const WindowRow& row);
void windowRowCopy32(const WindowRow& row);

// ---- SSE2 forms ----
void windowRowFrom555Sse2(const WindowRow& row);
void windowRowFrom565Sse2(const WindowRow& row);
void windowRowFrom24Sse2(const WindowRow& row);
void windowRowCopy32Sse2(const WindowRow& row);
