// Tests of layer stacks: entries and their ownership, prepared transforms, and the table pass in both forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "render/RenderLayerStack.h"
#include "render/RenderSimd.h"
#include "runtime/memory/Memory.h"
#include "tests/support/LeakCheck.h"

namespace {

// Checks how a RenderLayerStack owns the colour transforms of its levels and what those transforms
// do to spans of Pixel64. A StackFixture fills the levels through setEntry, a test points
// stack.current at one of them, and preparedTransform builds that level's tables on first use and
// keeps them in the entry. The apply functions then change pixels in place, and the results are
// held against worked numbers, a floating-point model, or the scalar form. The forced SIMD path is
// global state, so it is set only through a scope object. The ownership tests end their fixtures
// in an inner block before asking the leak check.
struct SimdPathScope {
  explicit SimdPathScope(SimdPath path) { setSimdPathOverride(path); }
  // Goes back to kAuto, not to the path that was forced before, so scopes must follow one another
  // and not be nested.
  ~SimdPathScope() { setSimdPathOverride(SimdPath::kAuto); }
};

// Takes the lanes in storage order: blue, green, red, alpha. Nothing is clamped, which lets a test
// make a guard pixel with lanes above 255.
Pixel64 px(int b, int g, int r, int a) {
  return Pixel64{static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r), static_cast<uint16_t>(a)};
}

std::string show(const Pixel64& p) {
  return "(" + std::to_string(p.blue) + "," + std::to_string(p.green) + "," + std::to_string(p.red) + "," +
         std::to_string(p.alpha) + ")";
}

// Alpha comes first because many cases change nothing else. A pair left out, or given as {},
// leaves its lane unchanged. updateFlags() runs last, once all four pairs hold their final values.
ColourTransform transformOf(ColourPair alpha, ColourPair red = {}, ColourPair green = {}, ColourPair blue = {}) {
  ColourTransform t;
  t.alpha = alpha;
  t.red = red;
  t.green = green;
  t.blue = blue;
  t.updateFlags();
  return t;
}

// Draws a valid premultiplied pixel: one draw in four has alpha exactly 0 or 255, the others any
// byte, and each colour lies in 0..alpha. With alpha 0 the modulus is 1, so every colour is 0 too.
Pixel64 randomPixel(std::mt19937& random) {
  const int a = random() % 4 == 0 ? (random() % 2) * 255 : static_cast<int>(random() % 256);
  auto colour = [&] { return static_cast<int>(random() % (a + 1)); };
  return px(colour(), colour(), colour(), a);
}

// A stack with one level per transform (null: no entry); frees itself.
struct StackFixture {
  RenderLayerStack stack;
  explicit StackFixture(std::initializer_list<const ColourTransform*> levels) {
    int level = 0;
    for (const ColourTransform* t : levels) {
      // Ids 100, 101, ... and kinds 1, 2, ... differ from level to level, so the assign test would
      // notice a level copied to the wrong place.
      stack.ids[level] = static_cast<int16_t>(100 + level);
      stack.kinds[level] = static_cast<uint8_t>(level + 1);
      layer_stack::setEntry(stack, level++, t);
    }
    stack.count = static_cast<uint8_t>(level);
  }
  // Frees what setEntry allocated. A plain copy of the stack shares these entries and must not
  // release them as well.
  ~StackFixture() { layer_stack::releaseEntries(stack); }
};

