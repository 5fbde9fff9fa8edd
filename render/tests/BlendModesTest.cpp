// Tests of the blend modes: the formulas lane by lane, the worked cases, and the SSE2 form against the scalar one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "render/BlendModes.h"
#include "render/RenderSimd.h"

namespace {

// Checks the blend functions against a second, plain integer statement of each mode's arithmetic.
// A pixel pair goes through the modeTable() row for its mode, or through normalReference() where
// no row matches, and the outcome is compared with what the blend functions write over a copy of
// the destination. Modes 11 and 12 have a second reference, because their vector form rounds
// differently from the scalar one. The path override outlives the call that sets it, so the tests
// set it through a scope object.
struct SimdPathScope {
  explicit SimdPathScope(SimdPath path) { setSimdPathOverride(path); }
  // Runs on an early return from a failed ASSERT too, so a forced path does not leak into the next
  // test. It goes back to kAuto, not to the earlier setting, so an inner scope would end an outer
  // one's override.
  ~SimdPathScope() { setSimdPathOverride(SimdPath::kAuto); }
};

// Takes int so that computed lanes can be passed without narrowing errors. Nothing is clamped: a
// negative lane wraps to a large value and shows up as a mismatch.
Pixel64 px(int b, int g, int r, int a) {
  return Pixel64{static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r), static_cast<uint16_t>(a)};
}

std::string show(const Pixel64& p) {
  return "(" + std::to_string(p.blue) + "," + std::to_string(p.green) + "," + std::to_string(p.red) + "," +
         std::to_string(p.alpha) + ")";
}

// ---- The reference: the mode table written out one row at a time ----

int div255(int x) { return (x + (x >> 8) + 1) >> 8; }

// How a mode gets its result alpha: source plus the uncovered part of the destination, a sum
// capped at 255, or the mode's colour formula applied to the alpha lanes.
enum class AlphaRule { kUnion, kSaturatingSum, kLikeColour };

struct ModeRow {
  int mode;
  // Works on one premultiplied lane: source colour and alpha, then destination colour and alpha,
  // each 0..255.
  std::function<int(int sc, int sa, int dc, int da)> colour;
  AlphaRule alpha;
};

// The sum inside div255 can be negative. With Sc 60, Sa 120, Dc 51 and Da 101 it is 0 - 6060, so
// the lane is 60 + 51 - 24 = 87.
int overlayUpper(int sc, int sa, int dc, int da) { return sc + dc + div255((sa - 2 * sc) * dc + (sc - sa) * da); }
// With Sc 60, Sa 120, Dc 50 and Da 101 this is div255(15240 + 6750) = 86, one below what
// overlayUpper gives for Dc 51.
int overlayLower(int sc, int sa, int dc, int da) { return div255((2 * dc - da + 255) * sc + (255 - sa) * dc); }

