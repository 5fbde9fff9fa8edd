// Glyph coverage fills: the lane rule, glyph placement on spans and rows, run words, the lists' upkeep and drawing through the rasterizer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "render/BlendModes.h"
#include "render/GlyphCompose.h"
#include "render/GlyphFill.h"
#include "render/RenderSimd.h"
#include "render/tests/RasterizerTestSupport.h"
#include "runtime/memory/Memory.h"

namespace {

using raster_test::RasterFixture;

// A renderer that serves bitmaps registered per glyph id and keeps its own
// reference on each, as a glyph cache would; unknown glyphs fail.
class FakeGlyphRenderer : public GlyphRenderer {
 public:
  ~FakeGlyphRenderer() {
    for (auto& [id, bitmap] : m_bitmaps) glyph_bitmap::release(bitmap);
  }
  void renderGlyph(GlyphCoverageFormat format, const GlyphSettings& settings, GlyphRecord& record) override {
    ++calls;
    lastSettings = settings;
    auto found = m_bitmaps.find(record.glyph);
    if (found != m_bitmaps.end() && found->second->format == format) record.bitmap = found->second;
  }
  // Byte coverage given top row first, as the glyph is seen.
  GlyphBitmap* addBytes(uint32_t id, uint16_t width, const std::vector<std::vector<uint8_t>>& rowsTopFirst) {
    GlyphBitmap* b = make(id, GlyphCoverageFormat::kBytes, width, rowsTopFirst.size());
    for (size_t r = 0; r < rowsTopFirst.size(); ++r)
      std::memcpy(glyph_bitmap::row(*b, static_cast<int32_t>(b->height - 1 - r)), rowsTopFirst[r].data(), width);
    return b;
  }
  GlyphBitmap* addWords(uint32_t id, uint16_t width, const std::vector<std::vector<uint32_t>>& rowsTopFirst) {
    GlyphBitmap* b = make(id, GlyphCoverageFormat::kColourWords, width, rowsTopFirst.size());
    for (size_t r = 0; r < rowsTopFirst.size(); ++r)
      std::memcpy(glyph_bitmap::row(*b, static_cast<int32_t>(b->height - 1 - r)), rowsTopFirst[r].data(),
                  4 * rowsTopFirst[r].size());
    return b;
  }

  int32_t calls = 0;
  GlyphSettings lastSettings;

