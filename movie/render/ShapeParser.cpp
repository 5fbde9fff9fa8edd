// The shape parser's life: its variants, the build of a shape or glyph, and the fills it hands over.
#include "movie/render/ShapeParser.h"

#include "movie/render/FillNodeStore.h"
#include "runtime/memory/Memory.h"

namespace {

// The tag codes of shapes and morph shapes whose styles differ from the
// first shape tag's.
enum ShapeTagCode : int32_t {
  kShape3 = 32,
  kShape4a = 67,
  kShape4b = 80,
  kShape4 = 83,
  kMorphShape = 46,
  kMorphShape2a = 68,
  kMorphShape2b = 81,
  kMorphShape2 = 84,
};

// Colours with alpha: the later shape tags and every morph.
bool hasAlphaColours(int32_t tagCode) {
  switch (tagCode) {
    case kShape3: case kShape4a: case kShape4b: case kShape4:
    case kMorphShape: case kMorphShape2a: case kMorphShape2b: case kMorphShape2: return true;
    default: return false;
  }
}

}  // namespace

// The builder and the stroker get the same list head, so fill edges and stroke edges are pushed
// onto one list.
ShapeParser::Outline::Outline(const EdgeTarget& target, RasterEdge** edges)
    : stroker(target, edges, 0, kDefaultMiterLimit) {
  builder.init(target, edges);
}

ShapeParser::ShapeParser(MovieInstance* movie, const uint8_t* data, int32_t length, int32_t version,
                         const Matrix2D& baseMatrix, const ShapeTarget& target)
    : m_reader(data, length, 0, version, MovieReader::kUnbounded),
      m_movie(movie),
      m_data(data),
      m_length(length < 0 ? 0 : length),
      m_version(version),
      m_baseMatrix(baseMatrix),
      m_target(target) {}

// The tables are freed only once they have moved off the inline arrays, which belong to the parser
// itself.
ShapeParser::~ShapeParser() {
  if (m_fillTable != m_fillInline) freeMemory(m_fillTable);
  if (m_lineTable != m_lineInline) freeMemory(m_lineTable);
  freeFillList(m_fills);
}

// Call this before building, since colour reads depend on m_alpha. Tag 32 gives alpha with plain
// line styles, 67 alpha with a flags byte and 83 alpha with a flags word.
void ShapeParser::setStyleVariant(int32_t tagCode) {
  m_alpha = hasAlphaColours(tagCode) ? AlphaForm::kWithAlpha : AlphaForm::kWithoutAlpha;
  if (tagCode == kShape4b || tagCode == kShape4 || tagCode == kMorphShape2b || tagCode == kMorphShape2)
    m_lineForm = LineStyleForm::kFlagsWord;
  else if (tagCode == kShape4a || tagCode == kMorphShape2a)
    m_lineForm = LineStyleForm::kFlagsByte;
  else
    m_lineForm = LineStyleForm::kPlain;
}

FillNode* ShapeParser::takeFills() {
  FillNode* fills = m_fills;
  m_fills = nullptr;
  return fills;
}

// Style slots count from 1, so slot 0 stays untouched. Clearing a line's fill drops only the
// pointer; the node stays on m_fills.
void ShapeParser::resetStyleFills(FillNode* mask) {
  if (mask != nullptr)
    for (int32_t i = 1; i <= m_fillCount; ++i) m_fillTable[i] = mask;
  for (int32_t j = 1; j <= m_lineCount; ++j) m_lineTable[j].fill = nullptr;
}

bool ShapeParser::buildEdges(RasterEdge** edges, bool withStyles, StrokeMode strokes, FillNode* glyphFill) {
  // New edges go in front of the list, so the old head marks where this build's edges end.
  RasterEdge* before = *edges;
  Outline outline(m_target.edges, edges);
  m_strokes = strokes;
  m_glyph = !withStyles;
  m_glyphFill = glyphFill;
  bool readable = true;
  if (withStyles) {
    readable = readStyles();
  } else {
    readIndexBits(m_reader, m_cursor);
    readable = !m_reader.hasError();
  }
  while (readable && !m_reader.hasError()) {
    ShapeRecord record;
    const RecordKind kind = readRecord(m_reader, m_cursor, &record);
    // The error is tested before the record is used, so a half-read record adds no segment.
    if (m_reader.hasError() || kind == RecordKind::kEnd) break;
    if (kind == RecordKind::kEdge)
      addSegment(record.segment, outline);
    else
      readable = applyStyleChange(record, outline);
  }
  // This runs after a read error too, so the edges built until then are still finished.
  finishBuild(edges, before, outline);
  // Only the reader decides the result: a style change that ends the shape without a read error
  // still gives true.
  return !m_reader.hasError();
}