const std::vector<ModeRow>& modeTable() {
  static const std::vector<ModeRow> rows = {
      {3, [](int sc, int sa, int dc, int da) { return div255(sc * (dc - da + 255) + (255 - sa) * dc); }, AlphaRule::kUnion},
      {4, [](int sc, int, int dc, int) { return sc + dc - div255(sc * dc); }, AlphaRule::kUnion},
      {5, [](int sc, int sa, int dc, int da) { return std::max(sc + div255((255 - sa) * dc), dc + div255((255 - da) * sc)); },
       AlphaRule::kUnion},
      {6, [](int sc, int sa, int dc, int da) { return std::min(sc + div255((255 - sa) * dc), dc + div255((255 - da) * sc)); },
       AlphaRule::kUnion},
      {7, [](int sc, int sa, int dc, int da) { return sc + dc - 2 * div255(std::min(dc * sa, sc * da)); }, AlphaRule::kUnion},
      {8, [](int sc, int, int dc, int) { return std::min(sc + dc, 255); }, AlphaRule::kSaturatingSum},
      {9, [](int sc, int, int dc, int) { return std::max(dc - sc, 0); }, AlphaRule::kSaturatingSum},
      {10, [](int, int sa, int dc, int) { return dc + sa - 2 * div255(sa * dc); }, AlphaRule::kUnion},
      {11, [](int, int sa, int dc, int) { return (dc * ((sa * 257 + 1) >> 8)) >> 8; }, AlphaRule::kLikeColour},
      {12, [](int, int sa, int dc, int) { return (dc * (((255 - sa) * 257 + 1) >> 8)) >> 8; }, AlphaRule::kLikeColour},
      {13,
       [](int sc, int sa, int dc, int da) {
         // The shift binds before the comparison, so an odd alpha is halved downwards: Da 101
         // gives 50, and Dc 50 takes the lower formula. Mode 14 makes the same choice from the
         // source lane and alpha.
         return dc > da >> 1 ? overlayUpper(sc, sa, dc, da) : overlayLower(sc, sa, dc, da);
       },
       AlphaRule::kUnion},
      {14,
       [](int sc, int sa, int dc, int da) {
         return sc > sa >> 1 ? overlayUpper(sc, sa, dc, da) : overlayLower(sc, sa, dc, da);
       },
       AlphaRule::kUnion},
  };
  return rows;
}

// The weight is 256 - Sa, not 255 - Sa, so a clear source keeps the destination exactly. An opaque
// source leaves a weight of 1, which the shift drops to 0 for lanes up to 255.
Pixel64 normalReference(const Pixel64& s, const Pixel64& d) {
  auto lane = [&](int sl, int dl) { return sl + ((dl * (256 - s.alpha)) >> 8); };
  return px(lane(s.blue, d.blue), lane(s.green, d.green), lane(s.red, d.red), lane(s.alpha, d.alpha));
}

Pixel64 reference(const Pixel64& s, const Pixel64& d, int mode) {
  for (const ModeRow& row : modeTable()) {
    if (row.mode != mode) continue;
    // Fixes both pixel alphas, so the calls below differ only in the lanes they pass.
    auto colour = [&](int sc, int dc) { return row.colour(sc, s.alpha, dc, d.alpha); };
    int alpha = 0;
    switch (row.alpha) {
      // The shortcut for an opaque destination changes no value: div255(255 * (255 - Sa)) is
      // exactly 255 - Sa, so the sum would be 255 as well.
      case AlphaRule::kUnion: alpha = d.alpha == 255 ? 255 : s.alpha + div255(d.alpha * (255 - s.alpha)); break;
      case AlphaRule::kSaturatingSum: alpha = std::min(s.alpha + d.alpha, 255); break;
      // Modes 11 and 12 ignore the source colour argument, so alpha is scaled by the same factor
      // as the colours.
      case AlphaRule::kLikeColour: alpha = colour(s.alpha, d.alpha); break;
    }
    return px(colour(s.blue, d.blue), colour(s.green, d.green), colour(s.red, d.red), alpha);
  }
  // Reached by modes without a row, such as 0, 1, 2 and 15.
  return normalReference(s, d);
}

// The vector form's alpha and erase: div255 of the lane times the factor.
Pixel64 vectorAlphaReference(const Pixel64& s, const Pixel64& d, int mode) {
  // Any mode but 11 is taken as erase, so callers must pass 11 or 12 only.
  const int factor = mode == 11 ? s.alpha : 255 - s.alpha;
  auto lane = [&](int dl) { return div255(dl * factor); };
  return px(lane(d.blue), lane(d.green), lane(d.red), lane(d.alpha));
}

// A valid premultiplied pixel, with the extremes 0 and 255 made likely.
Pixel64 randomPixel(std::mt19937& random) {
  auto level = [&](int limit) {
    switch (random() % 8) {
      case 0: return 0;
      case 1: return limit;
      // The + 1 makes the limit reachable and avoids a remainder by zero when the limit is 0. The
      // cast gives every return the type int, which the lambda's deduced return type needs.
      default: return static_cast<int>(random() % (limit + 1));
    }
  };
  // Alpha is drawn first because it is the upper limit for the colour lanes.
  const int a = level(255);
  return px(level(a), level(a), level(a), a);
}

