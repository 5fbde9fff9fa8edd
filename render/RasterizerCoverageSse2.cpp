// SSE2 forms of the coverage resolution: the colour sum, the running partial pixel and the single-pixel store, one pixel in the low half of a register.
#include <emmintrin.h>

#include <cstring>

#include "render/CoverageResolve.h"
#include "render/CoverageRun.h"
#include "render/FillNode.h"
#include "render/FillSpans.h"
#include "render/GlyphFill.h"
#include "render/Rasterizer.h"

namespace {

inline __m128i load(const Pixel64& p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p)); }

inline Pixel64 toPixel(__m128i v) {
  Pixel64 p;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&p), v);
  return p;
}

// upper over lower. The saturating subtraction gives factor 0 for an alpha
// above 256; on valid pixels the lanes equal the masked packed-word form.
inline __m128i over(__m128i upper, __m128i lower) {
  const __m128i factor = _mm_subs_epu16(_mm_set1_epi16(256), _mm_shufflelo_epi16(upper, 0xFF));
  return _mm_add_epi16(upper, _mm_srli_epi16(_mm_mullo_epi16(lower, factor), 8));
}

inline __m128i times(__m128i v, int32_t n) { return _mm_mullo_epi16(v, _mm_set1_epi16(static_cast<int16_t>(n))); }

inline __m128i colourAt(FillNode& fill, int32_t row, int32_t px) { return load(fill_node::colourAt(fill, row, px)); }
inline __m128i opaqueColourAt(FillNode& fill, int32_t row, int32_t px) {
  return load(fill_node::opaqueColourAt(fill, row, px));
}

// A recorded list that needs no background, composed at the pixel from
// its bottom entry's colour up; inline, as most lists are of this kind.
inline __m128i composeListAlone(const CoverageRun& run, int32_t subRow, int32_t row, int32_t px) {
  FillNode* const* list = run.lists[subRow];
  int32_t index = run.counts[subRow] - 1;
  __m128i colour = colourAt(*list[index], row, px);
  while (--index >= 0) colour = over(colourAt(*list[index], row, px), colour);
  return colour;
}

}  // namespace

// A stack of solid fills composed alone, its colour kept, as in the scalar
// form, in the vector form's slot.
const CoverageSum& coverage_run::composedSolidVector(FillStack& stack) {
  constexpr uint8_t kForm = 1u << static_cast<int>(ComposeForm::kVector);
  CoverageSum& composed = stack.composed[static_cast<int>(ComposeForm::kVector)];
  if ((stack.composedForms & kForm) == 0) {
    // Solid colours do not depend on the pixel.
    int32_t index = stack.count - 1;
    __m128i colour = load(stack.fills[index]->colour);
    while (--index >= 0) colour = over(load(stack.fills[index]->colour), colour);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&composed), colour);
    stack.composedForms |= composedBits(ComposeForm::kVector, composed);
  }
  return composed;
}

namespace {

// A list that needs no background composed at the pixel.
inline __m128i composedAlone(const CoverageRun& run, int32_t subRow, int32_t row, int32_t px) {
  FillStack& stack = *run.lists.stacks[subRow];
  if (stack.nonSolid != 0) return composeListAlone(run, subRow, row, px);
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&coverage_run::composedSolid(stack, ComposeForm::kVector)));
}

// One recorded list composed at the pixel, as the scalar form composes it.
__m128i composeList(Rasterizer& rasterizer, CoverageRun& run, int32_t subRow, int32_t px) {
  FillNode** list = run.lists[subRow];
  int32_t index = run.counts[subRow] - 1;
  const int32_t row = rasterizer.rowY;
  if (run.needsBackground == 0) return composeListAlone(run, subRow, row, px);
  Pixel64 below;
  rasterizer.rowReader(rasterizer, px, px + 1, &below);
  __m128i pixel = load(below);
  while (index >= 0) {
    FillNode& fill = *list[index];
    if (fill.layerStack != nullptr) {
      Pixel64 layered = toPixel(pixel);
      const int32_t remaining = composeLayersPixel(rasterizer, list, index + 1, px, &layered, -1);
      pixel = load(layered);
      if (remaining <= index) {
        index = remaining - 1;
        continue;
      }
    }
    if (fill.kind == static_cast<uint8_t>(FillKind::kGlyphCoverage)) {
      Pixel64 composed = toPixel(pixel);
      glyph_fill::composePixel(fill, row, px, composed);
      pixel = load(composed);
    } else {
      pixel = over(colourAt(fill, row, px), pixel);
    }
    --index;
  }
  return pixel;
}

