// The direct blits: nearest-mapped bitmap pixels converted straight into a target row.
#include <cstring>

#include "render/BitmapFrameSource.h"
#include "render/BitmapPixelFetch.h"
#include "render/BitmapRowSamplers.h"
#include "render/FillNode.h"
#include "render/RowFunctions.h"

using namespace bitmap_fetch;

namespace {

// Copies runs of nearest-mapped source pixels into 8-, 16- or 32-bit target rows without blending.
// Each public function pairs a source kind with a target format and goes through one of two
// drivers: blitRun for bitmaps in memory, blitFrame for sources that deliver pixels through fetch
// calls. The drivers map target pixels to source positions and hand them to a small store function
// that converts and writes. Positions are 16.16 fixed point, so this step moves exactly one source
// pixel per target pixel.
constexpr int32_t kUnitStep = 0x10000;
// Frame-backed rows are fetched in chunks of a rasterizer span.
constexpr int32_t kFrameChunk = 224;

// The row and span column of a target byte, for the ordered dither of
// 8-bit targets; the same phase the 8-bit row writer would use there.
struct DitherPhase {
  int32_t row;
  int32_t x;
};
// An 8-bit target has one byte per pixel, so the pointer difference is a column: a target 10 bytes
// into the row with an xOffset of 3 gives x = 7. Without a rasterizer row the pattern starts at 0,
// 0.
inline DitherPhase ditherPhaseOf(const BitmapSamplerView& view, const uint8_t* target) {
  const RowContext* row = view.fill != nullptr ? view.fill->rasterizer : nullptr;
  if (row == nullptr || row->rowPointer == nullptr) return DitherPhase{0, 0};
  return DitherPhase{row->rowY, static_cast<int32_t>(target - row->rowPointer) - row->xOffset};
}

// Reduces a channel to 4 bits after adding the threshold. With a threshold of 8, 100 becomes 108
// >> 4 = 6, while 250 would reach 16 and is held at 15 so that it cannot spill into the
// neighbouring channel's bits.
inline uint32_t ditherLevel(uint32_t channel, uint32_t m) { return std::min((channel + m) >> 4, 15u); }

// The palette index of a colour through the ordered 8 x 8 dither and the
// target's inverse map (index 0 without a map).
inline uint8_t ditheredIndex(const uint8_t* map, uint32_t word, int32_t row, int32_t x) {
  uint32_t m = kDither8x8[(row & 7) * 8 + (x & 7)];
  // The cell is a 12-bit number, red highest, so the inverse map must have 4,096 entries. With a
  // threshold of 0, the colour 0xFF8040 gives levels 15, 8 and 4 and the cell 0xF84.
  uint32_t cell = ditherLevel(word >> 16 & 255, m) << 8 | ditherLevel(word >> 8 & 255, m) << 4 | ditherLevel(word & 255, m);
  return map != nullptr ? map[cell] : 0;
}

// Keeps the top five bits of each channel and drops alpha, leaving bit 15 clear: 0xFFFF8040
// becomes 31, 16, 8, packed as 0x7E08.
inline uint16_t pack555Word(uint32_t w) {
  return static_cast<uint16_t>((w >> 19 & 31) << 10 | (w >> 11 & 31) << 5 | (w >> 3 & 31));
}
// Green keeps six bits, so its shift is 10 instead of 11: 0xFFFF8040 becomes 31, 32, 8, packed as
// 0xFC08.
inline uint16_t pack565Word(uint32_t w) {
  return static_cast<uint16_t>((w >> 19 & 31) << 11 | (w >> 10 & 63) << 5 | (w >> 3 & 31));
}

// memcpy keeps the store valid for a byte pointer of any alignment.
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// store(i, x, y) writes target pixel i from the bitmap pixel (x, y) it maps to.
template <class Store>
void blitRun(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Store&& store) {
  // Without pixels the target stays as it is, but the run is still accounted for in point, which
  // the caller shares.
  if (!hasPixels(view)) {
    skipRun(view, point, count);
    return;
  }
  walkRun(view, point, count, [&](int32_t i, int32_t x, int32_t y, int32_t, int32_t) { store(i, x, y); });
}

// Frame-backed sources: whole rows for a unit step along a fixed row inside
// the frame (a failed fetch leaves its chunk unwritten), else pixel by pixel.
template <class RowStore, class PixelStore>
void blitFrame(const BitmapSamplerView& view, SamplePoint& point, int32_t count, RowStore&& storeRow,
               PixelStore&& storePixel) {
  BitmapFrameSource* source = view.frameSource;
  if (source == nullptr || view.width <= 0 || view.height <= 0) {
    skipRun(view, point, count);
    return;
  }
  // With a step of exactly one pixel the fraction of u never changes, so target pixel i maps to
  // column (u >> 16) + i. That and the fixed row are what allow fetching by rows; runInside
  // ensures that no position needs edge handling.
  if (view.dudx == kUnitStep && view.dvdx == 0 && runInside(view, point, count)) {
    // A run of 500 is fetched as 224, 224 and 52 pixels. The limit matches the stack buffers in
    // the row stores, so a larger chunk needs larger buffers there.
    for (int32_t done = 0; done < count; done += kFrameChunk) {
      storeRow(*source, (point.u >> 16) + done, point.v >> 16, done, std::min(kFrameChunk, count - done));
    }
    // The loop above reads point without moving it, so the whole run is skipped once at the end.
    skipRun(view, point, count);
    return;
  }
  walkPoints<true>(view, point, count,
                   [&](int32_t i, int32_t x, int32_t y, int32_t, int32_t) { storePixel(*source, i, x, y); });
}

// The phase is taken once, at the run's first byte, and i is added for each pixel, so the dither
// pattern depends on the place in the row and not on where a run begins.
template <class Source>
void blitTo8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  DitherPhase phase = ditherPhaseOf(view, target);
  blitRun(view, point, count, [&](int32_t i, int32_t x, int32_t y) {
    target[i] = ditheredIndex(view.inverseMap, Source::word(view, x, y), phase.row, phase.x + i);
  });
}

