// The style arrays: counts and their tables, fill styles made into fill nodes, line styles with their widths.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "movie/render/FillNodeStore.h"
#include "movie/render/NineGrid.h"
#include "movie/render/ShapeParser.h"
#include "render/Rasterizer.h"
#include "runtime/memory/Memory.h"

namespace {

// A count byte of this value announces a 16-bit count.
constexpr int32_t kCountEscape = 255;
// What an escaped count below these is read as.
constexpr int32_t kEscapedFillMinimum = 255;
constexpr int32_t kEscapedLineMinimum = 128;

// Bits of a line style's flags.
constexpr uint16_t kLineScaleBits = 0x06;
constexpr uint16_t kLineKeepsHorizontal = 0x02;
constexpr uint16_t kLineHasFill = 0x08;
constexpr uint16_t kJoinBits = 0x30;
constexpr uint16_t kMiterJoin = 0x20;
// The one flags byte keeps the start cap in bits 6-7; the end cap is the same.
constexpr int32_t kStartCapShift = 6;
constexpr int32_t kEndCapShift = 8;
// The least miter limit a style may give: one line width, 8.8.
constexpr uint16_t kMinimumMiter = 0x100;
// Twips per pixel for a line that keeps its width in pixels; morph shapes
// divide by 16.
constexpr int32_t kShapePixelTwips = 20;
constexpr int32_t kMorphPixelTwips = 16;

}  // namespace

// One byte carries both widths: 0x31 means 3-bit fill indexes and 1-bit line indexes. It is read
// once for each record stream, before its first record, and again after new arrays.
void ShapeParser::readIndexBits(MovieReader& reader, RecordCursor& cursor) {
  const uint8_t bits = reader.readU8();
  cursor.fillBits = bits >> 4;
  cursor.lineBits = bits & 0xF;
  reader.clearBits();
}

bool ShapeParser::readStyleCount(int32_t escapeMinimum, int32_t* count) {
  int32_t n = m_reader.readU8();
  // A count byte of 255 followed by 200 gives 255 fills but 200 lines, since the minimums differ.
  if (n == kCountEscape) n = std::max<int32_t>(m_reader.readU16Unchecked(), escapeMinimum);
  *count = n;
  return !m_reader.hasError();
}

// The entries argument includes slot 0, which stays null because index 0 means no style. The table
// only grows.
bool ShapeParser::reserveFillTable(int32_t entries) {
  if (entries > m_fillCapacity) {
    void* block = allocMemory(sizeof(FillNode*) * static_cast<size_t>(entries));
    if (block == nullptr) return false;
    // The old block goes only once the new one is obtained, so a failure leaves the table usable.
    // Its pointers need no copying: the fill nodes stay linked in m_fills. Inline storage is never
    // freed.
    if (m_fillTable != m_fillInline) freeMemory(m_fillTable);
    m_fillTable = static_cast<FillNode**>(block);
    m_fillCapacity = entries;
  }
  std::fill(m_fillTable, m_fillTable + entries, nullptr);
  return true;
}

bool ShapeParser::reserveLineTable(int32_t entries) {
  if (entries > m_lineCapacity) {
    void* block = allocMemory(sizeof(LineEntry) * static_cast<size_t>(entries));
    if (block == nullptr) return false;
    if (m_lineTable != m_lineInline) freeMemory(m_lineTable);
    m_lineTable = static_cast<LineEntry*>(block);
    m_lineCapacity = entries;
  }
  // Reused entries are reset, so flags or fills of an earlier array do not leak into this one.
  std::fill(m_lineTable, m_lineTable + entries, LineEntry{});
  return true;
}

FillNode* ShapeParser::newStyleFill(int32_t depth) {
  FillNode* fill = newFillNode(m_target.rasterizer);
  if (fill == nullptr) return nullptr;
  // The depth key keeps the low 16 bits only.
  fill->depthKey = static_cast<uint32_t>(depth) & 0xFFFF;
  // The node joins m_fills before its style is read, so a fill whose reading fails is still on the
  // list.
  fill->next = m_fills;
  m_fills = fill;
  return fill;
}

uint16_t ShapeParser::readLineFlags() {
  if (m_lineForm == LineStyleForm::kFlagsWord) return m_reader.readU16Unchecked();
  const uint16_t b = m_reader.readU8();
  // Bits 6-7 are copied to bits 8-9: 0x80 becomes 0x280.
  return static_cast<uint16_t>(b | (b >> kStartCapShift) << kEndCapShift);
}

int32_t ShapeParser::lineWidth(int32_t width, uint16_t flags, ShapeForm form) const {
  const uint16_t scaling = flags & kLineScaleBits;
  // With neither scale bit set the width follows the whole transform, or the grid when there is
  // one.
  if (scaling == 0) return grid != nullptr ? grid->strokeWidth(width) : Matrix2D::scaleLength(m_baseMatrix, width);
  if (scaling == kLineScaleBits) {
    if (form == ShapeForm::kMorph) {
      const Matrix2D& m = m_baseMatrix;
      const bool collapsed = (m.getA() == 0 && m.getB() == 0) || (m.getC() == 0 && m.getD() == 0);
      // A morph squeezed flat along either matrix row draws no line; the other pixel widths are at
      // least 1.
      if (collapsed) return 0;
      return std::max<int32_t>(width * aaFactor() / kMorphPixelTwips, 1);
    }
    // A width of 40 twips at an aaFactor of 4 gives 40 * 4 / 20 = 8 grid units. The matrix plays
    // no part.
    return std::max<int32_t>(width * aaFactor() / kShapePixelTwips, 1);
  }
  // A line that keeps one axis takes that axis of the transformed (w, w);
  // a mirroring matrix gives the same width as the unmirrored one.
  const IntPoint v = Matrix2D::transformVector(m_baseMatrix, {width, width});
  const int32_t along = scaling == kLineKeepsHorizontal ? v.x : v.y;
  // The absolute value of INT32_MIN does not fit in an int32_t, so it is held to INT32_MAX.
  const int32_t magnitude = along == INT32_MIN ? INT32_MAX : std::abs(along);
  return std::max(magnitude, 1);
}

