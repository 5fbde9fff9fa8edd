// The scalar gradient span generators: linear, incremental radial and focal, with the spread modes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/IntPoint.h"
#include "render/GradientFill.h"
#include "render/Rasterizer.h"
#include "render/RenderSimd.h"

namespace {

inline int32_t step(int32_t value, int32_t delta) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}

inline int32_t linearPosition(int32_t u) { return (u >> 15) + 128; }

// The radius index of the table-based length: 256 from 0x404000 on.
int32_t radialPosition(int32_t u, int32_t v) {
  constexpr int64_t kEdge = 0x404000;
  const int64_t au = std::llabs(static_cast<int64_t>(u));
  const int64_t av = std::llabs(static_cast<int64_t>(v));
  if (au >= kEdge || av >= kEdge) return 256;
  const int32_t length = IntPoint::length(IntPoint{u, v});
  return length >= kEdge ? 256 : length >> 14;
}

double focalRatioOf(const GradientFill& gradient) {
  if (static_cast<GradientType>(gradient.fillType) != GradientType::kFocal) return 0.0;
  return std::clamp<int32_t>(gradient.focalRatio, -250, 250) / 256.0;
}

// round(256 t), bounded so that a far point stays a defined integer.
int32_t focalIndex(double t) {
  const double scaled = std::floor(t * 256.0 + 0.5);
  if (!(scaled > -1073741824.0)) return scaled != scaled ? 0 : -1073741824;
  return scaled < 1073741824.0 ? static_cast<int32_t>(scaled) : 1073741824;
}

double focalT(double f, double x, double y) {
  const double g = x - f;
  const double k = 1.0 / (1.0 - f * f);
  const double fkg = f * k * g;
  return fkg + std::sqrt(std::max(0.0, k * (g * g + y * y) + fkg * fkg));
}

}  // namespace

int32_t gradientPosition(const GradientFill& gradient, int32_t row, int32_t x) {
  const GradientRowStart s = gradientRowStart(gradient, row, x);
  const GradientType type = static_cast<GradientType>(gradient.fillType);
  if (type == GradientType::kFocal ||
      (type == GradientType::kRadial && gradientSpreadOf(gradient.stops.spread) != GradientSpread::kPad)) {
    const double scale = 1.0 / kGradientHalfSize;
    return focalIndex(focalT(focalRatioOf(gradient), s.u * scale, s.v * scale));
  }
  if (type == GradientType::kRadial) return radialPosition(s.u, s.v);
  return linearPosition(s.u);
}

void linearGradientSpan(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out) {
  if (gradient.ramp == nullptr) return;
  const ColourRamp& ramp = *gradient.ramp;
  const GradientSpread spread = gradientSpreadOf(gradient.stops.spread);
  GradientRowStart s = gradientRowStart(gradient, row, x0);
  for (int32_t x = x0; x < x1; ++x) {
    *out++ = rampPixel(ramp, spreadRampIndex(linearPosition(s.u), spread));
    s.u = step(s.u, s.du);
  }
}

void radialGradientSpan(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out) {
  if (gradient.ramp == nullptr || x1 <= x0) return;
  const ColourRamp& ramp = *gradient.ramp;
  const GradientSpread spread = gradientSpreadOf(gradient.stops.spread);
  const uint16_t* squares = squaresTable();
  GradientRowStart s = gradientRowStart(gradient, row, x0);
  int32_t index = radialPosition(s.u, s.v);
  int32_t change = 0;
  *out++ = rampPixel(ramp, spreadRampIndex(index, spread));
  for (int32_t x = x0 + 1; x < x1; ++x) {
    s.u = step(s.u, s.du);
    s.v = step(s.v, s.dv);
    // Neighbouring pixels lie on nearby rings: the search starts where the
    // last change points and walks the squares table from there.
    const int64_t cu = s.u >> 14;
    const int64_t cv = s.v >> 14;
    const int64_t r2 = cu * cu + cv * cv;
    int32_t n = std::clamp(index + change, 0, 256);
    if (r2 < squares[n]) {
      while (n > 0 && r2 < squares[n]) --n;
    } else {
      while (n < 256 && squares[n + 1] < r2) ++n;
    }
    change = n - index;
    index = n;
    *out++ = rampPixel(ramp, spreadRampIndex(index, spread));
  }
}

void focalGradientSpan(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out) {
  if (gradient.ramp == nullptr || x1 <= x0) return;
  const ColourRamp& ramp = *gradient.ramp;
  const GradientSpread spread = gradientSpreadOf(gradient.stops.spread);
  const GradientRowStart s = gradientRowStart(gradient, row, x0);
  const double scale = 1.0 / kGradientHalfSize;
  const double f = focalRatioOf(gradient);
  const double k = 1.0 / (1.0 - f * f);
  const double fk = f * k;
  // With g and y linear in the pixel index i, the root's argument
  // k (g^2 + y^2) + (f k g)^2 is a quadratic in i, advanced by forward
  // differences; f k g advances by a constant.
  const double g0 = s.u * scale - f;
  const double y0 = s.v * scale;
  const double dg = s.du * scale;
  const double dy = s.dv * scale;
  const double quadratic = k * (dg * dg + dy * dy) + fk * fk * dg * dg;
  const double linearTerm = 2.0 * (k * (g0 * dg + y0 * dy) + fk * fk * g0 * dg);
  double q = k * (g0 * g0 + y0 * y0) + fk * fk * g0 * g0;
  double dq = quadratic + linearTerm;
  const double ddq = 2.0 * quadratic;
  double lead = fk * g0;
  const double dLead = fk * dg;
  double root = 0.0;
  for (int32_t x = x0; x < x1; ++x) {
    const double argument = std::max(q, 0.0);
    // The root is exact on alternate blocks of 16 pixels (and at the start
    // of the span and wherever the last root gives Newton nothing to divide
    // by); between them two Newton steps follow it.
    if (x == x0 || ((x1 - x) & 16) != 0 || !(root > 1e-9)) {
      root = std::sqrt(argument);
    } else {
      root = (root + argument / root) * 0.5;
      root = (root + argument / root) * 0.5;
    }
    *out++ = rampPixel(ramp, spreadRampIndex(focalIndex(lead + root), spread));
    q += dq;
    dq += ddq;
    lead += dLead;
  }
}

void gradientSpan(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out) {
  const GradientType type = static_cast<GradientType>(gradient.fillType);
  if (type == GradientType::kFocal ||
      (type == GradientType::kRadial && gradientSpreadOf(gradient.stops.spread) != GradientSpread::kPad)) {
    focalGradientSpan(gradient, row, x0, x1, out);
  } else if (type == GradientType::kRadial) {
    radialGradientSpan(gradient, row, x0, x1, out);
  } else {
    linearGradientSpan(gradient, row, x0, x1, out);
  }
}
