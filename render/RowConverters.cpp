// Per-row format converters between pixel buffers and the table that holds them.
#include "render/RowConverters.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "render/PixelTables.h"
#include "render/RenderSimd.h"

namespace {

// One slot for each source and destination format pair, indexed by rowConverterIndex. A pair that
// initRowConverters does not set, such as kRgb555 to kRgb565, holds null, so test an entry before
// calling it.
RowConverter g_converters[kRowConverterCount];
// The path generation the table was filled for; 0 while it is unfilled.
uint32_t g_filledGeneration = 0;

// Rows are byte pointers with no promised alignment; memcpy makes the wider load valid at any
// address.
inline uint32_t loadPixel32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void storePixel32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t loadPixel16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void storePixel16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// (channel + dither) >> 3 as an index into a 555 packing table.
inline uint32_t packIndex(uint32_t sum, uint32_t lastEntry) { return std::min(sum >> 3, lastEntry); }

// The dither can push a channel past its top step: r = 255 with v = 7 gives 262 >> 3 = 32, beyond
// the 31 that five bits hold. The tables therefore have entries above 31, and the limits 35 and 33
// bound the index.
inline uint16_t pack555Dithered(uint32_t r, uint32_t g, uint32_t b, uint32_t v) {
  return static_cast<uint16_t>(kPack555Red[packIndex(r + v, 35)] | kPack555Green[packIndex(g + v, 35)] |
                               kPack555Blue[packIndex(b + v, 33)]);
}

// Green keeps six bits, so its step is 4 instead of 8 and it takes half the dither. The clamps
// stop a carry into the next field: g = 254 with v = 6 gives 257 >> 2 = 64, which unclamped would
// set the lowest red bit.
inline uint16_t pack565Dithered(uint32_t r, uint32_t g, uint32_t b, uint32_t v) {
  uint32_t red = std::min((r + v) >> 3, 31u);
  uint32_t green = std::min((g + (v >> 1)) >> 2, 63u);
  uint32_t blue = std::min((b + v) >> 3, 31u);
  return static_cast<uint16_t>(red << 11 | green << 5 | blue);
}

void set(PixelFormat source, PixelFormat destination, RowConverter converter) {
  g_converters[rowConverterIndex(source, destination)] = converter;
}

}  // namespace

// Cheap to call before every lookup: it returns at once unless the override changed. The path
// generation starts at 1 and the filled one at 0, so the first call fills the table.
void initRowConverters() {
  uint32_t generation = simdPathGeneration();
  if (g_filledGeneration == generation) return;
  std::fill(std::begin(g_converters), std::end(g_converters), nullptr);
  using F = PixelFormat;
  set(F::kRgb555, F::kRgb555, copyRow16);
  set(F::kRgb555, F::kRgb32, convertRow555To32);
  set(F::kRgb555, F::kArgb32, convertRow555To32);
  set(F::kRgb565, F::kRgb565, copyRow16);
  set(F::kRgb565, F::kRgb32, convertRow565To32);
  set(F::kRgb565, F::kArgb32, convertRow565To32);
  set(F::kRgb32, F::kRgb555, convertRow32To555Dithered);
  set(F::kRgb32, F::kRgb565, convertRow32To565Dithered);
  set(F::kRgb32, F::kRgb24, convertRow32To24);
  set(F::kRgb32, F::kRgb32, copyRow32);
  set(F::kRgb32, F::kArgb32, convertRowSetOpaque);
  set(F::kArgb32, F::kRgb555, convertRowOver555Dithered);
  set(F::kArgb32, F::kRgb565, convertRowOver565Dithered);
  set(F::kArgb32, F::kRgb24, convertRowOver24);
  set(F::kArgb32, F::kRgb32, convertRowOver32);
  set(F::kArgb32, F::kArgb32, convertRowOver32);
  // The vector forms replace scalar entries set above, so these calls must stay after them. The
  // 32-bit to 16-bit dithered entries are not replaced here, because those functions choose their
  // form themselves.
  if (renderUsesVectorPath()) {
    set(F::kArgb32, F::kRgb32, convertRowOver32Packed);
    set(F::kArgb32, F::kArgb32, convertRowOver32Packed);
    set(F::kArgb32, F::kRgb555, convertRowOver555DitheredPacked);
    set(F::kArgb32, F::kRgb565, convertRowOver565DitheredPacked);
  }
  // Must come last: the wide path also implies the SSE2 one, so both blocks run and the later
  // entry wins. The dithered over-blends keep their packed form.
  if (renderUsesWidePath()) {
    set(F::kArgb32, F::kRgb32, convertRowOver32Wide);
    set(F::kArgb32, F::kArgb32, convertRowOver32Wide);
  }
  g_filledGeneration = generation;
}

