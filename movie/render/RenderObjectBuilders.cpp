// The small builders of render objects: mask, solid and glyph fills,
// rectangle edges, single straight edges, the fill-space matrix and the
// edge bounds of a subtree.
#include "movie/render/RenderObjectBuilders.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "movie/display/DisplayNode.h"
#include "movie/render/FillNodeStore.h"
#include "movie/render/RenderState.h"
#include "render/EdgeBuilder.h"
#include "render/GlyphFill.h"
#include "render/Rasterizer.h"
#include "render/RasterEdge.h"
#include "render/Stroker.h"
#include "runtime/memory/SmallBlockAllocator.h"

namespace {

constexpr double kFixedScale = 65536.0;
// Fills with an alpha above this are drawn opaque.
constexpr uint32_t kOpaqueAlpha = 254;
// The placeholder colour of a glyph coverage fill: the coverage itself
// decides what is drawn.
constexpr Pixel64 kGlyphPlaceholder{0, 255, 0, 255};

// Fills that are composed over what lies below them.
constexpr uint8_t kTranslucent = 1;
constexpr uint8_t kOpaque = 0;

bool hasTarget(const Rasterizer& rasterizer) { return rasterizer.target != nullptr; }

// A 16.16 element of a double; out-of-range values saturate rather than wrap,
// so a nearly singular product gives a steep matrix, not a wrong one.
int32_t toFixedSaturated(double value) {
  const double scaled = std::nearbyint(value * kFixedScale);
  if (!(scaled > -2147483648.0)) return INT32_MIN;  // also NaN
  if (scaled > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(scaled);
}

int32_t saturate32(__int128 value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// numerator / denominator rounded to nearest, halves away from zero.
__int128 roundedQuotient(__int128 numerator, __int128 denominator) {
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  const __int128 half = denominator / 2;
  return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

Matrix2D fixedIdentity() {
  Matrix2D identity;
  identity.setIdentity(MatrixForm::kFixed);
  return identity;
}

// The double path: the product, the unscale and the inverse in doubles,
// each element of the result rounded to 16.16.
Matrix2D fillSpaceInDoubles(const Matrix2D& render, const Matrix2D& fill, int32_t aaFactor) {
  const double ra = render.getA(), rb = render.getB(), rc = render.getC(), rd = render.getD();
  const double fa = fill.getA(), fb = fill.getB(), fc = fill.getC(), fd = fill.getD();
  const double scale = 1.0 / aaFactor;
  // Fill first, then render, then sub-pixels to pixels.
  const double a = (ra * fa + rc * fb) * scale;
  const double b = (rb * fa + rd * fb) * scale;
  const double c = (ra * fc + rc * fd) * scale;
  const double d = (rb * fc + rd * fd) * scale;
  const double tx = (ra * fill.tx + rc * fill.ty + render.tx) * scale;
  const double ty = (rb * fill.tx + rd * fill.ty + render.ty) * scale;
  const double det = a * d - b * c;
  if (det == 0.0 || !std::isfinite(det)) return fixedIdentity();
  Matrix2D out;
  out.representation = MatrixForm::kFixed;
  out.a = Matrix2D::fixedWord(toFixedSaturated(d / det));
  out.b = Matrix2D::fixedWord(toFixedSaturated(-b / det));
  out.c = Matrix2D::fixedWord(toFixedSaturated(-c / det));
  out.d = Matrix2D::fixedWord(toFixedSaturated(a / det));
  out.tx = toFixedSaturated((c * ty - d * tx) / det);
  out.ty = toFixedSaturated((b * tx - a * ty) / det);
  return out;
}

// The 16.16 path. The product is taken in 16.16 (sub-pixels); the inverse
// of the product scaled by 1 / f is f times the product's inverse on the
// linear part, and the product's own inverse translation.
Matrix2D fillSpaceInFixed(const Matrix2D& render, const Matrix2D& fill, int32_t aaFactor) {
  Matrix2D r = render;
  Matrix2D f = fill;
  r.toFixed();
  f.toFixed();
  const Matrix2D p = Matrix2D::concat(&f, &r);
  const int32_t a = Matrix2D::asFixed(p.a), b = Matrix2D::asFixed(p.b);
  const int32_t c = Matrix2D::asFixed(p.c), d = Matrix2D::asFixed(p.d);
  Matrix2D out;
  out.representation = MatrixForm::kFixed;
  const __int128 one = static_cast<__int128>(1) << 32;
  const __int128 factor = static_cast<__int128>(aaFactor) * one;
  if (b == 0 && c == 0) {
    // Neither rotates nor skews: each axis inverts on its own, and the
    // translations are the sub-pixel offsets over the scales.
    if (a == 0 || d == 0) return fixedIdentity();
    out.a = Matrix2D::fixedWord(saturate32(roundedQuotient(factor, a)));
    out.b = 0;
    out.c = 0;
    out.d = Matrix2D::fixedWord(saturate32(roundedQuotient(factor, d)));
    out.tx = saturate32(roundedQuotient(-static_cast<__int128>(p.tx) * one, a));
    out.ty = saturate32(roundedQuotient(-static_cast<__int128>(p.ty) * one, d));
    return out;
  }
  // The determinant has 32 fraction bits; every quotient below then carries 16.
  const __int128 det = static_cast<__int128>(a) * d - static_cast<__int128>(b) * c;
  if (det == 0) return fixedIdentity();
  out.a = Matrix2D::fixedWord(saturate32(roundedQuotient(factor * d, det)));
  out.b = Matrix2D::fixedWord(saturate32(roundedQuotient(-factor * b, det)));
  out.c = Matrix2D::fixedWord(saturate32(roundedQuotient(-factor * c, det)));
  out.d = Matrix2D::fixedWord(saturate32(roundedQuotient(factor * a, det)));
  const __int128 tx = p.tx, ty = p.ty;
  out.tx = saturate32(roundedQuotient((static_cast<__int128>(c) * ty - static_cast<__int128>(d) * tx) * one, det));
  out.ty = saturate32(roundedQuotient((static_cast<__int128>(b) * tx - static_cast<__int128>(a) * ty) * one, det));
  return out;
}

bool inEdgeRange(IntPoint p) {
  return p.x >= kEdgeCoordinateMin && p.x <= kEdgeCoordinateMax && p.y >= kEdgeCoordinateMin &&
         p.y <= kEdgeCoordinateMax;
}

// A side beyond the 16-bit range of edge records goes through the edge
// builder, which cuts it to the range instead of letting it wrap.
void addClippedSegment(IntPoint from, IntPoint to, FillNode* fill, SizeClass& edgePool, RasterEdge** edges) {
  EdgeTarget target;
  target.edgePool = &edgePool;
  EdgeBuilder builder;
  builder.init(target, edges);
  builder.fill0 = fill;
  builder.rule = static_cast<uint8_t>(EdgeRule::kTwoFill);
  QuadCurve side;
  side.setLine(from, to);
  builder.addCurve(side);
}

// Links a fill at the head of the node's list with the next index.
void linkFill(FillNode*& head, FillNode& fill, int32_t& fillIndex) {
  fill.depthKey = static_cast<uint32_t>(fillIndex++) & 0xFFFF;
  fill.next = head;
  head = &fill;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fills

void setSolidFillColour(FillNode& fill, uint32_t rgba) {
  const uint32_t red = rgba & 0xFF, green = (rgba >> 8) & 0xFF, blue = (rgba >> 16) & 0xFF;
  const uint32_t alpha = rgba >> 24;
  if (alpha > kOpaqueAlpha) {
    fill.colour = Pixel64{static_cast<uint16_t>(blue), static_cast<uint16_t>(green), static_cast<uint16_t>(red), 255};
    fill.blendMode = kOpaque;
    return;
  }
  const uint32_t weight = alpha + 1;
  fill.colour = Pixel64{static_cast<uint16_t>((blue * weight) >> 8), static_cast<uint16_t>((green * weight) >> 8),
                        static_cast<uint16_t>((red * weight) >> 8), static_cast<uint16_t>(alpha)};
  fill.blendMode = kTranslucent;
}

FillNode* addMaskFill(Rasterizer& rasterizer, FillNode** fills) {
  FillNode* fill = newFillNode(&rasterizer);
  if (fill == nullptr) return nullptr;
  fill_node::setKind(*fill, FillKind::kMask);
  fill->depthKey = 0;
  fill->blendMode = kTranslucent;
  fill->next = *fills;
  *fills = fill;
  if (hasTarget(rasterizer)) fill_node::prepareSpans(*fill);
  return fill;
}

FillNode* DisplayNode::addSolidFillNode(uint32_t rgba, const RenderState* state, int32_t& fillIndex) {
  Rasterizer* owner = rasterizer();
  FillNode* fill = newFillNode(owner);
  if (fill == nullptr) return nullptr;
  fill_node::setKind(*fill, FillKind::kSolid);
  if (fill->kindData == nullptr) {
    freeFillList(fill);
    return nullptr;
  }
  if (state != nullptr && state->colourTransform.flags != 0) {
    rgba = ColourTransform::applyToColour(state->colourTransform, rgba);
  }
  setSolidFillColour(*fill, rgba);
  linkFill(fills, *fill, fillIndex);
  if (owner != nullptr && hasTarget(*owner)) fill_node::prepareSpans(*fill);
  return fill;
}

FillNode* DisplayNode::addGlyphFillNode(int32_t& fillIndex, FillKind firstKind) {
  FillNode* fill = newFillNode(rasterizer());
  if (fill == nullptr) return nullptr;
  const FillKind kind = firstKind == FillKind::kGlyphCoverage ? FillKind::kGlyphCoverage : FillKind::kGlyphCoverageSecond;
  fill_node::setKind(*fill, kind);
  if (fill->kindData == nullptr || !glyph_fill::init(glyphFillOf(*fill))) {
    freeFillList(fill);
    return nullptr;
  }
  fill->colour = kGlyphPlaceholder;
  fill->blendMode = kTranslucent;
  linkFill(fills, *fill, fillIndex);
  return fill;
}

// ---------------------------------------------------------------------------
// Edges

void addEdgeSegment(IntPoint from, IntPoint to, FillNode* fill, SizeClass& edgePool, RasterEdge** edges,
                    Stroker* stroker) {
  if (stroker != nullptr) {
    QuadCurve side;
    side.setLine(from, to);
    stroker->addSegment(side);
    return;
  }
  // The rasterizer takes no horizontal edge: it crosses no row.
  if (from.y == to.y) return;
  if (!inEdgeRange(from) || !inEdgeRange(to)) {
    addClippedSegment(from, to, fill, edgePool, edges);
    return;
  }
  void* block = edgePool.allocateBlock();
  if (block == nullptr) return;
  RasterEdge* edge = new (block) RasterEdge;
  int8_t direction = 1;
  if (to.y < from.y) {
    std::swap(from, to);
    direction = -1;
  }
  edge->x0 = static_cast<int16_t>(from.x);
  edge->y0 = static_cast<int16_t>(from.y);
  edge->x1 = static_cast<int16_t>(to.x);
  edge->y1 = static_cast<int16_t>(to.y);
  edge->cx = static_cast<int16_t>((from.x + to.x) >> 1);
  edge->cy = static_cast<int16_t>((from.y + to.y) >> 1);
  edge->straight = 1;
  edge->rule = static_cast<uint8_t>(EdgeRule::kTwoFill);
  edge->direction = direction;
  edge->fill0 = fill;
  edge->fill1 = nullptr;
  edge->next = *edges;
  *edges = edge;
}

void addRectangleEdges(const IntRect& rect, const Matrix2D& matrix, FillNode* fill, SizeClass& edgePool,
                       RasterEdge** edges, Stroker* stroker) {
  if (rect.isEmpty()) return;
  const IntPoint corners[4] = {
      Matrix2D::transformPoint(matrix, {rect.xmin, rect.ymin}),
      Matrix2D::transformPoint(matrix, {rect.xmax, rect.ymin}),
      Matrix2D::transformPoint(matrix, {rect.xmax, rect.ymax}),
      Matrix2D::transformPoint(matrix, {rect.xmin, rect.ymax}),
  };
  if (stroker != nullptr) stroker->beginPath(1, fill);
  for (int32_t side = 0; side < 4; ++side) {
    addEdgeSegment(corners[side], corners[(side + 1) % 4], fill, edgePool, edges, stroker);
  }
  if (stroker != nullptr) stroker->endPath();
}

// ---------------------------------------------------------------------------
// The fill-space matrix

Matrix2D makeFillSpaceMatrix(const Matrix2D& render, const Matrix2D& fill, int32_t aaFactor, bool version8Context) {
  const int32_t factor = std::max(aaFactor, 1);
  return version8Context ? fillSpaceInDoubles(render, fill, factor) : fillSpaceInFixed(render, fill, factor);
}

// ---------------------------------------------------------------------------
// Edge bounds

IntRect DisplayNode::edgeBounds() const {
  IntRect bounds;
  for (const RasterEdge* edge = edges; edge != nullptr; edge = edge->next) {
    IntRect hull = IntRect::fromPoints({edge->x0, edge->y0}, {edge->x1, edge->y1});
    hull.includePoint({edge->cx, edge->cy});
    bounds = IntRect::unite(bounds, hull);
  }
  for (const DisplayNode* child = firstChild; child != nullptr; child = child->nextSibling) {
    bounds = IntRect::unite(bounds, child->edgeBounds());
  }
  return bounds;
}