TEST(PreparedTransform, TablesClampTheScaledSumAndMapClearAlphaToZero) {
  // The pairs reach both clamps and the ends of the int16_t range. {1, -1} stays below zero for
  // every index and gives 0 throughout; {-1, 255} falls from 255 at index 0 to 254 from index 1
  // on.
  const ColourPair pairs[] = {{256, 0},   {128, 0},  {0, 0},      {512, 0},    {-256, 255}, {256, -255},
                              {256, 255}, {300, 40}, {-32768, 0}, {32767, 0},  {1, -1},     {-1, 255},
                              {256, 300}, {64, -20}, {32767, 255}, {-32768, -255}};
  for (const ColourPair& pair : pairs) {
    PreparedTransform prepared;
    buildPreparedTransform(prepared, transformOf(pair, pair, pair, pair), PreparedTransform::kTables);
    for (int i = 0; i < 256; ++i) {
      const int64_t sum = int64_t{pair.add} * 256 + int64_t{i} * pair.multiplier;
      // The sum is clamped before the shift. For {300, 40}, index 100 gives 10240 + 30000 = 40240,
      // and 40240 >> 8 = 157; index 255 gives 86740, which is above 0xFFFF and becomes 255.
      const int expected = sum < 0 ? 0 : sum > 0xFFFF ? 255 : static_cast<int>(sum >> 8);
      ASSERT_EQ(prepared.red[i], expected) << pair.multiplier << "," << pair.add << " at " << i;
      ASSERT_EQ(prepared.green[i], expected);
      ASSERT_EQ(prepared.blue[i], expected);
      // Entry 0 of the alpha table stays 0 even with a positive add, so a clear pixel cannot
      // become visible.
      ASSERT_EQ(prepared.alpha[i], i == 0 ? 0 : expected);
    }
  }
  PreparedTransform prepared;
  buildPreparedTransform(prepared, transformOf({10, 1}, {20, 2}, {30, 3}, {40, 4}), PreparedTransform::kAllLanes);
  EXPECT_EQ(prepared.mode, PreparedTransform::kAllLanes);
  // transformOf was given alpha, red, green, blue, while the lanes are stored the other way round,
  // so the multipliers 10, 20, 30, 40 must come back reversed.
  const int16_t multipliers[4] = {40, 30, 20, 10};
  const int16_t adds[4] = {4, 3, 2, 1};
  EXPECT_TRUE(std::equal(multipliers, multipliers + 4, prepared.multipliers)) << "lanes blue, green, red, alpha";
  EXPECT_TRUE(std::equal(adds, adds + 4, prepared.adds));
}

TEST(PreparedTransform, ModeFollowsWhatTheTransformChanges) {
  const ColourTransform identity = transformOf({});
  const ColourTransform half = transformOf({128, 0});
  const ColourTransform doubleAlpha = transformOf({512, 0});
  const ColourTransform negativeAlpha = transformOf({-128, 0});
  const ColourTransform redAdd = transformOf({}, {256, 10});
  const ColourTransform alphaAdd = transformOf({128, 5});
  StackFixture f({&identity, &half, &doubleAlpha, &negativeAlpha, &redAdd, &alphaAdd, nullptr});
  struct Case {
    int level;
    bool prepared;
    // Not looked at when `prepared` is false; the 0 in those rows is a filler.
    uint8_t mode;
  };
  const Case cases[] = {{0, false, 0},
                        {1, true, PreparedTransform::kAlphaOnly},
                        // Scaling every lane by 2 would leave the byte range: the tables clamp.
                        {2, true, PreparedTransform::kTables},
                        {3, true, PreparedTransform::kTables},
                        {4, true, PreparedTransform::kTables},
                        {5, true, PreparedTransform::kTables},
                        {6, false, 0}};
  for (const Case& c : cases) {
    f.stack.current = static_cast<uint8_t>(c.level);
    PreparedTransform* prepared = layer_stack::preparedTransform(f.stack, nullptr);
    ASSERT_EQ(prepared != nullptr, c.prepared) << "level " << c.level;
    if (prepared == nullptr) continue;
    EXPECT_EQ(prepared->mode, c.mode) << "level " << c.level;
    // A second call must return the same pointer: the tables belong to the entry and are not
    // rebuilt for each span.
    EXPECT_EQ(layer_stack::preparedTransform(f.stack, nullptr), prepared) << "built once and kept";
  }
  f.stack.current = 9;  // beyond the count
  EXPECT_EQ(layer_stack::preparedTransform(f.stack, nullptr), nullptr);
}

