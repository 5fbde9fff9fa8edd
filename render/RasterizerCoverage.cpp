// The rasterizer's coverage at factors 2 and 4: the interval storage, recording intervals, and the scalar resolution of a pixel row.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

#include "render/CoverageResolve.h"
#include "render/CoverageRun.h"
#include "render/FollowedList.h"
#include "render/Rasterizer.h"
#include "render/RenderSimd.h"
#include "render/RowFunctions.h"
#include "runtime/memory/Memory.h"

namespace {

// Chunks of fill stacks kept from one pixel row to the next: about 160 KB,
// well inside a core's second-level cache.
constexpr int32_t kKeptStackChunks = 4;

// Intervals a sub-row can record before the storage first grows: a pixel
// row of a busy frame paints some hundreds.
constexpr int32_t kFirstIntervalCapacity = 256;

// The resolution's arithmetic on packed words; the running pixel lives in
// the rasterizer's partial sums.
struct ScalarForm {
  Rasterizer& rasterizer;
  int32_t averageShift;

  CoverageSum colourSum(CoverageRun& run, int32_t px) {
    return coverage_run::colourSumScalar(rasterizer, run, px);
  }
  CoverageSum uniformSum(CoverageRun& run) { return coverage_run::uniformSumScalar(run); }
  static CoverageSum keptSum(const CoverageSum& sum) { return sum; }
  static CoverageSum keptSum(const CoverageRun& run) { return run.keptSum; }
  bool solidColour(FillStack& stack, CoverageSum& colour) {
    colour = coverage_run::composedSolid(stack, ComposeForm::kScalar);
    return coverage_run::isValidColour(colour);
  }
  static constexpr ComposeForm form() { return ComposeForm::kScalar; }
  // Rasterizer::composeStack of a list; in place for a list of plain
  // translucent solid fills on the 32-bit reader and writer, where it reads
  // each pixel, lays every fill on it bottom first by the constant over
  // rule of the span compositing and writes it back: the lanes the reader,
  // the span compositing and the writer make, without the passes over a
  // span buffer between them.
  void composeList(int32_t p0, int32_t p1, FillStack& list) {
    if (list.spanRule == kSpanRuleUnknown) list.spanRule = coverage_run::spanRuleOf(list);
    const bool plainOver = list.spanRule == kSpanRulePlainOver ||
                           rasterizer.coverage.disabledGuard == CoverageIntervals::DisabledGuard::kPlainOverLists;
    if (!plainOver || list.fills[list.count - 1]->blendMode == 0 ||
        rasterizer.rowReader != readRow32 || rasterizer.rowWriter != writeRow32 || renderUsesVectorPath()) {
      rasterizer.composeStack(p0, p1, list.fills, list.count);
      return;
    }
    const int32_t count = list.count;
    uint32_t lows[kCoverageListEntries], highs[kCoverageListEntries], factors[kCoverageListEntries];
    for (int32_t i = 0; i < count; ++i) {
      const Pixel64& colour = list.fills[count - 1 - i]->colour;
      lows[i] = colour.blue | static_cast<uint32_t>(colour.green) << 16;
      highs[i] = colour.red | static_cast<uint32_t>(colour.alpha) << 16;
      factors[i] = 256u - colour.alpha;
    }
    const bool opaqueTarget = rasterizer.format == 7;
    uint8_t* at = rasterizer.rowPointer + (static_cast<ptrdiff_t>(p0) + rasterizer.xOffset) * 4;
    for (int32_t px = p0; px < p1; ++px, at += 4) {
      uint32_t low = at[0] | static_cast<uint32_t>(at[1]) << 16;
      uint32_t high = at[2] | static_cast<uint32_t>(opaqueTarget ? 255 : at[3]) << 16;
      for (int32_t i = 0; i < count; ++i) {
        low = lows[i] + (((low * factors[i]) >> 8) & 0x00FF00FF);
        high = highs[i] + (((high * factors[i]) >> 8) & 0x00FF00FF);
      }
      const uint32_t v = (low & 255) | (low >> 16 & 255) << 8 | (high & 255) << 16 | (high >> 16 & 255) << 24;
      std::memcpy(at, &v, sizeof v);
    }
  }
  // Each pixel's sum is laid over the row by the over rule, as the 32-bit
  // reader, storePixel and writer lay it; a pixel of no colour is left as
  // it is.
  template <int32_t Factor>
  CoverageSum resolveColumns(int32_t p0, int32_t p1, CoverageSum* columns, CoverageSum running) {
    const int32_t shift = 2 * averageShift;
    uint8_t* at = rasterizer.rowPointer + (static_cast<ptrdiff_t>(p0) + rasterizer.xOffset) * 4;
    uint64_t run = coverage_columns::numberOf(running);
    for (int32_t px = p0; px < p1; ++px, at += 4, columns += Factor) {
      uint64_t sumNumber = 0;
      for (int32_t i = 0; i < Factor; ++i) {
        run += coverage_columns::numberOf(columns[i]);
        sumNumber += run;
        columns[i] = CoverageSum{};
      }
      CoverageSum sum;
      coverage_columns::setNumber(sum, sumNumber);
      const uint32_t sumLow = sum.low, sumHigh = sum.high;
      if ((sumLow | sumHigh) == 0) continue;
      const uint32_t low = (sumLow >> shift) & 0x00FF00FF;
      const uint32_t high = (sumHigh >> shift) & 0x00FF00FF;
      const uint32_t factor = 256 - (high >> 16);
      const uint32_t belowLow = at[0] | static_cast<uint32_t>(at[1]) << 16;
      const uint32_t belowHigh = at[2] | static_cast<uint32_t>(at[3]) << 16;
      const uint32_t outLow = low + (((belowLow * factor) >> 8) & 0x00FF00FF);
      const uint32_t outHigh = high + (((belowHigh * factor) >> 8) & 0x00FF00FF);
      const uint32_t v = (outLow & 255) | (outLow >> 16 & 255) << 8 | (outHigh & 255) << 16 | (outHigh >> 16 & 255) << 24;
      std::memcpy(at, &v, sizeof v);
    }
    coverage_columns::setNumber(running, run);
    return running;
  }
  static void clearColumns(int32_t n, CoverageSum* columns) {
    for (int32_t i = 0; i < n; ++i) columns[i] = CoverageSum{};
  }

