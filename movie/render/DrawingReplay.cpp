// Replays a drawing list into the owner's edges, strokes and fills, or into
// one measuring fill for exact bounds; fill outlines are closed on the way.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/render/DrawingCommandList.h"
#include "movie/render/FillNodeStore.h"
#include "movie/render/NineGrid.h"
#include "movie/render/RenderObjectBuilders.h"
#include "movie/render/RenderObjects.h"
#include "movie/render/RenderState.h"
#include "movie/render/ShapeParser.h"
#include "render/BitmapFill.h"
#include "render/BitmapRecord.h"
#include "render/FillNode.h"
#include "render/GradientFill.h"
#include "render/Rasterizer.h"
#include "render/RasterEdge.h"
#include "render/Stroker.h"

namespace {

// Line-style flags: the scale-mode field and its three non-normal modes,
// and the bit the stroker does not take.
constexpr uint16_t kScaleModeBits = 0x06;
constexpr uint16_t kScalesHorizontally = 0x02;
constexpr uint16_t kScalesVertically = 0x04;
constexpr uint16_t kNoScaling = 0x06;
constexpr uint16_t kNotForStroker = 0x08;
constexpr int32_t kTwipsPerPixel = 20;

// Gradient ramp flags with both spread bits set pad in the fourth mode.
constexpr uint8_t kSpreadBits = 0x0C;
constexpr int32_t kRampShift = 9;
constexpr int32_t kFocalBits = 0x1FF;
// Bitmap fill flags: repeating and smoothed unless bits 0 and 1 say otherwise.
constexpr uint8_t kBitmapFillBase = 0x40;
constexpr uint8_t kBitmapClamped = 0x01;
constexpr uint8_t kBitmapNotSmoothed = 0x02;
constexpr uint8_t kBitmapTypeBits = 0x03;
constexpr uint8_t kOpaque = 255;
constexpr Pixel64 kPlaceholderRed{0, 0, 255, 255};

// Tells whether the transform can make opaque colours translucent, in which case the fill has to
// be blended. Flags of 0 mean there is no transform to consider.
bool lowersAlpha(const ColourTransform& t) { return t.flags != 0 && (t.alpha.multiplier < 256 || t.alpha.add < 0); }

// A command's colour word (0xRRGGBB) and stored alpha (percent x 255) as
// colour bytes: red in bits 0-7, alpha in 24-31.
uint32_t rgbaOf(int32_t colour, int32_t storedAlpha) {
  const uint32_t c = static_cast<uint32_t>(colour);
  // Dividing by 100 turns the stored range 0..25500 into 0..255: 12750 becomes 127.
  const uint32_t alpha = static_cast<uint32_t>(std::clamp(storedAlpha / 100, 0, 255));
  // Swaps red and blue: 0x112233 at full alpha becomes 0xFF332211.
  return ((c >> 16) & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16 | alpha << 24;
}

GradientStops stopsOf(const GradientRecord& record, uint8_t rampFlags) {
  GradientStops stops;
  stops.count = std::min<uint8_t>(record.count(), GradientStops::kMaxStops);
  stops.spread = rampFlags;
  for (int32_t i = 0; i < stops.count; ++i) {
    stops.ratios[i] = record.ratio(i);
    for (int32_t lane = 0; lane < 4; ++lane) stops.colours[i][lane] = record.colour(i)[lane];
  }
  return stops;
}

// The 9-bit signed focal point of a gradient command.
int16_t focalOf(int32_t word) {
  // Reads the low nine bits as two's complement: 0x0FF is 255, 0x100 is -256 and 0x1FF is -1.
  const int32_t bits = word & kFocalBits;
  return static_cast<int16_t>(bits >= 0x100 ? bits - 0x200 : bits);
}

// Puts the fill at the head of the list and numbers it in order of creation. finishGridFills and
// the callers that return node->fills depend on new fills being at the head. The key keeps 16
// bits, so number 65536 gets key 0 again.
void linkFill(FillNode*& head, FillNode& fill, int32_t& index) {
  fill.depthKey = static_cast<uint32_t>(index++) & 0xFFFF;
  fill.next = head;
  head = &fill;
}

}  // namespace

// One pass over a list. Building makes fills on the owner and edges on its
// list; measuring sends every outline into one gradient-kind fill whose
// first edge bounds collect the drawing's extent.
class DrawingReplay {
 public:
  enum class Purpose : uint8_t { kBuild, kMeasure };

