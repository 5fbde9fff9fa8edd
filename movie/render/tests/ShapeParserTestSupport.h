// Shared fixtures of the shape parser tests: a bound rasterizer with an edge pool and ramps, a parse-and-draw helper, raw shape bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "movie/render/FillNodeStore.h"
#include "movie/render/ShapeParser.h"
#include "render/ColourRampCache.h"
#include "render/tests/RasterizerTestSupport.h"
#include "runtime/memory/SmallBlockAllocator.h"
#include "tests/support/MorphShapeBuilder.h"
#include "tests/support/MovieBuilder.h"

namespace shape_test {

inline constexpr uint32_t kBackground = raster_test::RasterFixture::kBackground;

// Colour words as the builders take them: red in bits 0-7, alpha 24-31.
inline constexpr uint32_t kRed = 0xFF0000FF;
inline constexpr uint32_t kGreen = 0xFF00FF00;
inline constexpr uint32_t kBlue = 0xFFFF0000;
// Pixels as the 32-bit buffer holds them: alpha, red, green, blue.
inline constexpr uint32_t kRedPixel = 0xFFFF0000;
inline constexpr uint32_t kGreenPixel = 0xFF00FF00;
inline constexpr uint32_t kBluePixel = 0xFF0000FF;

inline Matrix2D scale(double sx, double sy, int32_t tx = 0, int32_t ty = 0) {
  return Matrix2D::makeFixed(static_cast<int32_t>(sx * 65536), 0, 0, static_cast<int32_t>(sy * 65536), tx, ty);
}

// What one parse made.
struct Parsed {
  bool ok = false;
  RasterEdge* edges = nullptr;
  FillNode* fills = nullptr;
  IntRect bounds;

  int32_t edgeCount() const {
    int32_t n = 0;
    for (RasterEdge* e = edges; e != nullptr; e = e->next) ++n;
    return n;
  }
  int32_t fillCount() const {
    int32_t n = 0;
    for (FillNode* f = fills; f != nullptr; f = f->next) ++n;
    return n;
  }
};

// How a parse is set up besides its data.
struct ParseOptions {
  Matrix2D matrix;
  StrokeMode strokes = StrokeMode::kOn;
  int32_t version = 8;
  uint16_t ratio = 0;
  ColourTransform colour;
  ShapeBitmapSource* bitmaps = nullptr;
  MovieInstance* movie = nullptr;
  FillNode* maskFill = nullptr;
  bool glyphMode = false;
};

// A rasterizer over a 32-bit buffer of the given size and factor, with the
// pool, ramps and target a stage gives the parser.
class ShapeCanvas {
 public:
  explicit ShapeCanvas(int32_t width = 64, int32_t height = 64, int32_t factor = 1)
      : m_raster(width, height, factor) {
    m_raster.rasterizer.rampCache = &m_ramps;
    // The buffer's background is what translucent fills compose over.
    m_raster.rasterizer.targetValid = 1;
  }
  ~ShapeCanvas() {
    for (Parsed& p : m_parsed) release(p);
  }
  ShapeCanvas(const ShapeCanvas&) = delete;
  ShapeCanvas& operator=(const ShapeCanvas&) = delete;

  Rasterizer& rasterizer() { return m_raster.rasterizer; }
  SizeClass& pool() { return m_pool; }
  ShapeTarget target(const ParseOptions& options) {
    ShapeTarget t;
    t.rasterizer = &m_raster.rasterizer;
    t.edges = EdgeTarget{&m_pool, options.version, m_raster.rasterizer.aaFactor};
    t.version8Context = options.version >= 8;
    t.bitmaps = options.bitmaps;
    return t;
  }

