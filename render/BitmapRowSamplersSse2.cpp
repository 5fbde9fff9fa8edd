// SSE2 forms of the bitmap row samplers: the 32-bit nearest and version-8 samplers and the vector bilinear group.
#include <emmintrin.h>

#include <cstring>

#include "render/BitmapPixelFetch.h"
#include "render/BitmapRecord.h"
#include "render/BitmapRowSamplers.h"

using namespace bitmap_fetch;

namespace {

// Four 32-bit pixels as four Pixel64s: the bytes widen to 16-bit lanes in
// blue, green, red, alpha order, which is the Pixel64 layout.
inline void storeFourPixels(Pixel64* out, __m128i words) {
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(words, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi8(words, zero));
}

// Four points at once: the columns and rows of pixels i..i + 3 come from one
// vector of u and one of v stepped by four pixels' worth.
template <bool Clamp>
void nearestFour(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  const __m128i stepU = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(view.dudx) * 4));
  const __m128i stepV = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(view.dvdx) * 4));
  alignas(16) int32_t lanesU[4], lanesV[4];
  for (int k = 0; k < 4; ++k) {
    lanesU[k] = static_cast<int32_t>(static_cast<uint32_t>(point.u) + static_cast<uint32_t>(view.dudx) * k);
    lanesV[k] = static_cast<int32_t>(static_cast<uint32_t>(point.v) + static_cast<uint32_t>(view.dvdx) * k);
  }
  __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(lanesU));
  __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(lanesV));
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    alignas(16) int32_t columns[4], rows[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(columns), _mm_srai_epi32(u, 16));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows), _mm_srai_epi32(v, 16));
    alignas(16) uint32_t words[4];
    for (int k = 0; k < 4; ++k) {
      int32_t x = columns[k], y = rows[k];
      if constexpr (Clamp) {
        x = std::clamp(x, 0, view.width - 1);
        y = std::clamp(y, 0, view.height - 1);
      }
      words[k] = Argb32::word(view, x, y);
    }
    storeFourPixels(out + i, _mm_load_si128(reinterpret_cast<const __m128i*>(words)));
    u = _mm_add_epi32(u, stepU);
    v = _mm_add_epi32(v, stepV);
  }
  skipRun(view, point, i);
  if (i < count) walkPoints<Clamp>(view, point, count - i, [&](int32_t k, int32_t x, int32_t y, int32_t, int32_t) {
    out[i + k] = pixelOf(Argb32::word(view, x, y));
  });
}

// The four neighbours weighted in 16-bit lanes: the products of a pixel of
// 0..255 and a weight of 0..8 and their sums fit in 16 bits, so the
// saturating adds never clip a valid bitmap and the result equals the
// scalar alpha group.
template <class Source>
void bilinearVector(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  if (sampledEmptyBitmap(view, point, count, out)) return;
  const BilinearWeights& weights = bilinearWeightsOf(view);
  const __m128i zero = _mm_setzero_si128();
  walkRun(view, point, count, [&](int32_t i, int32_t x, int32_t y, int32_t u, int32_t v) {
    const uint8_t* w = weights.entries[((u >> 13) & 7) * 8 + ((v >> 13) & 7)];
    Neighbours n = neighboursOf(view, x, y);
    __m128i top = _mm_unpacklo_epi8(
        _mm_set_epi32(0, 0, static_cast<int32_t>(Source::word(view, n.x1, n.y0)), static_cast<int32_t>(Source::word(view, n.x0, n.y0))),
        zero);
    __m128i bottom = _mm_unpacklo_epi8(
        _mm_set_epi32(0, 0, static_cast<int32_t>(Source::word(view, n.x1, n.y1)), static_cast<int32_t>(Source::word(view, n.x0, n.y1))),
        zero);
    __m128i topWeights = _mm_set_epi16(w[1], w[1], w[1], w[1], w[0], w[0], w[0], w[0]);
    __m128i bottomWeights = _mm_set_epi16(w[3], w[3], w[3], w[3], w[2], w[2], w[2], w[2]);
    __m128i sums = _mm_adds_epu16(_mm_mullo_epi16(top, topWeights), _mm_mullo_epi16(bottom, bottomWeights));
    sums = _mm_adds_epu16(sums, _mm_srli_si128(sums, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_srli_epi16(sums, 3));
  });
}

// Version-8 bilinear with 7-bit fractions: a byte times a weight of at
// most 128, and the sum of the four such products, stay below 0x8000, so
// plain 16-bit lane arithmetic gives exactly the scalar twin's sums.
inline __m128i weightPair(uint32_t left, uint32_t right) {
  return _mm_set_epi16(static_cast<int16_t>(right), static_cast<int16_t>(right), static_cast<int16_t>(right),
                       static_cast<int16_t>(right), static_cast<int16_t>(left), static_cast<int16_t>(left),
                       static_cast<int16_t>(left), static_cast<int16_t>(left));
}

inline __m128i pixelPair(uint32_t left, uint32_t right) {
  return _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int32_t>(right), static_cast<int32_t>(left)),
                           _mm_setzero_si128());
}

