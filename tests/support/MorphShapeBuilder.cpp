// Builds morph shapes for tests: paired start and end styles, the start and end paths, and the morph tags.
#include "tests/support/MorphShapeBuilder.h"

#include <algorithm>
#include <cassert>

#include "runtime/values/Numeric.h"

namespace {

// Records a morph shape as two style lists and two paths, then serialises them into a tag body.
// Callers add styles, whose returned indexes count from 1, and draw on the start and end paths.
// Nothing is encoded until write, so the index widths come from the final style counts. Each path
// stores its edges as deltas from the current pen position and grows its bounds as points arrive.
// defineMorphShape puts the id and bounds in front of the encoded data and hands the body to the
// timeline.
int32_t widthOf(std::initializer_list<int32_t> values) {
  int32_t needed = 0;
  for (int32_t v : values) needed = std::max(needed, signedBitsFor(v));
  return needed;
}

// Width of a style index field. Index 0 means none, so the field has to hold the count itself: 3
// styles need 2 bits, 4 need 3.
int32_t indexBits(size_t count) { return significantBits(static_cast<uint32_t>(count)); }

// A count below 255 takes one byte. From 255 up, the byte 255 announces a 16-bit count, so 254
// takes one byte and 255 takes three.
void writeCount(RecordWriter* out, size_t n) {
  if (n >= 255) {
    out->u8(255);
    out->u16(static_cast<uint32_t>(n));
  } else {
    out->u8(static_cast<uint32_t>(n));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths

MorphPath::Record& MorphPath::pendingStyleChange() {
  // Selections and moves made between two edges share one record, and setting the same field again
  // overwrites it. lineTo and curveTo clear the flag, so the next selection opens a new record.
  // The reference points into m_records, so don't keep it across a later push.
  if (!m_styleChangeOpen) {
    m_records.emplace_back();
    m_styleChangeOpen = true;
  }
  return m_records.back();
}

void MorphPath::setFill0(int index) {
  Record& r = pendingStyleChange();
  r.hasFill0 = true;
  r.fill0 = index;
}

void MorphPath::setFill1(int index) {
  Record& r = pendingStyleChange();
  r.hasFill1 = true;
  r.fill1 = index;
}

void MorphPath::setLine(int index) {
  Record& r = pendingStyleChange();
  r.hasLine = true;
  r.line = index;
}

void MorphPath::moveTo(int32_t x, int32_t y) {
  Record& r = pendingStyleChange();
  r.hasMove = true;
  r.x = x;
  r.y = y;
  m_x = x;
  m_y = y;
  m_bounds.includePoint({x, y});
}

void MorphPath::lineTo(int32_t x, int32_t y) {
  Record r;
  r.kind = Kind::kStraight;
  // Edges are relative to the pen: from (100, 50) to (160, 50) the record keeps (60, 0).
  r.x = x - m_x;
  r.y = y - m_y;
  m_records.push_back(r);
  m_styleChangeOpen = false;
  m_x = x;
  m_y = y;
  m_bounds.includePoint({x, y});
  ++m_edgeCount;
}

void MorphPath::curveTo(int32_t controlX, int32_t controlY, int32_t x, int32_t y) {
  Record r;
  r.kind = Kind::kCurve;
  r.controlX = controlX - m_x;
  r.controlY = controlY - m_y;
  // The anchor is relative to the control point, not to the pen. With pen (0, 0), control (10, 0)
  // and anchor (10, 10), the record keeps (10, 0) and (0, 10).
  r.x = x - controlX;
  r.y = y - controlY;
  m_records.push_back(r);
  m_styleChangeOpen = false;
  m_x = x;
  m_y = y;
  // A quadratic curve stays inside the triangle of its pen, control and anchor points, so
  // including the control point covers the curve, though the bounds may be larger than needed.
  m_bounds.includePoint({controlX, controlY});
  m_bounds.includePoint({x, y});
  ++m_edgeCount;
}

void MorphPath::rectangle(const IntRect& rect) {
  moveTo(rect.xmin, rect.ymin);
  lineTo(rect.xmax, rect.ymin);
  lineTo(rect.xmax, rect.ymax);
  lineTo(rect.xmin, rect.ymax);
  lineTo(rect.xmin, rect.ymin);
}

void MorphPath::writeEdge(MovieWriter& w, const Record& r) const {
  if (r.kind == Kind::kStraight) {
    // The 4-bit field stores the delta width less two, so deltas take at least 2 bits. For (60,
    // 0), 60 needs 7 signed bits, n is 5 and the delta is written in 7 bits.
    const int32_t n = std::max(widthOf({r.x, r.y}) - 2, 0);
    assert(n <= 15 && "edge deltas have at most 17 bits");
    w.writeBits(1, 1);
    w.writeBits(1, 1);
    w.writeBits(static_cast<uint32_t>(n), 4);
    // Two non-zero deltas are both written; otherwise one flag picks the axis and a single delta
    // follows. A zero-length edge goes out as vertical with delta 0.
    const bool general = r.x != 0 && r.y != 0;
    w.writeBits(general ? 1 : 0, 1);
    if (general) {
      w.writeBits(static_cast<uint32_t>(r.x), n + 2);
      w.writeBits(static_cast<uint32_t>(r.y), n + 2);
    } else {
      const bool vertical = r.x == 0;
      w.writeBits(vertical ? 1 : 0, 1);
      w.writeBits(static_cast<uint32_t>(vertical ? r.y : r.x), n + 2);
    }
    return;
  }
  const int32_t n = std::max(widthOf({r.controlX, r.controlY, r.x, r.y}) - 2, 0);
  assert(n <= 15 && "curve deltas have at most 17 bits");
  w.writeBits(1, 1);
  w.writeBits(0, 1);
  w.writeBits(static_cast<uint32_t>(n), 4);
  for (int32_t v : {r.controlX, r.controlY, r.x, r.y}) w.writeBits(static_cast<uint32_t>(v), n + 2);
}

void MorphPath::write(RecordWriter* out, int32_t fillBits, int32_t lineBits) const {
  // Both widths share this byte, four bits each, so neither may exceed 15.
  out->u8(static_cast<uint32_t>(fillBits << 4 | lineBits));
  MovieWriter& w = out->writer();
  w.beginBits();
  for (const Record& r : m_records) {
    if (r.kind != Kind::kStyleChange) {
      writeEdge(w, r);
      continue;
    }
    const uint32_t flags = (r.hasLine ? 0x08u : 0u) | (r.hasFill1 ? 0x04u : 0u) | (r.hasFill0 ? 0x02u : 0u) |
                           (r.hasMove ? 0x01u : 0u);
    if (flags == 0) continue;  // a zero record would end the shape
    w.writeBits(0, 1);
    w.writeBits(flags, 5);
    if (r.hasMove) {
      // Moves hold absolute coordinates, unlike edges. A move to (0, 0) has width 0 and needs no
      // coordinate bits.
      const int32_t n = widthOf({r.x, r.y});
      w.writeBits(static_cast<uint32_t>(n), 5);
      w.writeBits(static_cast<uint32_t>(r.x), n);
      w.writeBits(static_cast<uint32_t>(r.y), n);
    }
    if (r.hasFill0) w.writeBits(static_cast<uint32_t>(r.fill0), fillBits);
    if (r.hasFill1) w.writeBits(static_cast<uint32_t>(r.fill1), fillBits);
    if (r.hasLine) w.writeBits(static_cast<uint32_t>(r.line), lineBits);
  }
  // The end record is a clear edge bit followed by five clear flags.
  w.writeBits(0, 6);
  w.endBits();
}

// ---------------------------------------------------------------------------
// Styles

int MorphShapeBuilder::addSolidFill(uint32_t startColour, uint32_t endColour) {
  FillStyle fill;
  fill.startColour = startColour;
  fill.endColour = endColour;
  m_fills.push_back(fill);
  return static_cast<int>(m_fills.size());
}

int MorphShapeBuilder::addGradientFill(uint8_t type, const Matrix2D& startMatrix, const Matrix2D& endMatrix,
                                       const std::vector<MorphGradientStop>& stops, uint8_t modes,
                                       int16_t startFocal, int16_t endFocal) {
  assert(stops.size() <= 15 && "a gradient has at most 15 stops");
  FillStyle fill;
  fill.type = type;
  fill.startMatrix = startMatrix;
  fill.endMatrix = endMatrix;
  fill.stops = stops;
  fill.modes = modes;
  fill.startFocal = startFocal;
  fill.endFocal = endFocal;
  m_fills.push_back(fill);
  return static_cast<int>(m_fills.size());
}

int MorphShapeBuilder::addBitmapFill(uint8_t type, uint16_t bitmapId, const Matrix2D& startMatrix,
                                     const Matrix2D& endMatrix) {
  FillStyle fill;
  fill.type = type;
  fill.bitmapId = bitmapId;
  fill.startMatrix = startMatrix;
  fill.endMatrix = endMatrix;
  m_fills.push_back(fill);
  return static_cast<int>(m_fills.size());
}

int MorphShapeBuilder::addLineStyle(uint16_t startWidth, uint16_t endWidth, uint32_t startColour,
                                    uint32_t endColour, uint16_t flags, uint16_t miter) {
  assert((flags & 8) == 0 && "filled line styles are not built here");
  m_lines.push_back({startWidth, endWidth, flags, miter, startColour, endColour});
  return static_cast<int>(m_lines.size());
}

void MorphShapeBuilder::writeFillStyle(RecordWriter* out, const FillStyle& fill, AlphaForm colours) {
  out->u8(fill.type);
  // The type selects the layout: 0x40 and up is a bitmap, 0x10 to 0x3F a gradient, and lower
  // values a pair of colours. Start values precede end values in each.
  if (fill.type >= 0x40) {
    out->u16(fill.bitmapId);
    out->matrix(fill.startMatrix);
    out->matrix(fill.endMatrix);
  } else if (fill.type >= 0x10) {
    out->matrix(fill.startMatrix);
    out->matrix(fill.endMatrix);
    // The stop count fills the low four bits, hence the limit of 15 in addGradientFill. Modes 0x10
    // with 2 stops give 0x12.
    out->u8(static_cast<uint32_t>(fill.modes & 0xF0) | static_cast<uint32_t>(fill.stops.size()));
    for (const MorphGradientStop& stop : fill.stops) {
      out->u8(stop.startRatio);
      out->colour(stop.startColour, colours);
      out->u8(stop.endRatio);
      out->colour(stop.endColour, colours);
    }
    if (fill.type == 0x13) {
      out->u16(static_cast<uint16_t>(fill.startFocal));
      out->u16(static_cast<uint16_t>(fill.endFocal));
    }
  } else {
    out->colour(fill.startColour, colours);
    out->colour(fill.endColour, colours);
  }
}

void MorphShapeBuilder::write(RecordWriter* out, AlphaForm colours, LineStyleForm lineForm) const {
  // Styles and start path are encoded into a separate buffer first, because the offset written
  // ahead of them is that buffer's length.
  RecordWriter body;
  writeCount(&body, m_fills.size());
  for (const FillStyle& fill : m_fills) writeFillStyle(&body, fill, colours);
  writeCount(&body, m_lines.size());
  for (const LineStyle& line : m_lines) {
    body.u16(line.startWidth);
    body.u16(line.endWidth);
    if (lineForm == LineStyleForm::kFlagsByte) body.u8(line.flags & 0xFF);
    if (lineForm == LineStyleForm::kFlagsWord) body.u16(line.flags);
    if (lineForm != LineStyleForm::kPlain && (line.flags & 0x30) == 0x20) body.u16(line.miter);
    body.colour(line.startColour, colours);
    body.colour(line.endColour, colours);
  }
  m_start.write(&body, indexBits(m_fills.size()), indexBits(m_lines.size()));
  // The offset counts from the byte after it to the end path.
  out->u32(static_cast<uint32_t>(body.length()));
  out->bytes(body.data(), body.length());
  // The end path has zero index widths, so style selections belong on the start path alone.
  m_end.write(out, 0, 0);
}

ByteVector MorphShapeBuilder::data(int32_t tagCode) const {
  RecordWriter out;
  write(&out, colourFormOf(tagCode), lineFormOf(tagCode));
  return out.bytes();
}

AlphaForm colourFormOf(int32_t tagCode) {
  switch (tagCode) {
    case 32: case 67: case 80: case 83: case 46: case 68: case 81: case 84: return AlphaForm::kWithAlpha;
    default: return AlphaForm::kWithoutAlpha;
  }
}

LineStyleForm lineFormOf(int32_t tagCode) {
  if (tagCode == 80 || tagCode == 83 || tagCode == 81 || tagCode == 84) return LineStyleForm::kFlagsWord;
  if (tagCode == 67 || tagCode == 68) return LineStyleForm::kFlagsByte;
  return LineStyleForm::kPlain;
}

void defineMorphShape(TimelineBuilder& timeline, int32_t code, uint16_t id, const MorphShapeBuilder& morph) {
  RecordWriter body;
  body.u16(id);
  body.rect(morph.start().bounds());
  body.rect(morph.end().bounds());
  // The edge bounds repeat the shape bounds, as the paths keep a single set.
  if (code == 68 || code == 81 || code == 84) {
    body.rect(morph.start().bounds());
    body.rect(morph.end().bounds());
  }
  if (code == 84) body.u8(0);
  morph.write(&body, colourFormOf(code), lineFormOf(code));
  timeline.tag(code, body);
}
