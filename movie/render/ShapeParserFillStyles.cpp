// Fill styles: solid colours, gradients and bitmaps read into fill nodes, and their morph forms at the ratio.
#include <algorithm>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/render/RenderObjectBuilders.h"
#include "movie/render/ShapeParser.h"
#include "movie/timeline/MovieInstance.h"
#include "render/BitmapFill.h"
#include "render/BitmapRecord.h"
#include "render/FillNode.h"
#include "render/GradientFill.h"

namespace {

// Fill style types.
constexpr uint8_t kSolidFill = 0x00;
constexpr uint8_t kLinearGradient = 0x10;
constexpr uint8_t kRadialGradient = 0x12;
constexpr uint8_t kFocalGradient = 0x13;
constexpr uint8_t kFirstBitmapFill = 0x40;
constexpr uint8_t kLastBitmapFill = 0x43;
// The bits of a bitmap fill type that the bitmap fill keeps (clamped,
// never smoothed).
constexpr uint8_t kBitmapTypeBits = 0x03;
// The spread bits of a gradient's mode nibble; all set is read as a focal
// gradient when the fill is radial.
constexpr uint8_t kSpreadBits = 0x0C;
// Four bits limit a gradient to 15 stops.
constexpr uint8_t kStopCountBits = 0x0F;
constexpr uint32_t kOpaqueAlpha = 255;

// The colour a fill shows when it cannot draw what it describes, as a
// pixel and as a colour word.
constexpr Pixel64 kPlaceholderRed{0, 0, 255, 255};
// The word holds red in its lowest byte, the pixel in its third lane; both have full alpha.
constexpr uint32_t kPlaceholderRedWord = 0xFF0000FF;

bool isGradient(uint8_t type) { return type == kLinearGradient || type == kRadialGradient || type == kFocalGradient; }
bool isBitmap(uint8_t type) { return type >= kFirstBitmapFill && type <= kLastBitmapFill; }

// A colour transform that can lower alpha makes what it colours translucent.
bool lowersAlpha(const ColourTransform& t) { return t.flags != 0 && (t.alpha.multiplier < 256 || t.alpha.add < 0); }

}  // namespace

// Moves from start towards end by morphRatio / 65536. From 0 to 5 at ratio 0x8000 the change is
// 163840; adding 0x8000 and shifting gives 3, and from 0 to -5 it gives -3. The largest ratio,
// 65535, still lands exactly on the end for distances up to 32768.
int32_t ShapeParser::morphValue(int32_t start, int32_t end) const {
  // The subtraction is widened first, because the distance between two 32-bit values, and its
  // product with the ratio, can exceed 32 bits.
  const int64_t change = (int64_t{end} - start) * morphRatio;
  // Rounded to nearest, halves away from zero, so that a symmetric morph
  // lands on the same point from either end.
  const int64_t step = change >= 0 ? (change + 0x8000) >> 16 : -((-change + 0x8000) >> 16);
  // Adding as unsigned makes an overflowing sum wrap, where signed addition would be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(step));
}

uint32_t ShapeParser::transformedColour(uint32_t colour) const {
  return colourTransform.flags != 0 ? ColourTransform::applyToColour(colourTransform, colour) : colour;
}

uint32_t ShapeParser::readColour(MovieReader& reader) { return transformedColour(reader.readColour(m_alpha)); }

// The colour is stored as given, so callers apply the colour transform beforehand. The red
// placeholder is passed untransformed and therefore stays red under any transform.
void ShapeParser::setSolidColour(FillNode& fill, uint32_t colour) {
  fill_node::setKind(fill, FillKind::kSolid);
  setSolidFillColour(fill, colour);
  prepareSpansIfBound(fill);
}