__m128i colourSumLanes(Rasterizer& rasterizer, CoverageRun& run, int32_t px) {
  const int32_t subRows = run.subRows;
  const int32_t row = rasterizer.rowY;
  if (run.translucent == 0) {
    if (run.listsDiffer == 0) return times(opaqueColourAt(*run.lists[subRows - 1][0], row, px), subRows);
    __m128i sum = _mm_setzero_si128();
    for (int32_t subRow = 0; subRow < subRows; ++subRow)
      sum = _mm_add_epi16(sum, opaqueColourAt(*run.lists[subRow][0], row, px));
    return sum;
  }
  if (run.needsBackground == 0) {
    if (run.listsDiffer == 0) return times(composedAlone(run, subRows - 1, row, px), subRows);
    __m128i sum = _mm_setzero_si128();
    for (int32_t subRow = subRows - 1; subRow >= 0; --subRow)
      sum = _mm_add_epi16(sum, composedAlone(run, subRow, row, px));
    return sum;
  }
  // Lists that read the target are composed each time.
  if (run.listsDiffer == 0) return times(composeList(rasterizer, run, subRows - 1, px), subRows);
  __m128i sum = _mm_setzero_si128();
  for (int32_t subRow = subRows - 1; subRow >= 0; --subRow)
    sum = _mm_add_epi16(sum, composeList(rasterizer, run, subRow, px));
  return sum;
}

// The resolution's arithmetic with the running pixel in a register. Its
// store is made when the alpha sum is non-zero, as in the scalar form.
struct VectorForm {
  Rasterizer& rasterizer;
  __m128i averageShift;
  __m128i flushShift;
  __m128i partial = _mm_setzero_si128();

