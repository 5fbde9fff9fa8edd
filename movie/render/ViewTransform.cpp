// ViewTransform: the view matrix of the scale modes and alignments, and of
// printing a rectangle onto a page.
#include "movie/render/ViewTransform.h"

#include <algorithm>
#include <cmath>

#include "render/Rasterizer.h"
#include "runtime/values/Numeric.h"

namespace {

constexpr int32_t kPixelTwips = 20;
// Sides shorter than this count as this long, so that a tiny frame or
// window gives a finite scale.
constexpr int32_t kMinScaledSide = 16;

int32_t width(const IntRect& r) { return wrappingSub32(r.xmax, r.xmin); }
int32_t height(const IntRect& r) { return wrappingSub32(r.ymax, r.ymin); }

// A rectangle that covers no area.
bool isDegenerate(const IntRect& r) { return r.isEmpty() || width(r) <= 0 || height(r) <= 0; }

int32_t centre(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) + b) >> 1); }

// A double rounded to the nearest int32, saturated at its range (NaN: 0).
int32_t roundSaturated(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::lround(x));
}

// One axis's scale, in the matrix's form: the grid length over the frame
// length, both at least kMinScaledSide.
struct Scale {
  double value = 1.0;    // float form
  int32_t fixed = 0x10000;  // 16.16 form
};

Scale ratio(int32_t grid, int32_t frame, MatrixForm form) {
  const int32_t g = std::max(grid, kMinScaledSide);
  const int32_t f = std::max(frame, kMinScaledSide);
  Scale s;
  if (form == MatrixForm::kFloat) {
    s.value = static_cast<float>(g) / static_cast<float>(f);
  } else {
    s.fixed = fixedDiv(g, f);
  }
  return s;
}

bool less(const Scale& x, const Scale& y, MatrixForm form) {
  return form == MatrixForm::kFloat ? x.value < y.value : x.fixed < y.fixed;
}

// anchor x scale, rounded to an integer.
int32_t scaled(int32_t anchor, const Scale& s, MatrixForm form) {
  if (form == MatrixForm::kFloat) return roundSaturated(static_cast<double>(anchor) * static_cast<float>(s.value));
  return fixMul(anchor, s.fixed);
}

// Rounds down to a multiple of the factor (a power of two).
int32_t floorToFactor(int32_t value, int32_t factor) { return value & ~(factor - 1); }

Matrix2D scaleMatrix(const Scale& sx, const Scale& sy, int32_t tx, int32_t ty, MatrixForm form) {
  if (form == MatrixForm::kFloat) {
    return Matrix2D::makeFloat(static_cast<float>(sx.value), 0, 0, static_cast<float>(sy.value), tx, ty);
  }
  return Matrix2D::makeFixed(sx.fixed, 0, 0, sy.fixed, tx, ty);
}

// The settings every view shares: the factor and the quality flags.
ViewSettings baseSettings(int32_t quality, bool noSmoothing, bool bestQuality) {
  ViewSettings view;
  view.factor = viewFactorOfQuality(quality);
  view.qualityFlags = viewQualityFlags(view.factor, noSmoothing, bestQuality);
  view.indexedMode = viewIndexedMode(view.factor);
  return view;
}

}  // namespace

int32_t viewFactorOfQuality(int32_t quality) { return 1 << std::clamp(quality, 0, kMaxViewQuality); }

uint8_t viewQualityFlags(int32_t factor, bool noSmoothing, bool bestQuality) {
  uint8_t flags = 0;
  if (factor > 1 && !noSmoothing) flags |= Rasterizer::kQualitySmoothing;
  if (bestQuality) flags |= Rasterizer::kQualityAreaAveraging;
  return flags;
}

int32_t viewIndexedMode(int32_t factor) { return factor == 1 ? 1 : 2; }

