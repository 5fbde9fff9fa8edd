// Bitmap fill spans: device pixels mapped into the bitmap, cut into runs that stay inside it, sampled, transformed and composed or written.
#include <algorithm>
#include <cstring>

#include "render/BitmapFill.h"
#include "render/BitmapPixelFetch.h"
#include "render/BitmapRecord.h"
#include "render/BlendModes.h"
#include "render/Compositing.h"
#include "render/FillNode.h"
#include "render/FillSpans.h"
#include "render/Rasterizer.h"
#include "render/RenderLayerStack.h"

namespace {

constexpr int64_t kUnit = 0x10000;
constexpr int32_t kArgb32Bitmap = static_cast<int32_t>(BitmapFormat::kArgb32);
constexpr uint8_t kAlphaComposition = 1;

Rasterizer& ownerOf(FillNode& fill) { return static_cast<Rasterizer&>(*fill.rasterizer); }

// A mapped point in 16.16 bitmap pixels, wide enough that no matrix makes
// it wrap.
struct WidePoint {
  int64_t u, v;
};

// Pixel x of the row, mapped by the inverse matrix (the version-8 offsets
// added).
WidePoint mapPoint(const BitmapFill& data, int32_t x, int32_t row) {
  WidePoint p{int64_t{data.a} * x + int64_t{data.c} * row + data.tx, int64_t{data.b} * x + int64_t{data.d} * row + data.ty};
  if ((data.sampleFlags & kSampleVersion8Positions) != 0) {
    p.u += data.offsetX;
    p.v += data.offsetY;
  }
  return p;
}

inline WidePoint stepped(const BitmapFill& data, WidePoint p, int64_t steps) {
  return WidePoint{p.u + data.a * steps, p.v + data.b * steps};
}

// A run of a repeated fill mostly ends one bitmap width past where the
// wrap starts it again, so one subtraction wraps it; the remainder is for
// coordinates further out.
inline int64_t wrapInto(int64_t c, int64_t size) {
  if (c >= 0) {
    if (c < size) return c;
    if (c - size < size) return c - size;
  } else if (c >= -size) {
    return c + size;
  }
  int64_t r = c % size;
  return r < 0 ? r + size : r;
}

inline int32_t clampWord(int64_t c) { return static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN, INT32_MAX)); }

// How many pixels from a wrapped coordinate stay inside 0..size with the step.
inline int64_t pixelsInside(int64_t c, int32_t step, int64_t size) {
  // c lies inside, so the count is positive and a unit step is a shift.
  if (step == kUnit) return (size - c + kUnit - 1) >> 16;
  if (step > 0) return (size - c + step - 1) / step;
  if (step < 0) return c / -int64_t{step} + 1;
  return INT64_MAX;
}

// A pixel of a clamped fill that is sampled on its own because its sample
// would reach outside the bitmap: with version-8 positions any pixel within
// one pixel of the border, else one outside the bitmap (or, smoothing, one
// whose right or lower neighbour is).
bool isEdgePixel(const BitmapFill& data, WidePoint p) {
  const int64_t width = data.view.width, height = data.view.height;
  if ((data.sampleFlags & kSampleVersion8Positions) != 0)
    return p.u < kUnit || p.v < kUnit || (p.u >> 16) >= width - 1 || (p.v >> 16) >= height - 1;
  const int64_t last = (data.sampleFlags & kSampleSmoothing) != 0 ? 1 : 0;
  return p.u < 0 || p.v < 0 || (p.u >> 16) >= width - last || (p.v >> 16) >= height - last;
}

// The single-pixel fetch of an edge pixel: bilinear with its weights
// folded onto the border when smoothing, else the nearest pixel, clamped.
Pixel64 sampleEdgePixel(const BitmapFill& data, WidePoint p) {
  Pixel64 out{};
  const BitmapRecord& record = *data.bitmap;
  if ((data.sampleFlags & kSampleSmoothing) != 0) {
    record.sampleBilinear(clampWord(p.u), clampWord(p.v), &out, bitmap_fetch::bilinearWeightsOf(data.view));
  } else {
    record.sampleNearest(clampWord(p.u >> 16), clampWord(p.v >> 16), &out);
  }
  return out;
}