  DrawingReplay(DrawingCommandList& list, Purpose purpose, const Matrix2D& matrix, const EdgeTarget& target,
                RasterEdge** edges)
      : m_list(list),
        m_purpose(purpose),
        m_matrix(matrix),
        m_target(target),
        m_stroker(target, edges, 0, 0),
        m_measureStroker(target, edges, 0, 0) {
    m_builder.init(target, edges);
    m_measureBuilder.init(target, edges);
  }
  // Frees just the table of mapped fills; the fills in it belong to the node's list.
  ~DrawingReplay() { freeMemory(m_mapped); }
  DrawingReplay(const DrawingReplay&) = delete;
  DrawingReplay& operator=(const DrawingReplay&) = delete;

  // ---- Set by the caller before run ----
  DisplayNode* node = nullptr;        //!< building: the fills' owner
  Rasterizer* rasterizer = nullptr;   //!< building: the fills' rasterizer
  ColourTransform colourTransform;    //!< identity unless set
  const RenderState* state = nullptr;  //!< building: solid fills take its colour transform
  const NineGrid* grid = nullptr;
  StrokeMode strokes = StrokeMode::kOn;
  bool version8Context = false;
  FillNode* measure = nullptr;        //!< measuring: the fill that collects bounds

  void run();
  // Under a grid: each gradient and bitmap fill made maps the rectangle its
  // outline has without the grid onto the one it has with it; then every
  // fill made gets its spans.
  void finishGridFills(FillNode* fillsBefore);

 private:
  // A gradient or bitmap fill made under a grid, with its command.
  struct MappedFill {
    FillNode* fill;
    // Points into the list's array. This holds for the whole replay, because a replay may
    // overwrite slots but doesn't append, so the array stays where it is.
    const DrawingCommand* command;
  };
  // A build under a grid also measures each outline without the grid.
  bool underGrid() const { return m_purpose == Purpose::kBuild && grid != nullptr; }
  void noteMapped(FillNode& fill, const DrawingCommand& command);
  void prepareBitmap(FillNode& fill, const Matrix2D& bitmapMatrix, const Matrix2D& render);
  // Under a grid, points go through the grid's own mapping and m_matrix isn't applied here.
  IntPoint device(IntPoint p) const {
    return grid != nullptr ? grid->mapPoint(p) : Matrix2D::transformPoint(m_matrix, p);
  }
  // Used as a divisor, so it is kept at 1 or more.
  int32_t aaFactor() const { return m_target.aaFactor >= 1 ? m_target.aaFactor : 1; }
  void segment(const DrawingCommand& command);
  DrawingCommand closingLine() const;
  void closeIfOpen();
  void endStroke();
  void endArea();
  void beginStroke();
  void lineStyle(const DrawingCommand& command);
  void areaFill(const DrawingCommand& command);
  int32_t strokeWidth(int32_t width, uint16_t flags) const;
  FillNode* makeFill(const DrawingCommand& command);
  FillNode* makeGradient(const DrawingCommand& command);
  FillNode* makeBitmap(const DrawingCommand& command);
  void prepareGradient(FillNode& fill, const Matrix2D& gradientMatrix, const Matrix2D& render);
  void finishFill(FillNode& fill);

