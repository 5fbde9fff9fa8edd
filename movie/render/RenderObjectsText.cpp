// Static text as render objects: the text records read glyph by glyph, each
// glyph's outline taken from its font and built in the text's colour.
#include <cstdint>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/format/MovieReader.h"
#include "movie/render/RenderObjectBuilders.h"
#include "movie/render/RenderObjects.h"
#include "movie/render/RenderState.h"
#include "movie/render/ShapeParser.h"
#include "movie/timeline/MovieInstance.h"
#include "render/Rasterizer.h"
#include "runtime/values/Numeric.h"

namespace {

// Flags of a text record.
constexpr uint8_t kRecordHasFont = 0x08;
constexpr uint8_t kRecordHasColour = 0x04;
constexpr uint8_t kRecordHasY = 0x02;
constexpr uint8_t kRecordHasX = 0x01;
// The text tag whose colours carry alpha.
constexpr uint8_t kTagTextWithAlpha = 33;
// Font tags: the first form, the two forms with layout; the last of them
// keeps its outlines in a square twenty times finer.
constexpr uint8_t kTagFont = 10;
constexpr uint8_t kTagFontWithLayout = 48;
constexpr uint8_t kTagFontFine = 75;
constexpr int32_t kUnitsPerEm = 1024;
constexpr int32_t kFineUnitsPerEm = 20480;
// Flag of the font tags with layout: glyph offsets are 32-bit.
constexpr uint8_t kFontWideOffsets = 0x08;

// The glyph outlines of a font definition: an offset table followed by the
// shapes it points at, all inside the font tag's data.
struct FontGlyphs {
  const MovieInstance* movie = nullptr;
  const uint8_t* table = nullptr;
  int32_t length = 0;
  int32_t count = 0;
  bool wide = false;
  int32_t unitsPerEm = kUnitsPerEm;
  bool hasLayout = false;  //!< a font tag with layout: an offset entry follows the last glyph's

  [[nodiscard]] bool open(const DefinitionRecord& font) {
    if (font.kind != DefinitionKind::kFont || font.data == nullptr) return false;
    movie = font.owner;
    table = font.data;
    length = font.dataLength;
    unitsPerEm = font.tagCode == kTagFontFine ? kFineUnitsPerEm : kUnitsPerEm;
    hasLayout = false;
    wide = false;
    if (font.tagCode == kTagFont) {
      // The first offset is the table's own size: two bytes per glyph.
      count = length >= 2 ? offsetAt(0) / 2 : 0;
      return true;
    }
    if (font.tagCode != kTagFontWithLayout && font.tagCode != kTagFontFine) return false;
    hasLayout = true;
    wide = font.font.fontData != nullptr && (font.font.fontData[0] & kFontWideOffsets) != 0;
    count = font.font.glyphCount;
    return true;
  }
  int32_t offsetAt(int32_t index) const {
    const int32_t bytes = wide ? 4 : 2;
    const int64_t at = int64_t{index} * bytes;
    if (at < 0 || at + bytes > length) return -1;
    const uint8_t* p = table + at;
    if (!wide) return p[0] | p[1] << 8;
    const uint32_t value = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    return value > 0x7FFFFFFF ? -1 : static_cast<int32_t>(value);
  }
  // The bytes of glyph index; false when the table points outside the
  // data. The entry after a glyph's offset ends it; the last glyph of the
  // first form, which has no such entry, ends with the data.
  bool glyph(int32_t index, const uint8_t** data, int32_t* size) const {
    const int32_t start = offsetAt(index);
    const int32_t end = index + 1 < count || hasLayout ? offsetAt(index + 1) : length;
    if (start < 0 || end < start || end > length) return false;
    *data = table + start;
    *size = end - start;
    return true;
  }
};

// The text pen and the current style while the records are read.
struct TextPen {
  FontGlyphs font;
  bool hasFont = false;
  FillNode* fill = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  int32_t height = 0;
};

// The matrix of one glyph: its scale from font units at the pen, then the
// text's own matrix and the render matrix.
Matrix2D glyphMatrix(const TextPen& pen, const Matrix2D& textToDevice, bool version8Context) {
  Matrix2D glyph;
  if (version8Context) {
    const float scale = static_cast<float>(static_cast<double>(pen.height) / pen.font.unitsPerEm);
    glyph = Matrix2D::makeFloat(scale, 0, 0, scale, pen.x, pen.y);
  } else {
    const int32_t scale = static_cast<int32_t>((int64_t{pen.height} << 16) / pen.font.unitsPerEm);
    glyph = Matrix2D::makeFixed(scale, 0, 0, scale, pen.x, pen.y);
  }
  Matrix2D after = textToDevice;
  return Matrix2D::concat(&glyph, &after);
}

class StaticTextBuilder {
 public:
  StaticTextBuilder(DisplayNode& node, const RenderState& state, const ShapeTarget& target, StrokeMode strokes)
      : m_node(node), m_state(state), m_target(target), m_strokes(strokes) {}

  void build();