TEST(PreparedTransform, CursorWalksTheLevelsFromCurrentUp) {
  const ColourTransform a = transformOf({128, 0});
  const ColourTransform b = transformOf({}, {0, 0});
  const ColourTransform identity = transformOf({});
  // Level 0 also holds a real transform, so a walk that wrongly began at the bottom would return
  // it instead of level 1.
  StackFixture f({&a, &a, &identity, nullptr, &b});
  f.stack.current = 1 | RenderLayerStack::kFromCurrentUp;
  // The walk begins with the cursor at 0. Each successful call leaves it on the level it returned,
  // and the next call searches above that: 0, then 1, then 4.
  int cursor = 0;
  PreparedTransform* first = layer_stack::preparedTransform(f.stack, &cursor);
  EXPECT_EQ(first, f.stack.entries[1]->prepared);
  EXPECT_EQ(cursor, 1);
  PreparedTransform* second = layer_stack::preparedTransform(f.stack, &cursor);
  EXPECT_EQ(second, f.stack.entries[4]->prepared) << "identity and empty levels are passed over";
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ(layer_stack::preparedTransform(f.stack, &cursor), nullptr);
  // Asked again on purpose: a finished walk must stay finished and not start over.
  EXPECT_EQ(layer_stack::preparedTransform(f.stack, &cursor), nullptr);
  // Without a cursor the flag means the current level alone.
  EXPECT_EQ(layer_stack::preparedTransform(f.stack, nullptr), first);
  // Without the flag the cursor does not move.
  f.stack.current = 4;
  cursor = 0;
  EXPECT_EQ(layer_stack::preparedTransform(f.stack, &cursor), second);
  EXPECT_EQ(cursor, 0);
}