// Every mode number the table names, the two normal ones, and some it does not.
const int kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 100, 255};

// The lanes are promoted to int before subtraction, so a difference below zero does not wrap.
bool lanesWithin(const Pixel64& a, const Pixel64& b, int units) {
  return std::abs(a.blue - b.blue) <= units && std::abs(a.green - b.green) <= units &&
         std::abs(a.red - b.red) <= units && std::abs(a.alpha - b.alpha) <= units;
}

TEST(BlendModes, EveryModeFollowsItsFormulaOnRandomPremultipliedPixels) {
  std::mt19937 random(106);
  for (int mode : kModes) {
    for (int trial = 0; trial < 20000; ++trial) {
      const Pixel64 s = randomPixel(random);
      const Pixel64 d = randomPixel(random);
      const Pixel64 expected = reference(s, d, mode);
      // Both functions overwrite their destination, so each gets its own copy of d.
      Pixel64 single = d;
      blendPixel(s, single, static_cast<uint8_t>(mode));
      Pixel64 spanned = d;
      blendSpanScalar(&s, &spanned, 1, static_cast<uint8_t>(mode), BlendSource::kSpan);
      ASSERT_EQ(single, expected) << "mode " << mode << " s " << show(s) << " d " << show(d);
      ASSERT_EQ(spanned, expected) << "mode " << mode << " s " << show(s) << " d " << show(d);
    }
  }
}

// Every result lane stays within 0..255, which the packed-word over rule
// needs of whatever is composed next. Colour may pass alpha by a rounding
// unit or two: the colour and alpha formulas floor separately.
TEST(BlendModes, ResultLanesStayWithinAByte) {
  std::mt19937 random(7);
  int largestExcess = 0;
  for (int mode : kModes) {
    for (int trial = 0; trial < 20000; ++trial) {
      const Pixel64 s = randomPixel(random);
      Pixel64 d = randomPixel(random);
      blendPixel(s, d, static_cast<uint8_t>(mode));
      ASSERT_TRUE(d.blue <= 255 && d.green <= 255 && d.red <= 255 && d.alpha <= 255)
          << "mode " << mode << " s " << show(s) << " gives " << show(d);
      // Starts from 0, so only colour lanes above their alpha count.
      largestExcess = std::max({largestExcess, d.blue - d.alpha, d.green - d.alpha, d.red - d.alpha});
    }
  }
  EXPECT_LE(largestExcess, 2);
}

