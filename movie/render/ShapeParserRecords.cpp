// The shape records: their bit layout, style changes, and edges handed to the edge builder and the stroker.
#include "movie/render/ShapeParser.h"

#include "movie/render/NineGrid.h"
#include "render/RasterEdge.h"

namespace {

// Bits of a style-change record's flags.
constexpr uint32_t kNewStyles = 0x10;
constexpr uint32_t kLineStyle = 0x08;
constexpr uint32_t kFill1Style = 0x04;
constexpr uint32_t kFill0Style = 0x02;
constexpr uint32_t kMoveTo = 0x01;

// Field widths of the records.
constexpr int32_t kEdgeSizeBits = 4;
// The 4-bit size field holds 0 to 15, so edge deltas are 2 to 17 bits wide. The size of a move has
// no such bias.
constexpr int32_t kEdgeSizeBias = 2;
constexpr int32_t kStyleFlagBits = 5;
constexpr int32_t kMoveSizeBits = 5;

// Pens move by wrapping sums: a run of large deltas in malformed data must
// not overflow a signed add.
int32_t wrappingAdd(int32_t a, int32_t b) {
  // Unsigned sums wrap by definition: INT32_MAX plus 1 comes back as INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

IntPoint movedBy(IntPoint p, int32_t dx, int32_t dy) { return {wrappingAdd(p.x, dx), wrappingAdd(p.y, dy)}; }

IntPoint midpoint(IntPoint a, IntPoint b) {
  // The sum is taken in 64 bits so that two large coordinates cannot overflow. The shift rounds
  // down, not toward zero: -3 and 0 give -2.
  return {static_cast<int32_t>((int64_t{a.x} + b.x) >> 1), static_cast<int32_t>((int64_t{a.y} + b.y) >> 1)};
}

}  // namespace

// The pen and the index widths live in the cursor, not in the parser, which lets a morph step two
// streams independently. Record fields whose flag is clear keep what the caller put there, so
// callers pass a fresh record.
ShapeParser::RecordKind ShapeParser::readRecord(MovieReader& reader, RecordCursor& cursor, ShapeRecord* record) {
  if (reader.readBit()) {
    const IntPoint start = cursor.point;
    const bool straight = reader.readBit();
    const int32_t n = static_cast<int32_t>(reader.readUBits(kEdgeSizeBits)) + kEdgeSizeBias;
    if (straight) {
      int32_t dx = 0;
      int32_t dy = 0;
      // A set bit means both deltas follow. Otherwise one more bit picks the single axis stored:
      // set for vertical, clear for horizontal.
      if (reader.readBit()) {
        dx = reader.readSBits(n);
        dy = reader.readSBits(n);
      } else if (reader.readBit()) {
        dy = reader.readSBits(n);
      } else {
        dx = reader.readSBits(n);
      }
      const IntPoint end = movedBy(start, dx, dy);
      // A line still gets a control point, halfway along, so that a morph can interpolate it
      // against a curve.
      record->segment = QuadCurve{start, midpoint(start, end), end, 1};
    } else {
      const int32_t cx = reader.readSBits(n);
      const int32_t cy = reader.readSBits(n);
      const int32_t ax = reader.readSBits(n);
      const int32_t ay = reader.readSBits(n);
      // The second pair of deltas counts from the control point, not the start: from (0,0), deltas
      // (10,0) and (0,10) end at (10,10).
      const IntPoint control = movedBy(start, cx, cy);
      record->segment = QuadCurve{start, control, movedBy(control, ax, ay), 0};
    }
    cursor.point = record->segment.end;
    return RecordKind::kEdge;
  }
  record->flags = reader.readUBits(kStyleFlagBits);
  if (record->flags == 0) return RecordKind::kEnd;
  if ((record->flags & kMoveTo) != 0) {
    const int32_t n = static_cast<int32_t>(reader.readUBits(kMoveSizeBits));
    const int32_t x = reader.readSBits(n);
    const int32_t y = reader.readSBits(n);
    // A move gives an absolute position, while edge deltas add to the pen.
    cursor.point = {x, y};
  }
  // The indexes follow in this fixed order, at the widths in force before the record. Arrays the
  // record brings change the widths only for later records.
  if ((record->flags & kFill0Style) != 0) record->fill0 = reader.readUBits(cursor.fillBits);
  if ((record->flags & kFill1Style) != 0) record->fill1 = reader.readUBits(cursor.fillBits);
  if ((record->flags & kLineStyle) != 0) record->line = reader.readUBits(cursor.lineBits);
  return RecordKind::kStyleChange;
}

FillNode* ShapeParser::styleFill(uint32_t index) const {
  // The index goes into the table unchecked; applyStyleChange bounds each one as it stores it.
  if (index == 0) return nullptr;
  return m_glyph ? m_glyphFill : m_fillTable[index];
}

bool ShapeParser::applyStyleChange(const ShapeRecord& record, Outline& outline) {
  // The indexes of a record that brings new arrays select from those arrays.
  if ((record.flags & kNewStyles) != 0) {
    if (m_glyph) {
      m_reader.setError();
      return false;
    }
    // This must precede readStyles, which overwrites both counts. After 3 fills and 2 lines the
    // base rises by 5, so the new fills take depth keys beyond the earlier ones.
    m_baseDepth += m_fillCount + m_lineCount;
    if (!readStyles()) return false;
  }
  // An index past its array selects nothing and marks the data malformed;
  // glyphs have no arrays, and every fill index names the glyph's fill.
  auto checked = [this](uint32_t index, int32_t count) -> uint32_t {
    if (index <= static_cast<uint32_t>(count)) return index;
    m_reader.setError();
    return 0;
  };
  const int32_t fillLimit = m_glyph ? INT32_MAX : m_fillCount;
  // A bad index is stored as 0 and the work goes on; the error it sets makes the return value
  // false.
  if ((record.flags & kFill0Style) != 0) m_fill0Index = checked(record.fill0, fillLimit);
  if ((record.flags & kFill1Style) != 0) m_fill1Index = checked(record.fill1, fillLimit);
  if ((record.flags & kLineStyle) != 0) m_lineIndex = checked(record.line, m_lineCount);
  // A record may change one side only, so both sides are looked up again from the stored indexes.
  if ((record.flags & (kFill0Style | kFill1Style)) != 0) {
    FillNode* left = styleFill(m_fill0Index);
    FillNode* right = styleFill(m_fill1Index);
    EdgeBuilder& builder = outline.builder;
    if (left != nullptr && right != nullptr) {
      builder.fill0 = left;
      builder.fill1 = right;
      builder.rule = static_cast<uint8_t>(EdgeRule::kTwoFill);
    } else {
      // A lone fill goes into fill0 whichever side it came from. addSegment relies on this: it
      // tests fill0 alone to see whether anything is filled.
      builder.fill0 = left != nullptr ? left : right;
      builder.fill1 = nullptr;
      builder.rule = static_cast<uint8_t>(glyphMode ? EdgeRule::kWinding : EdgeRule::kEvenOdd);
    }
  }
  // A pen move or a new line style breaks the stroke into a new path. A change of fills alone lets
  // the current path run on.
  if ((record.flags & (kMoveTo | kLineStyle)) != 0) {
    if (outline.stroking) outline.stroker.endPath();
    outline.stroking = false;
    beginStroke(outline);
  }
  return !m_reader.hasError();
}

// Each early return leaves outline.stroking false, as the caller set it, so later segments skip
// the stroker.
void ShapeParser::beginStroke(Outline& outline) {
  if (m_strokes == StrokeMode::kOff || m_glyph || m_lineIndex == 0) return;
  const LineEntry& line = m_lineTable[m_lineIndex];
  if (line.fill == nullptr) return;
  outline.stroker.flags = line.flags;
  outline.stroker.miterLimit = line.miter;
  outline.stroker.beginPath(line.width, line.fill);
  outline.stroking = true;
}

IntPoint ShapeParser::devicePoint(IntPoint point) const {
  if (grid != nullptr) return grid->mapPoint(point);
  return Matrix2D::transformPoint(m_baseMatrix, point);
}

void ShapeParser::addSegment(const QuadCurve& segment, Outline& outline) {
  const bool filling = outline.builder.fill0 != nullptr;
  // With neither fill nor stroke the segment is dropped, but readRecord has already moved the pen
  // past it.
  if (!filling && !outline.stroking) return;
  QuadCurve device;
  if (segment.isLine != 0)
    device.setLine(devicePoint(segment.start), devicePoint(segment.end));
  else
    device.set(devicePoint(segment.start), devicePoint(segment.control), devicePoint(segment.end));
  if (filling) outline.builder.addCurve(device);
  if (outline.stroking) outline.stroker.addSegment(device);
}

void ShapeParser::finishBuild(RasterEdge** edges, RasterEdge* before, Outline& outline) {
  // The last path has no following record to end it. It is ended before the bounds are taken, so
  // edges added by that are counted.
  if (outline.stroking) outline.stroker.endPath();
  outline.stroking = false;
  m_reader.returnUnusedBytes();
  if (boundsOut == nullptr) return;
  IntRect bounds;
  // New edges stand in front of those the list held on entry, so the walk stops at the old head.
  for (const RasterEdge* edge = *edges; edge != nullptr && edge != before; edge = edge->next) {
    bounds.includePoint({edge->x0, edge->y0});
    // Control points count too, so the box holds the whole curve but may be larger than it.
    bounds.includePoint({edge->cx, edge->cy});
    bounds.includePoint({edge->x1, edge->y1});
  }
  *boundsOut = bounds;
}