// Expects stops that have not been transformed, since the colour transform is applied here to the
// fill's own copy. The caller's stops keep their raw colours.
void ShapeParser::setGradient(FillNode& fill, uint32_t type, const GradientStops& stops, int16_t focal,
                              const Matrix2D& matrix) {
  fill_node::setKind(fill, FillKind::kGradient);
  fill.colour = kPlaceholderRed;
  bool translucent = false;
  // Lane 3 is alpha. One stop below 255 is enough to make the whole fill translucent.
  for (int32_t i = 0; i < stops.count; ++i) translucent = translucent || stops.colours[i][3] < kOpaqueAlpha;
  translucent = translucent || lowersAlpha(colourTransform);
  fill.blendMode = translucent ? 1 : 0;
  // Without gradient data the fill keeps the red set above, and neither a matrix nor spans are
  // prepared.
  if (fill.kindData == nullptr) return;
  GradientFill& gradient = gradientFillOf(fill);
  gradient.stops = stops;
  if (colourTransform.flags != 0) ColourTransform::applyToGradient(colourTransform, &gradient.stops);
  // Mode byte 0xC2, for example, gives spread 0x0C and two stops; a radial fill with it becomes a
  // focal one with its focal point at 0.
  if (type == kRadialGradient && (stops.spread & kSpreadBits) == kSpreadBits) {
    type = kFocalGradient;
    focal = 0;
  }
  gradient.fillType = type;
  gradient.focalRatio = focal;
  // This comes last because prepareFill reads the stored spread to choose the translation unit and
  // may then prepare the spans.
  prepareFill(fill, matrix);
}

// The fill is made solid red first, so each early return below leaves it complete and drawable.
void ShapeParser::setBitmap(FillNode& fill, uint8_t type, uint16_t bitmapId, const Matrix2D& matrix) {
  setSolidColour(fill, kPlaceholderRedWord);
  DefinitionRecord* definition = m_movie != nullptr ? m_movie->findDefinition(bitmapId) : nullptr;
  if (definition == nullptr || definition->kind != DefinitionKind::kBitmap || m_target.bitmaps == nullptr) return;
  BitmapRecord* bitmap = m_target.bitmaps->bitmapOf(*definition);
  // A bitmap that could not be decoded leaves the fill red.
  if (bitmap == nullptr || !bitmap->hasPixels()) return;
  fill_node::setKind(fill, FillKind::kBitmap);
  BitmapFill* data = bitmap_fill::dataOf(fill);
  if (data == nullptr) {
    // The kind was already switched to bitmap, so the fill has to be set back to solid as well as
    // red.
    setSolidColour(fill, kPlaceholderRedWord);
    return;
  }
  // Type 0x41 is kept as 1 and 0x43 as 3.
  data->fillType = type & kBitmapTypeBits;
  data->bitmap = bitmap;
  data->colourTransform = colourTransform;
  fill.colour = kPlaceholderRed;
  // Alpha in the bitmap itself or a transform that can lower alpha selects blend mode 1; otherwise
  // the mode is 0.
  fill.blendMode = lowersAlpha(colourTransform) || bitmap->hasAlpha != 0 ? 1 : 0;
  prepareFill(fill, matrix);
}

// Gradients and bitmaps are read to their end and checked for errors before the fill is set, so
// truncated data never reaches setGradient or setBitmap.
bool ShapeParser::readFillStyle(FillNode& fill) {
  const uint8_t type = m_reader.readU8();
  if (type == kSolidFill) {
    setSolidColour(fill, readColour(m_reader));
  } else if (isGradient(type)) {
    Matrix2D matrix = m_reader.readMatrix();
    const uint8_t modes = m_reader.readU8();
    GradientStops stops;
    stops.spread = modes >> 4;
    stops.count = modes & kStopCountBits;
    for (int32_t i = 0; i < stops.count; ++i) {
      stops.ratios[i] = m_reader.readU8();
      // Read raw, not through the parser's own readColour: setGradient transforms the stops, and
      // doing it here too would apply the transform twice.
      const uint32_t colour = m_reader.readColour(m_alpha);
      // Lanes take the bytes from the lowest up: 0x80112233 becomes 0x33, 0x22, 0x11, 0x80, with
      // alpha in lane 3.
      for (int32_t lane = 0; lane < 4; ++lane) stops.colours[i][lane] = static_cast<uint8_t>(colour >> (8 * lane));
    }
    // The focal ratio follows the stops and is present only for type 0x13; reading it for another
    // type would shift everything after it.
    const int16_t focal = type == kFocalGradient ? static_cast<int16_t>(m_reader.readU16Unchecked()) : 0;
    if (m_reader.hasError()) return false;
    setGradient(fill, type, stops, focal, matrix);
  } else if (isBitmap(type)) {
    const uint16_t id = m_reader.readU16Unchecked();
    const Matrix2D matrix = m_reader.readMatrix();
    if (m_reader.hasError()) return false;
    setBitmap(fill, type, id, matrix);
  } else {
    // The length of an unknown style cannot be told, so the data after it cannot be found and the
    // read ends as malformed.
    m_reader.setError();
  }
  return !m_reader.hasError();
}