// A converter kept by the caller stays the one chosen at lookup; a later path override shows only
// in a new lookup.
RowConverter rowConverter(PixelFormat source, PixelFormat destination) {
  initRowConverters();
  return g_converters[rowConverterIndex(source, destination)];
}

// The address stays the same for the whole process, but a refill rewrites the entries in place.
const RowConverter* rowConverterTable() {
  initRowConverters();
  return g_converters;
}

// Scales all four channels of each pixel, its own alpha included, by the alpha of the matching
// alphaRow pixel: 200 under alpha 128 becomes 200 * 128 >> 8 = 100. Alpha 255 is left alone, since
// the formula would turn 255 into 254.
void premultiplyRowByAlpha(uint32_t* row, const uint32_t* alphaRow, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint32_t a = alphaRow[i] >> 24;
    if (a == 0) {
      row[i] = 0;
    } else if (a != 255) {
      uint32_t p = row[i];
      // Two channels share one multiply. A product is at most 255 * 254 = 64770, which fits 16
      // bits, so the lower channel never carries into the upper.
      uint32_t rb = ((p & 0x00FF00FF) * a >> 8) & 0x00FF00FF;
      // Alpha and green are moved down for the multiply; the high byte of each product already
      // lies in its final place, so no shift back is needed.
      uint32_t ag = ((p >> 8 & 0x00FF00FF) * a) & 0xFF00FF00;
      row[i] = rb | ag;
    }
  }
}

// The source is prefetched this far ahead of the block being moved: nine
// cache lines less a word, far enough to hide memory latency at streaming
// speed without running into the next page's translation too early.
static constexpr size_t kStreamingPrefetchDistance = 568;

// Copies forward in three stages: bytes until the destination is 8-byte aligned, streamed 64-byte
// blocks, then words and bytes. With 100 bytes and a destination 3 past a boundary, that is 5
// bytes, one block, seven words and 3 bytes. Unlike memmove, it requires ranges that do not
// overlap.
void copyRowStreaming(void* destination, const void* source, size_t byteCount) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  while (byteCount > 0 && (reinterpret_cast<uintptr_t>(d) & 7) != 0) {
    *d++ = *s++;
    --byteCount;
  }
  // Noted before the loop, which counts byteCount down below 64.
  bool streamed = byteCount >= 64;
  while (byteCount >= 64) {
    // Near the row's end this address lies past the source; a prefetch is only a hint and does not
    // fault.
    _mm_prefetch(reinterpret_cast<const char*>(s + kStreamingPrefetchDistance), _MM_HINT_NTA);
    for (int word = 0; word < 8; ++word) {
      long long v;
      std::memcpy(&v, s + word * 8, 8);
      _mm_stream_si64(reinterpret_cast<long long*>(d + word * 8), v);
    }
    d += 64;
    s += 64;
    byteCount -= 64;
  }
  // Streaming stores are weakly ordered; the fence puts them before any later store. Rows without
  // a full block skip its cost.
  if (streamed) _mm_sfence();
  while (byteCount >= 4) {
    std::memcpy(d, s, 4);
    d += 4;
    s += 4;
    byteCount -= 4;
  }
  while (byteCount > 0) {
    *d++ = *s++;
    --byteCount;
  }
}

