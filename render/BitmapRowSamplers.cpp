// The scalar bitmap row samplers: nearest, bilinear (opaque and with alpha) and version-8.
#include "render/BitmapRowSamplers.h"

#include <cstdlib>

#include "render/BitmapFrameSource.h"
#include "render/BitmapPixelFetch.h"
#include "render/BitmapRecord.h"
#include "render/FillNode.h"

using namespace bitmap_fetch;

namespace {

constexpr int32_t kUnitStep = 0x10000;

// The area average reads at most this many columns and rows of a
// footprint. Up to it every source pixel the footprint touches counts with
// its covered fraction; a longer side (a matrix that shrinks a bitmap more
// than this many times, or a hostile one) is read at this many columns or
// rows spread evenly from end to end, each standing for its share of the
// side. A device pixel then costs at most this many fetches squared, which
// keeps a frame of a bitmap shrunk thousands of times as fast as one shrunk
// sixteen times, while the average still spans the whole footprint.
constexpr int64_t kMaxFootprintSamples = 16;

// Frame-backed rows are fetched in chunks of this many pixels, the length
// of a rasterizer span.
constexpr int32_t kFrameChunk = 224;

// ---- Nearest ----------------------------------------------------------------

template <class Source>
void nearest(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  if (sampledEmptyBitmap(view, point, count, out)) return;
  walkRun(view, point, count, [&](int32_t i, int32_t x, int32_t y, int32_t, int32_t) {
    out[i] = pixelOf(Source::word(view, x, y));
  });
}

// ---- Bilinear with 3-bit weights ------------------------------------------

inline const uint8_t* weightEntry(const BilinearWeights& weights, int32_t u, int32_t v) {
  return weights.entries[((u >> 13) & 7) * 8 + ((v >> 13) & 7)];
}

// Red, green and blue of a word laid out so that one 32-bit sum of four
// weighted pixels keeps them apart: red << 21, green << 10, blue >> 1.
inline uint32_t spreadChannels(uint32_t w) { return (w >> 16 & 255) << 21 | (w >> 8 & 255) << 10 | (w & 255) >> 1; }

template <class Source>
void bilinearOpaque(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  if (sampledEmptyBitmap(view, point, count, out)) return;
  const BilinearWeights& weights = bilinearWeightsOf(view);
  walkRun(view, point, count, [&](int32_t i, int32_t x, int32_t y, int32_t u, int32_t v) {
    const uint8_t* w = weightEntry(weights, u, v);
    Neighbours n = neighboursOf(view, x, y);
    uint32_t sum = w[0] * spreadChannels(Source::word(view, n.x0, n.y0)) +
                   w[1] * spreadChannels(Source::word(view, n.x1, n.y0)) +
                   w[2] * spreadChannels(Source::word(view, n.x0, n.y1)) +
                   w[3] * spreadChannels(Source::word(view, n.x1, n.y1));
    out[i] = Pixel64{static_cast<uint16_t>(sum >> 2 & 255), static_cast<uint16_t>(sum >> 13 & 255),
                     static_cast<uint16_t>(sum >> 24), 255};
  });
}

template <class Source>
void bilinearAlpha(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  if (sampledEmptyBitmap(view, point, count, out)) return;
  const BilinearWeights& weights = bilinearWeightsOf(view);
  walkRun(view, point, count, [&](int32_t i, int32_t x, int32_t y, int32_t u, int32_t v) {
    const uint8_t* w = weightEntry(weights, u, v);
    Neighbours n = neighboursOf(view, x, y);
    const uint32_t words[4] = {Source::word(view, n.x0, n.y0), Source::word(view, n.x1, n.y0),
                               Source::word(view, n.x0, n.y1), Source::word(view, n.x1, n.y1)};
    uint32_t lanes[4] = {};
    for (int k = 0; k < 4; ++k)
      for (int lane = 0; lane < 4; ++lane) lanes[lane] += w[k] * (words[k] >> (8 * lane) & 255);
    out[i] = Pixel64{static_cast<uint16_t>(lanes[0] >> 3), static_cast<uint16_t>(lanes[1] >> 3),
                     static_cast<uint16_t>(lanes[2] >> 3), static_cast<uint16_t>(lanes[3] >> 3)};
  });
}

// ---- Version-8 ---------------------------------------------------------------

// The bilinear sample of the version-8 group with fractions of Bits bits:
// 8 for the scalar members, 7 for the vector one and its scalar twin.
template <class Source, int Bits>
Pixel64 bilinearFraction(const BitmapSamplerView& view, int32_t x, int32_t y, int32_t u, int32_t v) {
  Version8Weights w = version8Weights<Bits>(u, v);
  Neighbours n = neighboursOf(view, x, y);
  const uint32_t words[4] = {Source::word(view, n.x0, n.y0), Source::word(view, n.x1, n.y0),
                             Source::word(view, n.x0, n.y1), Source::word(view, n.x1, n.y1)};
  const uint32_t weights[4] = {w.topLeft, w.topRight, w.bottomLeft, w.bottomRight};
  uint32_t lanes[4] = {};
  for (int k = 0; k < 4; ++k)
    for (int lane = 0; lane < 4; ++lane) lanes[lane] += weights[k] * (words[k] >> (8 * lane) & 255);
  return Pixel64{static_cast<uint16_t>(lanes[0] >> Bits), static_cast<uint16_t>(lanes[1] >> Bits),
                 static_cast<uint16_t>(lanes[2] >> Bits), static_cast<uint16_t>(lanes[3] >> Bits)};
}

// A footprint column or row, wrapped into the bitmap for repeated fills and
// clamped for clamped ones.
inline int32_t footprintIndex(int64_t index, int32_t size, bool clamped) {
  if (clamped) return static_cast<int32_t>(std::clamp<int64_t>(index, 0, size - 1));
  int64_t wrapped = index % size;
  return static_cast<int32_t>(wrapped < 0 ? wrapped + size : wrapped);
}

// One side of a footprint: the columns (or rows) first..last it touches,
// from the 16.16 position from to to, read at count of them.
struct Footprint {
  int64_t first, last, from, to;
  int64_t count;       // columns read: all of them, or kMaxFootprintSamples
  uint64_t innerShare;  // the weight of each inner column read, 256 per column it stands for