ViewSettings computeViewTransform(const ViewRequest& request) {
  ViewSettings view = baseSettings(request.quality, request.noSmoothing, request.bestQuality);
  const int32_t factor = view.factor;
  const MatrixForm form = request.form;
  const IntRect frame = request.frameRect.isEmpty() ? IntRect{0, 0, 0, 0} : request.frameRect;

  IntRect target = request.clientRect;
  if (isDegenerate(target)) {
    target = IntRect{frame.xmin / kPixelTwips, frame.xmax / kPixelTwips, frame.ymin / kPixelTwips,
                     frame.ymax / kPixelTwips};
  }
  target = IntRect{wrappingMul32(target.xmin, factor), wrappingMul32(target.xmax, factor),
                   wrappingMul32(target.ymin, factor), wrappingMul32(target.ymax, factor)};

  Scale sx = ratio(width(target), width(frame), form);
  Scale sy = ratio(height(target), height(frame), form);
  switch (request.scaleWord & ScaleWord::kModeMask) {
    case ScaleWord::kNoBorder:
      if (less(sx, sy, form)) sx = sy; else sy = sx;
      break;
    case ScaleWord::kExactFit:
      break;
    case ScaleWord::kNoScale: {
      Scale unit;
      unit.value = static_cast<float>(factor) / static_cast<float>(kPixelTwips);
      unit.fixed = fixedDiv(factor, kPixelTwips);
      sx = sy = unit;
      break;
    }
    default:
      // Show all, and the mode numbers no mode is defined for.
      if (less(sx, sy, form)) sy = sx; else sx = sy;
      break;
  }

  const uint32_t word = request.scaleWord;
  int32_t screenX = centre(target.xmin, target.xmax);
  int32_t frameX = centre(frame.xmin, frame.xmax);
  if ((word & ScaleWord::kAlignLeft) != 0) {
    screenX = target.xmin;
    frameX = frame.xmin;
  } else if ((word & ScaleWord::kAlignRight) != 0) {
    screenX = target.xmax;
    frameX = frame.xmax;
  }
  int32_t screenY = centre(target.ymin, target.ymax);
  int32_t frameY = centre(frame.ymin, frame.ymax);
  if ((word & ScaleWord::kAlignTop) != 0) {
    screenY = target.ymin;
    frameY = frame.ymin;
  } else if ((word & ScaleWord::kAlignBottom) != 0) {
    screenY = target.ymax;
    frameY = frame.ymax;
  }
  // Whole pixels: the grid's sub-pixel phase stays the same under every
  // window size.
  const int32_t tx = floorToFactor(wrappingSub32(screenX, scaled(frameX, sx, form)), factor);
  const int32_t ty = floorToFactor(wrappingSub32(screenY, scaled(frameY, sy, form)), factor);
  view.matrix = scaleMatrix(sx, sy, tx, ty, form);
  return view;
}

ViewSettings computeFitToPage(const Matrix2D& nodeToStage, const IntRect& rect, const IntRect& pageRect,
                              int32_t quality, MatrixForm form, bool noSmoothing, bool bestQuality) {
  ViewSettings view = baseSettings(quality, noSmoothing, bestQuality);
  const IntRect area = rect.isEmpty() ? IntRect{0, 0, 0, 0} : rect;
  const IntRect page = pageRect.isEmpty() ? IntRect{0, 0, 0, 0} : pageRect;
  Scale s = ratio(wrappingMul32(width(page), view.factor), width(area), form);
  const Scale sy = ratio(wrappingMul32(height(page), view.factor), height(area), form);
  if (less(sy, s, form)) s = sy;

  // Stage twips back into the node's own, relative to the corner, then
  // onto the page.
  Matrix2D corner = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, area.xmin, area.ymin);
  Matrix2D toStage = nodeToStage;
  Matrix2D placed = Matrix2D::concat(&corner, &toStage);
  Matrix2D inverse = Matrix2D::invert(placed, form);
  Matrix2D scale = scaleMatrix(s, s, 0, 0, form);
  view.matrix = Matrix2D::concat(&inverse, &scale);
  return view;
}

Matrix2D viewToWindowMatrix(const ViewSettings& view) {
  Matrix2D copy = view.matrix;
  if (view.factor <= 1) return copy;
  Matrix2D unscale = copy.isFloat() ? Matrix2D::makeFloat(1.0f / static_cast<float>(view.factor), 0, 0,
                                                          1.0f / static_cast<float>(view.factor), 0, 0)
                                    : Matrix2D::makeFixed(0x10000 / view.factor, 0, 0, 0x10000 / view.factor, 0, 0);
  return Matrix2D::concat(&copy, &unscale);
}