  void addPartial(int32_t px, int32_t n, const CoverageSum& sum) {
    if (rasterizer.partialX != px) {
      rasterizer.flushCoveragePixel();
      rasterizer.partialX = px;
    }
    rasterizer.partialSums[0] += sum.low * static_cast<uint32_t>(n);
    rasterizer.partialSums[1] += sum.high * static_cast<uint32_t>(n);
  }
  void flushPartial() { rasterizer.flushCoveragePixel(); }
  Pixel64 average(const CoverageSum& sum) const {
    const uint32_t low = (sum.low >> averageShift) & 0x00FF00FF;
    const uint32_t high = (sum.high >> averageShift) & 0x00FF00FF;
    return Pixel64{static_cast<uint16_t>(low), static_cast<uint16_t>(low >> 16), static_cast<uint16_t>(high),
                   static_cast<uint16_t>(high >> 16)};
  }
};

}  // namespace

// ---- Interval storage ----------------------------------------------------------

namespace {

// The limits of the recording without a call for the current sub-row.
void setFastLimits(CoverageIntervals& coverage) {
  using Guard = CoverageIntervals::DisabledGuard;
  const bool roomGuardOff = coverage.disabledGuard == Guard::kRoomInThePart && coverage.capacity > 0;
  coverage.fastRoom = coverage.capacity + (roomGuardOff ? 1 : 0);
  coverage.fastPart = coverage.block != nullptr ? coverage.part(coverage.subRow) : nullptr;
  const int32_t form = static_cast<int32_t>(coverage.colourForms[coverage.subRow]);
  coverage.fastColourBit = coverage.disabledGuard == Guard::kKeptValidColour
                               ? 0
                               : static_cast<uint8_t>(1u << (form + coverage_run::kComposedValidShift));
}

}  // namespace

bool Rasterizer::growCoverageIntervals() {
  const int32_t capacity = coverage.capacity == 0 ? kFirstIntervalCapacity : 2 * coverage.capacity;
  if (capacity >= INT32_MAX / kCoverageSubRows / static_cast<int32_t>(sizeof(CoverageInterval))) return false;
  auto* block = static_cast<CoverageInterval*>(
      allocMemory(sizeof(CoverageInterval) * (static_cast<size_t>(capacity) + 1) * kCoverageSubRows));
  if (block == nullptr) return false;
  // Only the parts of the sub-rows recorded so far in this pixel row hold
  // anything.
  CoverageIntervals grown = coverage;
  grown.block = block;
  grown.capacity = capacity;
  for (int32_t subRow = 0; subRow <= coverage.subRow; ++subRow) {
    if (coverage.counts[subRow] == 0) continue;
    std::memcpy(grown.part(subRow), coverage.part(subRow),
                sizeof(CoverageInterval) * static_cast<size_t>(coverage.counts[subRow]));
  }
  freeMemory(coverage.block);
  coverage = grown;
  setFastLimits(coverage);
  return true;
}

