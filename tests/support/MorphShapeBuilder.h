// Builds morph shapes for tests: paired start and end styles, the start and end paths, and the morph tags.
#pragma once

#include <cstdint>
#include <vector>

#include "base/IntRect.h"
#include "base/Matrix2D.h"
#include "tests/support/MovieBuilder.h"

// One gradient stop at both ends of the morph.
struct MorphGradientStop {
  uint8_t startRatio = 0;
  uint32_t startColour = 0;
  uint8_t endRatio = 0;
  uint32_t endColour = 0;
};

// A path of a morph shape: style selections (start path only), moves and
// edges. Indexes count from 1 (0 is "none").
class MorphPath {
 public:
  void setFill0(int index);
  void setFill1(int index);
  void setLine(int index);
  void moveTo(int32_t x, int32_t y);
  void lineTo(int32_t x, int32_t y);
  void curveTo(int32_t controlX, int32_t controlY, int32_t x, int32_t y);
  void rectangle(const IntRect& rect);

  IntRect bounds() const { return m_bounds; }
  int edgeCount() const { return m_edgeCount; }

  // The index-width byte, then the records and the end record.
  void write(RecordWriter* out, int32_t fillBits, int32_t lineBits) const;

 private:
  enum class Kind { kStyleChange, kStraight, kCurve };
  struct Record {
    Kind kind = Kind::kStyleChange;
    bool hasMove = false, hasFill0 = false, hasFill1 = false, hasLine = false;
    int32_t x = 0, y = 0;                // move target, or edge (anchor) deltas
    int32_t controlX = 0, controlY = 0;  // curve control deltas
    int fill0 = 0, fill1 = 0, line = 0;
  };
  Record& pendingStyleChange();
  void writeEdge(MovieWriter& w, const Record& r) const;

  std::vector<Record> m_records;
  bool m_styleChangeOpen = false;
  int32_t m_x = 0, m_y = 0;
  IntRect m_bounds;
  int m_edgeCount = 0;
};

// Morph styles and the two paths. The end path has the same edges as the
// start path; it may move its pen between them.
class MorphShapeBuilder {
 public:
  int addSolidFill(uint32_t startColour, uint32_t endColour);
  int addGradientFill(uint8_t type, const Matrix2D& startMatrix, const Matrix2D& endMatrix,
                      const std::vector<MorphGradientStop>& stops, uint8_t modes = 0, int16_t startFocal = 0,
                      int16_t endFocal = 0);
  int addBitmapFill(uint8_t type, uint16_t bitmapId, const Matrix2D& startMatrix, const Matrix2D& endMatrix);
  // Plain line styles (tag 46) write no flags; the flagged forms write
  // flags (a byte for tag 68) and a miter when (flags & 0x30) is 0x20.
  int addLineStyle(uint16_t startWidth, uint16_t endWidth, uint32_t startColour, uint32_t endColour,
                   uint16_t flags = 0, uint16_t miter = 0);

  MorphPath& start() { return m_start; }
  MorphPath& end() { return m_end; }
  const MorphPath& start() const { return m_start; }
  const MorphPath& end() const { return m_end; }

  // The definition's data after its bounds (and tag 84's flags byte): the
  // end-records offset, the styles, the start path and the end path.
  void write(RecordWriter* out, AlphaForm colours, LineStyleForm lineForm) const;
  ByteVector data(int32_t tagCode) const;

 private:
  struct FillStyle {
    uint8_t type = 0;
    uint32_t startColour = 0, endColour = 0;
    Matrix2D startMatrix, endMatrix;
    std::vector<MorphGradientStop> stops;
    uint8_t modes = 0;
    int16_t startFocal = 0, endFocal = 0;
    uint16_t bitmapId = 0;
  };
  struct LineStyle {
    uint16_t startWidth = 0, endWidth = 0, flags = 0, miter = 0;
    uint32_t startColour = 0, endColour = 0;
  };
  static void writeFillStyle(RecordWriter* out, const FillStyle& fill, AlphaForm colours);

  std::vector<FillStyle> m_fills;
  std::vector<LineStyle> m_lines;
  MorphPath m_start;
  MorphPath m_end;
};

// The colour and line-style forms of a shape or morph tag code.
AlphaForm colourFormOf(int32_t tagCode);
LineStyleForm lineFormOf(int32_t tagCode);

// Tags 46, 68, 81 and 84 (bounds from the paths unless given); 68 and 81
// add two edge-bounds rectangles, 84 those and a flags byte.
void defineMorphShape(TimelineBuilder& timeline, int32_t code, uint16_t id, const MorphShapeBuilder& morph);