 private:
  // False when the record is malformed or ends the text.
  [[nodiscard]] bool readRecord(MovieReader& reader, uint8_t flags, TextPen& pen);
  void buildGlyph(const TextPen& pen, int32_t index);

  DisplayNode& m_node;
  const RenderState& m_state;
  const ShapeTarget& m_target;
  StrokeMode m_strokes;
  Matrix2D m_textToDevice;
  FillNode* m_maskFill = nullptr;
  int32_t m_glyphBits = 0;
  int32_t m_advanceBits = 0;
  int32_t m_fillIndex = 0;
  AlphaForm m_alpha = AlphaForm::kWithoutAlpha;
};

void StaticTextBuilder::build() {
  const DefinitionRecord& definition = *m_node.definition;
  MovieReader reader(definition.data, definition.dataLength, 0, m_node.definitionVersion(), MovieReader::kUnbounded);
  Matrix2D textMatrix = reader.readMatrix();
  Matrix2D render = m_state.matrix;
  m_textToDevice = Matrix2D::concat(&textMatrix, &render);
  m_glyphBits = reader.readU8();
  m_advanceBits = reader.readU8();
  m_alpha = definition.tagCode == kTagTextWithAlpha ? AlphaForm::kWithAlpha : AlphaForm::kWithoutAlpha;
  if (reader.hasError()) return;
  // A clipping layer draws every glyph into its mask.
  if (m_node.clipDepth() != 0) {
    m_maskFill = addMaskFill(*m_target.rasterizer, &m_node.fills);
    if (m_maskFill == nullptr) return;
    ++m_fillIndex;
  }
  // Selection highlights and glyphs drawn by the host's glyph renderer
  // belong to the text subsystem, which is not built: every glyph is
  // outlined.
  TextPen pen;
  pen.fill = m_maskFill;
  for (;;) {
    reader.returnUnusedBytes();
    reader.clearBits();
    const uint8_t flags = reader.readU8();
    if (reader.hasError() || flags == 0) return;
    if (!readRecord(reader, flags, pen)) return;
  }
}

bool StaticTextBuilder::readRecord(MovieReader& reader, uint8_t flags, TextPen& pen) {
  if ((flags & kRecordHasFont) != 0) {
    const uint16_t id = reader.readU16Unchecked();
    const MovieInstance* movie = m_node.definition->owner;
    const DefinitionRecord* font = movie != nullptr ? movie->findDefinition(id) : nullptr;
    pen.hasFont = font != nullptr && pen.font.open(*font);
  }
  if ((flags & kRecordHasColour) != 0) {
    const uint32_t colour = reader.readColour(m_alpha);
    if (m_maskFill == nullptr) {
      pen.fill = m_node.addSolidFillNode(colour, &m_state, m_fillIndex);
      // Without memory for the fill the glyphs of this colour are not drawn.
    }
  }
  if ((flags & kRecordHasX) != 0) pen.x = static_cast<int16_t>(reader.readU16Unchecked());
  if ((flags & kRecordHasY) != 0) pen.y = static_cast<int16_t>(reader.readU16Unchecked());
  if ((flags & kRecordHasFont) != 0) pen.height = reader.readU16Unchecked();
  const int32_t glyphCount = reader.readU8();
  if (reader.hasError()) return false;
  reader.clearBits();
  for (int32_t i = 0; i < glyphCount; ++i) {
    const int32_t index = static_cast<int32_t>(reader.readUBits(m_glyphBits));
    const int32_t advance = reader.readSBits(m_advanceBits);
    if (reader.hasError()) return false;
    if (pen.hasFont && pen.fill != nullptr && index < pen.font.count) buildGlyph(pen, index);
    // Pen positions are 32-bit and wrap, as every coordinate of a record does.
    pen.x = wrappingAdd32(pen.x, advance);
  }
  return true;
}

void StaticTextBuilder::buildGlyph(const TextPen& pen, int32_t index) {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  if (!pen.font.glyph(index, &data, &size) || size <= 0) return;
  const Matrix2D matrix = glyphMatrix(pen, m_textToDevice, m_target.version8Context);
  const int32_t version = pen.font.movie != nullptr ? pen.font.movie->version() : m_node.definitionVersion();
  ShapeParser parser(const_cast<MovieInstance*>(pen.font.movie), data, size, version, matrix, m_target);
  IntRect bounds;
  parser.boundsOut = &bounds;
  parser.node = &m_node;
  parser.glyphMode = true;
  (void)parser.buildEdges(&m_node.edges, false, m_strokes, pen.fill);
  m_node.drawnBounds = IntRect::unite(m_node.drawnBounds, bounds);
}

}  // namespace

namespace render_objects {

void buildStaticText(DisplayNode& node, const RenderState& state, StrokeMode strokes) {
  ShapeTarget target;
  if (!targetFor(node, target)) return;
  node.drawnBounds.setEmpty();
  StaticTextBuilder builder(node, state, target, strokes);
  builder.build();
}

}  // namespace render_objects
