// Render objects of display nodes: the node's solid and glyph fills (their
// colours, order and failure), the edge bounds of a subtree, and shapes and
// static texts of real movies built and drawn into a buffer.
#include "movie/display/DisplayNode.h"

#include <gtest/gtest.h>

#include <memory>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/render/FillNodeStore.h"
#include "movie/render/RenderObjectBuilders.h"
#include "movie/render/tests/NodeListFixture.h"
#include "render/EdgeBuilder.h"
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/render/ShapeParser.h"
#include "movie/render/RenderState.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "render/PixelBuffer.h"
#include "render/Rasterizer.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/SmallBlockAllocator.h"
#include "tests/support/MorphShapeBuilder.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/TestPlayer.h"

namespace {

using Fixture = node_list_test::NodeListFixture;

uint32_t rgba(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  return red | green << 8 | blue << 16 | alpha << 24;
}

TEST(AddSolidFillNode, OpaqueAboveAlpha254ElsePremultipliedByAlphaPlusOne) {
  struct Case {
    uint32_t alpha;
    Pixel64 expected;  //!< blue, green, red, alpha
    uint8_t blendMode;
  };
  // Red 200, green 100, blue 50 at each alpha.
  const Case cases[] = {
      {255, {50, 100, 200, 255}, 0},
      {254, {(50 * 255) >> 8, (100 * 255) >> 8, (200 * 255) >> 8, 254}, 1},
      {128, {(50 * 129) >> 8, (100 * 129) >> 8, (200 * 129) >> 8, 128}, 1},
      {0, {0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    Fixture f;
    DisplayNode* node = f.place(f.list->root(), f.shape, 1);
    int32_t index = 0;
    FillNode* fill = node->addSolidFillNode(rgba(200, 100, 50, c.alpha), nullptr, index);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->kind, static_cast<uint8_t>(FillKind::kSolid));
    EXPECT_EQ(fill->colour, c.expected);
    EXPECT_EQ(fill->blendMode, c.blendMode);
  }
}

TEST(AddSolidFillNode, FillsAreNumberedInBuildOrderAndLinkedNewestFirst) {
  Fixture f;
  DisplayNode* node = f.place(f.list->root(), f.shape, 1);
  int32_t index = 0;
  FillNode* first = node->addSolidFillNode(rgba(1, 2, 3, 255), nullptr, index);
  FillNode* glyph = node->addGlyphFillNode(index, FillKind::kGlyphCoverageSecond);
  FillNode* third = node->addSolidFillNode(rgba(4, 5, 6, 255), nullptr, index);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(glyph, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(node->fills, third);
  EXPECT_EQ(third->next, glyph);
  EXPECT_EQ(glyph->next, first);
  EXPECT_EQ(first->depthKey & 0xFFFF, 0u);
  EXPECT_EQ(glyph->depthKey & 0xFFFF, 1u);
  EXPECT_EQ(third->depthKey & 0xFFFF, 2u);
  // The glyph fill is a translucent coverage placeholder in green.
  EXPECT_EQ(glyph->kind, static_cast<uint8_t>(FillKind::kGlyphCoverageSecond));
  EXPECT_EQ(glyph->colour, (Pixel64{0, 255, 0, 255}));
  EXPECT_EQ(glyph->blendMode, 1);
  EXPECT_NE(glyph->kindData, nullptr);
  // Without a stage the fills have no rasterizer and are not prepared.
  EXPECT_EQ(first->rasterizer, nullptr);
  EXPECT_EQ(first->prepared, 0);
  node->releaseRenderCache();
}

TEST(AddSolidFillNode, AFailedAllocationLinksNothing) {
  // The fill record, then its colour pattern.
  for (size_t failing : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(failing);
    Fixture f;
    DisplayNode* node = f.place(f.list->root(), f.shape, 1);
    int32_t index = 4;
    setAllocationFailureCountdown(failing);
    FillNode* fill = node->addSolidFillNode(rgba(1, 2, 3, 255), nullptr, index);
    setAllocationFailureCountdown(0);
    EXPECT_EQ(fill, nullptr);
    EXPECT_EQ(node->fills, nullptr);
    EXPECT_EQ(index, 4);
  }
}

TEST(EdgeBounds, UnitesTheHullsOfTheNodeAndItsDescendants) {
  Fixture f;
  DisplayNode* outer = f.place(f.list->root(), f.sprite, 1);
  DisplayNode* leaf = f.place(outer, f.shape, 1);
  DisplayNode* sibling = f.place(f.list->root(), f.shape, 2);
  EXPECT_TRUE(outer->edgeBounds().isEmpty());
  FillNode fill;
  Matrix2D identity;
  addRectangleEdges(IntRect::fromCorners(10, 10, 20, 30), identity, &fill, f.pool, &outer->edges, nullptr);
  // A curve's control point lies outside its ends: the hull takes it in.
  EdgeBuilder builder;
  builder.init(EdgeTarget{&f.pool, 8, 1}, &leaf->edges);
  builder.fill0 = &fill;
  QuadCurve curve;
  curve.start = {40, 0};
  curve.control = {90, 8};
  curve.end = {40, 16};
  curve.isLine = 0;
  builder.addCurve(curve);
  addRectangleEdges(IntRect::fromCorners(500, 500, 600, 600), identity, &fill, f.pool, &sibling->edges, nullptr);
  const IntRect bounds = outer->edgeBounds();
  EXPECT_EQ(bounds.xmin, 10);
  EXPECT_EQ(bounds.ymin, 0);
  EXPECT_GE(bounds.xmax, 60);  // the hull reaches towards the control point
  EXPECT_LE(bounds.xmax, 90);
  EXPECT_EQ(bounds.ymax, 30);
  outer->releaseRenderCacheTree();
  sibling->releaseRenderCache();
}

// ---------------------------------------------------------------------------
// Shapes and static text of a movie, drawn

constexpr uint16_t kSquareId = 1;
constexpr uint16_t kFontId = 2;
constexpr uint16_t kTextId = 3;
constexpr uint16_t kMorphId = 4;
constexpr uint16_t kBrokenMorphId = 5;
constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 128;
constexpr uint32_t kRed = 0xFF0000FF;  // red in bits 0-7

// A glyph outline: the records of a one-fill shape after the index-bit
// counts (one fill bit, no line bits), without the style arrays a shape has.
ByteVector glyphSquare(const IntRect& square) {
  ShapeBuilder glyph;
  glyph.setFill0(glyph.addSolidFill(0xFF000000));
  glyph.rectangle(square);
  RecordWriter out;
  glyph.write(&out, AlphaForm::kWithoutAlpha, LineStyleForm::kPlain);
  ByteVector bytes = out.bytes();
  // Fill count, the fill (type and colour) and the line count.
  constexpr size_t kStyleBytes = 1 + 4 + 1;
  EXPECT_EQ(bytes[kStyleBytes], 0x10);
  return ByteVector(bytes.begin() + kStyleBytes, bytes.end());
}

struct GlyphEntry {
  uint32_t index;
  int32_t advance;
};

// A movie with a square shape, a font of one square glyph, and a static
// text of the given glyphs in red; nothing is placed.
ByteVector textMovie(int version, const std::vector<GlyphEntry>& glyphs, int32_t advanceBits) {
  MovieBuilder builder(version);
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(kRed));
  square.rectangle({0, 320, 0, 160});
  builder.defineShape(2, kSquareId, square);
  RecordWriter font;
  font.u16(kFontId);
  font.u16(2);  // one glyph: its offset follows the table's two bytes
  font.bytes(glyphSquare({0, 640, 0, 640}));
  builder.tag(10, font);
  RecordWriter text;
  text.u16(kTextId);
  text.rect({0, 8000, 0, 2000});
  text.matrix(Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 160, 320));
  constexpr int32_t kGlyphBits = 3;
  text.u8(kGlyphBits);
  text.u8(static_cast<uint8_t>(advanceBits));
  text.u8(0x80 | 0x08 | 0x04 | 0x01 | 0x02);
  text.u16(kFontId);
  text.colour(kRed, AlphaForm::kWithoutAlpha);
  text.u16(0);     // x
  text.u16(0);     // y
  text.u16(1024);  // height: one font unit per twip
  text.u8(static_cast<uint32_t>(glyphs.size()));
  MovieWriter& w = text.writer();
  w.beginBits();
  for (const GlyphEntry& g : glyphs) {
    w.writeBits(g.index, kGlyphBits);
    w.writeBits(static_cast<uint32_t>(g.advance), advanceBits);
  }
  w.endBits();
  text.u8(0);
  builder.tag(11, text);
  // A morph from 320 x 160 twips to 640 x 160; and one whose end path
  // lacks an edge of the start path.
  for (uint16_t id : {kMorphId, kBrokenMorphId}) {
    MorphShapeBuilder morph;
    morph.start().setFill1(morph.addSolidFill(kRed, kRed));
    morph.start().rectangle({0, 320, 0, 160});
    if (id == kMorphId) {
      morph.end().rectangle({0, 640, 0, 160});
    } else {
      morph.end().moveTo(0, 0);
      morph.end().lineTo(640, 0);
      morph.end().lineTo(640, 160);
      morph.end().lineTo(0, 160);
    }
    RecordWriter tag;
    tag.u16(id);
    tag.rect({0, 320, 0, 160});
    tag.rect({0, 640, 0, 160});
    tag.bytes(morph.data(46));
    builder.tag(46, tag);
  }
  builder.showFrame();
  return builder.build();
}

// A player's stage holding the movie, with a buffer bound to the stage's
// rasterizer at factor 1.
struct MovieStage {
  Player* player;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;
  PixelBuffer* buffer = nullptr;