// Each value is stored as a start and an end. They are blended at morphRatio into one ordinary
// fill, which then takes the same setters as an unmorphed one.
bool ShapeParser::readMorphFillStyle(FillNode& fill) {
  const uint8_t type = m_reader.readU8();
  const MatrixForm form = m_target.version8Context ? MatrixForm::kFloat : MatrixForm::kFixed;
  if (isGradient(type)) {
    Matrix2D startMatrix = m_reader.readMatrix();
    Matrix2D endMatrix = m_reader.readMatrix();
    const uint8_t modes = m_reader.readU8();
    GradientStops stops;
    stops.spread = modes >> 4;
    stops.count = modes & kStopCountBits;
    for (int32_t i = 0; i < stops.count; ++i) {
      const int32_t startRatio = m_reader.readU8();
      const uint32_t startColour = m_reader.readColour(m_alpha);
      const int32_t endRatio = m_reader.readU8();
      const uint32_t endColour = m_reader.readColour(m_alpha);
      // Ratios 10 and 20 at morphRatio 0x4000 give 13: the step of 2.5 rounds up to 3.
      stops.ratios[i] = static_cast<uint8_t>(std::clamp(morphValue(startRatio, endRatio), 0, 255));
      // The raw colours are blended first; setGradient then transforms the result once.
      const uint32_t colour = interpolateColour32(startColour, endColour, morphRatio);
      for (int32_t lane = 0; lane < 4; ++lane) stops.colours[i][lane] = static_cast<uint8_t>(colour >> (8 * lane));
    }
    int16_t focal = 0;
    if (type == kFocalGradient) {
      const int16_t startFocal = static_cast<int16_t>(m_reader.readU16Unchecked());
      const int16_t endFocal = static_cast<int16_t>(m_reader.readU16Unchecked());
      // Adding 0 makes the limits int, the type morphValue returns, since std::clamp needs one
      // type for its three arguments.
      focal = static_cast<int16_t>(std::clamp(morphValue(startFocal, endFocal), INT16_MIN + 0, INT16_MAX + 0));
    }
    if (m_reader.hasError()) return false;
    setGradient(fill, type, stops, focal, Matrix2D::interpolate(&startMatrix, &endMatrix, morphRatio, form));
  } else if (isBitmap(type)) {
    const uint16_t id = m_reader.readU16Unchecked();
    Matrix2D startMatrix = m_reader.readMatrix();
    Matrix2D endMatrix = m_reader.readMatrix();
    if (m_reader.hasError()) return false;
    // Below version 8 the bitmap keeps its start matrix throughout the morph. The end matrix is
    // read anyway, to leave the reader at the next style.
    const Matrix2D matrix = m_target.edges.version >= 8
                                ? Matrix2D::interpolate(&startMatrix, &endMatrix, morphRatio, form)
                                : startMatrix;
    setBitmap(fill, type, id, matrix);
  } else {
    // Every type that is neither gradient nor bitmap is read as a pair of colours.
    const uint32_t start = m_reader.readColour(m_alpha);
    const uint32_t end = m_reader.readColour(m_alpha);
    const uint32_t colour = interpolateColour32(start, end, morphRatio);
    setSolidColour(fill, transformedColour(colour));
  }
  return !m_reader.hasError();
}