// Walks the pixels 0..n-1 of a span starting at p: edge(i, point) for each
// edge pixel of a clamped fill, run(i, count, point) for each run whose
// points all lie inside the bitmap (repeated fills: wrapped into it).
template <class Edge, class Run>
void walkSpan(const BitmapFill& data, WidePoint p, int32_t n, Edge&& edge, Run&& run) {
  if (n <= 0) return;
  if ((data.fillType & kFillTypeClamped) != 0) {
    int32_t first = 0;
    while (first < n && isEdgePixel(data, stepped(data, p, first))) {
      edge(first, stepped(data, p, first));
      ++first;
    }
    int32_t last = n - 1;
    while (last >= first && isEdgePixel(data, stepped(data, p, last))) {
      edge(last, stepped(data, p, last));
      --last;
    }
    if (first <= last) {
      WidePoint q = stepped(data, p, first);
      run(first, last - first + 1, SamplePoint{static_cast<int32_t>(q.u), static_cast<int32_t>(q.v)});
    }
    return;
  }
  const int64_t width = int64_t{data.view.width} << 16, height = int64_t{data.view.height} << 16;
  for (int32_t done = 0; done < n;) {
    WidePoint q = stepped(data, p, done);
    q.u = wrapInto(q.u, width);
    q.v = wrapInto(q.v, height);
    const int64_t inside = std::min(pixelsInside(q.u, data.a, width), pixelsInside(q.v, data.b, height));
    const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(inside, 1, n - done));
    run(done, count, SamplePoint{static_cast<int32_t>(q.u), static_cast<int32_t>(q.v)});
    done += count;
  }
}

// The fill's samples of x0..x1 of the row, colour tables applied.
void sampleSpan(const BitmapFill& data, int32_t x0, int32_t x1, int32_t row, Pixel64* out) {
  const int32_t n = x1 - x0;
  walkSpan(
      data, mapPoint(data, x0, row), n, [&](int32_t i, WidePoint q) { out[i] = sampleEdgePixel(data, q); },
      [&](int32_t i, int32_t count, SamplePoint point) { data.sampler(data.view, point, count, out + i); });
  if (data.prepared != nullptr) applyPreparedTransform(*data.prepared, out, n);
}

// The straight copy applies to a translucent 32-bit clamped bitmap without
// colour tables or smoothing whose row maps to consecutive pixels of one
// bitmap row and whose whole span lies inside the bitmap.
bool copiesStraight(const BitmapFill& data, const FillNode& fill, WidePoint first, int32_t n) {
  if (fill.blendMode != kAlphaComposition || data.a != kUnit || data.b != 0) return false;
  if ((data.fillType & kFillTypeClamped) == 0 || data.prepared != nullptr) return false;
  if ((data.sampleFlags & kSampleSmoothing) != 0 || data.bitmap->format != kArgb32Bitmap) return false;
  if (data.view.pixels == nullptr) return false;
  const int64_t lastU = first.u + kUnit * (n - 1);
  return first.u >= 0 && first.v >= 0 && (lastU >> 16) < data.view.width && (first.v >> 16) < data.view.height;
}

// Each source pixel as it is: transparent ones leave the span, opaque ones
// replace it, the others are composed over it.
void copyStraight(const BitmapFill& data, WidePoint first, int32_t n, Pixel64* pixels) {
  const uint8_t* source = bitmap_fetch::rowAt(data.view, static_cast<int32_t>(first.v >> 16)) + 4 * (first.u >> 16);
  for (int32_t i = 0; i < n; ++i) {
    uint32_t word;
    std::memcpy(&word, source + 4 * static_cast<ptrdiff_t>(i), 4);
    const uint32_t alpha = word >> 24;
    if (alpha == 0) continue;
    const Pixel64 colour = bitmap_fetch::pixelOf(word);
    if (alpha == 255) {
      pixels[i] = colour;
    } else {
      composeOverScalar(&colour, pixels + i, 1);
    }
  }
}