  MovieStage(int version, const std::vector<GlyphEntry>& glyphs, int32_t advanceBits = 13)
      : player(Player::create(version)) {
    bytes = textMovie(version, glyphs, advanceBits);
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    EXPECT_NE(movie, nullptr);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    buffer = PixelBuffer::create(&player->host().renderer(), kWidth, kHeight, PixelFormat::kArgb32, nullptr, 0);
    buffer->fillRect(buffer->bounds(), 0);
    stage->attachPixelBuffer(buffer);
    stage->rasterizer()->setTarget(buffer, nullptr, 1);
    stage->rasterizer()->resetRows();
  }
  ~MovieStage() {
    if (DisplayNode* root = stage->rootNode()) root->releaseRenderCacheTree();
    stage->attachPixelBuffer(nullptr);
    delete buffer;
    delete movie;
    stage.reset();
    delete player;
  }
  DisplayNode* place(uint16_t id, int32_t depth) {
    PlacementRecord record;
    record.definition = movie->findDefinition(id);
    EXPECT_NE(record.definition, nullptr);
    record.depth = depth;
    record.flags = PlacementFlag::kHasDefinition;
    return stage->displayList().placeObject(movie->displayNode(), record);
  }
  void draw(DisplayNode& node) {
    Rasterizer& rasterizer = *stage->rasterizer();
    (void)rasterizer.addShape(node.edges, node.fills, nullptr, nullptr);
    rasterizer.flush();
  }
  uint32_t pixel(int32_t x, int32_t y) const {
    uint32_t v;
    std::memcpy(&v, buffer->bits + static_cast<ptrdiff_t>(y) * buffer->rowBytes + 4 * x, 4);
    return v;
  }
  // The pixels drawn, and whether each lies inside one of the rectangles.
  int32_t painted(const std::vector<IntRect>& inside, int32_t* outside) const {
    int32_t count = 0;
    *outside = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        if (pixel(x, y) == 0) continue;
        ++count;
        bool in = false;
        for (const IntRect& r : inside) in = in || (x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax);
        if (!in) ++*outside;
      }
    return count;
  }
};