// What each case's transform must do to its pixels, on both paths.
TEST(PreparedTransform, AppliedTransformsGiveTheirWorkedResults) {
  struct Case {
    const char* what;
    ColourTransform transform;
    Pixel64 in;
    Pixel64 out;
  };
  // The doubled alpha, traced: alpha 200 becomes 400 and clamps to 255. Un-premultiplying uses
  // 65280 / 200 = 326, so blue is (50 x 326) >> 8 = 63 and green (100 x 326) >> 8 = 127. The new
  // alpha is opaque, so premultiplying again leaves both as they are.
  const Case cases[] = {
      {"an alpha-only 128 halves every lane, alpha included", transformOf({128, 0}), px(200, 101, 0, 255),
       px(100, 50, 0, 127)},
      {"an alpha-only 128 on a translucent pixel", transformOf({128, 0}), px(20, 31, 64, 64), px(10, 15, 32, 32)},
      {"an alpha multiplier of 0 clears the pixel", transformOf({0, 0}), px(20, 31, 64, 64), px(0, 0, 0, 0)},
      {"an alpha add of -255 clears the pixel", transformOf({256, -255}, {256, 40}), px(20, 31, 64, 255),
       px(0, 0, 0, 0)},
      {"a negative alpha multiplier clears the pixel", transformOf({-256, 0}), px(20, 31, 64, 200), px(0, 0, 0, 0)},
      // Opaque: u = c, f = 256, so each colour lane is its table entry.
      {"an opaque pixel takes its tables directly", transformOf({}, {128, 10}, {256, -20}, {0, 255}),
       px(100, 100, 100, 255), px(255, 80, 60, 255)},
      // a = 128: u = (64 x 510) >> 8 = 127; red table 127 + 100 = 227 and
      // (129 x 227) >> 8 = 114; the unchanged lanes give (129 x 127) >> 8 = 63.
      {"a translucent pixel is un-premultiplied and premultiplied again", transformOf({}, {256, 100}),
       px(64, 64, 64, 128), px(63, 63, 114, 128)},
      {"a doubled alpha clamps and the colours follow", transformOf({512, 0}), px(50, 100, 0, 200),
       px(63, 127, 0, 255)},
      {"a clear pixel stays clear under a positive alpha add", transformOf({256, 50}, {256, 30}), px(0, 0, 0, 0),
       px(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    StackFixture f({&c.transform});
    PreparedTransform* prepared = layer_stack::preparedTransform(f.stack, nullptr);
    ASSERT_NE(prepared, nullptr) << c.what;
    for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
      SimdPathScope scope(path);
      // Three is an odd count, so a form that takes pixels in pairs must also get the single last
      // one right.
      Pixel64 pixels[3] = {c.in, c.in, c.in};
      applyPreparedTransform(*prepared, pixels, 3);
      for (const Pixel64& p : pixels) EXPECT_EQ(p, c.out) << c.what << ": gives " << show(p);
    }
  }
}

// The table mode against the plain model: un-premultiply, transform,
// premultiply, in real numbers. The integer steps floor three times, each
// costing under a unit of the straight colour or of the result.
TEST(PreparedTransform, TableModeStaysCloseToTheRealModel) {
  std::mt19937 random(105);
  for (int trial = 0; trial < 200; ++trial) {
    // Multipliers run from -150 to 449 and adds from -150 to 149. random() is unsigned, so the
    // subtraction wraps, and the cast to int16_t brings the negative value back.
    auto pair = [&] { return ColourPair{static_cast<int16_t>(random() % 600 - 150), static_cast<int16_t>(random() % 300 - 150)}; };
    const ColourTransform t = transformOf(pair(), pair(), pair(), pair());
    StackFixture f({&t});
    PreparedTransform* prepared = layer_stack::preparedTransform(f.stack, nullptr);
    // The model describes the table mode alone. An alpha-only transform scales the premultiplied
    // lanes directly and rounds differently.
    if (prepared == nullptr || prepared->mode != PreparedTransform::kTables) continue;
    for (int k = 0; k < 200; ++k) {
      const Pixel64 in = randomPixel(random);
      Pixel64 out = in;
      applyPreparedTransformScalar(*prepared, &out, 1);
      auto apply = [](const ColourPair& p, double v) {
        return std::clamp(std::floor((p.add * 256.0 + v * p.multiplier) / 256.0), 0.0, 255.0);
      };
      const double alpha = in.alpha == 0 ? 0.0 : apply(t.alpha, in.alpha);
      // Alpha is compared without tolerance: it is a whole number going in, so the model's floor
      // and the table entry agree exactly.
      ASSERT_EQ(out.alpha, static_cast<int>(alpha));
      // A result alpha of 0 must clear the colours as well. Leaving here also keeps a source alpha
      // of 0 away from the division in `lane`.
      if (alpha == 0) {
        ASSERT_EQ(out, Pixel64{});
        continue;
      }
      auto lane = [&](const ColourPair& p, int c) { return apply(p, c * 255.0 / in.alpha) * alpha / 255.0; };
      const double expected[3] = {lane(t.blue, in.blue), lane(t.green, in.green), lane(t.red, in.red)};
      const int got[3] = {out.blue, out.green, out.red};
      for (int i = 0; i < 3; ++i) {
        // The un-premultiplied lane may be up to two units low; a unit of
        // straight colour becomes |multiplier| / 256 units after the table,
        // scaled by the new alpha.
        const ColourPair lanes[3] = {t.blue, t.green, t.red};
        // With a multiplier of 384 the slope is 1.5, so at a new alpha of 255 the result may be
        // off by 2 x 1.5 + 2 = 5. Multipliers below 256 count as a slope of 1.
        const double slope = std::max(1.0, std::abs(lanes[i].multiplier) / 256.0);
        ASSERT_NEAR(got[i], expected[i], 2 * slope * alpha / 255.0 + 2)
            << show(in) << " -> " << show(out) << " lane " << i;
        ASSERT_LE(got[i], out.alpha) << "stays premultiplied";
      }
    }
  }
}

TEST(PreparedTransform, VectorFormEqualsScalarFormOnRandomSpans) {
  std::mt19937 random(1105);
  for (int trial = 0; trial < 300; ++trial) {
    auto pair = [&] {
      switch (random() % 4) {
        case 0: return ColourPair{256, 0};
        // One pair in four takes its multiplier from the whole int16_t range, to show any lane
        // arithmetic in the vector form that overflows where the scalar form does not.
        case 1: return ColourPair{static_cast<int16_t>(random() % 65536 - 32768), static_cast<int16_t>(random() % 512 - 256)};
        default: return ColourPair{static_cast<int16_t>(random() % 700 - 200), static_cast<int16_t>(random() % 512 - 256)};
      }
    };
    // Every third trial has an alpha multiplier of 0..256 and nothing else, since four random
    // pairs would hardly ever qualify for kAlphaOnly.
    const ColourTransform t = trial % 3 == 0 ? transformOf({static_cast<int16_t>(random() % 257), 0})
                                             : transformOf(pair(), pair(), pair(), pair());
    PreparedTransform prepared;
    // The modes are built directly, without preparedTransform, so kAllLanes is covered although
    // the mode test never expects it to be chosen. The same object is rebuilt for each mode, so
    // nothing left from the previous one may matter.
    const PreparedTransform::Mode modes[] = {PreparedTransform::kAllLanes, PreparedTransform::kTables,
                                             PreparedTransform::kAlphaOnly};
    for (PreparedTransform::Mode mode : modes) {
      if (mode == PreparedTransform::kAlphaOnly && !ColourTransform::isAlphaMultiplyOnly(t)) continue;
      buildPreparedTransform(prepared, t, mode);
      // Lengths 0 to 39 cover the empty span and odd tails.
      const int32_t n = static_cast<int32_t>(random() % 40);
      std::vector<Pixel64> pixels(n + 1);
      for (Pixel64& p : pixels) p = randomPixel(random);
      // These lanes are above 255, which randomPixel cannot produce, so a vector write one pixel
      // past the span shows up.
      const Pixel64 guard = px(999, 998, 997, 996);
      pixels[n] = guard;
      std::vector<Pixel64> scalar = pixels;
      std::vector<Pixel64> vector = pixels;
      applyPreparedTransformScalar(prepared, scalar.data(), n);
      applyPreparedTransformVector(prepared, vector.data(), n);
      ASSERT_EQ(vector[n], guard);
      for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(vector[i], scalar[i]) << "mode " << int{mode} << " pixel " << show(pixels[i]) << " multipliers "
                                        << t.blue.multiplier << "," << t.green.multiplier << "," << t.red.multiplier
                                        << "," << t.alpha.multiplier;
      }
    }
  }
}