TEST(BlendModes, WorkedCases) {
  struct Case {
    const char* what;
    int mode;
    Pixel64 s;
    Pixel64 d;
    Pixel64 expected;
  };
  // Every case must hold exactly on both paths. Modes 11 and 12 therefore appear only with source
  // alpha 0 or 255, where the two roundings agree; alpha 128 on a lane of 255 would give 127 in
  // scalar form and 128 in vector form.
  const Case cases[] = {
      {"multiply opaque on opaque is div255(Sc x Dc)", 3, px(200, 100, 255, 255), px(100, 255, 7, 255),
       px(div255(200 * 100), div255(100 * 255), div255(255 * 7), 255)},
      {"screen of white gives white", 4, px(255, 255, 255, 255), px(12, 200, 0, 255), px(255, 255, 255, 255)},
      {"screen of white over translucent gives white", 4, px(255, 255, 255, 255), px(10, 20, 30, 40), px(255, 255, 255, 255)},
      {"difference of equal opaque colours is black", 7, px(90, 180, 33, 255), px(90, 180, 33, 255), px(0, 0, 0, 255)},
      {"add saturates every lane", 8, px(200, 10, 200, 200), px(100, 10, 100, 100), px(255, 20, 255, 255)},
      {"subtract of a larger source gives zero", 9, px(200, 150, 100, 200), px(100, 50, 100, 100), px(0, 0, 0, 255)},
      {"alpha with a clear source clears everything", 11, px(0, 0, 0, 0), px(40, 50, 60, 200), px(0, 0, 0, 0)},
      {"alpha with an opaque source keeps the destination", 11, px(1, 2, 3, 255), px(40, 50, 60, 200), px(40, 50, 60, 200)},
      {"erase with an opaque source clears everything", 12, px(9, 9, 9, 255), px(40, 50, 60, 200), px(0, 0, 0, 0)},
      {"erase with a clear source keeps the destination", 12, px(0, 0, 0, 0), px(40, 50, 60, 200), px(40, 50, 60, 200)},
      // Dc = Da >> 1 = 50: the second formula, div255((2 Dc - Da + 255) Sc + (255 - Sa) Dc).
      {"overlay at exactly half the alpha takes the second formula", 13, px(60, 60, 60, 120), px(50, 50, 50, 101),
       px(div255(254 * 60 + 135 * 50), div255(254 * 60 + 135 * 50), div255(254 * 60 + 135 * 50), 120 + div255(101 * 135))},
      {"overlay just above half takes the first formula", 13, px(60, 60, 60, 120), px(51, 51, 51, 101),
       px(60 + 51 + div255(0 * 51 + (-60) * 101), 60 + 51 + div255(0 * 51 + (-60) * 101),
          60 + 51 + div255(0 * 51 + (-60) * 101), 120 + div255(101 * 135))},
      // max(10 + div255(225 x 100), 100 + 0) = max(98, 100).
      {"lighten keeps the lighter lane and an opaque destination stays opaque", 5, px(10, 10, 10, 30),
       px(100, 100, 100, 255), px(100, 100, 100, 255)},
      {"an unknown mode composes normally", 15, px(50, 60, 70, 128), px(200, 200, 200, 255),
       px(50 + 100, 60 + 100, 70 + 100, 128 + 127)},
  };
  for (const Case& c : cases) {
    for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
      SimdPathScope scope(path);
      Pixel64 d = c.d;
      blendPixel(c.s, d, static_cast<uint8_t>(c.mode));
      EXPECT_EQ(d, c.expected) << c.what << ": blendPixel gives " << show(d);
      Pixel64 span[3] = {c.d, c.d, c.d};
      // The source is a single pixel, so kConstant is required: kSpan would read past it.
      blendSpan(&c.s, span, 3, static_cast<uint8_t>(c.mode), BlendSource::kConstant);
      for (const Pixel64& p : span) {
        EXPECT_EQ(p, c.expected) << c.what << ": blendSpan (path " << static_cast<int>(path) << ") gives " << show(p);
      }
    }
  }
}