// Source::word brings each bitmap format to a common 32-bit word, so a single Pack per target
// layout serves them all.
template <class Source, uint16_t (*Pack)(uint32_t)>
void blitTo16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitRun(view, point, count, [&](int32_t i, int32_t x, int32_t y) { store16(target + 2 * i, Pack(Source::word(view, x, y))); });
}

// The word is stored whole, its top byte included.
template <class Source>
void blitTo32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitRun(view, point, count, [&](int32_t i, int32_t x, int32_t y) { store32(target + 4 * i, Source::word(view, x, y)); });
}

// The source converts to the target's 16-bit layout itself, so the fetched pixels are copied
// without packing.
template <Rgb16Layout Layout>
void blitFrameTo16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitFrame(
      view, point, count,
      [&](BitmapFrameSource& source, int32_t x, int32_t y, int32_t at, int32_t n) {
        uint16_t pixels[kFrameChunk];
        // On failure the buffer is uninitialized and must not reach the target.
        if (source.fetchRow16(x, y, n, pixels, Layout)) std::memcpy(target + 2 * at, pixels, 2 * static_cast<size_t>(n));
      },
      [&](BitmapFrameSource& source, int32_t i, int32_t x, int32_t y) { store16(target + 2 * i, source.fetchPixel16(x, y, Layout)); });
}

}  // namespace

void blit8To8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitTo8<Indexed8>(view, point, count, target);
}
void blit16To8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitTo8<Rgb555>(view, point, count, target);
}
void blit32To8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitTo8<Argb32>(view, point, count, target);
}
void blitFrameTo8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  DitherPhase phase = ditherPhaseOf(view, target);
  blitFrame(
      view, point, count,
      [&](BitmapFrameSource& source, int32_t x, int32_t y, int32_t at, int32_t n) {
        uint32_t words[kFrameChunk];
        if (!source.fetchRow32(x, y, n, words)) return;
        // Both the target byte and the dither column include at, so the pattern runs on across
        // chunk borders.
        for (int32_t i = 0; i < n; ++i) target[at + i] = ditheredIndex(view.inverseMap, words[i], phase.row, phase.x + at + i);
      },
      [&](BitmapFrameSource& source, int32_t i, int32_t x, int32_t y) {
        target[i] = ditheredIndex(view.inverseMap, source.nearestPixel(x, y), phase.row, phase.x + i);
      });
}

void blit8To555(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitTo16<Indexed8, pack555Word>(view, point, count, target);
}
// 555 into 555 is a plain copy of the pixel.
void blit16To555(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  // Taking the raw value avoids the trip through a 32-bit word and pack555Word, which would clear
  // bit 15.
  blitRun(view, point, count, [&](int32_t i, int32_t x, int32_t y) { store16(target + 2 * i, Rgb555::raw(view, x, y)); });
}
void blit32To555(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitTo16<Argb32, pack555Word>(view, point, count, target);
}
void blitFrameTo555(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitFrameTo16<Rgb16Layout::k555>(view, point, count, target);
}

void blit8To565(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitTo16<Indexed8, pack565Word>(view, point, count, target);
}
// 555 into 565: the channels go through the expansion table, so green's
// sixth bit comes from bit replication.
void blit16To565(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  // A green of 16 replicates to the byte 0x84 and packs to 33, where a plain shift would give 32.
  blitTo16<Rgb555, pack565Word>(view, point, count, target);
}
void blit32To565(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitTo16<Argb32, pack565Word>(view, point, count, target);
}
void blitFrameTo565(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitFrameTo16<Rgb16Layout::k565>(view, point, count, target);
}

void blit8To32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitTo32<Indexed8>(view, point, count, target);
}
void blit16To32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitTo32<Rgb555>(view, point, count, target);
}
void blit32To32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  // One source pixel per device pixel along a fixed row: the row's words
  // copied as they are.
  if (hasPixels(view) && count > 0 && view.dudx == kUnitStep && view.dvdx == 0 && runInside(view, point, count)) {
    // The guard makes this copy valid: count is positive before the cast to size_t, and the run
    // lies inside the row. Scaled, rotated or partly outside runs take the pixel loop below.
    std::memcpy(target, rowAt(view, point.v >> 16) + 4 * static_cast<ptrdiff_t>(point.u >> 16), 4 * static_cast<size_t>(count));
    skipRun(view, point, count);
    return;
  }
  blitTo32<Argb32>(view, point, count, target);
}
// Fetched words go to the target unconverted, by rows through a buffer or singly through
// nearestPixel; a row that fails to arrive leaves its part of the target untouched.
void blitFrameTo32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target) {
  blitFrame(
      view, point, count,
      [&](BitmapFrameSource& source, int32_t x, int32_t y, int32_t at, int32_t n) {
        uint32_t words[kFrameChunk];
        if (source.fetchRow32(x, y, n, words)) std::memcpy(target + 4 * at, words, 4 * static_cast<size_t>(n));
      },
      [&](BitmapFrameSource& source, int32_t i, int32_t x, int32_t y) { store32(target + 4 * i, source.nearestPixel(x, y)); });
}