  __m128i colourSum(CoverageRun& run, int32_t px) { return colourSumLanes(rasterizer, run, px); }
  bool solidColour(FillStack& stack, CoverageSum& colour) {
    colour = coverage_run::composedSolid(stack, ComposeForm::kVector);
    return coverage_run::isValidColour(colour);
  }
  static constexpr ComposeForm form() { return ComposeForm::kVector; }
  // Rasterizer::composeStack of a list; inline for a list of plain
  // translucent solid fills on the 32-bit reader and writer, where it reads
  // the pixels, lays every fill on them bottom first with the constant over
  // rule of the span compositing and writes them back, four at a time: the
  // same lanes as the reader, the span compositing and the writer make,
  // without the passes over a span buffer between them.
  void composeList(int32_t p0, int32_t p1, FillStack& list) {
    if (list.spanRule == kSpanRuleUnknown) list.spanRule = coverage_run::spanRuleOf(list);
    const FillNode& bottom = *list.fills[list.count - 1];
    if (list.spanRule == kSpanRulePlainOver && bottom.blendMode == 0 && rasterizer.rowWriter == writeRow32Vector) {
      writeMergedColour(p0, p1, list);
      return;
    }
    if (list.spanRule != kSpanRulePlainOver || bottom.blendMode == 0 || rasterizer.rowReader != readRow32Vector ||
        rasterizer.rowWriter != writeRow32Vector) {
      rasterizer.composeStack(p0, p1, list.fills, list.count);
      return;
    }
    uint8_t* at = rasterizer.rowPointer + (static_cast<ptrdiff_t>(p0) + rasterizer.xOffset) * 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = rasterizer.format == 7 ? _mm_set1_epi32(static_cast<int>(0xFF000000u)) : zero;
    const int32_t count = list.count;
    int32_t px = p0;
    if (p1 - px >= 4) {
      // Each fill's colour and factor in both pixels of a register, bottom
      // fill first.
      __m128i colours[kCoverageListEntries];
      __m128i factors[kCoverageListEntries];
      for (int32_t i = 0; i < count; ++i) {
        const __m128i one = load(list.fills[count - 1 - i]->colour);
        colours[i] = _mm_unpacklo_epi64(one, one);
        factors[i] = _mm_subs_epu16(_mm_set1_epi16(256), _mm_shufflehi_epi16(_mm_shufflelo_epi16(colours[i], 0xFF), 0xFF));
      }
      for (; px + 4 <= p1; px += 4, at += 16) {
        const __m128i four = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), alpha);
        __m128i low = _mm_unpacklo_epi8(four, zero);
        __m128i high = _mm_unpackhi_epi8(four, zero);
        for (int32_t i = 0; i < count; ++i) {
          low = _mm_add_epi16(colours[i], _mm_srli_epi16(_mm_mullo_epi16(low, factors[i]), 8));
          high = _mm_add_epi16(colours[i], _mm_srli_epi16(_mm_mullo_epi16(high, factors[i]), 8));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(low, high));
      }
    }
    for (; px < p1; ++px, at += 4) {
      uint32_t stored;
      std::memcpy(&stored, at, sizeof stored);
      __m128i pixel = _mm_unpacklo_epi8(_mm_or_si128(_mm_cvtsi32_si128(static_cast<int>(stored)), alpha), zero);
      for (int32_t index = count - 1; index >= 0; --index) pixel = over(load(list.fills[index]->colour), pixel);
      const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(pixel, pixel)));
      std::memcpy(at, &v, sizeof v);
    }
  }
  // composeStack of a list of plain solid fills over an opaque solid one:
  // they merge into one colour, which the 32-bit writer packs alike into
  // every pixel. The merge is the scalar composition of the list alone,
  // kept with the stack, whose words are the pixel's lanes in order.
  void writeMergedColour(int32_t p0, int32_t p1, FillStack& list) {
    const __m128i one =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&coverage_run::composedSolid(list, ComposeForm::kScalar)));
    const __m128i packed = _mm_packus_epi16(one, one);
    const __m128i four = _mm_shuffle_epi32(packed, 0);
    const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
    uint8_t* at = rasterizer.rowPointer + (static_cast<ptrdiff_t>(p0) + rasterizer.xOffset) * 4;
    int32_t px = p0;
    for (; px + 4 <= p1; px += 4, at += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four);
    for (; px < p1; ++px, at += 4) std::memcpy(at, &v, sizeof v);
  }
  // Each pixel's sum is laid over the row by the over rule, as the 32-bit
  // reader, the single-pixel store and the writer lay it; a pixel of no
  // colour is left as it is. The changes and the running colour are added
  // as 64-bit numbers (coverage_columns::numberOf), two a register.
  template <int32_t Factor>
  CoverageSum resolveColumns(int32_t p0, int32_t p1, CoverageSum* columns, CoverageSum running) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lanes = _mm_set1_epi32(0x00FF00FF);
    const __m128i full = _mm_set1_epi16(256);
    // The running colour in both halves.
    __m128i run = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&running));
    run = _mm_unpacklo_epi64(run, run);
    uint8_t* at = rasterizer.rowPointer + (static_cast<ptrdiff_t>(p0) + rasterizer.xOffset) * 4;
    auto* entries = reinterpret_cast<__m128i*>(columns);
    // The sum of a pixel's sub-columns, its changes cleared.
    auto pixelSum = [&]() {
      // d0, d0 + d1 (and d2, d2 + d3): the running colour's steps.
      __m128i a = _mm_loadu_si128(entries);
      a = _mm_add_epi64(a, _mm_slli_si128(a, 8));
      _mm_storeu_si128(entries, zero);
      __m128i sum;
      if constexpr (Factor == 4) {
        __m128i b = _mm_loadu_si128(entries + 1);
        b = _mm_add_epi64(b, _mm_slli_si128(b, 8));
        _mm_storeu_si128(entries + 1, zero);
        // The four running colours less `run` each: d0 and d0 + d1, then
        // d0 + d1 + d2 and the total.
        const __m128i upper = _mm_add_epi64(b, _mm_unpackhi_epi64(a, a));
        const __m128i pair = _mm_add_epi64(a, upper);
        sum = _mm_add_epi64(_mm_add_epi64(pair, _mm_unpackhi_epi64(pair, pair)), _mm_slli_epi64(run, 2));
        run = _mm_add_epi64(run, _mm_unpackhi_epi64(upper, upper));
      } else {
        const __m128i total = _mm_unpackhi_epi64(a, a);
        sum = _mm_add_epi64(_mm_add_epi64(a, total), _mm_slli_epi64(run, 1));
        run = _mm_add_epi64(run, total);
      }
      entries += Factor / 2;
      return sum;
    };
    constexpr int32_t kShift = Factor == 4 ? 4 : 2;
    // Pixels with no change, which are many, each take Factor times the
    // running colour: its colour and factor in both halves, made again
    // once the running colour has changed.
    bool stale = true;
    bool coloured = false;
    const int32_t takeAsUnchanged =
        rasterizer.coverage.disabledGuard == CoverageIntervals::DisabledGuard::kUnchangedPixelsOnly ? 0xFFFF : 0;
    __m128i constantColour = zero, constantFactor = zero;
    int32_t px = p0;
    // Two pixels a step, laid over the row together.
    for (; px + 2 <= p1; px += 2, at += 8) {
      // Their changes: d0..d3 of the first pixel and d4..d7 of the second
      // (d0, d1 and d2, d3 at factor 2), two a register.
      const __m128i e0 = _mm_loadu_si128(entries);
      const __m128i e1 = _mm_loadu_si128(entries + 1);
      const __m128i e2 = Factor == 4 ? _mm_loadu_si128(entries + 2) : zero;
      const __m128i e3 = Factor == 4 ? _mm_loadu_si128(entries + 3) : zero;
      __m128i changes = _mm_or_si128(e0, e1);
      if constexpr (Factor == 4) changes = _mm_or_si128(changes, _mm_or_si128(e2, e3));
      if ((_mm_movemask_epi8(_mm_cmpeq_epi32(changes, zero)) | takeAsUnchanged) == 0xFFFF) {
        // Their changes are clear already.
        entries += Factor;
        if (stale) {
          stale = false;
          coloured = _mm_cvtsi128_si64(run) != 0;
          constantColour = _mm_and_si128(_mm_srli_epi32(_mm_slli_epi64(run, kShift / 2), kShift), lanes);
          constantFactor =
              _mm_subs_epu16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(constantColour, 0xFF), 0xFF));
        }
        // No colour leaves the row as it is.
        if (!coloured) continue;
        const __m128i below = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
        const __m128i out = _mm_add_epi16(constantColour, _mm_srli_epi16(_mm_mullo_epi16(below, constantFactor), 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(out, out));
        continue;
      }
      stale = true;
      for (int32_t i = 0; i < Factor; ++i) _mm_storeu_si128(entries + i, zero);
      entries += Factor;
      // A pixel whose running colour before it is r and whose changes
      // d0..d3 add up to D sums 4r + 4d0 + 3d1 + 2d2 + d3, which is
      // 4(r + D) - (d1 + 2d2 + 3d3); at factor 2, 2(r + D) - d1. Both
      // pixels at once: their totals, the weighted changes, the running
      // colours after each and the sums.
      __m128i totals, weighted;
      if constexpr (Factor == 4) {
        const __m128i p = _mm_add_epi64(e0, e1);  // d0 + d2, d1 + d3
        const __m128i q = _mm_add_epi64(e2, e3);  // d4 + d6, d5 + d7
        const __m128i odd = _mm_unpackhi_epi64(p, q);
        totals = _mm_add_epi64(_mm_unpacklo_epi64(p, q), odd);
        const __m128i last = _mm_add_epi64(_mm_unpacklo_epi64(e1, e3), _mm_unpackhi_epi64(e1, e3));  // d2 + d3, d6 + d7
        weighted = _mm_add_epi64(odd, _mm_add_epi64(last, last));
      } else {
        weighted = _mm_unpackhi_epi64(e0, e1);
        totals = _mm_add_epi64(_mm_unpacklo_epi64(e0, e1), weighted);
      }
      const __m128i runs = _mm_add_epi64(run, _mm_add_epi64(totals, _mm_slli_si128(totals, 8)));
      run = _mm_unpackhi_epi64(runs, runs);
      // Sums of no colour are laid over the row too: they leave its bytes
      // as they are, and are too rare to pass over.
      const __m128i sums = _mm_sub_epi64(_mm_slli_epi64(runs, kShift / 2), weighted);
      const __m128i colour = _mm_and_si128(_mm_srli_epi32(sums, kShift), lanes);
      const __m128i factor = _mm_subs_epu16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(colour, 0xFF), 0xFF));
      const __m128i below = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
      const __m128i out = _mm_add_epi16(colour, _mm_srli_epi16(_mm_mullo_epi16(below, factor), 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(out, out));
    }
    if (px < p1) {
      const __m128i sum = pixelSum();
      if (_mm_cvtsi128_si64(sum) != 0) {
        const __m128i colour = _mm_and_si128(_mm_srli_epi32(sum, kShift), lanes);
        const __m128i factor = _mm_subs_epu16(full, _mm_shufflelo_epi16(colour, 0xFF));
        uint32_t stored;
        std::memcpy(&stored, at, sizeof stored);
        const __m128i below = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(stored)), zero);
        const __m128i out = _mm_add_epi16(colour, _mm_srli_epi16(_mm_mullo_epi16(below, factor), 8));
        const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
        std::memcpy(at, &v, sizeof v);
      }
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&running), run);
    return running;
  }
  // n changes, two a register (n is even).
  static void clearColumns(int32_t n, CoverageSum* columns) {
    auto* entries = reinterpret_cast<__m128i*>(columns);
    for (int32_t i = 0; i < n / 2; ++i) _mm_storeu_si128(entries + i, _mm_setzero_si128());
  }

  // colourSum of a run of solid fills that need no background.
  __m128i uniformSum(CoverageRun& run) {
    __m128i sum = _mm_setzero_si128();
    for (int32_t subRow = 0; subRow < run.subRows; ++subRow) sum = _mm_add_epi16(sum, composedAlone(run, subRow, 0, 0));
    return sum;
  }
  static __m128i keptSum(const CoverageSum& sum) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&sum)); }
  static __m128i keptSum(const CoverageRun& run) { return keptSum(run.keptSum); }
  void addPartial(int32_t px, int32_t n, __m128i sum) {
    if (rasterizer.partialX != px) {
      flushPartial();
      rasterizer.partialX = px;
    }
    partial = _mm_add_epi16(partial, times(sum, n));
  }
  // An opaque pixel on a 32-bit target is stored here: its lanes are
  // bytes already, so packing them gives what storeOpaquePixel writes.
  void flushPartial() {
    if (_mm_extract_epi16(partial, 3) != 0) {
      const __m128i pixel = _mm_and_si128(_mm_srl_epi16(partial, flushShift), _mm_set1_epi16(0xFF));
      if (_mm_extract_epi16(pixel, 3) == 255 && (rasterizer.format == 7 || rasterizer.format == 8) &&
          rasterizer.rowPointer != nullptr) {
        const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(pixel, pixel)));
        std::memcpy(rasterizer.rowPointer + (static_cast<ptrdiff_t>(rasterizer.partialX) + rasterizer.xOffset) * 4, &v,
                    sizeof v);
      } else {
        rasterizer.storePixelVector(rasterizer.partialX, toPixel(pixel));
      }
    }
    partial = _mm_setzero_si128();
  }
  Pixel64 average(__m128i sum) const {
    return toPixel(_mm_and_si128(_mm_srl_epi16(sum, averageShift), _mm_set1_epi16(0xFF)));
  }
};

}  // namespace

