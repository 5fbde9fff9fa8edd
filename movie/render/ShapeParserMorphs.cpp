// Morph shapes: the start and end record streams read side by side and every edge interpolated at the ratio.
#include "movie/render/ShapeParser.h"

namespace {

// The morph data opens with the offset of the end shape's records from the
// byte after it.
constexpr int32_t kOffsetBytes = 4;
// Morph records bring no new style arrays.
constexpr uint32_t kNewStyles = 0x10;

}  // namespace

bool ShapeParser::buildMorphEdges(RasterEdge** edges, StrokeMode strokes) {
  RasterEdge* before = *edges;
  m_strokes = strokes;
  m_glyph = false;
  const uint32_t offset = m_reader.readU32Unchecked();
  const int64_t endStart = int64_t{kOffsetBytes} + offset;
  // An end stream outside the data draws nothing.
  if (m_reader.hasError() || endStart >= m_length) {
    m_reader.setError();
    if (boundsOut != nullptr) boundsOut->setEmpty();
    return false;
  }
  MovieReader endReader(m_data, m_length, static_cast<int32_t>(endStart), m_version, MovieReader::kUnbounded);
  RecordCursor endCursor;
  Outline outline(m_target.edges, edges);
  bool readable = readMorphStyles();
  if (readable) {
    readIndexBits(m_reader, m_cursor);
    readIndexBits(endReader, endCursor);
  }
  while (readable && !m_reader.hasError()) {
    ShapeRecord record;
    const RecordKind kind = readRecord(m_reader, m_cursor, &record);
    if (m_reader.hasError() || kind == RecordKind::kEnd) break;
    if (kind == RecordKind::kStyleChange) {
      if ((record.flags & kNewStyles) != 0) {
        m_reader.setError();
        break;
      }
      readable = applyStyleChange(record, outline);
      continue;
    }
    // Each start edge takes one end edge; one style change (a move of the
    // end pen) may come between.
    ShapeRecord endRecord;
    RecordKind endKind = readRecord(endReader, endCursor, &endRecord);
    if (endKind == RecordKind::kStyleChange && (endRecord.flags & kNewStyles) == 0) {
      endRecord = ShapeRecord{};
      endKind = readRecord(endReader, endCursor, &endRecord);
    }
    if (endKind != RecordKind::kEdge || endReader.hasError()) {
      m_reader.setError();
      break;
    }
    const QuadCurve& s = record.segment;
    const QuadCurve& e = endRecord.segment;
    auto between = [this](IntPoint p, IntPoint q) { return IntPoint{morphValue(p.x, q.x), morphValue(p.y, q.y)}; };
    const QuadCurve segment{between(s.start, e.start), between(s.control, e.control), between(s.end, e.end),
                            s.isLine != 0 && e.isLine != 0 ? 1 : 0};
    addSegment(segment, outline);
  }
  finishBuild(edges, before, outline);
  return !m_reader.hasError();
}
