// The drawing list's storage: appends with their clamps, growth, the bounds
// kept at each append, clearing and cloning.
#include "movie/render/DrawingCommandList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/QuadCurve.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "runtime/memory/Revision.h"

namespace {

// From this version segments keep exact bounds and half-width outsets.
constexpr int32_t kExactBoundsVersion = 8;
// The version of a list whose owner has no timeline, by revision.
constexpr int32_t kUnownedVersionBase = 8;
constexpr int32_t kUnownedVersionLater = 9;

constexpr double kMaxAlphaPercent = 100.0;
constexpr double kMaxLineWidthPixels = 255.0;
constexpr int32_t kTwipsPerPixel = 20;
constexpr double kMaxRatio = 255.0;

// Line-style flags: the miter joint, and the scale-mode field.
constexpr uint16_t kMiterJoint = 0x20;
constexpr uint16_t kScaleModeBits = 0x06;
// Miter limits are 8.8: at least 1.0, at most what the word holds.
constexpr int32_t kMinMiterLimit = 256;
constexpr int32_t kMaxMiterLimit = 0xFFFF;

// A script number clamped to [0, high]; NaN counts as 0.
double clampedPercent(double value, double high) {
  // The test is negated on purpose. Comparisons with NaN are false, so NaN takes this branch,
  // whereas value <= 0.0 would let it through to the casts that follow.
  if (!(value > 0.0)) return 0.0;
  return value > high ? high : value;
}

int32_t storedAlpha(double alphaPercent) {
  // The scaling comes before the truncation, so fractions of a percent survive: 50 percent is
  // stored as 12750 and 33.34 percent as 8501.
  return static_cast<int32_t>(std::trunc(clampedPercent(alphaPercent, kMaxAlphaPercent) * 255.0));
}

// Copies a value into a block from allocMemory. Null means the allocation failed, and the caller
// has to check for it. The result must go back through freeRecord, which matches both the
// placement new and the allocator.
template <class T>
T* newRecord(const T& value) {
  void* block = allocMemory(sizeof(T));
  return block != nullptr ? new (block) T(value) : nullptr;
}

template <class T>
void freeRecord(T* record) {
  if (record == nullptr) return;
  record->~T();
  freeMemory(record);
}

DrawingCommand plainCommand(DrawingKind kind, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0, int32_t a4 = 0,
                            int32_t a5 = 0, int32_t a6 = 0) {
  DrawingCommand command;
  command.kind = kind;
  command.a[0] = a1;
  command.a[1] = a2;
  command.a[2] = a3;
  command.a[3] = a4;
  command.a[4] = a5;
  command.a[5] = a6;
  return command;
}

}  // namespace

DrawingCommandList::DrawingCommandList(DisplayNode* owner) : m_owner(owner) { clear(DrawingClear::kQuiet); }

DrawingCommandList::~DrawingCommandList() {
  for (uint32_t i = 0; i < m_count; ++i) freeRecords(m_commands[i]);
  freeMemory(m_commands);
}

int32_t DrawingCommandList::version() const {
  if (m_owner == nullptr || m_owner->timeline == nullptr)
    return isLaterRevision() ? kUnownedVersionLater : kUnownedVersionBase;
  return m_owner->movieVersion();
}

// Releases what a command owns and nulls the pointers, so calling it again on the same command
// does nothing. Commands are copied by value, however, so it must run on just one of the copies
// that share these pointers.
void DrawingCommandList::freeRecords(DrawingCommand& command) {
  freeRecord(command.matrix);
  freeRecord(command.gradient);
  if (command.bitmapRef != nullptr) command.bitmapRef->dispose();
  command.matrix = nullptr;
  command.gradient = nullptr;
  command.bitmapRef = nullptr;
}

// The list is emptied before the owner is told, so whatever the owner does in response finds no
// commands and empty bounds. The live setting is left as it was.
void DrawingCommandList::clear(DrawingClear mode) {
  for (uint32_t i = 0; i < m_count; ++i) freeRecords(m_commands[i]);
  freeMemory(m_commands);
  m_commands = nullptr;
  m_count = 0;
  m_capacity = 0;
  m_bounds.setEmpty();
  m_edgeBounds.setEmpty();
  m_penPoint = {0, 0};
  m_lineWidth = 0;
  m_miterLimit = 0;
  m_largestMiterLimit = 0;
  m_strokeScaleFlags &= ~(DrawingStrokeScale::kSomeNotScalingBoth | DrawingStrokeScale::kSomeScaling);
  // A node being disposed of, or a list being made, has nothing drawn to mark.
  if (m_owner != nullptr && mode == DrawingClear::kInvalidate) {
    m_owner->invalidate();
    m_owner->releaseRenderCache();
  }
}