 private:
  GlyphBitmap* make(uint32_t id, GlyphCoverageFormat format, uint16_t width, size_t height) {
    GlyphBitmap* b = glyph_bitmap::create(format, width, static_cast<uint16_t>(height));
    EXPECT_NE(b, nullptr);
    m_bitmaps[id] = b;
    return b;
  }
  std::map<uint32_t, GlyphBitmap*> m_bitmaps;
};

GlyphRecord glyphAt(uint32_t id, int16_t left, int16_t top, int16_t height, uint32_t colour) {
  GlyphRecord g;
  g.glyph = id;
  g.left = left;
  g.top = top;
  g.bottom = static_cast<int16_t>(top + height - 1);
  g.colour = colour;
  return g;
}

GlyphSettings settingsWith(uint32_t first) {
  GlyphSettings s = defaultGlyphSettings();
  s.words[0] = first;
  return s;
}

// A glyph fill of the fixture's rasterizer drawing through the renderer.
struct GlyphFillNode {
  FillNode node;
  GlyphFillNode(Rasterizer& rasterizer, FillKind kind, uint8_t blendMode = 1) {
    fill_node::init(node, &rasterizer);
    fill_node::setKind(node, kind);
    node.blendMode = blendMode;
    node.depthKey = 1;
    node.colour = Pixel64{0, 255, 0, 255};
    fill_node::prepareSpans(node);
  }
  ~GlyphFillNode() { fill_node::dispose(node); }
  GlyphFill& data() { return glyphFillOf(node); }
  void add(const GlyphRecord& g, const GlyphSettings& s = defaultGlyphSettings()) {
    ASSERT_TRUE(glyph_fill::addGlyph(data(), g, s));
  }
  // The span operation over x0..x1 of the row onto `pixels`.
  void drawRow(int32_t row, int32_t x0, std::vector<Pixel64>& pixels) {
    node.rasterizer->rowY = row;
    node.drawSpan(node, x0, x0 + static_cast<int32_t>(pixels.size()), pixels.data());
  }
};

Pixel64 grey(uint16_t v, uint16_t alpha) { return Pixel64{v, v, v, alpha}; }

// The lane rule on one pixel: L + ((u x (C - ((A x L) >> 8))) >> 8), alpha
// lane included with C = A; the values are worked by hand.
TEST(GlyphFillCompose, ByteCoverageLaneRule) {
  struct Case {
    const char* name;
    Pixel64 below;
    uint32_t colour;
    uint8_t coverage;
    Pixel64 expected;
  };
  const Case cases[] = {
      {"full coverage on clear", Pixel64{}, 0xFF0000FF, 255, Pixel64{254, 0, 0, 254}},
      {"half colour half coverage", grey(100, 100), 0x80404040, 128, Pixel64{107, 107, 107, 139}},
      // 0 - 199 = -199; -199 x 255 >> 8 rounds down to -199.
      {"dark over light", grey(200, 255), 0xFF000000, 255, Pixel64{1, 1, 1, 255}},
      {"zero coverage untouched", Pixel64{7, 8, 9, 10}, 0xFFFFFFFF, 0, Pixel64{7, 8, 9, 10}},
      {"transparent colour", grey(60, 200), 0x00000000, 255, grey(60, 200)},
  };
  for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector})
  for (const Case& c : cases) {
    setSimdPathOverride(path);
    RasterFixture f(16, 4);
    FakeGlyphRenderer renderer;
    f.rasterizer.glyphRenderer = &renderer;
    renderer.addBytes(1, 1, {{c.coverage}});
    GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond);
    fill.add(glyphAt(1, 3, 0, 1, c.colour));
    std::vector<Pixel64> pixels(5, c.below);
    fill.drawRow(0, 2, pixels);
    EXPECT_EQ(pixels[1], c.expected) << c.name;
    EXPECT_EQ(pixels[0], c.below) << c.name;
    EXPECT_EQ(pixels[2], c.below) << c.name;
  }
  setSimdPathOverride(SimdPath::kAuto);
}

// The two forms of the pixel rule agree on every premultiplied colour,
// pixel and coverage, including the extremes, lane by lane.
TEST(GlyphFillCompose, VectorPixelRuleMatchesScalar) {
  std::mt19937 random(19);
  const uint16_t extremes[] = {0, 1, 127, 128, 254, 255};
  auto check = [](const Pixel64& below, const Pixel64& colour, const Pixel64& coverage) {
    Pixel64 scalar = below, vector = below;
    composeGlyphPixelScalar(scalar, colour, coverage);
    composeGlyphPixelVector(vector, colour, coverage);
    ASSERT_EQ(scalar, vector);
  };
  for (uint16_t a : extremes)
    for (uint16_t l : extremes)
      for (uint16_t u : extremes)
        for (uint16_t c : extremes) {
          if (c > a) continue;
          check(Pixel64{l, l, l, l}, Pixel64{c, c, c, a}, Pixel64{u, u, u, u});
        }
  for (int i = 0; i < 200000; ++i) {
    auto byte = [&] { return static_cast<uint16_t>(random() & 255); };
    const uint16_t a = byte();
    auto channel = [&] { return static_cast<uint16_t>(a == 0 ? 0 : random() % (a + 1u)); };
    const uint16_t pa = byte();
    auto below = [&] { return static_cast<uint16_t>(pa == 0 ? 0 : random() % (pa + 1u)); };
    check(Pixel64{below(), below(), below(), pa}, Pixel64{channel(), channel(), channel(), a},
          Pixel64{byte(), byte(), byte(), byte()});
  }
}