// One span of each source kind through both forms; the odd lengths reach the
// half-register tail of the vector form.
TEST(BlendModes, VectorFormEqualsScalarFormOnRandomSpans) {
  std::mt19937 random(2106);
  for (int mode : kModes) {
    for (BlendSource source : {BlendSource::kSpan, BlendSource::kConstant}) {
      for (int32_t n = 0; n <= 37; ++n) {
        // Keeps one source pixel at n = 0, so s.data() still points at an element.
        std::vector<Pixel64> s(std::max(n, 1));
        // The extra last pixel holds the guard.
        std::vector<Pixel64> d(n + 1);
        for (Pixel64& p : s) p = randomPixel(random);
        for (Pixel64& p : d) p = randomPixel(random);
        // Its lanes lie above 255, so it cannot be mistaken for a pixel from randomPixel.
        const Pixel64 guard = px(1234, 2345, 3456, 4567);
        d[n] = guard;
        std::vector<Pixel64> scalar = d;
        std::vector<Pixel64> vector = d;
        blendSpanScalar(s.data(), scalar.data(), n, static_cast<uint8_t>(mode), source);
        blendSpanVector(s.data(), vector.data(), n, static_cast<uint8_t>(mode), source);
        ASSERT_EQ(vector[n], guard) << "the vector form wrote past the span";
        ASSERT_EQ(scalar[n], guard) << "the scalar form wrote past the span";
        for (int32_t i = 0; i < n; ++i) {
          const Pixel64& si = source == BlendSource::kConstant ? s[0] : s[i];
          // d is still the untouched input here, as both forms worked on copies. The scalar result
          // is tied to the reference first, so the comparison of vector with scalar below ties the
          // vector form to it too.
          ASSERT_EQ(scalar[i], reference(si, d[i], mode)) << "mode " << mode << " pixel " << i;
          if (mode == 11 || mode == 12) {
            ASSERT_EQ(vector[i], vectorAlphaReference(si, d[i], mode)) << "mode " << mode << " pixel " << i;
            ASSERT_TRUE(lanesWithin(vector[i], scalar[i], 1)) << "mode " << mode << " pixel " << i;
          } else {
            ASSERT_EQ(vector[i], scalar[i]) << "mode " << mode << " pixel " << i << " s " << show(si) << " d "
                                            << show(d[i]);
          }
        }
      }
    }
  }
}

// The vector form's alpha and erase agree with the scalar ones within one
// unit over every destination lane and source alpha.
TEST(BlendModes, VectorAlphaAndEraseStayWithinOneUnitEverywhere) {
  for (int mode : {11, 12}) {
    for (int sa = 0; sa <= 255; ++sa) {
      std::vector<Pixel64> d(256);
      // Alpha 255 keeps every lane value from 0 to 255 a valid premultiplied colour.
      for (int lane = 0; lane < 256; ++lane) d[lane] = px(lane, lane, lane, 255);
      std::vector<Pixel64> scalar = d;
      std::vector<Pixel64> vector = d;
      // The colour lanes can stay 0, since these modes use only the source alpha.
      const Pixel64 s = px(0, 0, 0, sa);
      blendSpanScalar(&s, scalar.data(), 256, static_cast<uint8_t>(mode), BlendSource::kConstant);
      blendSpanVector(&s, vector.data(), 256, static_cast<uint8_t>(mode), BlendSource::kConstant);
      for (int lane = 0; lane < 256; ++lane) {
        ASSERT_TRUE(lanesWithin(vector[lane], scalar[lane], 1)) << "mode " << mode << " Sa " << sa << " lane " << lane;
      }
    }
  }
}

TEST(BlendModes, BlendSpanTakesTheChosenForm) {
  const Pixel64 s = px(0, 0, 0, 128);
  // Find a lane where the two alpha forms differ, then check blendSpan picks
  // the form the path asks for.
  for (int lane = 0; lane < 256; ++lane) {
    // The destination alpha of 255 already separates the references at source alpha 128: 255 * 128
    // >> 8 is 127, while div255(255 * 128) is 128.
    const Pixel64 start = px(lane, lane, lane, 255);
    Pixel64 scalar = start;
    Pixel64 vector = start;
    blendSpanScalar(&s, &scalar, 1, 11, BlendSource::kConstant);
    blendSpanVector(&s, &vector, 1, 11, BlendSource::kConstant);
    // Equal results could not show which form blendSpan took.
    if (scalar == vector) continue;
    for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
      SimdPathScope scope(path);
      Pixel64 chosen = start;
      blendSpan(&s, &chosen, 1, 11, BlendSource::kConstant);
      // Asked while the scope is alive, so the expectation follows the path in effect, even if a
      // request for kVector is not granted.
      EXPECT_EQ(chosen, renderUsesVectorPath() ? vector : scalar) << "lane " << lane;
    }
    // One separating lane is enough; the failure below is reached only when there is none.
    return;
  }
  FAIL() << "no lane separates the two forms of the alpha mode";
}

}  // namespace
