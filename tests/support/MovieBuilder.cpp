// Test movie builder: records, shapes, tags and the movie container.
#include "tests/support/MovieBuilder.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/ZlibMemory.h"
#include "runtime/values/Numeric.h"

namespace {

// Encodes test movies in layers: RecordWriter packs single records, ShapeBuilder collects styles
// and a path and encodes them on write, TimelineBuilder wraps bodies in tags and counts frames,
// and MovieBuilder puts the file header in front of the collected tags. Bit-packed records run
// between beginBits and endBits, with the smallest field widths that fit unless a caller forces
// wider ones. A sprite is a timeline of its own whose tags are copied into a parent tag, so it
// must be filled before defineSprite is called. The finished movie can be compressed after its
// first eight bytes.
constexpr int32_t kLongLengthMark = 63;

// Finds one signed width that holds all the values: 60 needs 7 bits and -3 needs 3, so the result
// is 7. A forced width replaces it and may be larger, but a smaller one trips the assert.
int32_t widthFor(std::initializer_list<int32_t> values, int32_t forced) {
  int32_t needed = 0;
  for (int32_t v : values) {
    const int32_t bits = signedBitsFor(v);
    if (bits > needed) needed = bits;
  }
  if (forced == kMinimalBits) return needed;
  assert(forced >= needed && "a forced record width must hold the values");
  return forced;
}

int32_t fixedOf(uint32_t word) { return Matrix2D::asFixed(word); }

}  // namespace

// Bits needed for value in a two's-complement field, sign bit included. Zero needs no bits at all,
// so a group of zeros is written with width 0.
int32_t signedBitsFor(int32_t value) {
  if (value == 0) return 0;
  // Complementing a negative value gives the bits that matter beside the sign: -4 becomes 3 and
  // needs 3 bits in total, while 4 needs 4. It also handles the smallest int32_t, whose negation
  // would overflow.
  const uint32_t magnitude = value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return significantBits(magnitude) + 1;
}

// ---------------------------------------------------------------------------
// Records

ByteVector RecordWriter::bytes() const { return ByteVector(data(), data() + length()); }

// The terminating zero is part of the record, so a three-letter text writes 4 bytes. The text must
// not be null.
void RecordWriter::string(const char* text) { m_writer.writeBytes(text, static_cast<int32_t>(std::strlen(text) + 1)); }

// Channels go out from the lowest byte up: 0x44332211 writes 0x11, 0x22, 0x33 and, in the alpha
// form, 0x44.
void RecordWriter::colour(uint32_t colour, AlphaForm form) {
  u8(colour);
  u8(colour >> 8);
  u8(colour >> 16);
  if (form == AlphaForm::kWithAlpha) u8(colour >> 24);
}

void RecordWriter::rect(const IntRect& rect, int32_t bits) {
  // All four sides share one width. For 0 to 640 by 0 to 480, 640 needs 11 bits, so the record
  // takes 5 + 4 * 11 = 49 bits before padding.
  const int32_t n = widthFor({rect.xmin, rect.xmax, rect.ymin, rect.ymax}, bits);
  m_writer.beginBits();
  m_writer.writeBits(static_cast<uint32_t>(n), 5);
  for (int32_t side : {rect.xmin, rect.xmax, rect.ymin, rect.ymax}) m_writer.writeBits(static_cast<uint32_t>(side), n);
  m_writer.endBits();
}

void RecordWriter::matrix(const Matrix2D& source, int32_t bits) {
  Matrix2D m = source;
  // The comparisons and widths below work on fixed-point words, where 1.0 is 0x10000. Converting a
  // copy leaves the caller's matrix as it was.
  m.toFixed();
  m_writer.beginBits();
  // The scale pair is left out when both factors are 1.0, and the rotation pair below when both
  // are zero. Each pair that is written has its own width, and a forced width applies to all of
  // them.
  const bool hasScale = fixedOf(m.a) != 0x10000 || fixedOf(m.d) != 0x10000;
  m_writer.writeBits(hasScale ? 1 : 0, 1);
  if (hasScale) {
    const int32_t n = widthFor({fixedOf(m.a), fixedOf(m.d)}, bits);
    m_writer.writeBits(static_cast<uint32_t>(n), 5);
    m_writer.writeBits(m.a, n);
    m_writer.writeBits(m.d, n);
  }
  const bool hasRotate = m.b != 0 || m.c != 0;
  m_writer.writeBits(hasRotate ? 1 : 0, 1);
  if (hasRotate) {
    const int32_t n = widthFor({fixedOf(m.b), fixedOf(m.c)}, bits);
    m_writer.writeBits(static_cast<uint32_t>(n), 5);
    m_writer.writeBits(m.b, n);
    m_writer.writeBits(m.c, n);
  }
  // Translation has no presence flag; its width is written even when it is zero. With minimal
  // widths an identity matrix therefore takes 1 + 1 + 5 = 7 bits.
  const int32_t n = widthFor({m.tx, m.ty}, bits);
  m_writer.writeBits(static_cast<uint32_t>(n), 5);
  m_writer.writeBits(static_cast<uint32_t>(m.tx), n);
  m_writer.writeBits(static_cast<uint32_t>(m.ty), n);
  m_writer.endBits();
}