// Pixel x of a row and its neighbour x1 as two words in the low half.
inline __m128i loadNeighbourPair(const uint8_t* row, int32_t x, int32_t x1) {
  const uint8_t* at = row + 4 * static_cast<ptrdiff_t>(x);
  if (x1 == x + 1) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  int32_t left, right;
  std::memcpy(&left, at, 4);
  std::memcpy(&right, row + 4 * static_cast<ptrdiff_t>(x1), 4);
  return _mm_unpacklo_epi32(_mm_cvtsi32_si128(left), _mm_cvtsi32_si128(right));
}

// Four (left, right) pairs as the vector of the four left words and the
// vector of the four right ones.
inline void splitPairs(__m128i pair0, __m128i pair1, __m128i pair2, __m128i pair3, __m128i& left, __m128i& right) {
  const __m128 first = _mm_castsi128_ps(_mm_unpacklo_epi64(pair0, pair1));
  const __m128 second = _mm_castsi128_ps(_mm_unpacklo_epi64(pair2, pair3));
  left = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
  right = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Pixels 0..3 of a run that lies inside the bitmap, four at a time: the
// weights of the four from vectors of u and v (the fractions are below 129,
// so the 16-bit products of the 32-bit lanes are exact), the neighbours by
// plain loads without clamping. FixedRow runs keep one pair of rows;
// interior runs never touch the last column or row, so no neighbour wraps.
// Returns how many pixels it sampled, a multiple of four; the point stays.
enum class RunEdges : uint8_t { kInterior, kWrapping };
template <bool FixedRow, RunEdges Edges>
int32_t version8InsideFour(const BitmapSamplerView& view, SamplePoint point, int32_t count, Pixel64* out) {
  const __m128i fractionMask = _mm_set1_epi32(127), full = _mm_set1_epi32(128);
  const __m128i stepU = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(view.dudx) * 4));
  const __m128i stepV = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(view.dvdx) * 4));
  alignas(16) int32_t lanesU[4], lanesV[4];
  for (int k = 0; k < 4; ++k) {
    lanesU[k] = static_cast<int32_t>(static_cast<uint32_t>(point.u) + static_cast<uint32_t>(view.dudx) * k);
    lanesV[k] = static_cast<int32_t>(static_cast<uint32_t>(point.v) + static_cast<uint32_t>(view.dvdx) * k);
  }
  __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(lanesU));
  __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(lanesV));
  const uint8_t* fixedTop = nullptr;
  const uint8_t* fixedBottom = nullptr;
  if constexpr (FixedRow) {
    const Neighbours rows = neighboursOf(view, 0, point.v >> 16);
    fixedTop = rowAt(view, rows.y0);
    fixedBottom = rowAt(view, rows.y1);
  }
  uint32_t pointU = static_cast<uint32_t>(point.u), pointV = static_cast<uint32_t>(point.v);
  const uint32_t stepUnits = static_cast<uint32_t>(view.dudx), stepRows = static_cast<uint32_t>(view.dvdx);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i fx = _mm_and_si128(_mm_srli_epi32(u, 9), fractionMask);
    const __m128i fy = _mm_and_si128(_mm_srli_epi32(v, 9), fractionMask);
    const __m128i restX = _mm_sub_epi32(full, fx), restY = _mm_sub_epi32(full, fy);
    const __m128i topLeft = _mm_srli_epi32(_mm_mullo_epi16(restX, restY), 7);
    const __m128i bottomLeft = _mm_srli_epi32(_mm_mullo_epi16(restX, fy), 7);
    const __m128i topRight = _mm_srli_epi32(_mm_mullo_epi16(restY, fx), 7);
    const __m128i bottomRight = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(full, topLeft), bottomLeft), topRight);

    // The pixel and its right neighbour come in one 8-byte load (two when
    // the neighbour wraps to the first column); the pairs of the four pixels
    // are then split into the vectors of left and right neighbours.
    auto pairsOf = [&](int k, __m128i& topPair, __m128i& bottomPair) {
      const int32_t column = static_cast<int32_t>(pointU + stepUnits * static_cast<uint32_t>(k)) >> 16;
      const uint8_t* top = fixedTop;
      const uint8_t* bottom = fixedBottom;
      if constexpr (!FixedRow) {
        const int32_t row = static_cast<int32_t>(pointV + stepRows * static_cast<uint32_t>(k)) >> 16;
        top = rowAt(view, row);
        bottom = Edges == RunEdges::kInterior ? top + view.rowBytes : rowAt(view, neighboursOf(view, 0, row).y1);
      }
      if constexpr (Edges == RunEdges::kInterior) {
        topPair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + 4 * static_cast<ptrdiff_t>(column)));
        bottomPair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + 4 * static_cast<ptrdiff_t>(column)));
      } else {
        const Neighbours n = neighboursOf(view, column, 0);
        topPair = loadNeighbourPair(top, n.x0, n.x1);
        bottomPair = loadNeighbourPair(bottom, n.x0, n.x1);
      }
    };
    __m128i top0, top1, top2, top3, bottom0, bottom1, bottom2, bottom3;
    pairsOf(0, top0, bottom0);
    pairsOf(1, top1, bottom1);
    pairsOf(2, top2, bottom2);
    pairsOf(3, top3, bottom3);
    pointU += stepUnits * 4;
    pointV += stepRows * 4;
    __m128i pixelsTL, pixelsTR, pixelsBL, pixelsBR;
    splitPairs(top0, top1, top2, top3, pixelsTL, pixelsTR);
    splitPairs(bottom0, bottom1, bottom2, bottom3, pixelsBL, pixelsBR);
    // Blue and red in the 16-bit lanes of one vector, green and alpha in
    // those of another, each pixel's weight in both lanes of its word: no
    // shuffles, and each sum of at most 128 x 255 fits its lane.
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    auto twice = [](__m128i weights) { return _mm_or_si128(weights, _mm_slli_epi32(weights, 16)); };
    const __m128i wTL = twice(topLeft), wTR = twice(topRight), wBL = twice(bottomLeft), wBR = twice(bottomRight);
    auto weigh = [&](__m128i tl, __m128i tr, __m128i bl, __m128i br) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(tl, wTL), _mm_mullo_epi16(tr, wTR)),
                                          _mm_add_epi16(_mm_mullo_epi16(bl, wBL), _mm_mullo_epi16(br, wBR))),
                            7);
    };
    const __m128i blueRed = weigh(_mm_and_si128(pixelsTL, lowBytes), _mm_and_si128(pixelsTR, lowBytes),
                                  _mm_and_si128(pixelsBL, lowBytes), _mm_and_si128(pixelsBR, lowBytes));
    const __m128i greenAlpha = weigh(_mm_srli_epi16(pixelsTL, 8), _mm_srli_epi16(pixelsTR, 8),
                                     _mm_srli_epi16(pixelsBL, 8), _mm_srli_epi16(pixelsBR, 8));
    storeFourPixels(out + i, _mm_or_si128(blueRed, _mm_slli_epi16(greenAlpha, 8)));
    u = _mm_add_epi32(u, stepU);
    v = _mm_add_epi32(v, stepV);
  }
  return i;
}