// Twips to pixels at 16 twips a pixel (exact in both matrix forms).
RenderState pixelState(int32_t tx = 0, int32_t ty = 0) {
  RenderState state;
  state.matrix = Matrix2D::makeFixed(0x10000 / 16, 0, 0, 0x10000 / 16, tx, ty);
  state.colourTransform.setIdentity();
  return state;
}

TEST(BuildRenderObjects, AShapeIsDrawnWhereItsRecordsPutItInItsColour) {
  for (int version : {7, 8}) {
    SCOPED_TRACE(version);
    MovieStage s(version, {});
    DisplayNode* node = s.place(kSquareId, 1);
    ASSERT_NE(node, nullptr);
    node->buildRenderObjects(pixelState(5, 7), nullptr, StrokeMode::kOn);
    ASSERT_NE(node->edges, nullptr);
    ASSERT_NE(node->fills, nullptr);
    s.draw(*node);
    // 320 x 160 twips: 20 x 10 pixels from (5, 7).
    int32_t outside = 0;
    EXPECT_EQ(s.painted({{5, 25, 7, 17}}, &outside), 200);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(s.pixel(10, 10), 0xFFFF0000u);  // opaque red, as a 32-bit pixel
    // Built once: a second call keeps what the node has.
    RasterEdge* edges = node->edges;
    node->buildRenderObjects(pixelState(), nullptr, StrokeMode::kOn);
    EXPECT_EQ(node->edges, edges);
  }
}