// With live off, neither call is made, and the owner keeps its built edges and fills although the
// list has moved on.
void DrawingCommandList::changed() {
  if (m_live == 0 || m_owner == nullptr) return;
  m_owner->invalidate();
  m_owner->releaseRenderCache();
}

// Makes room for more commands, or empties the list when it can't. A first call goes from 0 to 50
// slots; a full list of 1000 goes to 1500. Bounds, pen and line state are not reset on failure.
bool DrawingCommandList::grow() {
  const int32_t step = m_count >= kLargeCount ? static_cast<int32_t>(m_count / 2) : kGrowthStep;
  // Summed in 64 bits, so a capacity too large for int32_t is seen as such and takes the failure
  // path instead of wrapping.
  const int64_t wanted = int64_t{m_capacity} + step;
  void* block = wanted <= INT32_MAX ? allocMemory(static_cast<size_t>(wanted) * sizeof(DrawingCommand)) : nullptr;
  if (block == nullptr) {
    // The commands are lost with their array; their records go with them.
    for (uint32_t i = 0; i < m_count; ++i) freeRecords(m_commands[i]);
    freeMemory(m_commands);
    m_commands = nullptr;
    m_capacity = 0;
    m_count = 0;
    return false;
  }
  DrawingCommand* grown = static_cast<DrawingCommand*>(block);
  for (int64_t i = 0; i < wanted; ++i) new (&grown[i]) DrawingCommand();
  // The byte copy moves ownership of the matrices, gradients and bitmap references to the new
  // array. That is why the old array is freed below without freeRecords, which would destroy
  // records still in use.
  if (m_count > 0) std::memcpy(static_cast<void*>(grown), m_commands, m_count * sizeof(DrawingCommand));
  freeMemory(m_commands);
  m_commands = grown;
  m_capacity = static_cast<int32_t>(wanted);
  return true;
}

// Extends the bounds by one segment running from the pen point. It relies on the width and miter
// limit left by the last line style, so a style has to be appended before the segments it applies
// to.
void DrawingCommandList::trackSegment(const DrawingCommand& command, int32_t version) {
  QuadCurve segment;
  const IntPoint end = command.kind == DrawingKind::kLine ? IntPoint{command.a[0], command.a[1]}
                                                          : IntPoint{command.a[2], command.a[3]};
  if (command.kind == DrawingKind::kLine)
    segment.setLine(m_penPoint, end);
  else
    segment.set(m_penPoint, {command.a[0], command.a[1]}, end);
  if (version < kExactBoundsVersion) {
    // The older rule takes the box around the end and control points and widens it by the full
    // line width. A curve's box can therefore be larger than the curve.
    IntRect hull = segment.hullBounds();
    hull.outset(m_lineWidth);
    m_bounds = IntRect::unite(m_bounds, hull);
  } else {
    IntRect edges = command.kind == DrawingKind::kLine ? segment.hullBounds() : segment.tightBounds();
    m_edgeBounds = IntRect::unite(m_edgeBounds, edges);
    // Half the width, rounded up: a width of 5 gives 3. The 64-bit sum keeps the + 1 from
    // overflowing.
    int32_t half = static_cast<int32_t>((int64_t{m_lineWidth} + 1) / 2);
    if (m_miterLimit != 0) {
      // A joint may reach out by width x (limit + 1) / 2, with the limit in 8.8. For width 20 and
      // limit 768 (3.0) this is 20 x 1024 / 512 = 40, against a plain half width of 10.
      const int64_t mitered = int64_t{m_lineWidth} * (m_miterLimit + 256) / 512;
      half = static_cast<int32_t>(std::max<int64_t>(half, mitered));
    }
    // The outset follows the union into m_edgeBounds, which has to stay free of stroke width.
    edges.outset(half);
    m_bounds = IntRect::unite(m_bounds, edges);
  }
  m_penPoint = end;
}