// A glyph is placed by its left column and top row; rows are stored
// bottom-up; a span sees only the glyph pixels inside it, wherever the
// glyph starts or ends relative to it.
TEST(GlyphFillCompose, GlyphPlacementOnSpans) {
  RasterFixture f(64, 16);
  FakeGlyphRenderer renderer;
  f.rasterizer.glyphRenderer = &renderer;
  // Row values tell row and column apart: coverage 16 x row + column + 1.
  std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>(4));
  for (int r = 0; r < 3; ++r)
    for (int x = 0; x < 4; ++x) rows[r][x] = static_cast<uint8_t>(16 * r + x + 1);
  renderer.addBytes(7, 4, rows);
  struct Case {
    int32_t row, x0, width;
  };
  // Glyph at columns 10..13, rows 5..7.
  const Case cases[] = {{5, 0, 30}, {6, 12, 8}, {7, 8, 4}, {6, 11, 2}, {4, 0, 30}, {8, 0, 30}, {5, 14, 4}};
  for (const Case& c : cases) {
    GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond);
    fill.add(glyphAt(7, 10, 5, 3, 0xFFFFFFFF));
    std::vector<Pixel64> pixels(static_cast<size_t>(c.width));
    fill.drawRow(c.row, c.x0, pixels);
    for (int32_t i = 0; i < c.width; ++i) {
      const int32_t x = c.x0 + i, r = c.row - 5;
      const bool inside = x >= 10 && x < 14 && r >= 0 && r < 3;
      const int32_t u = inside ? 16 * r + (x - 10) + 1 : 0;
      const uint16_t expected = static_cast<uint16_t>((u * 255) >> 8);
      EXPECT_EQ(pixels[static_cast<size_t>(i)], grey(expected, expected)) << "row " << c.row << " x " << x;
    }
  }
}

// Kind 3: each colour lane takes its own coverage, alpha stays; a run word
// of top byte n skips n + 1 pixels, also when the run starts left of the
// span.
TEST(GlyphFillCompose, ColourWordCoverageAndRuns) {
  RasterFixture f(64, 4);
  FakeGlyphRenderer renderer;
  f.rasterizer.glyphRenderer = &renderer;
  // Pixels 0..7: full red coverage, a run of 3 (pixels 1..3), green, blue,
  // a run of 2 (pixels 6..7).
  renderer.addWords(3, 8, {{0x00FF0000, 0x02000000, 0x0000FF00, 0x000000FF, 0x01000000}});
  const Pixel64 below{40, 50, 60, 77};
  const uint32_t colour = 0xFF806040;  // red 0x80, green 0x60, blue 0x40
  auto lane = [](int32_t l, int32_t c, int32_t u) { return static_cast<uint16_t>(l + ((u * (c - ((255 * l) >> 8))) >> 8)); };
  std::vector<Pixel64> expected(8, below);
  expected[0].red = lane(60, 0x80, 255);
  expected[4].green = lane(50, 0x60, 255);
  expected[5].blue = lane(40, 0x40, 255);
  for (int32_t x0 : {20, 22, 24, 25}) {
    GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverage);
    fill.add(glyphAt(3, 20, 1, 1, colour));
    std::vector<Pixel64> pixels(static_cast<size_t>(28 - x0), below);
    fill.drawRow(1, x0, pixels);
    for (int32_t x = x0; x < 28; ++x)
      EXPECT_EQ(pixels[static_cast<size_t>(x - x0)], expected[static_cast<size_t>(x - 20)]) << x0 << " " << x;
  }
}