void RecordWriter::colourTransform(const ColourTransform& t, AlphaForm form, int32_t bits) {
  const bool withAlpha = form == AlphaForm::kWithAlpha;
  // A multiplier of 256 leaves a channel unchanged. Alpha counts only in the alpha form, so a
  // transform that differs in alpha alone is written as an identity in the other form.
  const bool hasMultipliers = t.red.multiplier != 256 || t.green.multiplier != 256 || t.blue.multiplier != 256 ||
                              (withAlpha && t.alpha.multiplier != 256);
  const bool hasAdds = t.red.add != 0 || t.green.add != 0 || t.blue.add != 0 || (withAlpha && t.alpha.add != 0);
  // The values are gathered in writing order, multipliers before adds, even though the adds flag
  // comes first in the header.
  std::vector<int32_t> values;
  if (hasMultipliers) {
    values.insert(values.end(), {t.red.multiplier, t.green.multiplier, t.blue.multiplier});
    if (withAlpha) values.push_back(t.alpha.multiplier);
  }
  if (hasAdds) {
    values.insert(values.end(), {t.red.add, t.green.add, t.blue.add});
    if (withAlpha) values.push_back(t.alpha.add);
  }
  // One width serves multipliers and adds together. A multiplier of 128 needs 9 bits and an add of
  // -10 needs 5, so both are written in 9.
  int32_t n = 0;
  for (int32_t v : values) n = std::max(n, signedBitsFor(v));
  if (bits != kMinimalBits) {
    assert(bits >= n);
    n = bits;
  }
  assert(n <= 15 && "colour transform values have at most 15 bits");
  m_writer.beginBits();
  // The first bit is the adds flag, the second the multipliers flag.
  m_writer.writeBits((hasAdds ? 2u : 0u) | (hasMultipliers ? 1u : 0u), 2);
  m_writer.writeBits(static_cast<uint32_t>(n), 4);
  for (int32_t v : values) m_writer.writeBits(static_cast<uint32_t>(v), n);
  m_writer.endBits();
}

void RecordWriter::soundInfo(const SoundInfoRecord& record) {
  // The sync flags take the upper four bits and the lower four announce the optional fields.
  // syncFlags 1 with just a loop count gives 0x14. The fields must then follow in the order used
  // below.
  uint32_t flags = static_cast<uint32_t>(record.syncFlags) << 4;
  if (record.inPoint) flags |= 1;
  if (record.outPoint) flags |= 2;
  if (record.loopCount) flags |= 4;
  if (record.envelope) flags |= 8;
  u8(flags);
  if (record.inPoint) u32(*record.inPoint);
  if (record.outPoint) u32(*record.outPoint);
  if (record.loopCount) u16(*record.loopCount);
  if (record.envelope) {
    // The count is a single byte, so an envelope must have at most 255 points. An envelope that is
    // present but empty still sets its flag and writes a count of 0.
    u8(static_cast<uint32_t>(record.envelope->size()));
    for (const SoundEnvelopePoint& point : *record.envelope) {
      u32(point.position);
      u16(point.leftLevel);
      u16(point.rightLevel);
    }
  }
}

// ---------------------------------------------------------------------------
// Shapes: styles

int ShapeBuilder::addSolidFill(uint32_t colour) {
  FillStyle fill;
  fill.type = 0x00;
  fill.colour = colour;
  currentSet().fills.push_back(fill);
  // The new style's index is the set's size after the push, so the first fill of a set is 1 and 0
  // stays free for none.
  return static_cast<int>(currentSet().fills.size());
}

