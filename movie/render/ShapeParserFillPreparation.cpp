// Fill preparation: the matrices from device pixels back into a gradient's or bitmap's space, then the spans.
#include <cmath>

#include "movie/render/RenderObjectBuilders.h"
#include "movie/render/ShapeParser.h"
#include "render/BitmapFill.h"
#include "render/FillNode.h"
#include "render/GradientFill.h"
#include "render/Rasterizer.h"

namespace {

// From this version on bitmap fills use the shared fill-space matrix.
constexpr int32_t kFillSpaceVersion = 8;
// Below this version a bitmap's render matrix is in device pixels.
constexpr int32_t kSubPixelRenderVersion = 7;
// Gradient matrices map points in 1/256 units; a gradient whose spread is
// the fourth mode scales its translations by 255.
constexpr double kGradientUnit = 256.0;
constexpr double kFourthSpreadUnit = 255.0;
constexpr uint8_t kSpreadBits = 0x0C;
constexpr double kFixedOne = 65536.0;

// An affine map in doubles: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
  double a, b, c, d, tx, ty;

  static Affine of(const Matrix2D& m) { return {m.getA(), m.getB(), m.getC(), m.getD(), double(m.tx), double(m.ty)}; }

  // This map followed by n.
  Affine then(const Affine& n) const {
    return {a * n.a + b * n.c, a * n.b + b * n.d, c * n.a + d * n.c, c * n.b + d * n.d,
            tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
  }
  Affine scaled(double k) const { return {a * k, b * k, c * k, d * k, tx * k, ty * k}; }
};

int32_t roundedWord(double value) {
  if (!(value > -2147483648.0)) return INT32_MIN;  // NaN lands here too
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(std::lround(value));
}

// The inverse of m in fixed form, its translation scaled by translationUnit;
// a map that cannot be inverted gives the identity.
Matrix2D fixedInverse(const Affine& m, double translationUnit) {
  const double det = m.a * m.d - m.b * m.c;
  Matrix2D out = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 0, 0);
  if (det == 0 || !std::isfinite(det)) return out;
  const double a = m.d / det;
  const double b = -m.b / det;
  const double c = -m.c / det;
  const double d = m.a / det;
  const double tx = -(a * m.tx + c * m.ty);
  const double ty = -(b * m.tx + d * m.ty);
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return out;
  return Matrix2D::makeFixed(roundedWord(a * kFixedOne), roundedWord(b * kFixedOne), roundedWord(c * kFixedOne),
                             roundedWord(d * kFixedOne), roundedWord(tx * translationUnit),
                             roundedWord(ty * translationUnit));
}

}  // namespace

int32_t ShapeParser::aaFactor() const {
  if (m_target.rasterizer != nullptr && m_target.rasterizer->aaFactor >= 1) return m_target.rasterizer->aaFactor;
  return m_target.edges.aaFactor >= 1 ? m_target.edges.aaFactor : 1;
}

void ShapeParser::prepareSpansIfBound(FillNode& fill) {
  // A fill prepared without a target would draw nothing once it has one.
  if (m_target.rasterizer != nullptr && m_target.rasterizer->target != nullptr) fill_node::prepareSpans(fill);
}

void ShapeParser::prepareFill(FillNode& fill, const Matrix2D& fillMatrix) {
  const double factor = aaFactor();
  if (fill.kind == static_cast<uint8_t>(FillKind::kBitmap)) {
    BitmapFill* data = bitmap_fill::dataOf(fill);
    if (data == nullptr) return;
    if (m_version >= kFillSpaceVersion) {
      data->inverse = makeFillSpaceMatrix(m_baseMatrix, fillMatrix, aaFactor(), m_target.version8Context);
    } else {
      // Bitmap pixels to device pixels, inverted: device 16.16 points to
      // bitmap 16.16 points.
      Affine render = Affine::of(m_baseMatrix);
      if (m_version < kSubPixelRenderVersion) render = render.scaled(1 / factor);
      Affine combined = Affine::of(fillMatrix).then(render);
      if (m_version >= kSubPixelRenderVersion) combined = combined.scaled(1 / factor);
      data->inverse = fixedInverse(combined, kFixedOne);
    }
  } else if (fill.kind == static_cast<uint8_t>(FillKind::kGradient) && fill.kindData != nullptr) {
    GradientFill& gradient = gradientFillOf(fill);
    const double unit = (gradient.stops.spread & kSpreadBits) == kSpreadBits ? kFourthSpreadUnit : kGradientUnit;
    // Gradient units to device pixels, then both ends in 1/256: the
    // translation takes the unit, the linear part is unchanged.
    Affine combined = Affine::of(fillMatrix).then(Affine::of(m_baseMatrix)).scaled(1 / factor);
    combined.tx *= unit;
    combined.ty *= unit;
    gradient.inverse = fixedInverse(combined, 1.0);
  }
  prepareSpansIfBound(fill);
}