// Rows drawn downwards, then upwards, then a row skipped: every row shows
// exactly the glyphs that cross it, overlapping glyphs composed in order
// of their left column.
TEST(GlyphFillRows, ActiveListFollowsTheRows) {
  RasterFixture f(64, 40);
  FakeGlyphRenderer renderer;
  f.rasterizer.glyphRenderer = &renderer;
  renderer.addBytes(1, 2, {{128, 128}, {128, 128}});
  GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond);
  // Glyph i at column 3 i, rows 2 i .. 2 i + 1 (some overlap by column),
  // added out of row order.
  const int16_t order[] = {5, 0, 3, 1, 4, 2, 8, 6, 7, 9, 11, 10};
  for (int16_t i : order) fill.add(glyphAt(1, static_cast<int16_t>(3 * i), static_cast<int16_t>(2 * i), 2, 0xFFFFFFFF));
  auto expectRow = [&](int32_t row) {
    std::vector<Pixel64> pixels(40);
    fill.drawRow(row, 0, pixels);
    for (int32_t x = 0; x < 40; ++x) {
      const int32_t i = x / 3;
      const bool covered = x % 3 < 2 && i < 12 && row / 2 == i;
      const uint16_t v = covered ? 127 : 0;
      ASSERT_EQ(pixels[static_cast<size_t>(x)], grey(v, v)) << "row " << row << " x " << x;
    }
  };
  for (int32_t row = 0; row < 26; ++row) expectRow(row);
  for (int32_t row : {9, 3, 0, 17, 16, 22, 1}) expectRow(row);
  EXPECT_EQ(renderer.calls, 12) << "a glyph is rendered once";
}

// A record whose rows end before its bitmap's draws only its own rows,
// whether the row was reached row by row or by a fresh rebuild.
TEST(GlyphFillRows, RecordRowsBoundTheBitmap) {
  RasterFixture f(16, 16);
  FakeGlyphRenderer renderer;
  f.rasterizer.glyphRenderer = &renderer;
  renderer.addBytes(1, 1, {{255}, {255}, {255}});
  GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond);
  fill.add(glyphAt(1, 0, 4, 2, 0xFFFFFFFF));
  fill.add(glyphAt(1, 1, 3, 3, 0xFFFFFFFF));
  for (const std::vector<int32_t>& rows : {std::vector<int32_t>{3, 4, 5, 6}, std::vector<int32_t>{6, 3, 5, 4}}) {
    for (int32_t row : rows) {
      std::vector<Pixel64> pixels(2);
      fill.drawRow(row, 0, pixels);
      EXPECT_EQ(pixels[0].alpha, row == 4 || row == 5 ? 254 : 0) << row;
      EXPECT_EQ(pixels[1].alpha, row >= 3 && row <= 5 ? 254 : 0) << row;
    }
  }
}

// Many glyphs on one row and many rows grow every list past its first size.
TEST(GlyphFillRows, ListsGrowPastTheirFirstSize) {
  RasterFixture f(400, 8);
  FakeGlyphRenderer renderer;
  f.rasterizer.glyphRenderer = &renderer;
  renderer.addBytes(1, 1, {{255}});
  GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond);
  for (int16_t i = 0; i < 300; ++i) fill.add(glyphAt(1, static_cast<int16_t>(299 - i), static_cast<int16_t>(i % 3), 1, 0xFFFFFFFF));
  for (int32_t row = 0; row < 3; ++row) {
    std::vector<Pixel64> pixels(300);
    fill.drawRow(row, 0, pixels);
    for (int32_t x = 0; x < 300; ++x) {
      const uint16_t v = (299 - x) % 3 == row ? 254 : 0;
      ASSERT_EQ(pixels[static_cast<size_t>(x)].green, v) << row << " " << x;
    }
  }
}