int ShapeBuilder::addGradientFill(uint8_t type, const Matrix2D& matrix, const std::vector<GradientStop>& stops,
                                  uint8_t modes, int16_t focalPoint) {
  assert(stops.size() <= 15 && "a gradient has at most 15 stops");
  FillStyle fill;
  fill.type = type;
  fill.matrix = matrix;
  fill.stops = stops;
  fill.modes = modes;
  fill.focalPoint = focalPoint;
  currentSet().fills.push_back(fill);
  return static_cast<int>(currentSet().fills.size());
}

int ShapeBuilder::addBitmapFill(uint8_t type, uint16_t bitmapId, const Matrix2D& matrix) {
  FillStyle fill;
  fill.type = type;
  fill.bitmapId = bitmapId;
  fill.matrix = matrix;
  currentSet().fills.push_back(fill);
  return static_cast<int>(currentSet().fills.size());
}

int ShapeBuilder::addLineStyle(uint16_t width, uint32_t colour) { return addLineStyle(width, 0, 0, colour); }

int ShapeBuilder::addLineStyle(uint16_t width, uint16_t flags, uint16_t miter, uint32_t colour) {
  assert((flags & 8) == 0 && "filled line styles are not built here");
  currentSet().lines.push_back({width, flags, miter, colour});
  return static_cast<int>(currentSet().lines.size());
}

// Starts a further style set at this place in the path. The pending record remembers the set's
// position in m_styleSets, and write emits its arrays there. Selections sharing that record, even
// those made just before this call, are written after the new arrays and so refer to them. A
// second call before the next edge replaces the first call's position.
void ShapeBuilder::newStyles() {
  m_styleSets.emplace_back();
  pendingStyleChange().newStyleSet = static_cast<int>(m_styleSets.size() - 1);
}

// ---------------------------------------------------------------------------
// Shapes: path

ShapeBuilder::Record& ShapeBuilder::pendingStyleChange() {
  // Everything set between two edges gathers in one record, which stays open until lineTo or
  // curveTo clears the flag. The reference is into m_records and must not outlive the next push.
  if (!m_styleChangeOpen) {
    m_records.emplace_back();
    m_styleChangeOpen = true;
  }
  return m_records.back();
}

void ShapeBuilder::addPoint(int32_t x, int32_t y) { m_bounds.includePoint({x, y}); }

void ShapeBuilder::setFill0(int index) {
  Record& r = pendingStyleChange();
  r.hasFill0 = true;
  r.fill0 = index;
}

void ShapeBuilder::setFill1(int index) {
  Record& r = pendingStyleChange();
  r.hasFill1 = true;
  r.fill1 = index;
}

void ShapeBuilder::setLine(int index) {
  Record& r = pendingStyleChange();
  r.hasLine = true;
  r.line = index;
}

void ShapeBuilder::moveTo(int32_t x, int32_t y) {
  Record& r = pendingStyleChange();
  r.hasMove = true;
  r.x = x;
  r.y = y;
  m_x = x;
  m_y = y;
  addPoint(x, y);
}

void ShapeBuilder::lineTo(int32_t x, int32_t y) {
  Record r;
  r.kind = RecordKind::kStraight;
  // The record keeps the distance from the pen, which then moves to the new point: from (20, 20)
  // to (20, 5) it keeps (0, -15).
  r.x = x - m_x;
  r.y = y - m_y;
  m_records.push_back(r);
  m_styleChangeOpen = false;
  m_x = x;
  m_y = y;
  addPoint(x, y);
  ++m_edgeCount;
}

void ShapeBuilder::curveTo(int32_t controlX, int32_t controlY, int32_t x, int32_t y) {
  Record r;
  r.kind = RecordKind::kCurve;
  r.controlX = controlX - m_x;
  r.controlY = controlY - m_y;
  // The anchor is measured from the control point. Pen (10, 10), control (30, 10) and anchor (30,
  // 40) store (20, 0) and (0, 30).
  r.x = x - controlX;
  r.y = y - controlY;
  m_records.push_back(r);
  m_styleChangeOpen = false;
  m_x = x;
  m_y = y;
  // The curve cannot leave the triangle of pen, control and anchor, so both new points together
  // with the pen cover it.
  addPoint(controlX, controlY);
  addPoint(x, y);
  ++m_edgeCount;
}