void Rasterizer::beginCoverageSubRow(int32_t subRow) {
  coverage.subRow = subRow;
  coverage.counts[subRow] = 0;
  coverage.colourForms[subRow] = renderUsesVectorPath() ? ComposeForm::kVector : ComposeForm::kScalar;
  setFastLimits(coverage);
}

bool Rasterizer::prepareColumnSums() {
  // A pixel's sub-columns and the sub-column at the clip's right end.
  const int32_t pixels = clip.xmax - clip.xmin + 1;
  if (pixels > coverage.columnCapacity) {
    const size_t bytes = sizeof(CoverageSum) * kCoverageSubRows * static_cast<size_t>(pixels);
    void* block = allocMemory(bytes);
    if (block == nullptr) return false;
    std::memset(block, 0, bytes);
    freeMemory(coverage.columns);
    coverage.columns = static_cast<CoverageSum*>(block);
    coverage.columnCapacity = pixels;
  }
  // The spans alike on every sub-row are fewer than the intervals: each
  // starts where one of them does.
  int32_t intervals = 1;
  for (int32_t count : coverage.counts) intervals += count;
  if (intervals > coverage.spanCapacity) {
    const int32_t capacity = std::max(intervals, 2 * coverage.spanCapacity);
    void* block = allocMemory(sizeof(CoverageWholeSpan) * static_cast<size_t>(capacity));
    if (block == nullptr) return false;
    freeMemory(coverage.spans);
    coverage.spans = static_cast<CoverageWholeSpan*>(block);
    coverage.spanCapacity = capacity;
  }
  return true;
}

void Rasterizer::resetCoverageRow() {
  for (int32_t& count : coverage.counts) count = 0;
  coverage.subRow = 0;
  setFastLimits(coverage);
  coverage.complexIntervals = 0;
  // The stacks and their transitions stay for the next pixel rows, which
  // mostly see the same ones, until they outgrow the fast caches.
  fillStacks.resetWhenAbove(kKeptStackChunks);
  knownStack = nullptr;
  pendingToggle = nullptr;
}

void Rasterizer::freeCoverageStorage() {
  resetCoverageRow();
  freeMemory(coverage.block);
  coverage.block = nullptr;
  coverage.capacity = 0;
  setFastLimits(coverage);
  freeMemory(coverage.columns);
  coverage.columns = nullptr;
  coverage.columnCapacity = 0;
  freeMemory(coverage.spans);
  coverage.spans = nullptr;
  coverage.spanCapacity = 0;
  fillStacks.release();
}

// ---- Recording --------------------------------------------------------------

// A remembered transition holds what collecting the active list gives.
bool Rasterizer::collectsActiveFills(const FillStack& stack) const {
  FillStack collected;
  coverage_run::collectVisibleFills(collected, activeFillsHead, movieVersion);
  return collected.count == stack.count && sameFills(collected.fills, stack.fills, stack.count) &&
         collected.nonSolid == stack.nonSolid && collected.translucent == stack.translucent &&
         collected.needsBackground == stack.needsBackground && collected.complete == stack.complete;
}

