// The scanline rasterizer: edges bucketed by row, the active edge and fill lists, the scanline loop and its painting.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "base/IntRect.h"
#include "base/Matrix2D.h"
#include "base/Pixel64.h"
#include "render/ActiveEdgeOrder.h"
#include "render/CoverageRun.h"
#include "render/RasterEdge.h"
#include "render/RowFunctions.h"
#include "runtime/memory/SmallBlockAllocator.h"

class ColourRampCache;
class ColourTable;
class GlyphRenderer;
class PixelBuffer;
class RendererRecords;
struct FillNode;
struct RenderLayerStack;

// What a rasterizer asks of the player it draws for. A rasterizer without
// one keeps its movie version as set and never services sound.
class RasterClient {
 public:
  // The version of the movie whose code runs (bound at setTarget).
  virtual int32_t runningVersion() const = 0;
  // Matrices are unscaled in float form when this holds.
  virtual bool isVersion8Context() const = 0;
  // The later revision stops bucketing at an edge without a first fill and
  // reports it here.
  virtual void raiseRenderFailure() = 0;
  // Called every 32 sub-rows of a render; must return promptly.
  virtual void serviceSound() = 0;
  // Waits until pending platform drawing into the target is done, before
  // the rows are read.
  virtual void flushPendingDrawing() = 0;

 protected:
  ~RasterClient() = default;
};

// The reciprocal tables: 65280 / i (i = 1..255) and 0x1000000 / i
// (i = 1..512), entry 0 zero. Built once by the first rasterizer.
const int32_t* reciprocalTable16();
const int32_t* reciprocalTable24();
// The squares table: min(i * i, 0xFFFF) for i = 0..257 (the radial
// gradients' search).
const uint16_t* squaresTable();

// Fills the background of a row that was never rendered: white with zero
// alpha (the reader of a fresh target).
void readWhiteTransparentRow(RowContext& context, int32_t x0, int32_t x1, Pixel64* out);

// How the coverage of a pixel row is resolved. Rows of solid lists may go
// through per-pixel colour sums, dense ones by default; the runs take every
// other row. Both give the same pixels.
enum class RowResolution : uint8_t { kByDensity, kRuns, kPixelSums };

// The rasterizer. It embeds the row state the row functions work on, so a
// fill's `rasterizer` (a RowContext) is this object.
class Rasterizer : public RowContext {
 public:
  static constexpr uint8_t kQualitySmoothing = 0x01;       // bitmap smoothing allowed
  static constexpr uint8_t kQualityAreaAveraging = 0x04;   // area averaging of shrunken bitmaps
  static constexpr int32_t kMaxPaintStack = 255;

  Rasterizer(RendererRecords& host, RasterClient* client);
  // Frees the row buckets, the error rows, the edge pool and the coverage
  // storage.
  ~Rasterizer();
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;

  // Binds a target (or none), its clip (intersected with the target's
  // bounds when given) and a factor (0 keeps the current one).
  void setTarget(PixelBuffer* target, const IntRect* clip, int32_t aaFactor);
  // Grows and clears the row buckets, empties the active lists.
  void resetRows();
  // Buckets the edges of a list; returns how many were bucketed.
  int32_t addEdges(RasterEdge* edges);
  // Adds one shape's edges and fills above every shape added before; 0 when
  // nothing visible was added.
  int32_t addShape(RasterEdge* edges, FillNode* fills, FillNode* maskChain, RenderLayerStack* layers);
  // Renders the pending edges, resets the rows and marks the target valid.
  void flush();
  // The scanline loop.
  void renderRows();

  // Sub-pixel conversions at the current factor.
  void scaleRect(IntRect& rect) const;
  void scalePoint(IntPoint& point) const;
  void unscaleRect(IntRect& rect) const;
  void unscalePoint(IntPoint& point) const;
  void unscaleMatrix(const Matrix2D& src, Matrix2D& dst) const;
  void unscaleMatrixInPlace(Matrix2D& matrix) const;
  // Gives the stack's top layer the current shape serial and moves it on.
  void nextLayerId(RenderLayerStack& layers);

  // ---- The scanline loop's steps (public for the coverage code and tests).
  void activateRowEdges();
  void sortActiveEdges();
  void processRow();
  // Moves the output row to y (pixels).
  void setRow(int32_t y);
  // Paints (factor 1) or records (factors 2 and 4) the visible fills from
  // paintX to x, then paintX = x.
  void paintTo(int32_t x) {
    if (aaFactor != 1)
      paintCoverageTo(x);
    else
      paintSpansTo(x);
  }
  // paintTo's branch at factor 1: paints the visible fills from paintX to
  // x, then paintX = x.
  void paintSpansTo(int32_t x);
  // Composes a collected stack (top-most first) over x0..x1 of the row.
  void composeStack(int32_t x0, int32_t x1, FillNode** stack, int32_t n);
  // Stores one composed pixel of the current row.
  void storePixel(int32_t x, const Pixel64& pixel);
  // Stores an opaque pixel straight into the row (formats 4, 5, 7 and 8),
  // else through the row writer; the row pointer is set.
  void storeOpaquePixel(int32_t x, const Pixel64& pixel);