TEST(RenderLayerStack, AssignCopiesLevelsIntoEntriesOfItsOwn) {
  const ColourTransform a = transformOf({128, 0});
  const ColourTransform b = transformOf({}, {0, 7});
  LeakCheckScope leaks;
  {
    StackFixture src({&a, nullptr, &b});
    src.stack.current = 2;
    // Builds tables in the source first; otherwise the later check that the copies have none would
    // prove nothing.
    ASSERT_NE(layer_stack::preparedTransform(src.stack, nullptr), nullptr);
    // The destination had more levels, one of them holding an entry.
    StackFixture dst({nullptr, &b, nullptr, &a});
    // Every kind of level change happens at once: levels 0 and 2 gain an entry, level 1 loses its
    // own because the source has none there, and level 3 lies beyond the source's count.
    layer_stack::assign(dst.stack, src.stack);
    EXPECT_EQ(dst.stack.count, 3);
    EXPECT_EQ(dst.stack.current, 2);
    for (int level = 0; level < 3; ++level) {
      EXPECT_EQ(dst.stack.ids[level], src.stack.ids[level]);
      EXPECT_EQ(dst.stack.kinds[level], src.stack.kinds[level]);
      ASSERT_EQ(dst.stack.entries[level] != nullptr, src.stack.entries[level] != nullptr) << "level " << level;
      if (dst.stack.entries[level] == nullptr) continue;
      EXPECT_NE(dst.stack.entries[level], src.stack.entries[level]) << "a fresh entry";
      EXPECT_TRUE(ColourTransform::equals(dst.stack.entries[level]->transform, src.stack.entries[level]->transform));
      EXPECT_EQ(dst.stack.entries[level]->prepared, nullptr) << "tables are built again on use";
    }
    EXPECT_EQ(dst.stack.entries[3], nullptr) << "the level src lacks is freed";

    // Assigning again reuses the entries; an empty source empties.
    layer_stack::assign(dst.stack, src.stack);
    // Assigning a stack to itself must keep its levels, so assign may not release the destination
    // before reading the source.
    layer_stack::assign(dst.stack, dst.stack);
    EXPECT_EQ(dst.stack.count, 3);
    RenderLayerStack empty;
    layer_stack::assign(dst.stack, empty);
    EXPECT_EQ(dst.stack.count, 0);
    // Looks at every slot, not just those below the count, since an entry left above it would be
    // hidden from users of the stack.
    for (LayerEntry* entry : dst.stack.entries) EXPECT_EQ(entry, nullptr);
  }
  EXPECT_TRUE(leaks.leftNothing());
}