void ShapeBuilder::rectangle(const IntRect& rect) {
  moveTo(rect.xmin, rect.ymin);
  lineTo(rect.xmax, rect.ymin);
  lineTo(rect.xmax, rect.ymax);
  lineTo(rect.xmin, rect.ymax);
  // The last edge returns to the starting corner, so the outline is closed and the pen ends at
  // (xmin, ymin).
  lineTo(rect.xmin, rect.ymin);
}

// ---------------------------------------------------------------------------
// Shapes: encoding

int32_t ShapeBuilder::indexBits(size_t count) { return significantBits(static_cast<uint32_t>(count)); }

void ShapeBuilder::writeFillStyle(RecordWriter* out, const FillStyle& fill, AlphaForm colours) {
  out->u8(fill.type);
  // Type 0 has a colour, types from 0x40 up refer to a bitmap, and all others are written as
  // gradients. Fields that a type doesn't use are not encoded.
  if (fill.type == 0x00) {
    out->colour(fill.colour, colours);
  } else if (fill.type >= 0x40) {
    out->u16(fill.bitmapId);
    out->matrix(fill.matrix);
  } else {
    out->matrix(fill.matrix);
    // Modes keep their upper four bits and the stop count takes the lower four, so 3 stops with
    // modes 0x40 give 0x43. More than 15 stops would spill into the modes.
    out->u8(static_cast<uint32_t>(fill.modes & 0xF0) | static_cast<uint32_t>(fill.stops.size()));
    for (const GradientStop& stop : fill.stops) {
      out->u8(stop.ratio);
      out->colour(stop.colour, colours);
    }
    if (fill.type == 0x13) out->u16(static_cast<uint16_t>(fill.focalPoint));
  }
}

void ShapeBuilder::writeStyles(RecordWriter* out, const StyleSet& set, AlphaForm colours, LineStyleForm lineForm) {
  // From 255 up, the byte 255 announces a 16-bit count, so even exactly 255 styles use the
  // three-byte form.
  auto count = [out](size_t n) {
    if (n >= 255) {
      out->u8(255);
      out->u16(static_cast<uint32_t>(n));
    } else {
      out->u8(static_cast<uint32_t>(n));
    }
  };
  count(set.fills.size());
  for (const FillStyle& fill : set.fills) writeFillStyle(out, fill, colours);
  count(set.lines.size());
  for (const LineStyle& line : set.lines) {
    out->u16(line.width);
    if (lineForm == LineStyleForm::kFlagsByte) out->u8(line.flags & 0xFF);
    if (lineForm == LineStyleForm::kFlagsWord) out->u16(line.flags);
    if (lineForm != LineStyleForm::kPlain && (line.flags & 0x30) == 0x20) out->u16(line.miter);
    out->colour(line.colour, colours);
  }
  // The index widths close the style block, so each set tells how wide the indexes after it are.
  // With 3 fills and 1 line the byte is 0x21.
  out->u8(static_cast<uint32_t>(indexBits(set.fills.size()) << 4 | indexBits(set.lines.size())));
}

void ShapeBuilder::write(RecordWriter* out, AlphaForm colours, LineStyleForm lineForm) const {
  writeStyles(out, m_styleSets[0], colours, lineForm);
  // Keeps the widths currently in force. writeStyleChange updates them when a record brings a new
  // style set, so the records must be written in order.
  StyleBits bits{indexBits(m_styleSets[0].fills.size()), indexBits(m_styleSets[0].lines.size())};
  MovieWriter& w = out->writer();
  w.beginBits();
  for (const Record& r : m_records) {
    if (r.kind == RecordKind::kStyleChange) writeStyleChange(out, r, colours, lineForm, &bits);
    else writeEdge(&w, r);
  }
  w.writeBits(0, 6);  // end record
  w.endBits();
}