  // ---- Coverage runs (factors 2 and 4).
  // Starts recording sub-row `subRow` (0..aaFactor-1) of the pixel row.
  void beginCoverageSubRow(int32_t subRow);
  // paintTo's branch at factors 2 and 4: records the visible fills from
  // paintX to x as an interval of the current sub-row, then paintX = x.
  // Inline, below: it runs at nearly every crossing of the walk.
  inline void paintCoverageTo(int32_t x);
  // paintCoverageTo's steps: the recording without a call of an interval
  // that follows the last one by a remembered transition (false, with
  // nothing changed, for any other); the rest, out of line.
  inline bool recordFollowingInterval(int32_t x);
  void recordOtherInterval(int32_t x);
  // Whether the stack holds what collecting the active list gives (for
  // assertions).
  bool collectsActiveFills(const FillStack& stack) const;
  // Resolves the runs of the pixel row into the output row (currentRow's
  // pixel row); the SSE2 form on the vector path.
  void accumulateCoverage();
  void accumulateCoverageScalar();
  void accumulateCoverageVector();
  // Stores the running partial pixel when its alpha sum is not 0 and
  // clears its sums.
  void flushCoveragePixel();
  // Doubles the interval storage, keeping what the sub-rows of the pixel
  // row recorded; false, the storage unchanged, when it cannot be had.
  [[nodiscard]] bool growCoverageIntervals();
  // Makes the sub-column colour changes cover the clip and the lists of
  // whole spans hold what the pixel row's intervals can make; false when
  // they cannot be had (the runs then resolve the row).
  [[nodiscard]] bool prepareColumnSums();
  // Forgets the intervals of the pixel row (their storage is kept).
  void resetCoverageRow();
  // Frees the interval storage and the stored stacks.
  void freeCoverageStorage();
  // The SSE2 form of storePixel.
  void storePixelVector(int32_t x, const Pixel64& pixel);

  // The crossing handlers of the three edge rules.
  static void crossTwoFillEdge(RowContext& rasterizer, ActiveEdge* edge);
  static void crossOneFillEdge(RowContext& rasterizer, ActiveEdge* edge);
  static void crossWindingEdge(RowContext& rasterizer, ActiveEdge* edge);

  // ---- State, in the order of the record.
  int32_t aaFactor = 1;
  uint8_t qualityFlags = 0;
  int32_t solidMode = 1;           // 1 dithered solid fills on indexed targets, 0 nearest, 2 through the row writer
  uint32_t shapeSerial = 0;        // high half: serial of the current addShape call
  uint8_t targetValid = 0;
  uint8_t edgesPending = 0;
  uint8_t edgesPendingComplement = 0xFF;
  uint8_t topLevelAlphaLayers = 0;
  CoverageIntervals coverage;      // the pixel row's painted intervals (factors 2 and 4)
  RowResolution rowResolution = RowResolution::kByDensity;
  SizeClass edgePool;              // ActiveEdge blocks
  PixelBuffer* target = nullptr;
  const ColourTable* targetPalette = nullptr;
  IntRect clipScaled;              // sub-pixels, half-open on the right and bottom
  IntRect clip;                    // pixels
  int32_t ditherOriginX = 0;       // (ditherOriginY is part of the row state)
  RendererRecords* host = nullptr;
  const RowFunctionTable* rowFunctions = nullptr;
  RasterClient* client = nullptr;
  FillNode* activeFillsHead = nullptr;  // depth key descending
  FillNode* activeFillsTail = nullptr;
  int32_t paintX = 0;
  // The active edges in x order while the arrays below are not valid.
  ActiveEdge* activeEdges = nullptr;
  ActiveEdge* lastInserted = nullptr;  // where the next activation's search starts
  // The active edges' order as arrays, which the scanline loop of a render
  // keeps in place of the list while many edges are active.
  ActiveEdgeOrder edgeOrder;
  // A guard of the walk on the arrays that a test turns off to show the
  // fault it prevents; the rasterizer leaves it on.
  enum class DisabledWalkGuard : uint8_t {
    kNone,
    kRisingCurveSteps,  // a curve is stepped in the arrays' record, as one whose steps rise and stay small, whether or not they do
  };
  DisabledWalkGuard disabledWalkGuard = DisabledWalkGuard::kNone;
  RasterEdge** rowBuckets = nullptr;
  int32_t bucketCapacity = 0;
  int32_t rowCount = 0;
  int32_t currentRow = 0;
  int32_t minRow = INT32_MAX;
  int32_t maxRow = 0;
  int32_t movieVersion = 0;
  bool bottomUp = false;
  uint8_t* bits = nullptr;
  ptrdiff_t rowStride = 0;
  int32_t height = 0;
  RowWriter rowWriter = nullptr;
  IndexConverter indexConverter = nullptr;
  RowReader rowReader = nullptr;
  // The player's shared colour ramps, set by the owner; without it gradient
  // fills draw their colour field.
  ColourRampCache* rampCache = nullptr;
  // The text renderer's glyph renderer, set by the owner; without it glyph
  // fills compose only glyphs rendered before they were added.
  GlyphRenderer* glyphRenderer = nullptr;

