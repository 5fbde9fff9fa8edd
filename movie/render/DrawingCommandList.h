// DrawingCommandList: the commands a script draws into a node with, kept as
// a list with up-to-date bounds and replayed into edges and fills on rebuild.
#pragma once

#include <cstdint>

#include "base/IntPoint.h"
#include "base/IntRect.h"
#include "base/Matrix2D.h"
#include "runtime/memory/Memory.h"

class DisplayNode;
struct BitmapRecord;
struct NineGrid;
struct RenderState;
enum class StrokeMode : uint8_t;

// What a command does.
enum class DrawingKind : int32_t {
  kSolidFill = 0,
  kGradientFill = 1,
  kMove = 2,
  kLine = 3,
  kCurve = 4,
  kLineStyle = 5,
  kFillEnd = 6,
  kBitmapFill = 7,
  kPlaceholder = 8,
};

// A gradient's stops as a drawing command keeps them: byte 0 the stop
// count (at most 16), bytes 1..n the ratios, from byte 20 four bytes per
// stop (red, green, blue, alpha); the other bytes are zero.
struct GradientRecord {
  static constexpr int32_t kMaxStops = 16;
  static constexpr int32_t kColourOffset = 20;
  static constexpr int32_t kSize = 84;
  uint8_t bytes[kSize] = {};

  uint8_t count() const { return bytes[0]; }
  uint8_t ratio(int32_t stop) const { return bytes[1 + stop]; }
  const uint8_t* colour(int32_t stop) const { return bytes + kColourOffset + 4 * stop; }
};

// A bitmap fill's hold on the bitmap it draws: the script object that owns
// the bitmap implements it. The list owns each reference it is given and
// disposes of it when the command goes.
class DrawingBitmapRef {
 public:
  // The pixels to draw, or null when the bitmap has none (drawn as a solid
  // fill of colour 0).
  virtual BitmapRecord* bitmap() = 0;
  // A new reference to the same bitmap held for another node; null when
  // memory fails.
  virtual DrawingBitmapRef* copyFor(DisplayNode& owner) = 0;
  // Gives the reference up; it is not used again.
  virtual void dispose() = 0;

 protected:
  ~DrawingBitmapRef() = default;
};

// One command: its kind, six words whose meaning depends on the kind, and
// the records that gradient and bitmap fills own.
//
//   kind             a1          a2          a3               a4          a5              a6
//   0 solid fill     no fill     0xRRGGBB    alpha x 255      -           -               -
//   1 gradient fill  no fill     -           1 linear         -           mode << 9 |     1 line fill
//                                                                         9-bit focal
//   2 move           x           y
//   3 line           x           y           1 pen moves
//   4 curve          control x   control y   anchor x         anchor y
//   5 line style     width       0xRRGGBB    alpha x 255      no line     style flags     miter, 8.8
//   7 bitmap fill    -           -           1 no repeat      smoothing
//
// Alphas are percent times 255 (0..25500); coordinates are twips.
struct DrawingCommand {
  DrawingKind kind = DrawingKind::kPlaceholder;
  int32_t a[6] = {};
  Matrix2D* matrix = nullptr;            //!< kinds 1 and 7, owned
  GradientRecord* gradient = nullptr;    //!< kind 1, owned
  DrawingBitmapRef* bitmapRef = nullptr;  //!< kind 7, owned
};

// Bits of strokeScaleFlags.
namespace DrawingStrokeScale {
inline constexpr uint32_t kSomeNotScalingBoth = 0x1;  //!< a line style does not scale in both directions
inline constexpr uint32_t kSomeScaling = 0x2;         //!< a line style scales in at least one direction
}  // namespace DrawingStrokeScale

// Whether the bounds asked for include stroke widths.
enum class DrawingBounds : uint8_t { kEdges, kWithStrokes };
// Whether clearing marks the owner changed.
enum class DrawingClear : uint8_t { kInvalidate, kQuiet };

// A gradient command's stops as the script gives them.
struct DrawingGradientStops {
  int32_t count = 0;
  const uint32_t* colours = nullptr;  //!< 0xRRGGBB
  const double* alphas = nullptr;     //!< percent
  const double* ratios = nullptr;     //!< 0..255
};