// The one way into the list, also used by clone. It takes over the command's records whether it
// succeeds or not, so a caller must not free them after a failed call.
bool DrawingCommandList::append(DrawingCommand command) {
  const int32_t listVersion = version();
  if (m_capacity < static_cast<int64_t>(m_count) + 1 && !grow()) {
    freeRecords(command);
    return false;
  }
  switch (command.kind) {
    case DrawingKind::kMove:
      // A move shifts the pen without touching the bounds; a point counts once a segment starts
      // from it.
      m_penPoint = {command.a[0], command.a[1]};
      break;
    case DrawingKind::kLine:
    case DrawingKind::kCurve:
      trackSegment(command, listVersion);
      break;
    case DrawingKind::kLineStyle: {
      m_lineWidth = command.a[0];
      m_miterLimit = command.a[5];
      // Mode 0 sets the scaling bit alone, mode 0x06 the not-scaling-both bit alone, and modes
      // 0x02 and 0x04 set both. The bits add up over all styles until clear.
      const uint32_t mode = static_cast<uint32_t>(command.a[4]) & kScaleModeBits;
      if (mode != 0) m_strokeScaleFlags |= DrawingStrokeScale::kSomeNotScalingBoth;
      if (mode != kScaleModeBits) m_strokeScaleFlags |= DrawingStrokeScale::kSomeScaling;
      break;
    }
    default:
      break;
  }
  m_commands[m_count++] = command;
  changed();
  if (listVersion < kExactBoundsVersion) m_edgeBounds = m_bounds;
  // Once a miter limit has been given, the tracked bounds are replaced by measured ones. This
  // replays the whole list, so an append then costs more the longer the list is. An empty result
  // leaves the tracked bounds standing.
  if (m_largestMiterLimit > 0) {
    Matrix2D identity;
    // Under the identity matrix the measured box is in the owner's twips, the same space as
    // m_bounds.
    identity.setIdentity(MatrixForm::kFixed);
    const IntRect exact = exactBounds(identity);
    if (!exact.isEmpty()) m_bounds = exact;
  }
  return true;
}

void DrawingCommandList::appendSolidFill(uint32_t colour, double alphaPercent, bool noFill) {
  // If the placeholder can't be stored, grow has already emptied the list, so the fill is dropped
  // as well.
  if (!append(plainCommand(DrawingKind::kPlaceholder))) return;
  (void)append(plainCommand(DrawingKind::kSolidFill, noFill ? 1 : 0, static_cast<int32_t>(colour & 0xFFFFFF),
                            storedAlpha(alphaPercent)));
}

// The stops are checked and packed on the stack first, so a refused gradient leaves the list as it
// was.
bool DrawingCommandList::appendGradientFill(bool linear, const DrawingGradientStops& stops, const Matrix2D& matrix,
                                            bool noFill, int32_t modeAndFocal, bool lineGradient) {
  // Stops past the sixteenth are dropped, and a negative count becomes 0.
  const int32_t count = std::clamp(stops.count, 0, GradientRecord::kMaxStops);
  if (count > 0 && (stops.colours == nullptr || stops.alphas == nullptr || stops.ratios == nullptr)) return false;
  GradientRecord record;
  record.bytes[0] = static_cast<uint8_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    const double ratio = stops.ratios[i];
    // Written as a negated range test so that NaN is refused too.
    if (!(ratio >= 0.0 && ratio <= kMaxRatio)) return false;
    record.bytes[1 + i] = static_cast<uint8_t>(ratio);
    // Stop 2 starts at byte 28, and stop 15 fills bytes 80 to 83, the last of the record.
    uint8_t* colour = record.bytes + GradientRecord::kColourOffset + 4 * i;
    colour[0] = static_cast<uint8_t>(stops.colours[i] >> 16);
    colour[1] = static_cast<uint8_t>(stops.colours[i] >> 8);
    colour[2] = static_cast<uint8_t>(stops.colours[i]);
    // Unlike storedAlpha, this yields a finished byte: 50 percent becomes 127.
    colour[3] = static_cast<uint8_t>(std::trunc(clampedPercent(stops.alphas[i], kMaxAlphaPercent) * 0.01 * 255.0));
  }
  DrawingCommand command = plainCommand(DrawingKind::kGradientFill, noFill ? 1 : 0, 0, linear ? 1 : 0, 0,
                                        modeAndFocal, lineGradient ? 1 : 0);
  command.matrix = newRecord(matrix);
  command.gradient = newRecord(record);
  if (command.matrix == nullptr || command.gradient == nullptr) {
    freeRecords(command);
    return false;
  }
  if (!append(plainCommand(DrawingKind::kPlaceholder))) {
    // The failed append took the placeholder, not this command, so its records are still ours to
    // free. The append below needs no such step, since it frees the records itself.
    freeRecords(command);
    return false;
  }
  return append(command);
}