  // Parses a shape (or, with kGlyph, a glyph whose fills are glyphFill);
  // the canvas keeps what was made until it goes.
  enum class Kind : uint8_t { kShape, kMorph, kGlyph };
  Parsed& parse(const ByteVector& data, int32_t tagCode, const ParseOptions& options = {},
                Kind kind = Kind::kShape, FillNode* glyphFill = nullptr) {
    m_parsed.emplace_back();
    Parsed& out = m_parsed.back();
    ShapeParser parser(options.movie, data.data(), static_cast<int32_t>(data.size()), options.version,
                       options.matrix, target(options));
    parser.setStyleVariant(tagCode);
    parser.colourTransform = options.colour;
    parser.colourTransform.updateFlags();
    parser.morphRatio = options.ratio;
    parser.boundsOut = &out.bounds;
    parser.maskFill = options.maskFill;
    parser.glyphMode = options.glyphMode;
    if (kind == Kind::kMorph)
      out.ok = parser.buildMorphEdges(&out.edges, options.strokes);
    else
      out.ok = parser.buildEdges(&out.edges, kind == Kind::kShape, options.strokes, glyphFill);
    EXPECT_EQ(out.ok, !parser.hasError());
    out.fills = parser.takeFills();
    return out;
  }
  Parsed& parseShape(const ShapeBuilder& shape, int32_t tagCode, const ParseOptions& options = {}) {
    RecordWriter out;
    shape.write(&out, colourFormOf(tagCode), lineFormOf(tagCode));
    return parse(out.bytes(), tagCode, options);
  }
  Parsed& parseMorph(const MorphShapeBuilder& morph, int32_t tagCode, const ParseOptions& options = {}) {
    return parse(morph.data(tagCode), tagCode, options, Kind::kMorph);
  }

  // Draws what a parse made (its own fills, or the given ones) onto the buffer.
  void draw(const Parsed& parsed, FillNode* fills = nullptr) {
    Rasterizer& r = m_raster.rasterizer;
    r.addShape(parsed.edges, fills != nullptr ? fills : parsed.fills, nullptr, nullptr);
    r.flush();
  }
  uint32_t pixel(int32_t x, int32_t y) const { return m_raster.pixel(x, y); }

 private:
  void release(Parsed& p) {
    edge_builder::returnEdges(m_pool, nullptr, p.edges);
    freeFillList(p.fills);
    p.edges = nullptr;
    p.fills = nullptr;
  }

  raster_test::RasterFixture m_raster;
  SizeClass m_pool{sizeof(RasterEdge)};
  ColourRampCache m_ramps;
  std::deque<Parsed> m_parsed;  // references to its entries stay put
};

// Hand-written shape data for records the builders never write.
class RawShape {
 public:
  RecordWriter& bytes() { return m_out; }
  void u8(uint32_t v) { m_out.u8(v); }
  void u16(uint32_t v) { m_out.u16(v); }
  // An opaque RGB solid fill style.
  void solid(uint32_t rgb) {
    m_out.u8(0);
    m_out.colour(rgb, AlphaForm::kWithoutAlpha);
  }
  void beginBits() { m_out.writer().beginBits(); }
  void bits(uint32_t value, int32_t n) {
    if (n > 0) m_out.writer().writeBits(value, n);
  }
  void endBits() { m_out.writer().endBits(); }
  // A style change with a move to (x, y) in `moveBits`-bit fields.
  void moveTo(int32_t x, int32_t y, int32_t moveBits, uint32_t extraFlags = 0) {
    bits(0, 1);
    bits(0x01 | extraFlags, 5);
    bits(static_cast<uint32_t>(moveBits), 5);
    bits(static_cast<uint32_t>(x), moveBits);
    bits(static_cast<uint32_t>(y), moveBits);
  }
  // A general straight edge with n-bit fields (n at least 2).
  void line(int32_t dx, int32_t dy, int32_t n) {
    bits(1, 1);
    bits(1, 1);
    bits(static_cast<uint32_t>(n - 2), 4);
    bits(1, 1);
    bits(static_cast<uint32_t>(dx), n);
    bits(static_cast<uint32_t>(dy), n);
  }
  void end() { bits(0, 6); }
  ByteVector data() const { return m_out.bytes(); }

 private:
  RecordWriter m_out;
};

}  // namespace shape_test
