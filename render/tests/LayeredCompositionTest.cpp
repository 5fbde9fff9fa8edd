// Tests of the layered composition: fills grouped by layer, layer transforms, alpha and erase layers, and the per-pixel twin.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "render/BlendModes.h"
#include "render/Compositing.h"
#include "render/FillSpans.h"
#include "render/RenderLayerStack.h"
#include "render/tests/FillTestSupport.h"

namespace {

using fill_test::Canvas;
using fill_test::SimdPathScope;
using fill_test::SolidFill;

std::string show(const Pixel64& p) {
  return "(" + std::to_string(p.blue) + "," + std::to_string(p.green) + "," + std::to_string(p.red) + "," +
         std::to_string(p.alpha) + ")";
}

// One level of a fill's layer stack.
struct Level {
  int16_t id;
  uint8_t kind;
  const ColourTransform* transform = nullptr;
};

// Gives a fill a copy of a stack of these levels, as adding its shape does.
void giveLayers(FillNode& fill, const std::vector<Level>& levels) {
  RenderLayerStack stack;
  for (const Level& level : levels) {
    stack.ids[stack.count] = level.id;
    stack.kinds[stack.count] = level.kind;
    layer_stack::setEntry(stack, stack.count, level.transform);
    ++stack.count;
  }
  ASSERT_TRUE(fill_node::assignLayerStack(fill, stack));
  layer_stack::releaseEntries(stack);
  fill.blendMode = static_cast<uint8_t>(BlendMode::kNormal);
}

ColourTransform alphaTimes(int16_t multiplier) {
  ColourTransform t;
  t.alpha.multiplier = multiplier;
  t.updateFlags();
  return t;
}

// Composes a whole stack (top-most first) bottom up, as the rasterizer's
// stack composition does: layered fills through the layered composition,
// others by their span operation.
void composeSpan(Rasterizer& rasterizer, std::vector<FillNode*>& fills, Pixel64* span, int32_t width) {
  int32_t n = static_cast<int32_t>(fills.size());
  while (n > 0) {
    FillNode& fill = *fills[n - 1];
    if (fill.layerStack != nullptr) {
      int32_t left = composeLayers(rasterizer, fills.data(), n, 0, width, span, -1);
      ASSERT_LT(left, n);
      n = left;
    } else {
      fill.drawSpan(fill, 0, width, span);
      --n;
    }
  }
}

void composePixel(Rasterizer& rasterizer, std::vector<FillNode*>& fills, int32_t px, Pixel64& pixel) {
  int32_t n = static_cast<int32_t>(fills.size());
  while (n > 0) {
    FillNode& fill = *fills[n - 1];
    if (fill.layerStack != nullptr) {
      int32_t left = composeLayersPixel(rasterizer, fills.data(), n, px, &pixel, -1);
      ASSERT_LT(left, n);
      n = left;
    } else {
      fill_node::evaluatePixel(fill, rasterizer.rowY, px);
      composeColourPixel(fill, fill.colour, pixel);
      --n;
    }
  }
}

constexpr uint8_t kNormal = static_cast<uint8_t>(BlendMode::kNormal);
constexpr uint8_t kLayer = static_cast<uint8_t>(BlendMode::kLayer);

TEST(LayeredComposition, WorkedLayers) {
  const ColourTransform half = alphaTimes(128);
  const ColourTransform noAlpha = alphaTimes(0);
  ColourTransform redAndNoAlpha = alphaTimes(0);
  redAndNoAlpha.red.multiplier = 512;
  redAndNoAlpha.updateFlags();
  const Pixel64 white{255, 255, 255, 255}, clear{}, grey{10, 20, 30, 40};
  const Pixel64 red{0, 0, 255, 255}, blue{255, 0, 0, 255}, orange{50, 100, 200, 255};
  struct FillSpec {
    Pixel64 colour;
    std::vector<Level> levels;
  };
  struct Case {
    const char* what;
    std::vector<FillSpec> fills;  // bottom first
    Pixel64 background;
    uint8_t topLevelAlphaLayers;
    Pixel64 expected;
    // The span on the vector path where its alpha blend rounds differently.
    std::optional<Pixel64> expectedVectorSpan = std::nullopt;
  };
  const uint8_t erase = static_cast<uint8_t>(BlendMode::kErase), alpha = static_cast<uint8_t>(BlendMode::kAlpha);
  const uint8_t multiply = static_cast<uint8_t>(BlendMode::kMultiply);
  const Pixel64 opaqueGrey{128, 128, 128, 255}, halfBlack{0, 0, 0, 128};
  const Case cases[] = {
      {"an alpha-only transform of 128 halves every lane", {{orange, {{1, kLayer, &half}, {2, kNormal}}}}, clear, 0,
       {25, 50, 100, 127}},
      {"the same for a group of two fills",
       {{orange, {{1, kLayer, &half}, {2, kNormal}}}, {orange, {{1, kLayer, &half}, {3, kNormal}}}}, clear, 0,
       {25, 50, 100, 127}},
      {"a transform taking alpha to 0 leaves what is below",
       {{orange, {{1, kLayer, &noAlpha}, {2, kNormal}}}}, grey, 0, grey},
      {"also through the colour tables, for a group",
       {{orange, {{1, kLayer, &redAndNoAlpha}, {2, kNormal}}}, {red, {{1, kLayer, &redAndNoAlpha}, {3, kNormal}}}},
       grey, 0, grey},
      // Grouped: blue covers red inside the layer, then the layer is halved
      // once: 127 + (255 x 129 >> 8) = 255 blue, 128 green and red.
      {"two fills of one layer are laid down as one group",
       {{red, {{1, kLayer, &half}, {2, kNormal}}}, {blue, {{1, kLayer, &half}, {3, kNormal}}}}, white, 0,
       {255, 128, 128, 255}},
      // Apart: half red over white (128, 128, 255), then half blue over it.
      {"the same fills in two layers are halved one by one",
       {{red, {{1, kLayer, &half}, {2, kNormal}}}, {blue, {{4, kLayer, &half}, {3, kNormal}}}}, white, 0,
       {191, 64, 128, 255}},
      {"an erase layer is dropped at the top level", {{orange, {{1, erase}, {2, kNormal}}}}, grey, 0, grey},
      {"an alpha layer inside another layer is dropped too", {{orange, {{1, kLayer}, {5, alpha}, {2, kNormal}}}},
       grey, 0, grey},
      {"unless the rasterizer draws top-level alpha layers", {{orange, {{1, erase}, {2, kNormal}}}}, grey, 1, clear},
      // Half of a half: 25 >> 1, 50 >> 1, 100 >> 1, 127 >> 1.
      {"the transforms of nested layers all apply",
       {{orange, {{1, kLayer, &half}, {2, kLayer, &half}, {3, kNormal}}}}, clear, 0, {12, 25, 50, 63}},
      // div255(50 x 128) = 25, div255(100 x 128) = 50, div255(200 x 128) = 100.
      {"a multiply layer blends its content with what is below", {{orange, {{1, multiply}, {2, kNormal}}}},
       opaqueGrey, 0, {25, 50, 100, 255}},
      // Inside a group an alpha layer masks the group's content by its alpha:
      // (lane x 128) >> 8 with m = (128 x 257 + 1) >> 8, or div255(lane x 128).
      {"an alpha layer inside a group masks the group",
       {{orange, {{1, kLayer}, {2, kNormal}}}, {halfBlack, {{1, kLayer}, {5, alpha}, {3, kNormal}}}}, clear, 0,
       {25, 50, 100, 127}, Pixel64{25, 50, 100, 128}},
  };
  for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
    SimdPathScope scope(path);
    for (const Case& c : cases) {
      Canvas canvas(PixelFormat::kArgb32, 4, 1);
      canvas.rasterizer.topLevelAlphaLayers = c.topLevelAlphaLayers;
      std::vector<std::unique_ptr<SolidFill>> owned;
      std::vector<FillNode*> stack;
      for (const FillSpec& spec : c.fills) {
        owned.push_back(std::make_unique<SolidFill>(canvas.rasterizer, spec.colour, 1));
        giveLayers(owned.back()->fill, spec.levels);
        stack.insert(stack.begin(), &owned.back()->fill);
      }
      Pixel64 span[3] = {c.background, c.background, c.background};
      composeSpan(canvas.rasterizer, stack, span, 3);
      Pixel64 expectedSpan = path == SimdPath::kVector ? c.expectedVectorSpan.value_or(c.expected) : c.expected;
      for (const Pixel64& p : span) EXPECT_EQ(p, expectedSpan) << c.what << ": " << show(p);
      Pixel64 pixel = c.background;
      composePixel(canvas.rasterizer, stack, 1, pixel);
      EXPECT_EQ(pixel, c.expected) << c.what << " (one pixel): " << show(pixel);
    }
  }
}

