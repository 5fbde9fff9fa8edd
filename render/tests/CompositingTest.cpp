// Tests of the over rule on spans: worked pixels, and the SSE2 forms against the scalar ones on random spans.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/Compositing.h"
#include "render/RenderSimd.h"

namespace {

// Forces one form for the dispatching calls until the end of the block, also when a failed
// assertion returns early. The destructor goes back to automatic choice and not to the path set
// before, so scopes must not be nested.
struct SimdPathScope {
  explicit SimdPathScope(SimdPath path) { setSimdPathOverride(path); }
  ~SimdPathScope() { setSimdPathOverride(SimdPath::kAuto); }
};

Pixel64 randomPremultiplied(std::mt19937& random) {
  uint16_t alpha = static_cast<uint16_t>(random() % 256);
  // A third of the pixels are opaque or clear, where the factor is 1 or 256.
  switch (random() % 6) {
    case 0: alpha = 0; break;
    case 1: alpha = 255; break;
    default: break;
  }
  // A lane is at most alpha, as premultiplied colour requires; the + 1 also avoids a modulo by
  // zero for clear pixels. That bound keeps the over rule's results within 255.
  auto lane = [&] { return static_cast<uint16_t>(random() % (alpha + 1u)); };
  return Pixel64{lane(), lane(), lane(), alpha};
}

// The rule lane by lane.
Pixel64 over(const Pixel64& s, const Pixel64& d) {
  // The factor is 256 - alpha, so a clear source keeps the destination exactly, while at alpha 255
  // the factor 1 shifts any lane up to 255 down to 0.
  auto lane = [&](uint16_t sl, uint16_t dl) { return static_cast<uint16_t>(sl + (dl * (256 - s.alpha) >> 8)); };
  return Pixel64{lane(s.blue, d.blue), lane(s.green, d.green), lane(s.red, d.red), lane(s.alpha, d.alpha)};
}

TEST(ComposeOver, WorkedPixels) {
  struct Case {
    const char* what;
    Pixel64 source, destination, expected;
  };
  // Half over opaque, by lanes: 64 + (200 * 128 >> 8) = 164, 64 + 50 = 114, 64 + 25 = 89, and
  // alpha 128 + 127 = 255, the last two products rounded down.
  const Case cases[] = {
      {"an opaque source replaces", {10, 20, 30, 255}, {200, 100, 50, 255}, {10, 20, 30, 255}},
      {"a clear source keeps", {0, 0, 0, 0}, {200, 100, 50, 77}, {200, 100, 50, 77}},
      {"half over opaque", {64, 64, 64, 128}, {200, 100, 50, 255}, {164, 114, 89, 255}},
      {"over a clear destination", {64, 32, 16, 128}, {0, 0, 0, 0}, {64, 32, 16, 128}},
  };
  for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
    SimdPathScope scope(path);
    for (const Case& c : cases) {
      // Two of these 64-bit pixels fill an SSE2 register, so a span of three also has an odd
      // pixel.
      Pixel64 span[3] = {c.destination, c.destination, c.destination};
      Pixel64 sources[3] = {c.source, c.source, c.source};
      composeOver(sources, span, 3);
      for (const Pixel64& p : span) EXPECT_EQ(p, c.expected) << c.what;
      Pixel64 constant[3] = {c.destination, c.destination, c.destination};
      composeOverConstant(c.source, constant, 3);
      for (const Pixel64& p : constant) EXPECT_EQ(p, c.expected) << c.what << " (constant)";
    }
  }
}

TEST(ComposeOver, BothFormsFollowTheRuleOnRandomSpansAndWriteOnlyTheSpan) {
  std::mt19937 random(104);
  const Pixel64 guard{0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
  // Length 0 is included: the vectors then hold the guard alone, and nothing may be written.
  for (int32_t n = 0; n <= 300; ++n) {
    std::vector<Pixel64> source(n + 1), destination(n + 1);
    for (int32_t i = 0; i < n; ++i) source[i] = randomPremultiplied(random), destination[i] = randomPremultiplied(random);
    destination[n] = guard;
    Pixel64 colour = randomPremultiplied(random);
    // The expected spans end in the guard as well, so comparing whole vectors also catches a write
    // one pixel past the end.
    std::vector<Pixel64> expected(n + 1, guard), expectedConstant(n + 1, guard);
    for (int32_t i = 0; i < n; ++i) {
      expected[i] = over(source[i], destination[i]);
      expectedConstant[i] = over(colour, destination[i]);
    }
    struct Form {
      const char* name;
      void (*span)(const Pixel64*, Pixel64*, int32_t);
      void (*constant)(const Pixel64&, Pixel64*, int32_t);
    };
    // The forms are called directly, so no path override is needed here.
    for (const Form& form : {Form{"scalar", composeOverScalar, composeOverConstantScalar},
                             Form{"vector", composeOverVector, composeOverConstantVector}}) {
      // Composition works in place, so each form gets fresh copies of the same destination.
      std::vector<Pixel64> out = destination, outConstant = destination;
      form.span(source.data(), out.data(), n);
      form.constant(colour, outConstant.data(), n);
      ASSERT_EQ(out, expected) << form.name << " length " << n;
      ASSERT_EQ(outConstant, expectedConstant) << form.name << " length " << n;
    }
  }
}

}  // namespace