// Settings are shared by value and handed to the renderer; a glyph the
// renderer cannot render is left out while the others draw; no renderer
// means only glyphs that came with a bitmap draw.
TEST(GlyphFillLists, SettingsAndUnrenderableGlyphs) {
  RasterFixture f(32, 4);
  FakeGlyphRenderer renderer;
  GlyphBitmap* dot = renderer.addBytes(1, 1, {{255}});
  {
    f.rasterizer.glyphRenderer = &renderer;
    GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond);
    fill.add(glyphAt(1, 0, 0, 1, 0xFFFFFFFF), settingsWith(1));
    fill.add(glyphAt(99, 1, 0, 1, 0xFFFFFFFF), settingsWith(2));
    fill.add(glyphAt(1, 2, 0, 1, 0xFFFFFFFF), settingsWith(1));
    EXPECT_EQ(fill.data().settingsCount, 2);
    EXPECT_EQ(fill.data().records[0].settingsIndex, fill.data().records[2].settingsIndex);
    std::vector<Pixel64> pixels(3);
    fill.drawRow(0, 0, pixels);
    EXPECT_EQ(pixels[0].alpha, 254);
    EXPECT_EQ(pixels[1].alpha, 0) << "the unrenderable glyph is left out";
    EXPECT_EQ(pixels[2].alpha, 254);
    EXPECT_EQ(renderer.lastSettings, settingsWith(1));
  }
  f.rasterizer.glyphRenderer = nullptr;
  GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond);
  GlyphRecord given = glyphAt(1, 1, 0, 1, 0xFFFFFFFF);
  given.bitmap = dot;
  fill.add(given);
  fill.add(glyphAt(1, 2, 0, 1, 0xFFFFFFFF));
  std::vector<Pixel64> pixels(3);
  fill.drawRow(0, 0, pixels);
  EXPECT_EQ(pixels[1].alpha, 254);
  EXPECT_EQ(pixels[2].alpha, 0);
}

// A bitmap of the other fill kind's layout is never read as this one's.
TEST(GlyphFillLists, BitmapOfTheOtherLayoutIsLeftOut) {
  RasterFixture f(32, 4);
  FakeGlyphRenderer renderer;
  GlyphBitmap* words = renderer.addWords(1, 2, {{0x00FFFFFF, 0x00FFFFFF}});
  GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond);
  GlyphRecord g = glyphAt(1, 0, 0, 1, 0xFFFFFFFF);
  g.bitmap = words;
  fill.add(g);
  std::vector<Pixel64> pixels(4);
  fill.drawRow(0, 0, pixels);
  for (const Pixel64& p : pixels) EXPECT_EQ(p, Pixel64{});
}

// Spans starting beyond column 32766 draw nothing; glyphs far left or far
// right of the span, and at the extremes of the column range, are safe.
TEST(GlyphFillCompose, SpansAtTheEndsOfTheColumnRange) {
  RasterFixture f(32, 4);
  FakeGlyphRenderer renderer;
  f.rasterizer.glyphRenderer = &renderer;
  renderer.addBytes(1, 4, {{255, 255, 255, 255}});
  GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond);
  fill.add(glyphAt(1, 32765, 0, 1, 0xFFFFFFFF));
  fill.add(glyphAt(1, -32768, 0, 1, 0xFFFFFFFF));
  fill.add(glyphAt(1, -2, 0, 1, 0xFFFFFFFF));
  std::vector<Pixel64> pixels(2);
  fill.drawRow(0, 32767, pixels);
  EXPECT_EQ(pixels[0], Pixel64{});
  fill.drawRow(0, 32765, pixels);
  EXPECT_EQ(pixels[0].alpha, 254);
  EXPECT_EQ(pixels[1].alpha, 254);
  std::vector<Pixel64> start(4);
  fill.drawRow(0, 0, start);
  EXPECT_EQ(start[0].alpha, 254);
  EXPECT_EQ(start[1].alpha, 254);
  EXPECT_EQ(start[2].alpha, 0);
}