TEST(RenderLayerStack, SetEntryResetsTheTablesAndNullFrees) {
  const ColourTransform a = transformOf({128, 0});
  const ColourTransform b = transformOf({}, {256, 50});
  LeakCheckScope leaks;
  {
    StackFixture f({&a});
    LayerEntry* entry = f.stack.entries[0];
    ASSERT_EQ(layer_stack::preparedTransform(f.stack, nullptr)->mode, PreparedTransform::kAlphaOnly);
    layer_stack::setEntry(f.stack, 0, &b);
    EXPECT_EQ(f.stack.entries[0], entry) << "the entry is kept";
    // The old tables were built from `a`; keeping them would go on applying the replaced
    // transform.
    EXPECT_EQ(entry->prepared, nullptr);
    EXPECT_EQ(layer_stack::preparedTransform(f.stack, nullptr)->mode, PreparedTransform::kTables);
    layer_stack::setEntry(f.stack, 0, nullptr);
    EXPECT_EQ(f.stack.entries[0], nullptr);
    // Levels outside the stack's room are ignored.
    layer_stack::setEntry(f.stack, -1, &a);
    // kMaxRenderLayers is the first index past the room. An entry allocated for an ignored level
    // would have no owner and would fail the leak check below.
    layer_stack::setEntry(f.stack, kMaxRenderLayers, &a);
    layer_stack::freeEntry(f.stack, kMaxRenderLayers);
  }
  EXPECT_TRUE(leaks.leftNothing());
}

TEST(RenderLayerStack, ClearEntriesForgetsWithoutFreeing) {
  const ColourTransform a = transformOf({128, 0});
  StackFixture f({&a, &a});
  RenderLayerStack shallow = f.stack;  // shares the entries
  // Only the copy's pointers are dropped. Had the entries been freed, the fixture would be left
  // pointing at dead memory and would free it a second time.
  layer_stack::clearEntries(shallow);
  for (LayerEntry* entry : shallow.entries) EXPECT_EQ(entry, nullptr);
  ASSERT_NE(f.stack.entries[0], nullptr);
  EXPECT_TRUE(ColourTransform::equals(f.stack.entries[0]->transform, a)) << "the owner's entries live on";
}

TEST(RenderLayerStack, FailedAllocationsLeaveTheLevelUntransformed) {
  const ColourTransform a = transformOf({}, {256, 50});
  LeakCheckScope leaks;
  {
    StackFixture f({});
    // The count is set by hand so that level 0 is part of the stack even while it has no entry.
    f.stack.count = 1;
    // A countdown of 1 fails the next allocation only, which is why the same setEntry call
    // succeeds right afterwards.
    setAllocationFailureCountdown(1);
    layer_stack::setEntry(f.stack, 0, &a);
    EXPECT_EQ(f.stack.entries[0], nullptr);
    layer_stack::setEntry(f.stack, 0, &a);
    ASSERT_NE(f.stack.entries[0], nullptr);
    // This time the entry exists and the allocation of its tables fails. The caller gets null, as
    // for a level without a transform, and the entry stays so that a later call can build them.
    setAllocationFailureCountdown(1);
    EXPECT_EQ(layer_stack::preparedTransform(f.stack, nullptr), nullptr);
    EXPECT_NE(layer_stack::preparedTransform(f.stack, nullptr), nullptr) << "built when memory returns";
    setAllocationFailureCountdown(0);
  }
  EXPECT_TRUE(leaks.leftNothing());
}

}  // namespace
