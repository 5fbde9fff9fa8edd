// Bitmap fill preparation: the sampler view, the smoothing and sampler choice, version-8 positions and the colour tables.
#include "render/BitmapFill.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "render/BitmapRecord.h"
#include "render/FillNode.h"
#include "render/FillSpans.h"
#include "render/Rasterizer.h"
#include "render/RenderLayerStack.h"
#include "render/RenderSimd.h"
#include "runtime/memory/Memory.h"
#include "runtime/values/Numeric.h"

namespace {

constexpr int32_t kUnitStep = 0x10000;
// The centring of version-8 sample positions: the footprint of a device
// pixel is moved by half of what its length along each axis differs from
// one bitmap pixel, so magnified and shrunken bitmaps sample the pixel's
// centre.
constexpr double kCentringUnit = kUnitStep;
constexpr double kCentringShare = 0.5;
// Content of this version and later keeps alpha-only colour transforms as a
// multiplier.
constexpr int32_t kAlphaMultiplierVersion = 7;
constexpr int32_t kVersion8 = 8;
constexpr int32_t kIndexedTarget = 3;
// The 32-bit target formats: opaque and premultiplied. Both take the same
// row writer, so the opaque target's blits give a premultiplied target the
// pixels its writer would.
constexpr int32_t kOpaque32Target = 7;
constexpr int32_t kPremultiplied32Target = 8;
constexpr int32_t kErrorDiffusion = 2;

inline bool isFrameBacked(const BitmapRecord& record) {
  return record.format == static_cast<int32_t>(BitmapFormat::kFrameBacked);
}

bool usable(const BitmapRecord* record) {
  if (record == nullptr) return false;
  if (record->width <= 0 || record->height <= 0) return false;
  if (record->width > kMaxBitmapFillSide || record->height > kMaxBitmapFillSide) return false;
  if (isFrameBacked(*record)) return record->source != nullptr;
  return record->hasPixels();
}

// True when the transform changes nothing but the alpha multiplier.
bool onlyAlphaMultiplierDiffers(const ColourTransform& t) {
  return t.red.multiplier == 256 && t.green.multiplier == 256 && t.blue.multiplier == 256 && t.alpha.add == 0 &&
         t.red.add == 0 && t.green.add == 0 && t.blue.add == 0;
}

enum class TransformChoice : uint8_t { kNone, kBuilt, kNoMemory };

// The colour tables the fill's transform needs: none for the identity (and,
// from version 7, for a transform whose only change is an alpha multiplier
// of 256), the alpha multiplier alone from version 7, all four tables
// otherwise; those un-premultiply when the transform may lower alpha or the
// fill is translucent, else they map every lane.
TransformChoice prepareTransform(BitmapFill& data, const FillNode& fill, int32_t version) {
  const ColourTransform& t = data.colourTransform;
  if (t.flags == 0) return TransformChoice::kNone;
  const bool alphaOnly = version >= kAlphaMultiplierVersion && onlyAlphaMultiplierDiffers(t);
  if (alphaOnly && t.alpha.multiplier == 256) return TransformChoice::kNone;
  void* block = allocMemory(sizeof(PreparedTransform));
  if (block == nullptr) return TransformChoice::kNoMemory;
  auto* prepared = new (block) PreparedTransform();
  PreparedTransform::Mode mode = PreparedTransform::kAllLanes;
  // A multiplier outside 0..256 would scale lanes out of their byte, so
  // such an alpha-only transform takes the tables, which clamp.
  if (alphaOnly && t.alpha.multiplier >= 0 && t.alpha.multiplier <= 256) {
    mode = PreparedTransform::kAlphaOnly;
  } else if (t.alpha.multiplier < 256 || t.alpha.add < 0 || fill.blendMode != 0) {
    mode = PreparedTransform::kTables;
  }
  buildPreparedTransform(*prepared, t, mode);
  data.prepared = prepared;
  return TransformChoice::kBuilt;
}

// The 16.16 words of the inverse matrix.
void readMatrix(BitmapFill& data) {
  Matrix2D m = data.inverse;
  m.toFixed();
  data.a = Matrix2D::asFixed(m.a);
  data.b = Matrix2D::asFixed(m.b);
  data.c = Matrix2D::asFixed(m.c);
  data.d = Matrix2D::asFixed(m.d);
  data.tx = m.tx;
  data.ty = m.ty;
}

// Smoothing pays off unless the mapping is an unrotated unit step along
// the row (to within 1/2048) and, from version 8, a whole-pixel translation.
bool wantsSmoothing(const BitmapFill& data, const Rasterizer& rasterizer) {
  if ((rasterizer.qualityFlags & Rasterizer::kQualitySmoothing) == 0) return false;
  if ((data.fillType & kFillTypeNeverSmoothed) != 0 || isFrameBacked(*data.bitmap)) return false;
  const int64_t stepX = (std::abs(int64_t{data.a}) + 15) & ~int64_t{31};
  if (stepX != kUnitStep || data.b != 0 || data.c != 0) return true;
  return rasterizer.movieVersion >= kVersion8 && ((data.tx & 0xFFFF) != 0 || (data.ty & 0xFFFF) != 0);
}

int32_t clampToInt32(double value) {
  return roundToInt(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// The version-8 offsets: the smaller of the axis steps (so the footprint
// of a mirrored mapping starts at its low end), less the centring.
void setVersion8Offsets(BitmapFill& data) {
  const double lengthU = std::hypot(static_cast<double>(data.a), static_cast<double>(data.c));
  const double lengthV = std::hypot(static_cast<double>(data.b), static_cast<double>(data.d));
  const int64_t startU = std::min({int64_t{data.a}, int64_t{data.c}, int64_t{0}});
  const int64_t startV = std::min({int64_t{data.b}, int64_t{data.d}, int64_t{0}});
  data.offsetX = clampToInt32(static_cast<double>(startU) - std::round((kCentringUnit - lengthU) * kCentringShare));
  data.offsetY = clampToInt32(static_cast<double>(startV) - std::round((kCentringUnit - lengthV) * kCentringShare));
}

void fillView(BitmapFill& data, FillNode& fill, const Rasterizer& rasterizer) {
  const BitmapRecord& record = *data.bitmap;
  BitmapSamplerView& view = data.view;
  view = BitmapSamplerView{};
  view.fill = &fill;
  view.dudx = data.a;
  view.dvdx = data.b;
  view.dudy = data.c;
  view.dvdy = data.d;
  view.pixels = record.pixels;
  view.rowBytes = record.rowBytes;
  view.palette = record.palette != nullptr ? record.palette->entries : nullptr;
  view.width = record.width;
  view.height = record.height;
  view.inverseMap = rasterizer.inverseMap;
  view.frameSource = record.source;
  view.weights = rasterizer.rowFunctions->hostWeights;
  view.fillType = data.fillType;
  view.sampleFlags = data.sampleFlags;
}

}  // namespace

namespace bitmap_fill {

BitmapFill* dataOf(FillNode& fill) {
  if (fill.kind != static_cast<uint8_t>(FillKind::kBitmap) || fill.kindData == nullptr) return nullptr;
  return static_cast<BitmapFill*>(fill.kindData);
}

bool prepare(FillNode& fill, Rasterizer& rasterizer) {
  BitmapFill* data = dataOf(fill);
  if (data == nullptr) return false;
  release(fill);
  if (!usable(data->bitmap)) return false;
  BitmapRecord& record = *data->bitmap;
  const RowFunctionTable& table = *rasterizer.rowFunctions;
  const int32_t version = rasterizer.movieVersion;
  readMatrix(*data);

  data->sampleFlags = 0;
  data->offsetX = data->offsetY = 0;
  if (version >= kVersion8) {
    data->sampleFlags |= kSampleVersion8Positions;
    if ((rasterizer.qualityFlags & Rasterizer::kQualityAreaAveraging) != 0) data->sampleFlags |= kSampleAreaAveraging;
    setVersion8Offsets(*data);
  }
  const bool smoothed = wantsSmoothing(*data, rasterizer);
  if (smoothed) {
    data->sampleFlags |= kSampleSmoothing;
    SamplerGroup group = SamplerGroup::kVersion8;
    if (version < kVersion8) {
      group = renderUsesVectorPath()   ? SamplerGroup::kVectorBilinear
              : fill.blendMode != 0    ? SamplerGroup::kBilinearAlpha
                                       : SamplerGroup::kBilinearOpaque;
    }
    data->sampler = table.samplerFor(group, record.format);
  } else {
    data->sampler = table.samplerFor(SamplerGroup::kNearest, record.format);
  }
  // Formats 0..2 have no samplers.
  if (data->sampler == nullptr) return false;

  const TransformChoice transform = prepareTransform(*data, fill, version);
  if (transform == TransformChoice::kNoMemory) return false;
  data->directBlit = nullptr;
  const bool diffusedIndexed = rasterizer.format == kIndexedTarget && rasterizer.indexedMode == kErrorDiffusion;
  if (!smoothed && data->prepared == nullptr && !diffusedIndexed)
    data->directBlit = table.directBlitFor(rasterizer.format == kPremultiplied32Target ? kOpaque32Target : rasterizer.format,
                                           record.format);

  record.lock();
  data->locked = 1;
  fillView(*data, fill, rasterizer);
  data->ready = 1;
  fill.drawDirect = direct;
  fill.drawSpan = fill.blendMode != 0 ? translucentSpan : opaqueSpan;
  return true;
}

bool chooseLayeredOperations(FillNode& fill) {
  BitmapFill* data = dataOf(fill);
  if (data == nullptr || data->ready == 0 || fill.prepared == 0) return false;
  fill.drawDirect = direct;
  fill.drawSpan = translucentSpan;
  return true;
}

void release(FillNode& fill) {
  BitmapFill* data = dataOf(fill);
  if (data == nullptr) return;
  if (data->locked != 0 && data->bitmap != nullptr) data->bitmap->unlock();
  data->locked = 0;
  data->ready = 0;
  freeMemory(data->prepared);
  data->prepared = nullptr;
  data->sampler = nullptr;
  data->directBlit = nullptr;
}

}  // namespace bitmap_fill