void ShapeBuilder::writeStyleChange(RecordWriter* out, const Record& r, AlphaForm colours, LineStyleForm lineForm,
                                    StyleBits* bits) const {
  // Indexes are read with the bit counts in force before a record's new
  // style arrays, so new arrays go in a record of their own and the style
  // selection that refers to them follows in the next one.
  MovieWriter& w = out->writer();
  const bool newStyles = r.newStyleSet >= 0;
  const uint32_t selection = (r.hasLine ? 0x08u : 0u) | (r.hasFill1 ? 0x04u : 0u) | (r.hasFill0 ? 0x02u : 0u);
  // With new styles, the first record carries the new-arrays flag and any move, and the selection
  // waits. A move with a line selection and new styles writes 0x11 first and 0x08 in the second
  // record.
  const uint32_t first = (newStyles ? 0x10u : selection) | (r.hasMove ? 0x01u : 0u);
  if (first == 0) return;  // nothing to change; a zero record would end the shape
  w.writeBits(0, 1);
  w.writeBits(first, 5);
  if (r.hasMove) {
    const int32_t n = widthFor({r.x, r.y}, kMinimalBits);
    w.writeBits(static_cast<uint32_t>(n), 5);
    w.writeBits(static_cast<uint32_t>(r.x), n);
    w.writeBits(static_cast<uint32_t>(r.y), n);
  }
  if (newStyles) {
    // Style arrays are byte data, so the bit run closes before them and another opens after. The
    // widths in bits are replaced in between, ready for the selection that follows.
    w.endBits();
    const StyleSet& set = m_styleSets[static_cast<size_t>(r.newStyleSet)];
    writeStyles(out, set, colours, lineForm);
    *bits = {indexBits(set.fills.size()), indexBits(set.lines.size())};
    w.beginBits();
    // Without a selection no second record is written, since its zero flags would read as the end
    // record.
    if (selection == 0) return;
    w.writeBits(0, 1);
    w.writeBits(selection, 5);
  }
  // These fields complete the second record when there were new styles and the first one
  // otherwise. Their order is fixed: fill0, fill1, line.
  if (r.hasFill0) w.writeBits(static_cast<uint32_t>(r.fill0), bits->fill);
  if (r.hasFill1) w.writeBits(static_cast<uint32_t>(r.fill1), bits->fill);
  if (r.hasLine) w.writeBits(static_cast<uint32_t>(r.line), bits->line);
}

void ShapeBuilder::writeEdge(MovieWriter* w, const Record& r) {
  if (r.kind == RecordKind::kStraight) {
    // The width is stored less two and never below zero. For (3, -5) the parts need 3 and 4 bits,
    // so n is 2 and each is written in 4 bits.
    const int32_t n = std::max(widthFor({r.x, r.y}, kMinimalBits) - 2, 0);
    assert(n <= 15 && "edge deltas have at most 17 bits");
    w->writeBits(1, 1);  // edge
    w->writeBits(1, 1);  // straight
    w->writeBits(static_cast<uint32_t>(n), 4);
    const bool general = r.x != 0 && r.y != 0;
    w->writeBits(general ? 1 : 0, 1);
    if (general) {
      w->writeBits(static_cast<uint32_t>(r.x), n + 2);
      w->writeBits(static_cast<uint32_t>(r.y), n + 2);
    } else {
      // A zero-length edge also lands here and is written as vertical with delta 0.
      const bool vertical = r.x == 0;
      w->writeBits(vertical ? 1 : 0, 1);
      w->writeBits(static_cast<uint32_t>(vertical ? r.y : r.x), n + 2);
    }
    return;
  }
  const int32_t n = std::max(widthFor({r.controlX, r.controlY, r.x, r.y}, kMinimalBits) - 2, 0);
  assert(n <= 15 && "curve deltas have at most 17 bits");
  w->writeBits(1, 1);  // edge
  w->writeBits(0, 1);  // curve
  w->writeBits(static_cast<uint32_t>(n), 4);
  for (int32_t v : {r.controlX, r.controlY, r.x, r.y}) w->writeBits(static_cast<uint32_t>(v), n + 2);
}

// ---------------------------------------------------------------------------
// Timelines

uint8_t Placement::flags() const {
  // Each bit announces an optional field, so this must stay in step with writePlacementFields. An
  // id with a matrix gives 0x06. The depth has no bit because it is always written.
  return static_cast<uint8_t>((move ? 0x01 : 0) | (id ? 0x02 : 0) | (matrix ? 0x04 : 0) | (colourTransform ? 0x08 : 0) |
                              (ratio ? 0x10 : 0) | (name != nullptr ? 0x20 : 0) | (clipDepth ? 0x40 : 0) |
                              (clipActions ? 0x80 : 0));
}