void DrawingCommandList::appendBitmapFill(DrawingBitmapRef* bitmap, const Matrix2D& matrix, bool noRepeat,
                                          bool smoothing) {
  DrawingCommand command = plainCommand(DrawingKind::kBitmapFill, 0, 0, noRepeat ? 1 : 0, smoothing ? 1 : 0);
  // Set before anything can fail, so that freeRecords disposes of the reference on the early way
  // out.
  command.bitmapRef = bitmap;
  command.matrix = newRecord(matrix);
  if (command.matrix == nullptr || !append(plainCommand(DrawingKind::kPlaceholder))) {
    freeRecords(command);
    return;
  }
  (void)append(command);
}

void DrawingCommandList::appendMove(int32_t x, int32_t y) {
  if (!append(plainCommand(DrawingKind::kPlaceholder))) return;
  (void)append(plainCommand(DrawingKind::kMove, x, y));
}

void DrawingCommandList::appendLine(int32_t x, int32_t y, bool movesPen) {
  (void)append(plainCommand(DrawingKind::kLine, x, y, movesPen ? 1 : 0));
}

void DrawingCommandList::appendCurve(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY) {
  (void)append(plainCommand(DrawingKind::kCurve, controlX, controlY, anchorX, anchorY));
}

void DrawingCommandList::appendStrokeStyle(double widthPixels, uint32_t colour, double alphaPercent, bool noLine,
                                           uint16_t styleFlags, int32_t miterLimit) {
  // Fractions of a pixel are kept to the twip.
  const int32_t width =
      static_cast<int32_t>(std::trunc(clampedPercent(widthPixels, kMaxLineWidthPixels) * kTwipsPerPixel));
  int32_t limit = 0;
  if ((styleFlags & kMiterJoint) != 0) {
    limit = std::max(miterLimit, kMinMiterLimit);
    // Updated before the append, which tests it to decide whether to measure. The largest limit is
    // taken before the cap, while the stored one is capped because the replay narrows it to 16
    // bits.
    m_largestMiterLimit = std::max(m_largestMiterLimit, limit);
    limit = std::min(limit, kMaxMiterLimit);
  }
  (void)append(plainCommand(DrawingKind::kLineStyle, width, static_cast<int32_t>(colour & 0xFFFFFF),
                            storedAlpha(alphaPercent), noLine ? 1 : 0, styleFlags, limit));
}

void DrawingCommandList::appendFillEnd() {
  // This slot sits directly before the fill end, where the replay can write a closing line without
  // moving or growing the array.
  if (!append(plainCommand(DrawingKind::kPlaceholder))) return;
  (void)append(plainCommand(DrawingKind::kFillEnd));
}

// Appending again, rather than copying fields, rebuilds bounds, pen, width and scale bits for the
// new owner, whose version may follow other rules. The copy starts live, whatever the source's
// setting.
DrawingCommandList* DrawingCommandList::clone(DisplayNode* newOwner) const {
  DrawingCommandList* copy = new DrawingCommandList(newOwner);
  if (copy == nullptr) return nullptr;
  for (uint32_t i = 0; i < m_count; ++i) {
    DrawingCommand command = m_commands[i];
    // The struct copy still points at the source's records. These are cleared first, so that
    // giving up halfway frees just the new ones.
    command.matrix = nullptr;
    command.gradient = nullptr;
    command.bitmapRef = nullptr;
    bool complete = true;
    if (m_commands[i].matrix != nullptr) {
      command.matrix = newRecord(*m_commands[i].matrix);
      complete = complete && command.matrix != nullptr;
    }
    if (m_commands[i].gradient != nullptr) {
      command.gradient = newRecord(*m_commands[i].gradient);
      complete = complete && command.gradient != nullptr;
    }
    if (m_commands[i].bitmapRef != nullptr) {
      // A reference has to be held for some node, so without a new owner bitmap fills are left out
      // of the copy.
      command.bitmapRef = newOwner != nullptr ? m_commands[i].bitmapRef->copyFor(*newOwner) : nullptr;
      complete = complete && command.bitmapRef != nullptr;
    }
    // An incomplete command is skipped and the rest still copied, so a clone can hold fewer
    // commands than its source.
    if (!complete) {
      freeRecords(command);
      continue;
    }
    // A line style's miter counts towards the copy's exact bounds too.
    if (command.kind == DrawingKind::kLineStyle)
      copy->m_largestMiterLimit = std::max(copy->m_largestMiterLimit, command.a[5]);
    (void)copy->append(command);
  }
  return copy;
}

IntRect DrawingCommandList::boundsFor(DrawingBounds which) const {
  if (which == DrawingBounds::kWithStrokes || version() < kExactBoundsVersion) return m_bounds;
  return m_edgeBounds;
}
