// The line stroker: turns a path of lines and quadratic curves with a width into closed non-zero-winding outlines for the rasterizer.
#pragma once

#include <cstdint>

#include "base/IntPoint.h"
#include "base/QuadCurve.h"
#include "render/EdgeBuilder.h"

// Bits of the stroke flags.
inline constexpr uint16_t kStrokePixelHinting = 0x0001;
inline constexpr int kStrokeJoinShift = 4;
inline constexpr int kStrokeStartCapShift = 6;
inline constexpr int kStrokeEndCapShift = 8;
inline constexpr uint16_t kStrokeNeverClose = 0x0400;

enum class StrokeJoin : uint8_t { kRound = 0, kBevel = 1, kMiter = 2, kNone = 3 };
enum class StrokeCap : uint8_t { kRound = 0, kNone = 1, kSquare = 2, kNothing = 3 };

// The flags word of a style.
constexpr uint16_t strokeFlags(StrokeJoin join, StrokeCap startCap, StrokeCap endCap, uint16_t extra = 0) {
  return static_cast<uint16_t>(extra | static_cast<uint16_t>(join) << kStrokeJoinShift |
                               static_cast<uint16_t>(startCap) << kStrokeStartCapShift |
                               static_cast<uint16_t>(endCap) << kStrokeEndCapShift);
}

// Widths above this are held to it: such a stroke already covers the whole
// edge range, and the offsets then stay far from the 32-bit limits.
inline constexpr int32_t kMaxStrokeWidth = 1 << 24;
// Curves bent too much to offset in one piece are halved this many times at most.
inline constexpr int32_t kMaxStrokeSplitDepth = 5;

// Thick strokes (and hinted ones at a factor above 1) are both offset sides
// of every segment, with joins and caps; thin ones (at most 3 sub-pixels)
// are bands displaced along the minor axis. Every outline is closed: the
// right side runs forward, the left side backward, and the joins and caps
// run from the end of one side piece to the start of the next.
struct Stroker : EdgeBuilder {
  static constexpr IntPoint kNoPoint{INT32_MIN, INT32_MIN};

  int32_t thick = 0;
  int32_t width = 0;
  int32_t started = 0;
  IntPoint startLeft, startPoint, startRight;
  IntPoint lastLeft, lastPoint, lastRight;
  IntPoint penPoint = kNoPoint;
  uint16_t flags = 0;
  uint16_t miterLimit = 0;  // 8.8, in line widths
  QuadCurve currentLeft, currentRight;
  QuadCurve previousLeft, previousRight;
  QuadCurve firstLeft, firstRight;
  int32_t aaFactor = 1;

  // Edges of rule 2 (non-zero winding) into the list, for the target's
  // factor (1 without a target pool).
  Stroker(const EdgeTarget& edgeTarget, RasterEdge** outputList, uint16_t strokeFlags, uint16_t limit);

  void beginPath(int32_t requestedWidth, FillNode* fill);
  void addSegment(const QuadCurve& segment);
  void endPath();
  // One straight outline edge.
  void addLine(IntPoint p0, IntPoint p1);
  // A round arc from a to b around centre, turning towards decreasing
  // angles; a straight line when the two are close or the turn is not in
  // (1, 180] degrees.
  void addRoundArc(IntPoint a, IntPoint b, IntPoint centre);
  // The square cap from a to b: the cap reaches half the width beyond them.
  void addSquareCap(IntPoint a, IntPoint b);

  StrokeJoin join() const { return static_cast<StrokeJoin>((flags >> kStrokeJoinShift) & 3); }
  StrokeCap startCap() const { return static_cast<StrokeCap>((flags >> kStrokeStartCapShift) & 3); }
  StrokeCap endCap() const { return static_cast<StrokeCap>((flags >> kStrokeEndCapShift) & 3); }
  bool hinted() const { return (flags & kStrokePixelHinting) != 0; }
  // Whether the path goes through the general (offset) stroke.
  bool generalStroke() const { return thick != 0 || (hinted() && aaFactor > 1); }

 private:
  void strokeGeneral(const QuadCurve& segment, int32_t splitDepth);
  void strokeThin(const QuadCurve& segment, int32_t splitDepth);
  void addThinSides(const QuadCurve& segment);
  // The join at the previous end point between the previous sides and the
  // sides now starting at left and right, of a segment starting at start.
  void joinSides(IntPoint left, IntPoint right, const QuadCurve& nextLeft, const QuadCurve& nextRight,
                 IntPoint start);
  // The miter between offset curve e (ending) and s (starting) around path
  // point p, emitted from e's end to s's start, or reversed.
  enum class Emit : uint8_t { kForward, kReversed };
  void addMiter(const QuadCurve& e, const QuadCurve& s, IntPoint p, Emit emit);
  void addCap(StrokeCap cap, IntPoint from, IntPoint to, IntPoint centre);
  void addDot();
  QuadCurve snapped(const QuadCurve& segment) const;
  int32_t snapHinted(int32_t c) const;
};

// |dx| and |dy| both within the tolerance.
bool pointsWithin(IntPoint p, IntPoint q, int32_t tolerance);