namespace {

// The visible stack of the active list, stored, and remembered as the
// transition from `from` when there is one. A list that follows from
// `from` and the one fill that went in or out is looked up as such, and
// written out only when it is new; any other is collected.
FillStack* collectCurrentStack(Rasterizer& rasterizer, FillStack* from) {
  FillStackStore& store = rasterizer.fillStacks;
  const bool keepRoom = rasterizer.coverage.disabledGuard != CoverageIntervals::DisabledGuard::kRoomInTheFollowedList;
  coverage_run::FollowedList list;
  FillStack* stack;
  if (from != nullptr && coverage_run::followList(list, *from, *rasterizer.pendingToggle, rasterizer.activeFillsHead,
                                                  rasterizer.movieVersion, keepRoom)) {
    stack = store.find(list.hash, [&](const FillStack& stored) { return coverage_run::holdsList(stored, list); });
    if (stack == nullptr) {
      stack = store.candidate();
      if (stack == nullptr) return nullptr;
      coverage_run::writeList(*stack, list);
      stack = store.store(*stack);
    }
  } else {
    stack = store.candidate();
    if (stack == nullptr) return nullptr;
    coverage_run::collectVisibleFills(*stack, rasterizer.activeFillsHead, rasterizer.movieVersion);
    stack = stack->count != 0 ? store.intern(*stack) : nullptr;
  }
  if (from != nullptr && stack != nullptr) store.rememberTransition(*from, rasterizer.pendingToggle, stack);
  return stack;
}

}  // namespace

// Inline here, its one caller being the recording below; collecting is the
// slow path.
inline FillStack* Rasterizer::currentVisibleStack() {
  FillStack* const from = pendingToggle != nullptr && knownStack != nullptr && knownStack->complete != 0 ? knownStack : nullptr;
  FillStack* stack = from != nullptr ? fillStacks.transition(*from, pendingToggle) : nullptr;
  if (stack == nullptr) stack = collectCurrentStack(*this, from);
  // (A test of the followed list's room guard records the list the guard
  // keeps out.)
  assert(stack == nullptr || coverage.disabledGuard == CoverageIntervals::DisabledGuard::kRoomInTheFollowedList ||
         collectsActiveFills(*stack));
  knownStack = stack;
  pendingToggle = nullptr;
  return stack;
}

void Rasterizer::recordOtherInterval(int32_t x) {
  const int32_t start = paintX;
  paintX = x;
  const int32_t x0 = std::max(start, clipScaled.xmin);
  const int32_t x1 = std::min(x, clipScaled.xmax);
  if (x0 >= x1) {
    // Two fills that go in or out at one x leave nothing between them:
    // following the first by its remembered transition keeps the stack
    // known for the interval after the second.
    if (pendingToggle != nullptr) {
      FillStack* const from = knownStack;
      if (from == nullptr || from->complete == 0) return;
      FillStack* const stack = fillStacks.transition(*from, pendingToggle);
      if (stack == nullptr) return;
      knownStack = stack;
      pendingToggle = nullptr;
    }
    return;
  }
  const int32_t subRow = coverage.subRow;
  const int32_t count = coverage.counts[subRow];
  // Without room the interval is not recorded: its sub-row shows nothing
  // there, and the other sub-rows and intervals resolve as they are.
  if (count == coverage.capacity && !growCoverageIntervals()) return;
  FillStack* stack = currentVisibleStack();
  CoverageInterval interval = makeInterval(x0, x1, stack);
  // Rows of solid lists resolve from the intervals' colours; a list of
  // another kind, or whose colour is not a valid premultiplied colour,
  // has its row resolved through the runs.
  if ((interval.flags & (kIntervalNonSolid | kIntervalNeedsBackground)) != 0) {
    ++coverage.complexIntervals;
  } else if (stack != nullptr) {
    bool valid;
    interval.colour = coverage_run::composedSolid(*stack, coverage.colourForms[subRow], valid);
    if (!valid) ++coverage.complexIntervals;
  }
  coverage.part(subRow)[count] = interval;
  coverage.counts[subRow] = count + 1;
}

// ---- Resolution -------------------------------------------------------------

void Rasterizer::flushCoveragePixel() {
  if ((partialSums[1] >> 16) != 0) {
    const int32_t shift = aaFactor == 4 ? 4 : 2;
    const uint32_t low = (partialSums[0] >> shift) & 0x00FF00FF;
    const uint32_t high = (partialSums[1] >> shift) & 0x00FF00FF;
    storePixel(partialX, Pixel64{static_cast<uint16_t>(low), static_cast<uint16_t>(low >> 16),
                                 static_cast<uint16_t>(high), static_cast<uint16_t>(high >> 16)});
  }
  partialSums[0] = partialSums[1] = 0;
}

void Rasterizer::accumulateCoverageScalar() {
  ScalarForm form{*this, aaFactor == 4 ? 2 : 1};
  coverage_resolve::resolveRow(*this, form);
}

void Rasterizer::accumulateCoverage() {
  if (renderUsesVectorPath())
    accumulateCoverageVector();
  else
    accumulateCoverageScalar();
}
