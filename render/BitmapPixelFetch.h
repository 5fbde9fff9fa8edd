// Pixel fetches and run walking shared by the bitmap row samplers and direct blits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/Pixel64.h"
#include "render/BitmapSamplerView.h"
#include "render/PixelTables.h"

namespace bitmap_fetch {

// 16.16 coordinates step with wrapping arithmetic: a hostile matrix may
// overflow them, which must not be undefined behaviour.
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline bool hasPixels(const BitmapSamplerView& view) {
  return view.pixels != nullptr && view.width > 0 && view.height > 0;
}

// True when every point of a run of count pixels maps inside the bitmap;
// coordinates move linearly, so the two ends decide.
inline bool runInside(const BitmapSamplerView& view, SamplePoint p, int32_t count) {
  if (count <= 0) return true;
  int64_t lastU = p.u + int64_t{view.dudx} * (count - 1);
  int64_t lastV = p.v + int64_t{view.dvdx} * (count - 1);
  auto within = [](int64_t c, int32_t size) { return c >= 0 && (c >> 16) < size; };
  return within(p.u, view.width) && within(lastU, view.width) && within(p.v, view.height) &&
         within(lastV, view.height);
}

inline const uint8_t* rowAt(const BitmapSamplerView& view, int32_t y) {
  return view.pixels + static_cast<ptrdiff_t>(view.rowBytes) * y;
}

inline uint32_t expandWord555(uint32_t v) {
  return kExpand5[kExpandBlue + (v & 31)] | kExpand5[kExpandRed + (v >> 10 & 31)] | kExpand5[kExpandGreen + (v >> 5 & 31)];
}

// Each bitmap format as a fetch of the 32-bit premultiplied word (blue,
// green, red, alpha) of pixel (x, y); 16-bit formats also give the raw pixel.
struct Indexed8 {
  static uint32_t word(const BitmapSamplerView& view, int32_t x, int32_t y) {
    return view.palette != nullptr ? view.palette[rowAt(view, y)[x]] : 0;
  }
};
struct Rgb555 {
  static uint16_t raw(const BitmapSamplerView& view, int32_t x, int32_t y) {
    uint16_t v;
    std::memcpy(&v, rowAt(view, y) + 2 * static_cast<ptrdiff_t>(x), 2);
    return v;
  }
  static uint32_t word(const BitmapSamplerView& view, int32_t x, int32_t y) { return expandWord555(raw(view, x, y)); }
};
struct Argb32 {
  static uint32_t word(const BitmapSamplerView& view, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, rowAt(view, y) + 4 * static_cast<ptrdiff_t>(x), 4);
    return v;
  }
};

inline Pixel64 pixelOf(uint32_t v) {
  return Pixel64{static_cast<uint16_t>(v & 255), static_cast<uint16_t>(v >> 8 & 255),
                 static_cast<uint16_t>(v >> 16 & 255), static_cast<uint16_t>(v >> 24)};
}

// Calls body(i, x, y, u, v) for each of count points, with (x, y) the
// pixel of the point clamped into the bitmap when the run leaves it, and
// leaves the point after the run.
template <bool Clamp, class Body>
inline void walkPoints(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Body&& body) {
  int32_t u = point.u, v = point.v;
  for (int32_t i = 0; i < count; ++i) {
    int32_t x = u >> 16, y = v >> 16;
    if constexpr (Clamp) {
      x = std::clamp(x, 0, view.width - 1);
      y = std::clamp(y, 0, view.height - 1);
    }
    body(i, x, y, u, v);
    u = wrapAdd(u, view.dudx);
    v = wrapAdd(v, view.dvdx);
  }
  point = SamplePoint{u, v};
}

template <class Body>
inline void walkRun(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Body&& body) {
  if (runInside(view, point, count)) {
    walkPoints<false>(view, point, count, body);
  } else {
    walkPoints<true>(view, point, count, body);
  }
}

// Leaves the point where a run of count pixels ends.
inline void skipRun(const BitmapSamplerView& view, SamplePoint& point, int32_t count) {
  point.u = static_cast<int32_t>(static_cast<uint32_t>(point.u) + static_cast<uint32_t>(view.dudx) * static_cast<uint32_t>(count));
  point.v = static_cast<int32_t>(static_cast<uint32_t>(point.v) + static_cast<uint32_t>(view.dvdx) * static_cast<uint32_t>(count));
}

// The four neighbours of a bilinear sample: the pixel, the one to its right
// (the row's first when it is the last column), and the two of the next row
// (the first row when it is the last).
struct Neighbours {
  int32_t x0, x1, y0, y1;
};
inline Neighbours neighboursOf(const BitmapSamplerView& view, int32_t x, int32_t y) {
  return Neighbours{x, x + 1 >= view.width ? 0 : x + 1, y, y + 1 >= view.height ? 0 : y + 1};
}

}  // namespace bitmap_fetch

struct BilinearWeights;

namespace bitmap_fetch {

// The view's weight table, or a table of the same rule built on first use
// when the view carries none.
const BilinearWeights& bilinearWeightsOf(const BitmapSamplerView& view);

// The weights of a version-8 bilinear sample with fractions of Bits bits
// (f = 1 << Bits): the top-left, bottom-left and top-right products of the
// fraction complements shifted down by Bits, the bottom-right the rest of f,
// so the four always sum to f.
struct Version8Weights {
  uint32_t topLeft, topRight, bottomLeft, bottomRight;
};
template <int Bits>
inline Version8Weights version8Weights(int32_t u, int32_t v) {
  constexpr uint32_t kFull = 1u << Bits;
  constexpr int kShift = 16 - Bits;
  uint32_t fx = static_cast<uint32_t>(u >> kShift) & (kFull - 1), fy = static_cast<uint32_t>(v >> kShift) & (kFull - 1);
  uint32_t topLeft = (kFull - fx) * (kFull - fy) >> Bits, bottomLeft = (kFull - fx) * fy >> Bits;
  uint32_t topRight = (kFull - fy) * fx >> Bits;
  return Version8Weights{topLeft, topRight, bottomLeft, kFull - topLeft - bottomLeft - topRight};
}

// True when the version-8 members average the footprint instead of
// sampling bilinearly: the view allows it and the mapping shrinks the
// bitmap along u or v.
bool version8AveragesArea(const BitmapSamplerView& view);
// The area averages of a run of a 32-bit bitmap; the point advances.
void areaAverageRun32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);

// Writes count transparent pixels: what a sampler gives for a bitmap without pixels.
inline void clearPixels(Pixel64* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = Pixel64{};
}

// A sampler's run over a bitmap without pixels: transparent pixels out and
// the point moved past the run. False (nothing done) when there are pixels.
inline bool sampledEmptyBitmap(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  if (hasPixels(view)) return false;
  clearPixels(out, count);
  skipRun(view, point, count);
  return true;
}

}  // namespace bitmap_fetch