// The fill holds one reference on each bitmap from adding or rendering
// until it is released; releasing frees everything it allocated.
TEST(GlyphFillLists, ReferencesAndMemory) {
  RasterFixture f(32, 4);
  FakeGlyphRenderer renderer;
  f.rasterizer.glyphRenderer = &renderer;
  GlyphBitmap* dot = renderer.addBytes(1, 1, {{255}});
  const MemoryUsage before = memoryUsage();
  {
    GlyphFillNode a(f.rasterizer, FillKind::kGlyphCoverageSecond);
    GlyphFillNode b(f.rasterizer, FillKind::kGlyphCoverageSecond);
    for (int16_t i = 0; i < 40; ++i) a.add(glyphAt(1, i, 0, 1, 0xFFFFFFFF));
    GlyphRecord given = glyphAt(1, 0, 0, 1, 0xFFFFFFFF);
    given.bitmap = dot;
    b.add(given);
    EXPECT_EQ(dot->references, 2);
    std::vector<Pixel64> pixels(40);
    a.drawRow(0, 0, pixels);
    EXPECT_EQ(dot->references, 42);
    fill_node::releaseKindData(a.node);
    EXPECT_EQ(dot->references, 2);
    EXPECT_EQ(a.data().glyphCount, 0);
    // A released fill draws nothing until glyphs are added again.
    std::vector<Pixel64> after(2);
    a.drawRow(0, 0, after);
    EXPECT_EQ(after[0], Pixel64{});
    // Changing the kind of a fill that holds glyphs gives them back.
    fill_node::setKind(b.node, FillKind::kSolid);
    EXPECT_EQ(dot->references, 1);
  }
  EXPECT_EQ(memoryUsage().blocks, before.blocks);
}

// Memory running out while glyphs are added leaves the fill consistent:
// the glyphs added before still draw and nothing leaks.
TEST(GlyphFillLists, AllocationFailuresWhileAdding) {
  RasterFixture f(64, 4);
  FakeGlyphRenderer renderer;
  f.rasterizer.glyphRenderer = &renderer;
  renderer.addBytes(1, 1, {{255}});
  const MemoryUsage before = memoryUsage();
  for (size_t failAt = 1; failAt <= 8; ++failAt) {
    GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond);
    setAllocationFailureCountdown(failAt);
    int16_t added = 0;
    for (int16_t i = 0; i < 40; ++i) {
      GlyphSettings s = settingsWith(static_cast<uint32_t>(i % 5));
      if (glyph_fill::addGlyph(fill.data(), glyphAt(1, i, 0, 1, 0xFFFFFFFF), s)) ++added;
    }
    setAllocationFailureCountdown(0);
    EXPECT_EQ(fill.data().glyphCount, added) << failAt;
    std::vector<Pixel64> pixels(40);
    fill.drawRow(0, 0, pixels);
    for (int32_t x = 0; x < fill.data().glyphCount; ++x) {
      const int32_t left = fill.data().records[x].left;
      EXPECT_EQ(pixels[static_cast<size_t>(left)].alpha, 254) << failAt << " " << left;
    }
  }
  EXPECT_EQ(memoryUsage().blocks, before.blocks);
}

// Blend modes from 2 compose the glyphs into a cleared span first and blend
// that onto the pixels: mode 2 (layer) lays it over like the plain rule
// would onto a cleared pixel.
TEST(GlyphFillCompose, LayeredByteCoverageGoesThroughTheBlend) {
  RasterFixture f(300, 4);
  FakeGlyphRenderer renderer;
  f.rasterizer.glyphRenderer = &renderer;
  renderer.addBytes(1, 1, {{128}});
  GlyphFillNode fill(f.rasterizer, FillKind::kGlyphCoverageSecond, 2);
  for (int16_t x = 0; x < 260; x += 7) fill.add(glyphAt(1, x, 0, 1, 0xFF8040C0));
  std::vector<Pixel64> blended(260, grey(100, 255));
  fill.drawRow(0, 0, blended);
  std::vector<Pixel64> glyphs(260);
  fill.node.blendMode = 1;
  fill.drawRow(0, 0, glyphs);
  std::vector<Pixel64> expected(260, grey(100, 255));
  blendSpan(glyphs.data(), expected.data(), 260, 2, BlendSource::kSpan);
  for (size_t x = 0; x < 260; ++x) ASSERT_EQ(blended[x], expected[x]) << x;
}

// The lane rule of one pixel, the tests' reference.
Pixel64 composeReference(Pixel64 p, uint32_t colour, uint32_t ur, uint32_t ug, uint32_t ub, uint32_t ua, bool alpha) {
  const int32_t a = colour >> 24;
  auto lane = [a](int32_t l, int32_t c, int32_t u) { return static_cast<uint16_t>(l + ((u * (c - ((a * l) >> 8))) >> 8)); };
  p.red = lane(p.red, (colour >> 16) & 255, static_cast<int32_t>(ur));
  p.green = lane(p.green, (colour >> 8) & 255, static_cast<int32_t>(ug));
  p.blue = lane(p.blue, colour & 255, static_cast<int32_t>(ub));
  if (alpha) p.alpha = lane(p.alpha, a, static_cast<int32_t>(ua));
  return p;
}

