// libFuzzer target for shape decoding: arbitrary bytes parsed as every shape, morph and glyph variant under a few matrices, factors and versions, then drawn.
//
// The first two input bytes choose the variant: byte 0 picks the tag code
// (low nibble), the matrix (bits 4-6) and whether strokes are drawn (bit 7);
// byte 1 picks the movie version, the anti-aliasing factor, the morph
// ratio, glyph mode and a colour transform. The rest is the shape's data.
// The sanitizers catch reads outside it; the checks below catch broken
// contracts of what was built.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "movie/render/FillNodeStore.h"
#include "movie/render/ShapeParser.h"
#include "render/ColourRampCache.h"
#include "render/EdgeBuilder.h"
#include "render/PixelBuffer.h"
#include "render/RasterEdge.h"
#include "render/Rasterizer.h"
#include "render/RendererRecords.h"
#include "runtime/memory/SmallBlockAllocator.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr int32_t kCanvasSide = 48;

// Every tag code of a shape or morph, and a glyph (0).
constexpr int32_t kTagCodes[] = {2, 22, 32, 67, 80, 83, 46, 68, 81, 84, 0, 2, 32, 83, 46, 84};

bool isMorph(int32_t tagCode) { return tagCode == 46 || tagCode == 68 || tagCode == 81 || tagCode == 84; }

// Twips to sub-pixels at the factor, then variations: mirrored, rotated,
// collapsed, huge, float form.
Matrix2D matrixOf(uint32_t choice, int32_t factor) {
  const int32_t unit = 0x10000 * factor / 20;
  switch (choice & 7) {
    case 0: return Matrix2D::makeFixed(unit, 0, 0, unit, 0, 0);
    case 1: return Matrix2D::makeFixed(-unit, 0, 0, unit, kCanvasSide * factor, 3);
    case 2: return Matrix2D::makeFixed(unit / 2, unit / 2, -unit / 2, unit / 2, 20 * factor, -7);
    case 3: return Matrix2D::makeFixed(unit, 0, 0, 0, 0, 10);
    case 4: return Matrix2D::makeFixed(0x7FFFFFFF, 0, 0, 0x7FFFFFFF, -0x40000000, 0x40000000);
    case 5: return Matrix2D::makeFloat(0.05f * static_cast<float>(factor), 0.01f, -0.02f, 0.05f * static_cast<float>(factor), 5, 5);
    case 6: return Matrix2D::makeFixed(unit * 40, 0, 0, unit * 40, -200000, -200000);
    default: return Matrix2D::makeFixed(1, 0, 0, 1, 0, 0);
  }
}

struct Canvas {
  RendererRecords records;
  std::unique_ptr<PixelBuffer> buffer;
  Rasterizer rasterizer{records, nullptr};
  ColourRampCache ramps;
  SizeClass pool{sizeof(RasterEdge)};

  explicit Canvas(int32_t factor)
      : buffer(PixelBuffer::create(&records, kCanvasSide, kCanvasSide, PixelFormat::kArgb32, nullptr, 0)) {
    rasterizer.rampCache = &ramps;
    rasterizer.setTarget(buffer.get(), nullptr, factor);
    rasterizer.resetRows();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t variant = data[0];
  const uint8_t setting = data[1];
  const int32_t tagCode = kTagCodes[variant & 0xF];
  const int32_t version = 5 + (setting & 3);
  const int32_t factor = (setting & 4) != 0 ? 4 : 1;
  const uint16_t ratio = static_cast<uint16_t>((setting >> 3) * 0x842);
  const StrokeMode strokes = (variant & 0x80) != 0 ? StrokeMode::kOff : StrokeMode::kOn;
  const uint8_t* shape = data + 2;
  const int32_t length = static_cast<int32_t>(size - 2 > 0x100000 ? 0x100000 : size - 2);

  Canvas canvas(factor);
  ShapeTarget target;
  target.rasterizer = &canvas.rasterizer;
  target.edges = EdgeTarget{&canvas.pool, version, factor};
  target.version8Context = version >= 8;
  RasterEdge* edges = nullptr;
  FillNode* fills = nullptr;
  FillNode* glyphFill = tagCode == 0 ? newFillNode(&canvas.rasterizer) : nullptr;
  IntRect bounds;
  {
    ShapeParser parser(nullptr, shape, length, version, matrixOf(variant >> 4, factor), target);
    parser.setStyleVariant(tagCode);
    parser.morphRatio = ratio;
    parser.boundsOut = &bounds;
    parser.glyphMode = (setting & 0x40) != 0;
    if ((setting & 0x80) != 0) {
      parser.colourTransform.alpha.multiplier = 128;
      parser.colourTransform.red.add = -40;
      parser.colourTransform.updateFlags();
    }
    bool ok;
    if (isMorph(tagCode)) {
      ok = parser.buildMorphEdges(&edges, strokes);
    } else if (tagCode == 0) {
      fill_node::setKind(*glyphFill, FillKind::kSolid);
      ok = parser.buildEdges(&edges, false, strokes, glyphFill);
    } else {
      ok = parser.buildEdges(&edges, true, strokes);
    }
    require(ok == !parser.hasError());
    fills = parser.takeFills();
    require(parser.takeFills() == nullptr);
  }
  // Every edge runs downwards and names a fill the parse made (or the glyph's).
  for (RasterEdge* e = edges; e != nullptr; e = e->next) {
    require(e->y0 < e->y1);
    require(e->fill0 != nullptr);
    bool known = e->fill0 == glyphFill;
    for (FillNode* f = fills; f != nullptr && !known; f = f->next) known = f == e->fill0;
    require(known);
    require(bounds.xmin <= e->x0 && e->x0 <= bounds.xmax && bounds.ymin <= e->y0 && e->y1 <= bounds.ymax);
  }
  if (glyphFill != nullptr) {
    glyphFill->next = fills;
    fills = glyphFill;
  }
  canvas.rasterizer.addShape(edges, fills, nullptr, nullptr);
  canvas.rasterizer.flush();
  edge_builder::returnEdges(canvas.pool, nullptr, edges);
  freeFillList(fills);
  return 0;
}