  Footprint(int32_t start, int64_t extent)
      : first(start >> 16), last((start + extent) >> 16), from(start), to(start + extent) {
    const int64_t touched = last - first + 1;
    count = touched < kMaxFootprintSamples ? touched : kMaxFootprintSamples;
    // The inner columns read stand for all the inner columns touched.
    innerShare = count > 2 ? 256 * static_cast<uint64_t>(touched - 2) / static_cast<uint64_t>(count - 2) : 256;
  }
  // The k-th column read, the first and last included.
  int64_t index(int64_t k) const { return count > 1 ? first + k * (last - first) / (count - 1) : first; }
  // Its weight: the covered fraction of the end columns in 8-bit steps,
  // the share of the inner ones.
  uint64_t weight(int64_t k) const {
    if (k == 0 && count > 1) return 255 - ((from >> 8) & 255);
    if (k == count - 1 && count > 1) return (to >> 8) & 255;
    if (count == 1) return 255 - ((from >> 8) & 255);
    return innerShare;
  }
};

template <class Source>
Pixel64 areaAverage(const BitmapSamplerView& view, int32_t u, int32_t v, int64_t extentU, int64_t extentV) {
  bool clamped = (view.fillType & kFillTypeClamped) != 0;
  bool keepTransparent = view.fill != nullptr && view.fill->blendMode != 0;
  const Footprint columns(u, extentU), rows(v, extentV);
  uint64_t weightSum = 0, sums[4] = {};
  bool counted = false;
  for (int64_t r = 0; r < rows.count; ++r) {
    const uint64_t rowWeight = rows.weight(r);
    const int32_t y = footprintIndex(rows.index(r), view.height, clamped);
    for (int64_t c = 0; c < columns.count; ++c) {
      const uint32_t word = Source::word(view, footprintIndex(columns.index(c), view.width, clamped), y);
      if ((word >> 24) == 0 && !keepTransparent) continue;
      const uint64_t weight = columns.weight(c) * rowWeight >> 8;
      counted = true;
      weightSum += weight;
      for (int lane = 0; lane < 4; ++lane) sums[lane] += weight * (word >> (8 * lane) & 255);
    }
  }
  if (sums[3] != 0) {
    auto average = [&](uint64_t sum) -> uint16_t {
      if (weightSum <= 0xFFFF) return static_cast<uint16_t>(((0x1000000 / weightSum) * sum) >> 24);
      return static_cast<uint16_t>(sum / weightSum);
    };
    return Pixel64{average(sums[0]), average(sums[1]), average(sums[2]), average(sums[3])};
  }
  if (counted && keepTransparent) return Pixel64{};
  return pixelOf(Source::word(view, std::clamp(u >> 16, 0, view.width - 1), std::clamp(v >> 16, 0, view.height - 1)));
}

inline int64_t absolute(int32_t v) { return std::llabs(int64_t{v}); }

template <class Source>
void areaAverageRun(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  int64_t extentU = std::max(absolute(view.dudx), absolute(view.dudy));
  int64_t extentV = std::max(absolute(view.dvdx), absolute(view.dvdy));
  walkPoints<true>(view, point, count, [&](int32_t i, int32_t, int32_t, int32_t u, int32_t v) {
    out[i] = areaAverage<Source>(view, u, v, extentU, extentV);
  });
}

template <class Source, int Bits>
void version8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  if (sampledEmptyBitmap(view, point, count, out)) return;
  if (version8AveragesArea(view)) {
    areaAverageRun<Source>(view, point, count, out);
    return;
  }
  walkRun(view, point, count, [&](int32_t i, int32_t x, int32_t y, int32_t u, int32_t v) {
    out[i] = bilinearFraction<Source, Bits>(view, x, y, u, v);
  });
}

}  // namespace