  DrawingCommandList& m_list;
  Purpose m_purpose;
  Matrix2D m_matrix;
  EdgeTarget m_target;
  EdgeBuilder m_builder;
  Stroker m_stroker;
  // Under a grid: the same outlines through the matrix alone, measured into
  // each fill's first bounds (the grid-mapped ones go into the second).
  EdgeBuilder m_measureBuilder;
  Stroker m_measureStroker;
  MappedFill* m_mapped = nullptr;
  int32_t m_mappedCount = 0;
  int32_t m_mappedCapacity = 0;
  int32_t m_fillIndex = 0;
  IntPoint m_current;           //!< device
  IntPoint m_currentUnmapped;   //!< device, through the matrix alone (under a grid)
  // Kept in owner twips so a closing line can be written back into the list and compared exactly
  // with a segment's end.
  IntPoint m_subpathStart;      //!< owner twips
  bool m_closed = true;         //!< the last segment ended at the subpath start
  bool m_areaOpen = false;
  bool m_lineActive = false;
  bool m_stroking = false;
  int32_t m_lineWidth = 0;      //!< device
  uint16_t m_lineFlags = 0;
  uint16_t m_lineMiter = 0;
  uint32_t m_lineColour = 0;    //!< colour bytes, colour transform applied
  const DrawingCommand* m_lineFill = nullptr;  //!< a line gradient or colour for the next stroke paths
};

// Walks the commands once, keeping the pen, the open area and the current stroke as state. The
// bounds flags are set first because the builders and strokers need them before any outline
// arrives.
void DrawingReplay::run() {
  if (m_purpose == Purpose::kMeasure) {
    m_builder.boundsFlags = kBoundsOnly | kBoundsFirst;
    m_stroker.boundsFlags = kBoundsOnly | kBoundsFirst;
  } else if (underGrid()) {
    m_builder.boundsFlags = kBoundsSecond;
    m_stroker.boundsFlags = kBoundsSecond;
    m_measureBuilder.boundsFlags = kBoundsOnly | kBoundsFirst;
    m_measureStroker.boundsFlags = kBoundsOnly | kBoundsFirst;
  }
  // A drawing that starts without a move starts at the origin.
  m_current = device({0, 0});
  m_currentUnmapped = Matrix2D::transformPoint(m_matrix, {0, 0});
  DrawingCommand* commands = m_list.m_commands;
  for (uint32_t i = 0; i < m_list.m_count; ++i) {
    DrawingCommand& command = commands[i];
    switch (command.kind) {
      case DrawingKind::kMove:
        // The open area is closed before the stroke ends and before the pen jumps, so the closing
        // line still starts at the old position and is stroked if a line style is active.
        closeIfOpen();
        endStroke();
        m_current = device({command.a[0], command.a[1]});
        m_currentUnmapped = Matrix2D::transformPoint(m_matrix, {command.a[0], command.a[1]});
        m_subpathStart = {command.a[0], command.a[1]};
        // A new subpath counts as closed until a segment leaves its start, so several moves in a
        // row add no closing lines.
        m_closed = true;
        break;
      case DrawingKind::kLine:
      case DrawingKind::kCurve:
        segment(command);
        break;
      case DrawingKind::kLineStyle:
        lineStyle(command);
        break;
      case DrawingKind::kFillEnd:
        if (m_areaOpen && !m_closed) {
          // The placeholder before the end becomes the closing line, kept
          // in the list, and the replay goes on from it.
          if (i > 0 && commands[i - 1].kind == DrawingKind::kPlaceholder) {
            // With the fill end at index 5, slot 4 becomes a line and i drops to 3. The loop then
            // replays slot 4, which sets m_closed, and reaches index 5 again, this time ending the
            // area. Later replays find the line already in place. A measuring pass rewrites the
            // slot too.
            commands[i - 1] = closingLine();
            i -= 2;  // unsigned wrap is defined: the increment lands on i - 1
            break;
          }
          // The slot before holds a real command, so the closing line is drawn for this pass
          // without being stored.
          segment(closingLine());
        }
        // The stroke is left running: a fill end doesn't interrupt the line.
        endArea();
        break;
      case DrawingKind::kSolidFill:
      case DrawingKind::kGradientFill:
        // A non-zero sixth word marks paint for strokes instead of an area. The current path ends
        // here, so that the next segment begins one with the new paint.
        if (command.a[5] != 0) {
          endStroke();
          m_lineFill = &command;
          break;
        }
        areaFill(command);
        break;
      case DrawingKind::kBitmapFill:
        areaFill(command);
        break;
      case DrawingKind::kPlaceholder:
        break;
    }
  }
  // A list may stop without a fill end, so the last area is closed and the last stroke finished
  // here.
  closeIfOpen();
  endStroke();
}

// Its third word stays 0, so drawing this line leaves the pen where the last real segment put it.
DrawingCommand DrawingReplay::closingLine() const {
  DrawingCommand line;
  line.kind = DrawingKind::kLine;
  line.a[0] = m_subpathStart.x;
  line.a[1] = m_subpathStart.y;
  return line;
}

void DrawingReplay::closeIfOpen() {
  if (m_areaOpen && !m_closed) segment(closingLine());
}

// Sends one segment to the stroke and the area, whichever are active. Under a grid the same
// segment also goes, through the matrix alone, to the measuring pair.
void DrawingReplay::segment(const DrawingCommand& command) {
  const bool line = command.kind == DrawingKind::kLine;
  const IntPoint end = line ? IntPoint{command.a[0], command.a[1]} : IntPoint{command.a[2], command.a[3]};
  QuadCurve curve;
  if (line)
    curve.setLine(m_current, device(end));
  else
    curve.set(m_current, device({command.a[0], command.a[1]}), device(end));
  // Compared in owner twips, before mapping, so two different points that land on the same device
  // position don't count as closed.
  m_closed = end == m_subpathStart;
  QuadCurve unmapped;
  if (underGrid()) {
    if (line)
      unmapped.setLine(m_currentUnmapped, Matrix2D::transformPoint(m_matrix, end));
    else
      unmapped.set(m_currentUnmapped, Matrix2D::transformPoint(m_matrix, {command.a[0], command.a[1]}),
                   Matrix2D::transformPoint(m_matrix, end));
  }
  if (m_lineActive) {
    // Strokes begin with their first segment, so a line style that draws nothing makes no fill.
    // beginStroke may decline, hence the second test; the next segment then tries again.
    if (!m_stroking) beginStroke();
    if (m_stroking) {
      m_stroker.addSegment(curve);
      if (underGrid()) m_measureStroker.addSegment(unmapped);
    }
  }
  if (m_areaOpen) {
    m_builder.addCurve(curve);
    if (underGrid()) m_measureBuilder.addCurve(unmapped);
  }
  // Curves move the pen in any case, lines just when their third word is set. A line that doesn't
  // leaves the next segment starting from the same point.
  if (!line || command.a[2] != 0) {
    m_current = curve.end;
    m_currentUnmapped = unmapped.end;
  }
}

// Finds the paint for a stroke and opens its path. If no fill can be had, m_stroking stays false
// and the segment is not stroked.
void DrawingReplay::beginStroke() {
  // Measuring goes on with strokes off, since the exact bounds include them.
  if (m_purpose == Purpose::kBuild && strokes == StrokeMode::kOff) return;
  FillNode* fill = measure;
  // A usable line fill comes first, then the style's colour. That colour already had the transform
  // applied in lineStyle, so it is passed with a null state; a solid line fill is raw and takes
  // the state along.
  if (m_purpose == Purpose::kBuild) {
    if (m_lineFill != nullptr && m_lineFill->kind == DrawingKind::kGradientFill && m_lineFill->a[0] == 0)
      fill = makeGradient(*m_lineFill);
    else if (m_lineFill != nullptr && m_lineFill->kind == DrawingKind::kSolidFill && m_lineFill->a[0] == 0)
      fill = node->addSolidFillNode(rgbaOf(m_lineFill->a[1], m_lineFill->a[2]), state, m_fillIndex);
    else
      fill = node->addSolidFillNode(m_lineColour, nullptr, m_fillIndex);
  }
  if (fill == nullptr) return;
  m_stroker.flags = m_lineFlags & ~kNotForStroker;
  m_stroker.miterLimit = m_lineMiter;
  m_stroker.beginPath(m_lineWidth, fill);
  if (underGrid()) {
    // The measuring stroker needs the same flags, miter limit, width and fill, or the two boxes
    // compared in finishGridFills would differ by more than the grid's effect.
    m_measureStroker.flags = m_stroker.flags;
    m_measureStroker.miterLimit = m_lineMiter;
    m_measureStroker.beginPath(m_lineWidth, fill);
  }
  m_stroking = true;
}

// Ends the path but keeps the line style active, so the next segment starts a new path in the same
// style with a fill of its own.
void DrawingReplay::endStroke() {
  if (m_stroking) {
    m_stroker.endPath();
    if (underGrid()) m_measureStroker.endPath();
  }
  m_stroking = false;
}

void DrawingReplay::endArea() {
  m_areaOpen = false;
  m_builder.fill0 = nullptr;
  m_builder.fill1 = nullptr;
  m_measureBuilder.fill0 = nullptr;
  m_measureBuilder.fill1 = nullptr;
}

// Turns a width in twips into device units. A grid decides the width by itself, whatever the
// style's scale mode says.
int32_t DrawingReplay::strokeWidth(int32_t width, uint16_t flags) const {
  if (grid != nullptr) return grid->strokeWidth(width);
  const uint16_t mode = flags & kScaleModeBits;
  if (mode == kScalesHorizontally || mode == kScalesVertically) {
    // The width is sent through the matrix as a vector, and the component along the scaling
    // direction is taken.
    const IntPoint v = Matrix2D::transformVector(m_matrix, {width, width});
    const int32_t along = mode == kScalesHorizontally ? v.x : v.y;
    // The absolute value of INT32_MIN doesn't fit an int32_t, so it is replaced by the largest
    // value. The lower limit of 1 keeps thin lines from vanishing.
    return std::max(along == INT32_MIN ? INT32_MAX : std::abs(along), 1);
  }
  if (mode == kNoScaling) {
    // Measuring keeps the twip width; the conversion to pixels below would shrink it by a factor
    // of 20.
    if (m_purpose == Purpose::kMeasure) return width;
    // With a factor of 4, a line of 40 twips (2 pixels) becomes 4 x 40 / 20 = 8 device units,
    // independent of the matrix.
    return std::max(static_cast<int32_t>(int64_t{aaFactor()} * width / kTwipsPerPixel), 1);
  }
  const int32_t scaled = Matrix2D::scaleLength(m_matrix, width);
  // A line with some width stays at least 1 unit wide when scaled down; a width of 0 isn't raised.
  return width > 0 ? std::max(scaled, 1) : scaled;
}

void DrawingReplay::lineStyle(const DrawingCommand& command) {
  endStroke();
  m_lineActive = false;
  // A line gradient belongs to the line style it was given with.
  m_lineFill = nullptr;
  // A style that asks for no line leaves m_lineActive false, so the segments after it go to the
  // open area alone.
  if (command.a[3] != 0) return;
  m_lineFlags = static_cast<uint16_t>(command.a[4]);
  m_lineMiter = static_cast<uint16_t>(command.a[5]);
  m_lineWidth = strokeWidth(command.a[0], m_lineFlags);
  uint32_t colour = rgbaOf(command.a[1], command.a[2]);
  if (colourTransform.flags != 0) colour = ColourTransform::applyToColour(colourTransform, colour);
  m_lineColour = colour;
  m_lineActive = true;
}

void DrawingReplay::areaFill(const DrawingCommand& command) {
  // The old area is closed while its fill is still set on the builder, so the closing line belongs
  // to it and not to the new fill.
  closeIfOpen();
  endArea();
  // The first word means no fill for solid and gradient commands; bitmap commands give it no
  // meaning. The old area has ended by this point either way.
  if (command.kind != DrawingKind::kBitmapFill && command.a[0] != 0) return;
  FillNode* fill = m_purpose == Purpose::kMeasure ? measure : makeFill(command);
  if (fill == nullptr) return;
  m_builder.fill0 = fill;
  // Under the even-odd rule, where an outline overlaps itself twice the area is left empty.
  m_builder.rule = static_cast<uint8_t>(EdgeRule::kEvenOdd);
  // Set with or without a grid; segment feeds this builder just when there is one.
  m_measureBuilder.fill0 = fill;
  m_measureBuilder.rule = m_builder.rule;
  m_areaOpen = true;
}

FillNode* DrawingReplay::makeFill(const DrawingCommand& command) {
  // A clipping layer draws no colour: its fills only say where it clips.
  if (node->clipDepth() != 0) {
    FillNode* mask = newFillNode(rasterizer);
    if (mask == nullptr) return nullptr;
    fill_node::setKind(*mask, FillKind::kMask);
    mask->blendMode = 1;
    // The mask goes into the node's list like other fills but isn't noted as mapped, as it has no
    // gradient or bitmap matrix to adjust.
    finishFill(*mask);
    return mask;
  }
  switch (command.kind) {
    case DrawingKind::kSolidFill:
      // The call's result serves as a success test; the new fill itself is read from the head of
      // the node's list.
      return node->addSolidFillNode(rgbaOf(command.a[1], command.a[2]), state, m_fillIndex) != nullptr
                 ? node->fills
                 : nullptr;
    case DrawingKind::kGradientFill:
      return makeGradient(command);
    default:
      return makeBitmap(command);
  }
}

// Links a fill that is otherwise complete. Kind data and matrix must be set before this call,
// because the spans may be prepared right here.
void DrawingReplay::finishFill(FillNode& fill) {
  linkFill(node->fills, fill, m_fillIndex);
  // Under a grid the spans wait for the fill's final matrix.
  if (grid == nullptr && rasterizer != nullptr && rasterizer->target != nullptr) fill_node::prepareSpans(fill);
}

void DrawingReplay::noteMapped(FillNode& fill, const DrawingCommand& command) {
  if (!underGrid()) return;
  if (m_mappedCount == m_mappedCapacity) {
    // Room for 8 entries at first, then doubled: 8, 16, 32.
    const int32_t capacity = m_mappedCapacity == 0 ? 8 : 2 * m_mappedCapacity;
    void* block = allocMemory(sizeof(MappedFill) * static_cast<size_t>(capacity));
    // Without room the fill keeps the matrix made without the grid.
    if (block == nullptr) return;
    if (m_mappedCount > 0) std::memcpy(block, m_mapped, sizeof(MappedFill) * static_cast<size_t>(m_mappedCount));
    freeMemory(m_mapped);
    m_mapped = static_cast<MappedFill*>(block);
    m_mappedCapacity = capacity;
  }
  m_mapped[m_mappedCount++] = {&fill, &command};
}

// Must run after the whole replay, when both boxes of each noted fill are complete. Its argument
// is the head of the node's fill list from before the replay.
void DrawingReplay::finishGridFills(FillNode* fillsBefore) {
  if (!underGrid()) return;
  const MatrixForm form = version8Context ? MatrixForm::kFloat : MatrixForm::kFixed;
  for (int32_t i = 0; i < m_mappedCount; ++i) {
    FillNode& fill = *m_mapped[i].fill;
    const EdgeBounds* bounds = fill.edgeBounds;
    // Without two non-empty boxes there is no mapping between them, and the fill keeps its first
    // matrix.
    if (bounds == nullptr || bounds->first.isEmpty() || bounds->second.isEmpty()) continue;
    Matrix2D extra = Matrix2D::rectToRect(bounds->first, bounds->second, form);
    Matrix2D render = m_matrix;
    // The drawing's matrix acts first, then the stretch. If the box is 100 wide without the grid
    // and 150 with it, the paint is widened by 1.5 to follow the outline.
    const Matrix2D mapped = Matrix2D::concat(&render, &extra);
    const DrawingCommand& command = *m_mapped[i].command;
    if (fill.kind == static_cast<uint8_t>(FillKind::kGradient))
      prepareGradient(fill, *command.matrix, mapped);
    else if (fill.kind == static_cast<uint8_t>(FillKind::kBitmap))
      prepareBitmap(fill, *command.matrix, mapped);
  }
  if (rasterizer == nullptr || rasterizer->target == nullptr) return;
  // New fills are linked at the head, so walking until the old head visits just those made by this
  // replay.
  for (FillNode* fill = node->fills; fill != nullptr && fill != fillsBefore; fill = fill->next) {
    // Fills whose spans were already prepared when they were made are passed over.
    if (fill->prepared == 0) fill_node::prepareSpans(*fill);
  }
}

FillNode* DrawingReplay::makeGradient(const DrawingCommand& command) {
  if (command.gradient == nullptr || command.matrix == nullptr) return nullptr;
  FillNode* fill = newFillNode(rasterizer);
  if (fill == nullptr) return nullptr;
  fill_node::setKind(*fill, FillKind::kGradient);
  // Setting the kind can leave the fill without its gradient data. The fill isn't linked yet, so
  // it is freed here.
  if (fill->kindData == nullptr) {
    freeFillList(fill);
    return nullptr;
  }
  fill->colour = kPlaceholderRed;
  // Splits the packed word: 0x801 gives ramp flags 4 and, from its low nine bits, focal point 1.
  const uint8_t ramp = static_cast<uint8_t>(static_cast<uint32_t>(command.a[4]) >> kRampShift);
  const int16_t focal = focalOf(command.a[4]);
  GradientFill& gradient = gradientFillOf(*fill);
  gradient.stops = stopsOf(*command.gradient, ramp);
  bool translucent = lowersAlpha(colourTransform);
  // Checks the stops' own alphas before the transform changes them below; the transform's share is
  // already covered by lowersAlpha.
  for (int32_t i = 0; i < gradient.stops.count; ++i) translucent = translucent || gradient.stops.colours[i][3] != kOpaque;
  if (colourTransform.flags != 0) ColourTransform::applyToGradient(colourTransform, &gradient.stops);
  const bool linear = command.a[2] == 1;
  GradientType type = linear ? GradientType::kLinear : GradientType::kRadial;
  // A focal point other than 0 selects the focal type, even for a linear command. A radial one
  // with both spread bits set gets it too, with its focal point at 0.
  if (focal != 0 || (!linear && (ramp & kSpreadBits) == kSpreadBits)) type = GradientType::kFocal;
  gradient.fillType = static_cast<uint32_t>(type);
  gradient.focalRatio = focal;
  fill->blendMode = translucent ? 1 : 0;
  // The stops have to be in place by now, since the spread bits in them decide the unit used for
  // the matrix.
  prepareGradient(*fill, *command.matrix, m_matrix);
  finishFill(*fill);
  noteMapped(*fill, command);
  return fill;
}

// Computes the device-to-gradient matrix from the two matrices given. It can run a second time on
// the same fill, which is how finishGridFills replaces the first result.
void DrawingReplay::prepareGradient(FillNode& fill, const Matrix2D& gradientMatrix, const Matrix2D& render) {
  GradientFill& gradient = gradientFillOf(fill);
  // Gradient units to device pixels in 1/256 (1/255 in the fourth spread
  // mode) for the translations, inverted into device-to-gradient 16.16.
  const double unit = (gradient.stops.spread & kSpreadBits) == kSpreadBits ? 255.0 : 256.0;
  const Matrix2D& m = render;
  const Matrix2D& g = gradientMatrix;
  const double factor = aaFactor();
  // Product of the two matrices, the gradient's acting before the drawing's, divided by the
  // anti-aliasing factor.
  const double a = (g.getA() * m.getA() + g.getB() * m.getC()) / factor;
  const double b = (g.getA() * m.getB() + g.getB() * m.getD()) / factor;
  const double c = (g.getC() * m.getA() + g.getD() * m.getC()) / factor;
  const double d = (g.getC() * m.getB() + g.getD() * m.getD()) / factor;
  // The unit applies to the translations alone: with an identity drawing matrix and a factor of 1,
  // a gradient offset of 100 becomes 25600.
  const double tx = (double(g.tx) * m.getA() + double(g.ty) * m.getC() + double(m.tx)) / factor * unit;
  const double ty = (double(g.tx) * m.getB() + double(g.ty) * m.getD() + double(m.ty)) / factor * unit;
  Matrix2D forward;
  forward.setIdentity(MatrixForm::kFloat);
  forward.setElements(a, b, c, d, tx, ty);
  gradient.inverse = Matrix2D::invert(forward, MatrixForm::kFixed);
  // Makes sure the stored matrix is in fixed form, even if the inversion hands back a float one.
  if (gradient.inverse.isFloat()) gradient.inverse.toFixed();
}

FillNode* DrawingReplay::makeBitmap(const DrawingCommand& command) {
  BitmapRecord* bitmap = command.bitmapRef != nullptr ? command.bitmapRef->bitmap() : nullptr;
  // Without pixels or a matrix there is nothing to sample, so a solid fill stands in and the
  // outline is still drawn.
  if (bitmap == nullptr || !bitmap->hasPixels() || command.matrix == nullptr) {
    return node->addSolidFillNode(0, nullptr, m_fillIndex) != nullptr ? node->fills : nullptr;
  }
  FillNode* fill = newFillNode(rasterizer);
  if (fill == nullptr) return nullptr;
  fill_node::setKind(*fill, FillKind::kBitmap);
  BitmapFill* data = bitmap_fill::dataOf(*fill);
  if (data == nullptr) {
    freeFillList(fill);
    return nullptr;
  }
  // No repeat with smoothing gives 0x41, and repeat without smoothing 0x42. The mask below keeps
  // the low two bits, so the fill types are 1 and 2.
  const uint8_t flags = kBitmapFillBase | (command.a[2] != 0 ? kBitmapClamped : 0) |
                        (command.a[3] == 0 ? kBitmapNotSmoothed : 0);
  data->fillType = flags & kBitmapTypeBits;
  data->bitmap = bitmap;
  data->colourTransform = colourTransform;
  prepareBitmap(*fill, *command.matrix, m_matrix);
  fill->colour = kPlaceholderRed;
  // Blending is needed if the pixels carry alpha or the transform lowers it.
  fill->blendMode = bitmap->hasAlpha != 0 || lowersAlpha(colourTransform) ? 1 : 0;
  finishFill(*fill);
  noteMapped(*fill, command);
  return fill;
}

void DrawingReplay::prepareBitmap(FillNode& fill, const Matrix2D& bitmapMatrix, const Matrix2D& render) {
  if (BitmapFill* data = bitmap_fill::dataOf(fill))
    data->inverse = makeFillSpaceMatrix(render, bitmapMatrix, aaFactor(), version8Context);
}

void DrawingCommandList::buildRenderObjects(const RenderState& state, StrokeMode strokes, const NineGrid* grid) {
  if (m_owner == nullptr) return;
  DisplayNode& node = *m_owner;
  ShapeTarget target;
  // Without a rasterizer that has a target nothing is built, and the node's drawn bounds stay as
  // they were.
  if (!render_objects::targetFor(node, target) || target.rasterizer->target == nullptr) return;
  DrawingReplay replay(*this, DrawingReplay::Purpose::kBuild, state.matrix, target.edges, &node.edges);
  replay.node = &node;
  replay.rasterizer = target.rasterizer;
  replay.colourTransform = state.colourTransform;
  replay.state = &state;
  replay.grid = grid;
  replay.strokes = strokes;
  replay.version8Context = target.version8Context;
  // The old heads of both lists are remembered, so that the steps after the replay can tell new
  // edges and fills from those already there.
  RasterEdge* before = node.edges;
  FillNode* fillsBefore = node.fills;
  replay.run();
  replay.finishGridFills(fillsBefore);
  IntRect drawn;
  for (const RasterEdge* edge = node.edges; edge != nullptr && edge != before; edge = edge->next) {
    drawn.includePoint({edge->x0, edge->y0});
    // Taking in the control point makes the box cover the whole curve, at the price of being
    // larger than the curve at times.
    drawn.includePoint({edge->cx, edge->cy});
    drawn.includePoint({edge->x1, edge->y1});
  }
  // Replaces the old bounds instead of adding to them; if no edge was made, a default rectangle is
  // stored.
  node.drawnBounds = drawn;
}

// Measures by replaying everything into one temporary fill. append calls this while handling a
// command, so nothing on this path may append to the list.
IntRect DrawingCommandList::exactBounds(const Matrix2D& matrix) {
  FillNode* measure = newFillNode(nullptr);
  if (measure == nullptr) return {};
  fill_node::setKind(*measure, FillKind::kGradient);
  // No rasterizer and a factor of 1, so the result is in the units the matrix produces.
  const EdgeTarget target{nullptr, version(), 1};
  RasterEdge* none = nullptr;
  DrawingReplay replay(*this, DrawingReplay::Purpose::kMeasure, matrix, target, &none);
  replay.measure = measure;
  replay.run();
  IntRect out;
  // The box is copied out before the fill that holds it is freed.
  if (EdgeBounds* bounds = fill_node::edgeBounds(*measure)) out = bounds->first;
  freeFillList(measure);
  return out;
}