inline int32_t targetPixelBytes(int32_t format) {
  switch (format) {
    case 3: return 1;
    case 4:
    case 5: return 2;
    default: return 4;
  }
}

}  // namespace

namespace bitmap_fill {

void opaqueSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels) {
  const BitmapFill* data = dataOf(fill);
  if (data == nullptr || data->ready == 0 || x1 <= x0) return;
  sampleSpan(*data, x0, x1, ownerOf(fill).rowY, pixels);
}

void translucentSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels) {
  const BitmapFill* data = dataOf(fill);
  const int32_t n = x1 - x0;
  if (data == nullptr || data->ready == 0 || n <= 0) return;
  const int32_t row = ownerOf(fill).rowY;
  const WidePoint first = mapPoint(*data, x0, row);
  if (copiesStraight(*data, fill, first, n)) {
    copyStraight(*data, first, n, pixels);
    return;
  }
  Pixel64 samples[kMaxSpanPixels];
  for (int32_t start = 0; start < n; start += kMaxSpanPixels) {
    const int32_t count = std::min(kMaxSpanPixels, n - start);
    sampleSpan(*data, x0 + start, x0 + start + count, row, samples);
    if (fill.blendMode < 2) {
      composeOver(samples, pixels + start, count);
      continue;
    }
    if (fill.layerStack != nullptr) {
      applyLayerTransforms(*fill.layerStack, samples, count);
    }
    blendSpan(samples, pixels + start, count, fill.blendMode, BlendSource::kSpan);
  }
}

void direct(FillNode& fill, int32_t x0, int32_t x1) {
  const BitmapFill* data = dataOf(fill);
  Rasterizer& rasterizer = ownerOf(fill);
  if (data == nullptr || data->ready == 0 || x1 <= x0 || rasterizer.rowWriter == nullptr) return;
  const int32_t row = rasterizer.rowY;
  auto edge = [&](int32_t i, WidePoint q) {
    Pixel64 pixel = sampleEdgePixel(*data, q);
    if (data->prepared != nullptr) applyPreparedTransform(*data->prepared, &pixel, 1);
    rasterizer.rowWriter(rasterizer, x0 + i, x0 + i + 1, &pixel);
  };
  // Frame-backed sources fetch whole rows, so their runs stay whole.
  const bool wholeRuns = data->bitmap->format == static_cast<int32_t>(BitmapFormat::kFrameBacked);
  auto run = [&](int32_t i, int32_t count, SamplePoint point) {
    if (data->directBlit != nullptr && rasterizer.rowPointer != nullptr) {
      const int32_t bytes = targetPixelBytes(rasterizer.format);
      const int32_t chunk = wholeRuns ? count : kMaxSpanPixels;
      for (int32_t done = 0; done < count; done += chunk) {
        const int32_t length = std::min(chunk, count - done);
        const ptrdiff_t column = static_cast<ptrdiff_t>(x0) + i + done + rasterizer.xOffset;
        data->directBlit(data->view, point, length, rasterizer.rowPointer + column * bytes);
      }
      return;
    }
    Pixel64 samples[kMaxSpanPixels];
    for (int32_t done = 0; done < count; done += kMaxSpanPixels) {
      const int32_t length = std::min(kMaxSpanPixels, count - done);
      data->sampler(data->view, point, length, samples);
      if (data->prepared != nullptr) applyPreparedTransform(*data->prepared, samples, length);
      const int32_t start = x0 + i + done;
      rasterizer.rowWriter(rasterizer, start, start + length, samples);
    }
  };
  walkSpan(*data, mapPoint(*data, x0, row), x1 - x0, edge, run);
}

void evaluatePixel(FillNode& fill, int32_t row, int32_t px) {
  const BitmapFill* data = dataOf(fill);
  if (data == nullptr || data->ready == 0) return;
  sampleSpan(*data, px, px + 1, row, &fill.colour);
}

}  // namespace bitmap_fill