const BilinearWeights& bitmap_fetch::bilinearWeightsOf(const BitmapSamplerView& view) {
  if (view.weights != nullptr) return *view.weights;
  static const BilinearWeights fallback = [] {
    BilinearWeights weights;
    BilinearWeights::build(weights);
    return weights;
  }();
  return fallback;
}

void sampleNearest8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  nearest<Indexed8>(view, point, count, out);
}
void sampleNearest16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  nearest<Rgb555>(view, point, count, out);
}

// A unit step along a fixed row copies the pixels in sequence.
void sampleNearest32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  if (hasPixels(view) && view.dudx == kUnitStep && view.dvdx == 0 && runInside(view, point, count)) {
    const uint8_t* p = rowAt(view, point.v >> 16) + 4 * static_cast<ptrdiff_t>(point.u >> 16);
    for (int32_t i = 0; i < count; ++i, p += 4) {
      uint32_t word;
      std::memcpy(&word, p, 4);
      out[i] = pixelOf(word);
    }
    skipRun(view, point, count);
    return;
  }
  nearest<Argb32>(view, point, count, out);
}

// A unit step along a fixed row inside the frame takes whole rows from the
// source; any other run asks it pixel by pixel.
void sampleNearestFrame(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  BitmapFrameSource* source = view.frameSource;
  if (source == nullptr || view.width <= 0 || view.height <= 0) {
    clearPixels(out, count);
    skipRun(view, point, count);
    return;
  }
  if (view.dudx == kUnitStep && view.dvdx == 0 && runInside(view, point, count)) {
    uint32_t words[kFrameChunk];
    for (int32_t done = 0; done < count; done += kFrameChunk) {
      int32_t n = std::min(kFrameChunk, count - done);
      if (!source->fetchRow32((point.u >> 16) + done, point.v >> 16, n, words)) {
        clearPixels(out + done, n);
        continue;
      }
      for (int32_t i = 0; i < n; ++i) out[done + i] = pixelOf(words[i]);
    }
    skipRun(view, point, count);
    return;
  }
  walkPoints<true>(view, point, count, [&](int32_t i, int32_t x, int32_t y, int32_t, int32_t) {
    out[i] = pixelOf(source->nearestPixel(x, y));
  });
}

void sampleBilinearOpaque8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  bilinearOpaque<Indexed8>(view, point, count, out);
}
void sampleBilinearOpaque16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  bilinearOpaque<Rgb555>(view, point, count, out);
}
void sampleBilinearOpaque32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  bilinearOpaque<Argb32>(view, point, count, out);
}
void sampleBilinearAlpha8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  bilinearAlpha<Indexed8>(view, point, count, out);
}
void sampleBilinearAlpha16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  bilinearAlpha<Rgb555>(view, point, count, out);
}
void sampleBilinearAlpha32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  bilinearAlpha<Argb32>(view, point, count, out);
}

bool bitmap_fetch::version8AveragesArea(const BitmapSamplerView& view) {
  int64_t extentU = std::max(absolute(view.dudx), absolute(view.dudy));
  int64_t extentV = std::max(absolute(view.dvdx), absolute(view.dvdy));
  return (view.sampleFlags & kSampleAreaAveraging) != 0 && (extentU > kUnitStep || extentV > kUnitStep);
}

void bitmap_fetch::areaAverageRun32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  areaAverageRun<Argb32>(view, point, count, out);
}

void sampleVersion8Indexed(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  version8<Indexed8, 8>(view, point, count, out);
}
void sampleVersion8Rgb16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  version8<Rgb555, 8>(view, point, count, out);
}
void sampleVersion8Rgb32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  version8<Argb32, 8>(view, point, count, out);
}
void sampleVersion8Rgb32Fraction7(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  version8<Argb32, 7>(view, point, count, out);
}