// Through the rasterizer: a rectangle filled by a glyph fill over the
// opaque background, at factor 1 and at factor 4 on both processor paths.
// Inside the rectangle kind 3 gives the lane rule onto the background
// exactly; kind 4 at factor 4 lays its evaluated coverage over the
// background, within 2 of the lane rule.
TEST(GlyphFillRaster, RectanglesOfGlyphCoverage) {
  const uint32_t colour = 0xFF2080E0;
  for (FillKind kind : {FillKind::kGlyphCoverage, FillKind::kGlyphCoverageSecond})
    for (int32_t factor : {1, 4})
      for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
        setSimdPathOverride(path);
        RasterFixture f(32, 12, factor);
        f.rasterizer.targetValid = 1;  // composed over the background, not over a fresh target's white
        FakeGlyphRenderer renderer;
        f.rasterizer.glyphRenderer = &renderer;
        std::vector<std::vector<uint32_t>> words(6, std::vector<uint32_t>(10));
        std::vector<std::vector<uint8_t>> bytes(6, std::vector<uint8_t>(10));
        for (int r = 0; r < 6; ++r)
          for (int x = 0; x < 10; ++x) {
            bytes[r][x] = static_cast<uint8_t>(25 * x + r);
            words[r][x] = static_cast<uint32_t>(25 * x) << 16 | static_cast<uint32_t>(40 * r) << 8 | (255 - 20 * x);
          }
        if (kind == FillKind::kGlyphCoverage)
          renderer.addWords(1, 10, words);
        else
          renderer.addBytes(1, 10, bytes);
        GlyphFillNode fill(f.rasterizer, kind);
        fill.add(glyphAt(1, 4, 3, 6, colour));
        raster_test::EdgeList edges;
        const int32_t s = factor;
        edges.polygon({{2 * s, 2 * s}, {20 * s, 2 * s}, {20 * s, 10 * s}, {2 * s, 10 * s}}, EdgeRule::kEvenOdd,
                      &fill.node);
        ASSERT_NE(f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr), 0);
        f.rasterizer.flush();
        const Pixel64 background = unpackPixel32(RasterFixture::kBackground);
        for (int32_t y = 2; y < 10; ++y)
          for (int32_t x = 2; x < 20; ++x) {
            const int32_t r = y - 3, c = x - 4;
            Pixel64 expected = background;
            if (r >= 0 && r < 6 && c >= 0 && c < 10) {
              const uint32_t w = words[r][c];
              expected = kind == FillKind::kGlyphCoverage
                             ? composeReference(background, colour, (w >> 16) & 255, (w >> 8) & 255, w & 255, 0, false)
                             : composeReference(background, colour, bytes[r][c], bytes[r][c], bytes[r][c], bytes[r][c],
                                                true);
            }
            const Pixel64 got = unpackPixel32(f.pixel(x, y));
            const int tolerance = kind == FillKind::kGlyphCoverageSecond && factor == 4 ? 2 : 0;
            EXPECT_NEAR(got.red, expected.red, tolerance) << x << "," << y << " f" << factor;
            EXPECT_NEAR(got.green, expected.green, tolerance) << x << "," << y << " f" << factor;
            EXPECT_NEAR(got.blue, expected.blue, tolerance) << x << "," << y << " f" << factor;
            EXPECT_EQ(got.alpha, 255) << x << "," << y;
          }
        EXPECT_EQ(f.pixel(1, 5), RasterFixture::kBackground);
        EXPECT_EQ(f.pixel(20, 5), RasterFixture::kBackground);
      }
  setSimdPathOverride(SimdPath::kAuto);
}

}  // namespace