TEST(BuildRenderObjects, FillsMadeWithoutARasterizerAreBuiltAgainForTheOneTheNodeHasNow) {
  MovieStage s(8, {});
  DisplayNode* node = s.place(kSquareId, 1);
  ASSERT_NE(node, nullptr);
  FillNode* stale = newFillNode(nullptr);
  ASSERT_NE(stale, nullptr);
  node->fills = stale;
  node->buildRenderObjects(pixelState(), nullptr, StrokeMode::kOn);
  ASSERT_NE(node->fills, nullptr);
  EXPECT_EQ(node->fills->rasterizer, s.stage->rasterizer());
  ASSERT_NE(node->edges, nullptr);
  // Fills of the rasterizer are kept as they are.
  FillNode* built = node->fills;
  node->buildRenderObjects(pixelState(), nullptr, StrokeMode::kOn);
  EXPECT_EQ(node->fills, built);
}

TEST(BuildRenderObjects, AMatrixThatFlattensAnAxisBuildsNothingFromVersion8) {
  for (int version : {7, 8}) {
    SCOPED_TRACE(version);
    MovieStage s(version, {});
    DisplayNode* node = s.place(kSquareId, 1);
    RenderState state = pixelState();
    state.matrix.a = 0;
    state.matrix.b = 0;
    node->buildRenderObjects(state, nullptr, StrokeMode::kOn);
    // Version 7 builds the flattened outline (upright edges on one column).
    EXPECT_EQ(node->fills != nullptr, version < 8);
    EXPECT_EQ(node->edges != nullptr, version < 8);
  }
}

TEST(BuildRenderObjects, AClippingLayerHasOnlyMaskFills) {
  MovieStage s(8, {{0, 1280}});
  for (uint16_t id : {kSquareId, kTextId}) {
    SCOPED_TRACE(id);
    DisplayNode* node = s.place(id, id);
    ASSERT_NE(node, nullptr);
    node->setClipDepth(20);
    node->buildRenderObjects(pixelState(), nullptr, StrokeMode::kOn);
    ASSERT_NE(node->edges, nullptr);
    for (FillNode* fill = node->fills; fill != nullptr; fill = fill->next)
      EXPECT_EQ(fill->kind, static_cast<uint8_t>(FillKind::kMask));
    for (RasterEdge* edge = node->edges; edge != nullptr; edge = edge->next) {
      ASSERT_NE(edge->fill0, nullptr);
      EXPECT_EQ(edge->fill0->kind, static_cast<uint8_t>(FillKind::kMask));
    }
  }
}