// Only rows flagged large bypass the cache by streaming; the others use memmove, which also allows
// source and destination to overlap.
void copyRow32(const RowConversion& row) {
  size_t bytes = static_cast<size_t>(row.count) * 4;
  if (row.large && renderUsesVectorPath()) {
    copyRowStreaming(row.destination, row.source, bytes);
  } else {
    std::memmove(row.destination, row.source, bytes);
  }
}

void copyRow16(const RowConversion& row) {
  size_t bytes = static_cast<size_t>(row.count) * 2;
  if (row.large && renderUsesVectorPath()) {
    copyRowStreaming(row.destination, row.source, bytes);
  } else {
    std::memmove(row.destination, row.source, bytes);
  }
}

// The top byte is forced to 255 whatever the source holds there, so the result reads as opaque.
void convertRowSetOpaque(const RowConversion& row) {
  for (int32_t i = 0; i < row.count; ++i) {
    storePixel32(row.destination + 4 * i, loadPixel32(row.source + 4 * i) | 0xFF000000u);
  }
}

void convertRow32To24(const RowConversion& row) {
  for (int32_t i = 0; i < row.count; ++i) {
    const uint8_t* s = row.source + 4 * i;
    uint8_t* d = row.destination + 3 * i;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

// Two channels at a time in 32-bit words, alpha included, without
// saturation: a premultiplied source cannot overflow a channel.
void convertRowOver32(const RowConversion& row) {
  for (int32_t i = 0; i < row.count; ++i) {
    uint32_t s = loadPixel32(row.source + 4 * i);
    uint32_t a = s >> 24;
    if (a == 255) {
      storePixel32(row.destination + 4 * i, s);
    } else if (a != 0) {
      uint32_t d = loadPixel32(row.destination + 4 * i);
      // With 256 - a, a destination channel contributes at most 255 - a, and a premultiplied
      // source channel at most a, so the sum stays within 255. For a = 128, source 100 over
      // destination 200 gives 100 + (200 * 128 >> 8) = 200.
      uint32_t inverse = 256 - a;
      uint32_t rb = ((d & 0x00FF00FF) * inverse >> 8) & 0x00FF00FF;
      uint32_t ag = ((d >> 8 & 0x00FF00FF) * inverse) & 0xFF00FF00;
      storePixel32(row.destination + 4 * i, s + (rb | ag));
    }
  }
}

void convertRowOver24(const RowConversion& row) {
  for (int32_t i = 0; i < row.count; ++i) {
    const uint8_t* s = row.source + 4 * i;
    uint8_t* d = row.destination + 3 * i;
    uint32_t a = s[3];
    if (a == 0) continue;
    if (a == 255) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      continue;
    }
    uint32_t inverse = 256 - a;
    // The cast keeps only the low byte, so this too relies on a premultiplied source.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(s[c] + ((d[c] * inverse) >> 8));
  }
}

// kExpand5 has one section per channel, each giving a value already in its position, so the three
// are simply combined with OR. Bit 15 of the source is ignored.
void convertRow555To32(const RowConversion& row) {
  for (int32_t i = 0; i < row.count; ++i) {
    uint32_t p = loadPixel16(row.source + 2 * i);
    uint32_t v = kExpand5[kExpandBlue + (p & 31)] | kExpand5[kExpandRed + (p >> 10 & 31)] |
                 kExpand5[kExpandGreen + (p >> 5 & 31)];
    storePixel32(row.destination + 4 * i, v);
  }
}

void convertRow565To32(const RowConversion& row) {
  for (int32_t i = 0; i < row.count; ++i) {
    uint32_t p = loadPixel16(row.source + 2 * i);
    // Red needs no mask, as p was loaded from 16 bits. Green has six bits, so it goes through its
    // own expansion and is shifted into place here.
    uint32_t v = kExpand5[kExpandBlue + (p & 31)] | kExpand5[kExpandRed + (p >> 11)] |
                 expand565Green(p >> 5 & 63) << 8;
    storePixel32(row.destination + 4 * i, v);
  }
}

// The path is asked for on every row, so one table entry serves both forms.
void convertRow32To555Dithered(const RowConversion& row) {
  if (renderUsesVectorPath()) {
    convertRow32To555DitheredVector(row);
  } else {
    convertRow32To555DitheredScalar(row);
  }
}

void convertRow32To565Dithered(const RowConversion& row) {
  if (renderUsesVectorPath()) {
    convertRow32To565DitheredVector(row);
  } else {
    convertRow32To565DitheredScalar(row);
  }
}

void convertRow32To555DitheredScalar(const RowConversion& row) {
  // Dithering starts from the row's own x, not 0, so the pattern depends on position and a row
  // converted in pieces joins without a break.
  int32_t x = row.x;
  for (int32_t i = 0; i < row.count; ++i, ++x) {
    const uint8_t* s = row.source + 4 * i;
    storePixel16(row.destination + 2 * i, pack555Dithered(s[2], s[1], s[0], ditherValue4x4(x, row.y)));
  }
}

void convertRow32To565DitheredScalar(const RowConversion& row) {
  int32_t x = row.x;
  for (int32_t i = 0; i < row.count; ++i, ++x) {
    const uint8_t* s = row.source + 4 * i;
    storePixel16(row.destination + 2 * i, pack565Dithered(s[2], s[1], s[0], ditherValue4x4(x, row.y)));
  }
}

// The over-blend into a dithered 16-bit row, shared by both layouts: the
// layout unpacks a destination pixel into 8-bit channels and packs the
// blended channels with the dither value.
template <typename Layout>
void convertRowOverDithered(const RowConversion& row) {
  int32_t x = row.x;
  for (int32_t i = 0; i < row.count; ++i, ++x) {
    const uint8_t* s = row.source + 4 * i;
    uint32_t a = s[3];
    if (a == 0) continue;
    // Opaque pixels are dithered too, so they match the blended pixels beside them.
    uint32_t v = ditherValue4x4(x, row.y);
    if (a == 255) {
      storePixel16(row.destination + 2 * i, Layout::pack(s[2], s[1], s[0], v));
      continue;
    }
    // Blending happens in 8-bit channels, and the dither is added only when the sum is packed
    // again.
    uint32_t d = loadPixel16(row.destination + 2 * i);
    uint32_t inverse = 256 - a;
    uint32_t r = s[2] + ((Layout::red(d) * inverse) >> 8);
    uint32_t g = s[1] + ((Layout::green(d) * inverse) >> 8);
    uint32_t b = s[0] + ((Layout::blue(d) * inverse) >> 8);
    storePixel16(row.destination + 2 * i, Layout::pack(r, g, b, v));
  }
}

struct Layout555 {
  static uint32_t red(uint32_t d) { return expand5(d >> 10 & 31); }
  static uint32_t green(uint32_t d) { return expand5(d >> 5 & 31); }
  static uint32_t blue(uint32_t d) { return expand5(d & 31); }
  static auto pack(uint32_t r, uint32_t g, uint32_t b, uint32_t v) { return pack555Dithered(r, g, b, v); }
};

// Differs from Layout555 in red starting at bit 11 and green having six bits; red goes unmasked
// because d comes from a 16-bit load.
struct Layout565 {
  static uint32_t red(uint32_t d) { return expand5(d >> 11); }
  static uint32_t green(uint32_t d) { return expand565Green(d >> 5 & 63); }
  static uint32_t blue(uint32_t d) { return expand5(d & 31); }
  static auto pack(uint32_t r, uint32_t g, uint32_t b, uint32_t v) { return pack565Dithered(r, g, b, v); }
};

void convertRowOver555Dithered(const RowConversion& row) { convertRowOverDithered<Layout555>(row); }

void convertRowOver565Dithered(const RowConversion& row) { convertRowOverDithered<Layout565>(row); }