bool ShapeParser::readFillArray(ShapeForm form) {
  // The count starts on a byte of its own, so bits left over from the record that announced the
  // arrays are dropped first.
  m_reader.returnUnusedBytes();
  m_reader.clearBits();
  int32_t count = 0;
  if (!readStyleCount(kEscapedFillMinimum, &count)) return false;
  if (!reserveFillTable(count + 1)) {
    m_reader.setError();
    return false;
  }
  m_fillCount = count;
  // Until beginLineArray succeeds no line index is valid, even if reading stops in the fills.
  m_lineCount = 0;
  for (int32_t i = 1; i <= count; ++i) {
    FillNode* fill = newStyleFill(m_baseDepth + i);
    if (fill == nullptr) {
      m_reader.setError();
      return false;
    }
    m_fillTable[i] = fill;
    if (!(form == ShapeForm::kMorph ? readMorphFillStyle(*fill) : readFillStyle(*fill))) return false;
  }
  return true;
}

bool ShapeParser::beginLineArray(int32_t* count) {
  if (!readStyleCount(kEscapedLineMinimum, count)) return false;
  if (!reserveLineTable(*count + 1)) {
    m_reader.setError();
    return false;
  }
  m_lineCount = *count;
  return true;
}

void ShapeParser::finishStyleArrays() {
  if (maskFill != nullptr) resetStyleFills(maskFill);
  if (m_strokes == StrokeMode::kOff) resetStyleFills(nullptr);
}

ShapeParser::LineEntry* ShapeParser::startLineEntry(int32_t j) {
  // Lines number on from the fills, so each line has a higher depth than all the fills of its
  // array, before the 16-bit cut.
  FillNode* fill = newStyleFill(m_baseDepth + m_fillCount + j);
  if (fill == nullptr) {
    m_reader.setError();
    return nullptr;
  }
  LineEntry& line = m_lineTable[j];
  line.fill = fill;
  line.miter = kDefaultMiterLimit;
  return &line;
}

bool ShapeParser::readStyles() {
  int32_t lineCount = 0;
  if (!readFillArray(ShapeForm::kShape) || !beginLineArray(&lineCount)) return false;
  // The error test ends the loop early when the data runs out under a large count.
  for (int32_t j = 1; j <= lineCount && !m_reader.hasError(); ++j) {
    LineEntry* entry = startLineEntry(j);
    if (entry == nullptr) return false;
    LineEntry& line = *entry;
    FillNode* fill = line.fill;
    // The width comes first in the data but cannot be scaled until the flags are known. A miter
    // limit is present only for a miter join.
    const int32_t width = m_reader.readU16Unchecked();
    if (m_lineForm != LineStyleForm::kPlain) {
      line.flags = readLineFlags();
      if ((line.flags & kJoinBits) == kMiterJoin) line.miter = std::max(m_reader.readU16Unchecked(), kMinimumMiter);
    }
    line.width = lineWidth(width, line.flags, ShapeForm::kShape);
    if ((line.flags & kLineHasFill) != 0) {
      if (!readFillStyle(*fill)) return false;
    } else {
      setSolidColour(*fill, readColour(m_reader));
    }
  }
  if (m_reader.hasError()) return false;
  // New arrays bring new index widths for the records after them. The morph reader leaves this to
  // buildMorphEdges, which reads a pair for each of its two streams.
  readIndexBits(m_reader, m_cursor);
  finishStyleArrays();
  return !m_reader.hasError();
}

bool ShapeParser::readMorphStyles() {
  int32_t lineCount = 0;
  if (!readFillArray(ShapeForm::kMorph) || !beginLineArray(&lineCount)) return false;
  for (int32_t j = 1; j <= lineCount && !m_reader.hasError(); ++j) {
    LineEntry* entry = startLineEntry(j);
    if (entry == nullptr) return false;
    LineEntry& line = *entry;
    FillNode* fill = line.fill;
    const int32_t startWidth = m_reader.readU16Unchecked();
    const int32_t endWidth = m_reader.readU16Unchecked();
    if (m_lineForm != LineStyleForm::kPlain) {
      line.flags = readLineFlags();
      if ((line.flags & kJoinBits) == kMiterJoin) line.miter = std::max(m_reader.readU16Unchecked(), kMinimumMiter);
    }
    // The width is interpolated first and scaled once: 20 and 60 at the halfway ratio are scaled
    // as about 40.
    line.width = lineWidth(morphValue(startWidth, endWidth), line.flags, ShapeForm::kMorph);
    if ((line.flags & kLineHasFill) != 0) {
      if (!readMorphFillStyle(*fill)) return false;
    } else {
      const uint32_t start = m_reader.readColour(m_alpha);
      const uint32_t end = m_reader.readColour(m_alpha);
      // The two colours are blended before the colour transform, which therefore applies once, to
      // the result.
      setSolidColour(*fill, transformedColour(interpolateColour32(start, end, morphRatio)));
    }
  }
  if (m_reader.hasError()) return false;
  finishStyleArrays();
  return true;
}
