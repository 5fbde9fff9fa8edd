// Row converters from each buffer format into the opaque 32-bit rows of a window framebuffer.
#include "render/WindowRowConverters.h"

#include <cstring>

#include "render/PixelTables.h"
#include "render/RenderSimd.h"

namespace {

// Needed by the 24-bit form, whose source has no fourth byte to supply alpha.
constexpr uint32_t kOpaque = 0xFF000000u;

// Copying through memcpy allows a source at any address; a row may start at an odd byte.
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Pixels of fewer than 8 bits, the leftmost in the high bits of each byte.
template <int kBits>
void fromSubByteIndexed(const WindowRow& row) {
  constexpr uint32_t kMask = (1u << kBits) - 1;
  const uint8_t* source = row.source;
  // Must be a multiple of kBits below 8: the wrap below tests for exactly 8, and a bit offset out
  // of step would jump past it.
  int32_t bit = row.firstBit;
  for (int32_t i = 0; i < row.count; ++i) {
    // With kBits 2 and byte 0xB4 (10 11 01 00), bit 2 gives a shift of 4 and index 3, the second
    // pixel from the left.
    const uint32_t index = static_cast<uint32_t>(*source >> (8 - kBits - bit)) & kMask;
    row.destination[i] = row.colours[index];
    bit += kBits;
    if (bit == 8) {
      bit = 0;
      ++source;
    }
  }
}

}  // namespace

void windowRowCopy32(const WindowRow& row) {
  // The test also keeps a negative count from turning into a huge size_t. The fourth byte of each
  // pixel is copied as it stands.
  if (row.count > 0) std::memcpy(row.destination, row.source, static_cast<size_t>(row.count) * 4);
}

// Four pixels from three 32-bit words at a time: the byte-by-byte form spends
// most of its time on the loads.
void windowRowFrom24(const WindowRow& row) {
  const uint8_t* s = row.source;
  uint32_t* d = row.destination;
  int32_t i = 0;
  for (; i + 4 <= row.count; i += 4, s += 12) {
    const uint32_t w0 = load32(s);
    const uint32_t w1 = load32(s + 4);
    const uint32_t w2 = load32(s + 8);
    // The shifts rely on little-endian loads. Pixel 1 straddles two words: its low byte is the top
    // of w0, its other two the low half of w1. Pixel 2 likewise takes two bytes from w1 and one
    // from w2.
    d[i] = kOpaque | (w0 & 0xFFFFFF);
    d[i + 1] = kOpaque | w0 >> 24 | (w1 & 0xFFFF) << 8;
    d[i + 2] = kOpaque | w1 >> 16 | (w2 & 0xFF) << 16;
    d[i + 3] = kOpaque | w2 >> 8;
  }
  // The last one to three pixels are read by bytes, as a 32-bit load of the final pixel would
  // reach one byte past it.
  for (; i < row.count; ++i, s += 3) d[i] = kOpaque | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
}

void windowRowFrom555(const WindowRow& row) {
  for (int32_t i = 0; i < row.count; ++i) {
    const uint32_t p = load16(row.source + 2 * i);
    // Bit 15 is masked away with red. The entries are combined by OR alone, so each must already
    // hold its channel in its final position.
    row.destination[i] = kExpand5[kExpandBlue + (p & 31)] | kExpand5[kExpandRed + (p >> 10 & 31)] |
                         kExpand5[kExpandGreen + (p >> 5 & 31)];
  }
}

void windowRowFrom565(const WindowRow& row) {
  for (int32_t i = 0; i < row.count; ++i) {
    const uint32_t p = load16(row.source + 2 * i);
    // Red needs no mask, since p holds only 16 bits. Green has six bits and so bypasses the 5-bit
    // table, its value being shifted into place here.
    row.destination[i] = kExpand5[kExpandBlue + (p & 31)] | kExpand5[kExpandRed + (p >> 11)] |
                         expand565Green(p >> 5 & 63) << 8;
  }
}

void windowRowFromIndexed8(const WindowRow& row) {
  const uint8_t* s = row.source;
  uint32_t* d = row.destination;
  int32_t i = 0;
  for (; i + 4 <= row.count; i += 4) {
    // One load serves four lookups, the lowest byte being the leftmost pixel.
    const uint32_t four = load32(s + i);
    d[i] = row.colours[four & 0xFF];
    d[i + 1] = row.colours[four >> 8 & 0xFF];
    d[i + 2] = row.colours[four >> 16 & 0xFF];
    d[i + 3] = row.colours[four >> 24];
  }
  for (; i < row.count; ++i) d[i] = row.colours[s[i]];
}

void windowRowFromIndexed4(const WindowRow& row) { fromSubByteIndexed<4>(row); }
void windowRowFromIndexed2(const WindowRow& row) { fromSubByteIndexed<2>(row); }
void windowRowFromIndexed1(const WindowRow& row) { fromSubByteIndexed<1>(row); }

// Indexed formats get the scalar form whatever the vector setting. An unknown format yields null,
// so the result must be tested before it is called.
WindowRowConverter windowRowConverter(int32_t format) {
  const bool vector = renderUsesVectorPath();
  switch (format) {
    case 0: return windowRowFromIndexed1;
    case 1: return windowRowFromIndexed2;
    case 2: return windowRowFromIndexed4;
    case 3: return windowRowFromIndexed8;
    case 4: return vector ? windowRowFrom555Sse2 : windowRowFrom555;
    case 5: return vector ? windowRowFrom565Sse2 : windowRowFrom565;
    case 6: return vector ? windowRowFrom24Sse2 : windowRowFrom24;
    case 7:
    case 8: return vector ? windowRowCopy32Sse2 : windowRowCopy32;
    default: return nullptr;
  }
}