uint8_t Placement::flags2() const {
  return static_cast<uint8_t>((filters ? 0x01 : 0) | (blendMode ? 0x02 : 0) | (cacheAsBitmap ? 0x04 : 0));
}

void TimelineBuilder::tag(int32_t code, const uint8_t* body, int32_t length, TagHeaderForm form) {
  // The automatic form turns long at 63 bytes: a 62-byte body gets a short header, a 63-byte body
  // a long one. The long form may be forced for any length, while a forced short form trips the
  // assert from 63 up.
  const bool longForm = form == TagHeaderForm::kLong || (form == TagHeaderForm::kAutomatic && length >= kLongLengthMark);
  assert((longForm || length < kLongLengthMark) && "a short tag header holds bodies below 63 bytes");
  MovieWriter& w = m_tags.writer();
  w.openTag(code, longForm ? TagForm::kLong : TagForm::kShort);
  // With length 0 the body pointer is not used.
  if (length > 0) w.writeBytes(body, length);
  w.closeTag();
}

// Bytes added here get no tag header, and any frame or end tags among them change neither the
// frame count nor the ended flag.
void TimelineBuilder::rawBytes(const ByteVector& bytes) { m_tags.bytes(bytes); }

void TimelineBuilder::showFrame() {
  // The count supplies the frame number in sprite tags and the movie header. Writing code 1
  // through tag directly would not raise it.
  emptyTag(1);
  ++m_frameCount;
}

void TimelineBuilder::frameLabel(const char* label) {
  RecordWriter body;
  body.string(label);
  tag(43, body);
}

void TimelineBuilder::end() {
  emptyTag(0);
  // Tells defineSprite and build that an end tag is already there, so they don't append another.
  m_ended = true;
}

void TimelineBuilder::backgroundColour(uint32_t colour) {
  RecordWriter body;
  body.colour(colour, AlphaForm::kWithoutAlpha);
  tag(9, body);
}

void TimelineBuilder::fileAttributes(uint32_t flags) {
  RecordWriter body;
  body.u32(flags);
  tag(69, body);
}

void TimelineBuilder::doAction(const ByteVector& actions) { tag(12, actions); }

void TimelineBuilder::initActions(uint16_t spriteId, const ByteVector& actions) {
  RecordWriter body;
  body.u16(spriteId);
  body.bytes(actions);
  tag(59, body);
}

void TimelineBuilder::startSound(uint16_t soundId, const SoundInfoRecord& info) {
  RecordWriter body;
  body.u16(soundId);
  body.soundInfo(info);
  tag(15, body);
}

void TimelineBuilder::defineShape(int32_t code, uint16_t id, const ShapeBuilder& shape, const IntRect* bounds) {
  const bool alpha = code == 32 || code == 67 || code == 80 || code == 83;
  const LineStyleForm lineForm = (code == 80 || code == 83) ? LineStyleForm::kFlagsWord
                                 : code == 67               ? LineStyleForm::kFlagsByte
                                                            : LineStyleForm::kPlain;
  // Passing bounds overrides the rectangle gathered from the path; null selects the path's own.
  const IntRect shapeBounds = bounds != nullptr ? *bounds : shape.bounds();
  RecordWriter body;
  body.u16(id);
  body.rect(shapeBounds);
  // Codes 67, 80 and 83 take a second rectangle, filled here with the same bounds, and 83 adds a
  // zero flags byte after it.
  if (code == 83) {
    body.rect(shapeBounds);
    body.u8(0);
  } else if (code == 67 || code == 80) {
    body.rect(shapeBounds);
  }
  shape.write(&body, alpha ? AlphaForm::kWithAlpha : AlphaForm::kWithoutAlpha, lineForm);
  tag(code, body);
}

void TimelineBuilder::defineSprite(uint16_t id, const TimelineBuilder& sprite) {
  RecordWriter body;
  body.u16(id);
  body.u16(static_cast<uint32_t>(sprite.frameCount()));
  body.bytes(sprite.tags().data(), sprite.tags().length());
  // Two zero bytes are a short tag header with code 0 and length 0, which ends the sprite. They go
  // into this body only; the sprite's own timeline is left unended.
  if (!sprite.hasEnded()) body.u16(0);
  tag(39, body);
}