class DrawingCommandList : public EngineObject {
 public:
  // The array grows by this many slots, or by half its count once the count
  // reaches kLargeCount.
  static constexpr int32_t kGrowthStep = 50;
  static constexpr uint32_t kLargeCount = 1000;

  explicit DrawingCommandList(DisplayNode* owner);
  ~DrawingCommandList();
  DrawingCommandList(const DrawingCommandList&) = delete;
  DrawingCommandList& operator=(const DrawingCommandList&) = delete;

  // Frees every command and its records; both bounds empty, pen, width and
  // miter limits zero, the stroke-scale bits cleared. With kInvalidate the
  // owner is marked changed and its render cache released.
  void clear(DrawingClear mode = DrawingClear::kInvalidate);

  // ---- Script-facing appends ----
  void appendSolidFill(uint32_t colour, double alphaPercent, bool noFill);
  // count at most 16; a ratio outside 0..255 refuses the whole command.
  // matrix: the gradient box in the owner's space. modeAndFocal: spread
  // and interpolation bits << 9 plus the 9-bit signed focal point.
  // False when the command was refused or could not be stored.
  [[nodiscard]] bool appendGradientFill(bool linear, const DrawingGradientStops& stops, const Matrix2D& matrix,
                                        bool noFill, int32_t modeAndFocal, bool lineGradient);
  // Takes the reference (disposed of at once when the command cannot be
  // stored).
  void appendBitmapFill(DrawingBitmapRef* bitmap, const Matrix2D& matrix, bool noRepeat, bool smoothing);
  void appendMove(int32_t x, int32_t y);
  void appendLine(int32_t x, int32_t y, bool movesPen = true);
  void appendCurve(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY);
  // widthPixels clamped to 0..255 and stored in whole twips; alpha to 0..100.
  void appendStrokeStyle(double widthPixels, uint32_t colour, double alphaPercent, bool noLine, uint16_t styleFlags,
                         int32_t miterLimit);
  void appendFillEnd();

  // A list for newOwner with every command appended again; fills get their
  // own records. Null when memory fails.
  DrawingCommandList* clone(DisplayNode* newOwner) const;

  // bounds with strokes (or always below version 8), else edgeBounds.
  IntRect boundsFor(DrawingBounds which) const;

  // Replays the list into the owner's edges and fills under the state.
  void buildRenderObjects(const RenderState& state, StrokeMode strokes, const NineGrid* grid);
  // The drawing's exact device bounds under matrix (strokes included).
  IntRect exactBounds(const Matrix2D& matrix);

  // ---- Read access ----
  uint32_t count() const { return m_count; }
  int32_t capacity() const { return m_capacity; }
  const DrawingCommand& command(uint32_t index) const { return m_commands[index]; }
  const IntRect& bounds() const { return m_bounds; }
  const IntRect& edgeBounds() const { return m_edgeBounds; }
  IntPoint penPoint() const { return m_penPoint; }
  int32_t lineWidth() const { return m_lineWidth; }
  int32_t miterLimit() const { return m_miterLimit; }
  int32_t largestMiterLimit() const { return m_largestMiterLimit; }
  uint32_t strokeScaleFlags() const { return m_strokeScaleFlags; }
  DisplayNode* owner() const { return m_owner; }
  // Whether each append marks the owner changed (on unless a caller
  // batches appends).
  bool live() const { return m_live != 0; }
  void setLive(bool live) { m_live = live ? 1 : 0; }

  // The version whose rules the list follows: the owner's timeline's
  // defining movie, or the revision's default without a timeline.
  int32_t version() const;

 private:
  friend class DrawingReplay;

  // Stores a command (its records already owned by it) and updates the
  // bounds. False when growth failed: the list is then empty and the
  // command's records are freed.
  bool append(DrawingCommand command);
  bool grow();
  void trackSegment(const DrawingCommand& command, int32_t version);
  void changed();
  static void freeRecords(DrawingCommand& command);

  DrawingCommand* m_commands = nullptr;
  uint32_t m_count = 0;
  int32_t m_capacity = 0;
  IntRect m_bounds;
  IntRect m_edgeBounds;
  DisplayNode* m_owner = nullptr;
  IntPoint m_penPoint;
  int32_t m_lineWidth = 0;
  int32_t m_miterLimit = 0;
  int32_t m_largestMiterLimit = 0;
  uint8_t m_live = 1;
  uint32_t m_strokeScaleFlags = 0;
};