// How many leading points of a run inside the bitmap stay clear of its last
// column and row, where a neighbour wraps to the first: columns and rows
// move linearly, so a step away from them never reaches them.
inline int32_t pointsClearOfLastColumnAndRow(const BitmapSamplerView& view, SamplePoint point, int32_t count) {
  auto clear = [count](int32_t c, int32_t step, int32_t size) -> int64_t {
    const int64_t limit = int64_t{size - 1} << 16;
    if (c >= limit) return 0;
    if (step <= 0) return count;
    return (limit - c + step - 1) / step;
  };
  return static_cast<int32_t>(
      std::min<int64_t>({clear(point.u, view.dudx, view.width), clear(point.v, view.dvdx, view.height), int64_t{count}}));
}

void version8Vector(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  // Runs inside the bitmap go four at a time; their tail and runs that
  // leave it (whose neighbours are clamped) go pixel by pixel.
  const bool guarded = view.disabledGuard != BitmapSamplerView::DisabledGuard::kVectorBilinearRunInside;
  if (count >= 4 && (!guarded || runInside(view, point, count))) {
    const int32_t clear = view.disabledGuard == BitmapSamplerView::DisabledGuard::kVectorBilinearInterior
                              ? count
                              : pointsClearOfLastColumnAndRow(view, point, count);
    int32_t done;
    if (view.dvdx == 0) {
      done = version8InsideFour<true, RunEdges::kInterior>(view, point, clear, out);
      SamplePoint rest = point;
      skipRun(view, rest, done);
      done += version8InsideFour<true, RunEdges::kWrapping>(view, rest, count - done, out + done);
    } else {
      done = version8InsideFour<false, RunEdges::kInterior>(view, point, clear, out);
      SamplePoint rest = point;
      skipRun(view, rest, done);
      done += version8InsideFour<false, RunEdges::kWrapping>(view, rest, count - done, out + done);
    }
    skipRun(view, point, done);
    out += done;
    count -= done;
  }
  walkRun(view, point, count, [&](int32_t i, int32_t x, int32_t y, int32_t u, int32_t v) {
    Version8Weights w = version8Weights<7>(u, v);
    Neighbours n = neighboursOf(view, x, y);
    __m128i top = pixelPair(Argb32::word(view, n.x0, n.y0), Argb32::word(view, n.x1, n.y0));
    __m128i bottom = pixelPair(Argb32::word(view, n.x0, n.y1), Argb32::word(view, n.x1, n.y1));
    __m128i sums = _mm_add_epi16(_mm_mullo_epi16(top, weightPair(w.topLeft, w.topRight)),
                                 _mm_mullo_epi16(bottom, weightPair(w.bottomLeft, w.bottomRight)));
    sums = _mm_add_epi16(sums, _mm_srli_si128(sums, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_srli_epi16(sums, 7));
  });
}

}  // namespace