Pixel64 randomPremultiplied(std::mt19937& random) {
  uint16_t a = random() % 3 == 0 ? 255 : static_cast<uint16_t>(random() % 256);
  auto lane = [&] { return static_cast<uint16_t>(random() % (a + 1u)); };
  return Pixel64{lane(), lane(), lane(), a};
}

ColourTransform randomTransform(std::mt19937& random) {
  ColourTransform t;
  auto pair = [&](ColourPair& p) {
    p.multiplier = static_cast<int16_t>(static_cast<int>(random() % 400) - 40);
    p.add = static_cast<int16_t>(static_cast<int>(random() % 200) - 100);
  };
  if (random() % 2 == 0) {
    t.alpha.multiplier = static_cast<int16_t>(random() % 300);
  } else {
    pair(t.alpha), pair(t.red), pair(t.green), pair(t.blue);
  }
  t.updateFlags();
  return t;
}

TEST(LayeredComposition, ThePixelFormAgreesWithTheSpanFormOnRandomStacks) {
  std::mt19937 random(3105);
  std::vector<ColourTransform> transforms(16);
  for (ColourTransform& t : transforms) t = randomTransform(random);
  for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
    SimdPathScope scope(path);
    for (int trial = 0; trial < 300; ++trial) {
      Canvas canvas(PixelFormat::kArgb32, 4, 1);
      canvas.rasterizer.topLevelAlphaLayers = static_cast<uint8_t>(random() % 2);
      // Fills from the bottom up. A fill shares its shape with the one below
      // it, or keeps part of that one's layers and opens layers of its own.
      std::vector<std::unique_ptr<SolidFill>> owned;
      std::vector<FillNode*> stack;
      std::vector<Level> levels;
      int16_t nextId = 1;
      int fillCount = 1 + static_cast<int>(random() % 8);
      for (int f = 0; f < fillCount; ++f) {
        bool sameShape = !levels.empty() && random() % 3 == 0;
        if (!sameShape) {
          if (!levels.empty()) levels.pop_back();
          levels.resize(random() % (levels.size() + 1));
          for (int added = static_cast<int>(random() % 3); added > 0; --added) {
            // The vector blend of the alpha and erase modes may differ by one
            // from the one-pixel blend; the scalar path takes every mode.
            uint8_t kind = static_cast<uint8_t>(1 + random() % 14);
            if (path == SimdPath::kVector && (kind == 11 || kind == 12)) kind = kLayer;
            const ColourTransform* t = random() % 2 == 0 ? &transforms[random() % transforms.size()] : nullptr;
            levels.push_back({nextId++, kind, t});
          }
          levels.push_back({nextId++, kNormal});
        }
        owned.push_back(std::make_unique<SolidFill>(canvas.rasterizer, randomPremultiplied(random), 1));
        if (levels.size() > 1 || random() % 4 != 0) giveLayers(owned.back()->fill, levels);
        stack.insert(stack.begin(), &owned.back()->fill);
      }
      int32_t width = 1 + static_cast<int32_t>(random() % kMaxSpanPixels);
      std::vector<Pixel64> background(width);
      for (Pixel64& p : background) p = randomPremultiplied(random);
      std::vector<Pixel64> span = background;
      composeSpan(canvas.rasterizer, stack, span.data(), width);
      for (int32_t x = 0; x < width; ++x) {
        Pixel64 pixel = background[x];
        composePixel(canvas.rasterizer, stack, x, pixel);
        ASSERT_EQ(pixel, span[x]) << "trial " << trial << " x " << x << ": " << show(pixel) << " against "
                                  << show(span[x]);
      }
    }
  }
}

}  // namespace