namespace coverage_run {

CoverageSum colourSumVector(Rasterizer& rasterizer, CoverageRun& run, int32_t px) {
  const Pixel64 lanes = toPixel(colourSumLanes(rasterizer, run, px));
  return CoverageSum{lanes.blue | static_cast<uint32_t>(lanes.green) << 16,
                     lanes.red | static_cast<uint32_t>(lanes.alpha) << 16};
}

}  // namespace coverage_run

void Rasterizer::accumulateCoverageVector() {
  const int32_t averageShift = aaFactor == 4 ? 2 : 1;
  VectorForm form{*this, _mm_cvtsi32_si128(averageShift), _mm_cvtsi32_si128(2 * averageShift)};
  coverage_resolve::resolveRow(*this, form);
  partialSums[0] = partialSums[1] = 0;
}

void Rasterizer::storePixelVector(int32_t x, const Pixel64& pixel) {
  if (rowPointer == nullptr) return;
  const ptrdiff_t column = static_cast<ptrdiff_t>(x) + xOffset;
  const __m128i source = load(pixel);
  if (pixel.alpha == 255) {
    storeOpaquePixel(x, pixel);
    return;
  }
  // The 32-bit reader and writer of the vector path, inline: the pixel's
  // bytes widen to lanes and the composed lanes pack back with saturation.
  if (rowReader == readRow32Vector && rowWriter == writeRow32Vector) {
    uint8_t* at = rowPointer + column * 4;
    uint32_t stored;
    std::memcpy(&stored, at, sizeof stored);
    if (format == 7) stored |= 0xFF000000u;
    const __m128i below = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(stored)), _mm_setzero_si128());
    const __m128i composed = over(source, below);
    const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(composed, composed)));
    std::memcpy(at, &v, sizeof v);
    return;
  }
  Pixel64 below;
  rowReader(*this, x, x + 1, &below);
  const Pixel64 composed = toPixel(over(source, load(below)));
  rowWriter(*this, x, x + 1, &composed);
}