  // The running partial pixel of the coverage resolution.
  uint32_t partialSums[2] = {};
  int32_t partialX = -32000;
  // The distinct visible stacks the runs record, kept over a few pixel rows.
  FillStackStore fillStacks;
  // The stack collected last in this sub-row, and the one fill that went in
  // or out of the active list since (null when none did); knownStack is
  // null when more changed or nothing is known.
  FillStack* knownStack = nullptr;
  FillNode* pendingToggle = nullptr;
  // Fills of the active list that hide everything below them (opaque, not
  // masked, outside any layer): while there are none, every change of the
  // list changes what is seen, and no walk needs to show it.
  int32_t plainOpaqueActive = 0;

 private:
  // The index of lastInserted in the x arrays.
  int32_t m_lastInsertedIndex = -1;
  // The edges the scanline loop activated and has not yet ended.
  int32_t m_activeEdgeCount = 0;
  // Of each of the next buckets, the input edge fetched last, by bucket
  // modulo the count; null when the bucket's chain is fetched to its end
  // or was not started. Cleared whenever the buckets may change.
  static constexpr int32_t kBucketsAhead = 8;  // a power of two
  RasterEdge* m_bucketsAhead[kBucketsAhead] = {};

  // Returns every active edge to the edge pool.
  void releaseActiveEdges();
  // Marks every fill of the active fill list out and empties the list.
  void clearActiveFills();
  void freeErrorRows();
  // Toggles a fill at x: removes it when it is in, inserts it by depth key
  // when it is out, painting up to x first when that changes what is seen.
  void removeActiveFill(FillNode& fill, int32_t x);
  void insertActiveFill(FillNode& fill, int32_t x);
  void toggleFill(FillNode* fill, int32_t x);
  // The same, the fill going in when `in` holds.
  // A caller that sets the fill's state itself once the toggle is done
  // passes callerSetsState, and the list updates leave the state alone.
  void toggleActiveFill(FillNode& fill, int32_t x, bool in, bool callerSetsState = false);
  // toggleActiveFill's branch while a fill that hides what is below it is
  // active (out of line).
  void toggleBelowOpaque(FillNode& fill, int32_t x, bool in);
  // The toggles' list updates, without painting: the place a fill goes
  // in after (null: first), its linking there, its unlinking.
  FillNode* activeFillBefore(const FillNode& fill) const;
  void linkActiveFill(FillNode& fill, FillNode* after, bool callerSetsState = false);
  void unlinkActiveFill(FillNode& fill, bool callerSetsState = false);
  // Moves the active edges from the list to the arrays from rows of many
  // edges on, and back when the rows hold few again.
  void chooseEdgeOrder();
  // Fetches the first input edges of the buckets after `bucket`, one more
  // of each bucket every row.
  void prefetchBucketsAhead(int32_t bucket);
  void forgetBucketsAhead() {
    for (RasterEdge*& fetched : m_bucketsAhead) fetched = nullptr;
  }
  // Links the list again from the arrays and stops them.
  void leaveEdgeOrder();
  // Fills an edge's record in the arrays from its pool record.
  void fillOrderedEdge(OrderedEdge& record, ActiveEdge* edge) const;
  // Activation's insertion and the sort on the arrays while they are the
  // order.
  void insertOrderedEdge(ActiveEdge* edge);
  void sortOrderedEdges();
  void moveEdgeBefore(ActiveEdge* edge, ActiveEdge* place);
  // processRow's steps: one crossing, the removal of an edge that ended,
  // the walk on the x arrays.
  void crossEdge(ActiveEdge& edge);
  void unlinkEndedEdge(ActiveEdge* edge);
  void processOrderedEdges();
  // The arrays of the walk, read once a row.
  struct OrderedWalk {
    int32_t* xs;
    int32_t* slots;
    OrderedEdge* records;
  };
  void walkOrderedEdge(const OrderedWalk& walk, int32_t index, int32_t nextRow, int32_t& kept);
  // The crossing of a one-fill edge at x, even-odd (mask 0) or winding
  // (mask all ones, adding step to the count), as its handler does it,
  // without the call through the edge's handler.
  void crossOneFill(FillNode* fill, int32_t x, int32_t step, int32_t mask);
  // Notes that the fill went in or out of the active list.
  void noteToggle(FillNode& fill) {
    if (pendingToggle == nullptr)
      pendingToggle = &fill;
    else
      knownStack = nullptr;
  }
  // The stored stack of the visible fills of the active list, taken from
  // the transitions of the last one when a single fill changed since.
  FillStack* currentVisibleStack();
  // The visible stack of the active fills, top-most first; its size.
  int32_t collectVisibleStack(FillNode** stack) const;
};