namespace {

void writeButtonCharacters(RecordWriter* body, const std::vector<ButtonCharacter>& records, bool secondForm) {
  for (const ButtonCharacter& r : records) {
    uint8_t flags = r.states;
    // These bits follow the optional fields, so the flags match what is written at the end of the
    // record.
    if (r.filters) flags |= 0x10;
    if (r.blendMode) flags |= 0x20;
    body->u8(flags);
    body->u16(r.id);
    body->u16(r.depth);
    body->matrix(r.matrix);
    // The second form has a transform in every record, so an absent one is written as the
    // identity.
    if (secondForm) {
      ColourTransform identity;
      identity.setIdentity();
      body->colourTransform(r.colourTransform ? *r.colourTransform : identity, AlphaForm::kWithAlpha);
    }
    if (r.filters) body->bytes(*r.filters);
    if (r.blendMode) body->u8(*r.blendMode);
  }
  // A zero byte where the next flags would be ends the list. A record whose flags are all clear
  // would be read as that end.
  body->u8(0);
}

}  // namespace

void TimelineBuilder::defineButton(uint16_t id, const std::vector<ButtonCharacter>& records, const ByteVector& actions) {
  RecordWriter body;
  body.u16(id);
  writeButtonCharacters(&body, records, false);
  body.bytes(actions);
  tag(7, body);
}

void TimelineBuilder::defineButton2(uint16_t id, uint8_t flags, const std::vector<ButtonCharacter>& records,
                                    const std::vector<ButtonActionCondition>& conditions) {
  // The records are encoded apart from the body because the offset to the conditions depends on
  // their length: 20 bytes of records give an offset of 22.
  RecordWriter characters;
  writeButtonCharacters(&characters, records, true);
  RecordWriter body;
  body.u16(id);
  body.u8(flags);
  // The offset counts from its own first byte; 0 without conditions.
  body.u16(conditions.empty() ? 0 : static_cast<uint32_t>(characters.length() + 2));
  body.bytes(characters.data(), characters.length());
  for (size_t i = 0; i < conditions.size(); ++i) {
    const ButtonActionCondition& c = conditions[i];
    const bool last = i + 1 == conditions.size();
    // The size covers this field, the condition word and the actions, so 10 action bytes give 14.
    // The last entry has 0 instead, which tells a reader that nothing follows.
    body.u16(last ? 0 : static_cast<uint32_t>(c.actions.size() + 4));
    body.u16(c.conditions);
    body.bytes(c.actions);
  }
  tag(34, body);
}

void TimelineBuilder::buttonSounds(uint16_t buttonId, const ButtonSound (&sounds)[4]) {
  RecordWriter body;
  body.u16(buttonId);
  for (const ButtonSound& sound : sounds) {
    body.u16(sound.id);
    // Id 0 stands for no sound: its slot keeps the two id bytes but has no sound info. All four
    // slots are written in array order.
    if (sound.id != 0) body.soundInfo(sound.info);
  }
  tag(17, body);
}

void TimelineBuilder::buttonColours(uint16_t buttonId, const std::vector<ColourTransform>& transforms) {
  RecordWriter body;
  body.u16(buttonId);
  // No count is written; the transforms simply follow one another, each as a bit run of its own.
  for (const ColourTransform& transform : transforms) body.colourTransform(transform, AlphaForm::kWithoutAlpha);
  tag(23, body);
}

void TimelineBuilder::placeObject(uint16_t id, uint16_t depth, const Matrix2D& matrix, const ColourTransform* colour) {
  RecordWriter body;
  body.u16(id);
  body.u16(depth);
  body.matrix(matrix);
  // This tag has no flag for the transform; a body that continues past the matrix is what shows
  // its presence.
  if (colour != nullptr) body.colourTransform(*colour, AlphaForm::kWithoutAlpha);
  tag(4, body);
}

namespace {

// Writes the fields that are present in the fixed order a reader expects. The caller must already
// have written the flags and depth. Clip actions come last, after the fields that secondFlags
// enables, although their bit is in the first flags byte.
void writePlacementFields(RecordWriter* body, const Placement& p, bool secondFlags) {
  if (p.id) body->u16(*p.id);
  if (p.matrix) body->matrix(*p.matrix);
  if (p.colourTransform) body->colourTransform(*p.colourTransform, AlphaForm::kWithAlpha);
  if (p.ratio) body->u16(*p.ratio);
  if (p.name != nullptr) body->string(p.name);
  if (p.clipDepth) body->u16(*p.clipDepth);
  if (secondFlags) {
    if (p.filters) body->bytes(*p.filters);
    if (p.blendMode) body->u8(*p.blendMode);
    if (p.cacheAsBitmap) body->u8(*p.cacheAsBitmap);
  }
  if (p.clipActions) body->bytes(*p.clipActions);
}

}  // namespace