void sampleVersion8Rgb32Vector(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  if (sampledEmptyBitmap(view, point, count, out)) return;
  if (version8AveragesArea(view)) {
    areaAverageRun32(view, point, count, out);
    return;
  }
  version8Vector(view, point, count, out);
}

void sampleNearest32Vector(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  if (sampledEmptyBitmap(view, point, count, out)) return;
  // One source pixel per device pixel along a fixed row: the row's pixels
  // in sequence, four at a time.
  if (view.dudx == 0x10000 && view.dvdx == 0 && runInside(view, point, count)) {
    const uint8_t* p = rowAt(view, point.v >> 16) + 4 * static_cast<ptrdiff_t>(point.u >> 16);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
      storeFourPixels(out + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * static_cast<ptrdiff_t>(i))));
    for (; i < count; ++i) out[i] = pixelOf(Argb32::word(view, (point.u >> 16) + i, point.v >> 16));
    skipRun(view, point, count);
    return;
  }
  if (runInside(view, point, count)) {
    nearestFour<false>(view, point, count, out);
  } else {
    nearestFour<true>(view, point, count, out);
  }
}

void sampleBilinearVector8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  bilinearVector<Indexed8>(view, point, count, out);
}
void sampleBilinearVector16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  bilinearVector<Rgb555>(view, point, count, out);
}
void sampleBilinearVector32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out) {
  bilinearVector<Argb32>(view, point, count, out);
}