namespace coverage_interval {

static_assert(offsetof(CoverageInterval, x1) == 4 && offsetof(CoverageInterval, stack) == 8 &&
                  offsetof(CoverageInterval, hash) == 16 && offsetof(CoverageInterval, count) == 20 &&
                  offsetof(CoverageInterval, flags) == 21 && offsetof(CoverageInterval, colour) == 24 &&
                  sizeof(CoverageInterval) == 32 && sizeof(CoverageSum) == 8,
              "an interval is four words: its ends, its stack, the stack's hash, count and flags, its colour");
static_assert(offsetof(FillStack, count) == offsetof(FillStack, hash) + 4, "a stack's count follows its hash");

// An interval's ends, x0 in the low half, kept in a vector register: the
// recording's general registers are all taken, and the ends would be
// written to the stack and read back.
inline __m128i ends(int32_t x0, int32_t x1) {
  __m128i both = _mm_unpacklo_epi32(_mm_cvtsi32_si128(x0), _mm_cvtsi32_si128(x1));
  // Made here, not where the interval is written.
  asm("" : "+x"(both));
  return both;
}

// Writes what makeInterval makes of a stack with its ends, its flags
// (intervalFlagsOf) and its colour, as two 16-byte stores: the fields
// stored one by one take about twice the instructions.
inline void store(CoverageInterval& interval, __m128i ends, const FillStack& stack, uint8_t flags,
                  const CoverageSum& colour) {
  uint64_t hashAndCount;
  std::memcpy(&hashAndCount, &stack.hash, sizeof hashAndCount);
  const uint64_t head = (hashAndCount & 0xFFFFFFFFFFull) | static_cast<uint64_t>(flags | kIntervalShows) << 40;
  const __m128i low = _mm_unpacklo_epi64(ends, _mm_cvtsi64_si128(static_cast<long long>(reinterpret_cast<uintptr_t>(&stack))));
  const __m128i high = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(head)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&colour)));
  auto* const to = reinterpret_cast<__m128i*>(&interval);
  _mm_storeu_si128(to, low);
  _mm_storeu_si128(to + 1, high);
}

}  // namespace coverage_interval

// The recording without a call. Most intervals follow the last one by a
// remembered transition to a stack of solid fills whose colour in this
// sub-row's form is kept and valid: they are recorded here, in the walk's
// own body; the others, and a full sub-row, take the full recording.
inline bool Rasterizer::recordFollowingInterval(int32_t x) {
  FillStack* const from = knownStack;
  const FillNode* const toggled = pendingToggle;
  const int32_t subRow = coverage.subRow;
  const int32_t count = coverage.counts[subRow];
  if (count >= coverage.fastRoom || toggled == nullptr || from == nullptr || from->complete == 0) return false;
  const int32_t x0 = paintX > clipScaled.xmin ? paintX : clipScaled.xmin;
  const int32_t x1 = x < clipScaled.xmax ? x : clipScaled.xmax;
  if (x0 >= x1) return false;
  const __m128i ends = coverage_interval::ends(x0, x1);
  FillStack* const stack = fillStacks.transition(*from, toggled);
  const uint8_t keptValid = coverage.fastColourBit;
  if (stack == nullptr || (stack->composedForms & keptValid) != keptValid) return false;
  const uint8_t flags = intervalFlagsOf(*stack);
  if ((flags & (kIntervalNonSolid | kIntervalNeedsBackground)) != 0) return false;
  assert(collectsActiveFills(*stack));
  knownStack = stack;
  pendingToggle = nullptr;
  paintX = x;
  coverage_interval::store(coverage.fastPart[count], ends, *stack, flags,
                           stack->composed[static_cast<int32_t>(coverage.colourForms[subRow])]);
  coverage.counts[subRow] = count + 1;
  return true;
}

inline void Rasterizer::paintCoverageTo(int32_t x) {
  // An empty list records nothing.
  if (activeFillsHead == nullptr) {
    paintX = x;
    return;
  }
  if (!recordFollowingInterval(x)) recordOtherInterval(x);
}