TEST(BuildRenderObjects, StaticTextDrawsEachGlyphAtItsPenAndSkipsIndexesBeyondTheFont) {
  // Glyph 0, then an index the one-glyph font lacks (it only advances),
  // then glyph 0 again.
  for (int version : {7, 8}) {
    SCOPED_TRACE(version);
    MovieStage s(version, {{0, 1280}, {5, 1280}, {0, 0}});
    DisplayNode* node = s.place(kTextId, 1);
    ASSERT_NE(node, nullptr);
    node->buildRenderObjects(pixelState(), nullptr, StrokeMode::kOn);
    ASSERT_NE(node->edges, nullptr);
    s.draw(*node);
    // The text matrix moves by (160, 320) twips: (10, 20) pixels; each glyph
    // is 640 twips (40 pixels) square, the pens 0 and 2560 twips.
    int32_t outside = 0;
    EXPECT_EQ(s.painted({{10, 50, 20, 60}, {170, 210, 20, 60}}, &outside), 2 * 40 * 40);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(s.pixel(30, 40), 0xFFFF0000u);
    EXPECT_FALSE(node->drawnBounds.isEmpty());
  }
}

TEST(BuildRenderObjects, StaticTextPensThatRunPastTheCoordinateRangeWrap) {
  // Advances of 2^30 - 1 twips: the third takes the pen past the largest
  // coordinate, round to the far negative side, off the stage.
  constexpr int32_t kFar = 0x3FFFFFFF;
  for (int version : {7, 8}) {
    SCOPED_TRACE(version);
    MovieStage s(version, {{0, kFar}, {0, kFar}, {0, kFar}, {0, 0}}, 31);
    DisplayNode* node = s.place(kTextId, 1);
    ASSERT_NE(node, nullptr);
    node->buildRenderObjects(pixelState(), nullptr, StrokeMode::kOn);
    s.draw(*node);
    int32_t outside = 0;
    EXPECT_EQ(s.painted({{10, 50, 20, 60}}, &outside), 40 * 40);
    EXPECT_EQ(outside, 0);
  }
}

TEST(BuildRenderObjects, AMorphShapeIsDrawnAtTheNodesRatio) {
  struct Case {
    uint16_t ratio;
    int32_t width;  //!< pixels
  };
  // 320 twips (20 pixels) wide at the start, 640 (40) at the end.
  for (const Case& c : {Case{0, 20}, Case{0x8000, 30}, Case{0xFFFF, 40}}) {
    SCOPED_TRACE(c.ratio);
    MovieStage s(8, {});
    DisplayNode* node = s.place(kMorphId, 1);
    ASSERT_NE(node, nullptr);
    node->setRatio(c.ratio);
    node->buildRenderObjects(pixelState(), nullptr, StrokeMode::kOn);
    s.draw(*node);
    int32_t outside = 0;
    EXPECT_EQ(s.painted({{0, c.width, 0, 10}}, &outside), c.width * 10);
    EXPECT_EQ(outside, 0);
    EXPECT_FALSE(s.stage->isAborted());
  }
}

TEST(BuildRenderObjects, AMorphWhoseOutlinesDoNotMatchStopsTheMovie) {
  MovieStage s(8, {});
  DisplayNode* node = s.place(kBrokenMorphId, 1);
  ASSERT_NE(node, nullptr);
  node->setRatio(0x8000);
  node->buildRenderObjects(pixelState(), nullptr, StrokeMode::kOn);
  EXPECT_TRUE(s.stage->isAborted());
}

TEST(BuildRenderObjects, TheTextColourGoesThroughTheStatesColourTransform) {
  MovieStage s(8, {{0, 0}});
  DisplayNode* node = s.place(kTextId, 1);
  RenderState state = pixelState();
  // Half the red, plus 100 green.
  state.colourTransform.red.multiplier = 128;
  state.colourTransform.green.add = 100;
  state.colourTransform.updateFlags();
  node->buildRenderObjects(state, nullptr, StrokeMode::kOn);
  s.draw(*node);
  EXPECT_EQ(s.pixel(30, 40), 0xFF000000u | 127u << 16 | 100u << 8);
}

}  // namespace