void TimelineBuilder::placeObject2(const Placement& placement) {
  assert(placement.flags2() == 0 && "filters, blend and cache need tag 70");
  RecordWriter body;
  body.u8(placement.flags());
  body.u16(placement.depth);
  writePlacementFields(&body, placement, false);
  tag(26, body);
}

void TimelineBuilder::placeObject3(const Placement& placement) {
  RecordWriter body;
  body.u8(placement.flags());
  body.u8(placement.flags2());
  body.u16(placement.depth);
  writePlacementFields(&body, placement, true);
  tag(70, body);
}

void TimelineBuilder::moveObject(uint16_t depth, const Matrix2D& matrix) {
  Placement placement;
  placement.depth = depth;
  // Move and matrix without an id give flags 0x05, which changes the object already at this depth.
  placement.move = true;
  placement.matrix = matrix;
  placeObject2(placement);
}

void TimelineBuilder::removeObject(uint16_t id, uint16_t depth) {
  RecordWriter body;
  body.u16(id);
  body.u16(depth);
  tag(5, body);
}

void TimelineBuilder::removeObject2(uint16_t depth) {
  RecordWriter body;
  body.u16(depth);
  tag(28, body);
}

// ---------------------------------------------------------------------------
// The movie container

int32_t MovieBuilder::headerLength() const {
  // The frame rectangle's size depends on its values, so it is encoded once just to measure it.
  // Around it are 8 fixed bytes and 4 for the frame rate and frame count.
  MovieWriter rect;
  rect.writeRect(m_frame);
  return 8 + rect.length() + 4;
}

ByteVector MovieBuilder::build(MovieCompression compression, EndTag endTag) const {
  MovieWriter plain;
  plain.writeBytes("PMV", 3);
  plain.writeU8(static_cast<uint32_t>(m_version));
  plain.writeU32(0);  // length, filled in below
  plain.writeRect(m_frame);
  plain.writeU16(m_frameRate);
  // A declared frame count replaces the real one, as a declared length does below, so a header can
  // be made to disagree with its contents.
  plain.writeU16(m_declaredFrames ? *m_declaredFrames : static_cast<uint32_t>(frameCount()));
  plain.writeBytes(tags().data(), tags().length());
  // Adds the end tag only when requested and not already written by end. The movie's own tags stay
  // unchanged, so build can be called again.
  if (endTag == EndTag::kAppend && !hasEnded()) plain.writeU16(0);
  const uint32_t length = m_declaredLength ? *m_declaredLength : static_cast<uint32_t>(plain.length());
  uint8_t* bytes = plain.mutableData();
  // Stores the length lowest byte first over the four zeros at offset 4: 0x1234 becomes 34 12 00
  // 00. It counts the uncompressed movie, these header bytes included.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  if (compression == MovieCompression::kPlain) return ByteVector(bytes, bytes + plain.length());
  // Signature, version and length stay uncompressed, and the changed first letter marks the rest
  // as a zlib stream. If compression fails, deflateBytes returns nothing and the result is these
  // eight bytes alone.
  ByteVector out(bytes, bytes + 8);
  out[0] = 'Z';
  const ByteVector body = deflateBytes(bytes + 8, plain.length() - 8);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

ByteVector deflateBytes(const uint8_t* data, int32_t length) {
  z_stream stream{};
  useEngineAllocator(&stream);
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return {};
  // deflateBound gives the worst-case compressed size for this stream, so a single deflate call
  // with Z_FINISH has room to complete. It must come after deflateInit.
  ByteVector out(deflateBound(&stream, static_cast<uLong>(length)));
  // The cast is needed because next_in may be declared without const; deflate only reads the
  // input.
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // Trims the buffer to the bytes produced. Any result other than Z_STREAM_END gives an empty
  // vector rather than a partial stream.
  out.resize(result == Z_STREAM_END ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}
