// The rasterizer's coverage runs at factors 2 and 4: the run pool, splitting runs and recording intervals, and the scalar resolution of a pixel row.
#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>

#include "render/CoverageResolve.h"
#include "render/CoverageRun.h"
#include "render/Rasterizer.h"
#include "render/RenderSimd.h"
#include "runtime/memory/Memory.h"

namespace {

// Chunks of fill stacks kept from one pixel row to the next: about 160 KB,
// well inside a core's second-level cache.
constexpr int32_t kKeptStackChunks = 4;

// The chunk table's last slot stays null.
constexpr int32_t kUsableChunks = kRunChunkSlots - 1;

// The resolution's arithmetic on packed words; the running pixel lives in
// the rasterizer's partial sums.
struct ScalarForm {
  Rasterizer& rasterizer;
  int32_t averageShift;

  CoverageSum colourSum(CoverageRun& run, int32_t px) {
    return coverage_run::colourSumScalar(rasterizer, run, px);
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

// ---- The run pool -------------------------------------------------------------

CoverageRun* Rasterizer::allocateRunFromNextChunk() {
  const int32_t index = runPool.chunkIndex + 1;
  if (runPool.chunks == nullptr || index >= kUsableChunks) return nullptr;
  CoverageRun* chunk = runPool.chunks[index];
  if (chunk == nullptr) {
    void* block = allocMemory(sizeof(CoverageRun) * kRunsPerChunk);
    if (block == nullptr) return nullptr;
    chunk = static_cast<CoverageRun*>(block);
    for (int32_t i = 0; i < kRunsPerChunk; ++i) new (chunk + i) CoverageRun;
    runPool.chunks[index] = chunk;
  }
  runPool.chunk = chunk;
  runPool.chunkIndex = index;
  runPool.capacity = kRunsPerChunk;
  runPool.used = 1;
  return clearedRun(chunk);
}

void Rasterizer::resetRunPool() {
  runPool.used = runPool.capacity;
  runPool.chunk = nullptr;
  runPool.chunkIndex = -1;
  runs = runCursor = nullptr;
  // The stacks and their transitions stay for the next pixel rows, which
  // mostly see the same ones, until they outgrow the fast caches.
  fillStacks.resetWhenAbove(kKeptStackChunks);
  knownStack = nullptr;
  pendingToggle = nullptr;
}

void Rasterizer::freeRunPool() {
  if (runPool.chunks != nullptr) {
    for (int32_t index = 0; index < kUsableChunks && runPool.chunks[index] != nullptr; ++index) {
      freeMemory(runPool.chunks[index]);
      runPool.chunks[index] = nullptr;
    }
  }
  resetRunPool();
  fillStacks.release();
}

// ---- Recording --------------------------------------------------------------

// Here rather than beside the other run operations, so that the recording
// loop below has it inline.
namespace coverage_run {

CoverageRun* split(Rasterizer& rasterizer, CoverageRun& run, int32_t x) {
  CoverageRun* right = rasterizer.allocateRun();
  if (right == nullptr) return nullptr;
  // The recorded lists are shared stacks: the copy takes the pointers.
  *right = run;
  right->x0 = x;
  run.x1 = x;
  run.next = right;
  return right;
}

}  // namespace coverage_run

#ifndef NDEBUG
namespace {

// A remembered transition holds what collecting the active list gives.
bool collectsTo(const FillStack& stack, FillNode* activeFills, int32_t movieVersion) {
  FillStack collected;
  coverage_run::collectVisibleFills(collected, activeFills, movieVersion);
  return collected.count == stack.count && sameFills(collected.fills, stack.fills, stack.count) &&
         collected.nonSolid == stack.nonSolid && collected.translucent == stack.translucent &&
         collected.needsBackground == stack.needsBackground && collected.complete == stack.complete;
}

}  // namespace
#endif

namespace {

// The visible stack collected from the active list and stored, remembered
// as the transition from `from` when there is one.
FillStack* collectCurrentStack(Rasterizer& rasterizer, FillStack* from) {
  FillStack* stack = rasterizer.fillStacks.candidate();
  if (stack == nullptr) return nullptr;
  coverage_run::collectVisibleFills(*stack, rasterizer.activeFillsHead, rasterizer.movieVersion);
  stack = stack->count != 0 ? rasterizer.fillStacks.intern(*stack) : nullptr;
  if (from != nullptr && stack != nullptr) FillStackStore::rememberTransition(*from, rasterizer.pendingToggle, stack);
  return stack;
}

}  // namespace

// Inline here, its one caller being the recording below; collecting is the
// slow path.
inline FillStack* Rasterizer::currentVisibleStack() {
  FillStack* const from = pendingToggle != nullptr && knownStack != nullptr && knownStack->complete != 0 ? knownStack : nullptr;
  FillStack* stack = from != nullptr ? FillStackStore::transition(*from, pendingToggle) : nullptr;
  if (stack == nullptr) stack = collectCurrentStack(*this, from);
  assert(stack == nullptr || collectsTo(*stack, activeFillsHead, movieVersion));
  knownStack = stack;
  pendingToggle = nullptr;
  return stack;
}

void Rasterizer::paintCoverageTo(int32_t x) {
  const int32_t start = paintX;
  paintX = x;
  if (activeFillsHead == nullptr || start >= x) return;
  CoverageRun* run = runCursor;
  while (run != nullptr && run->x1 <= start) run = run->next;
  runCursor = run;
  if (run == nullptr || run->x0 >= x) return;
  // When the pool is exhausted a run is left whole and takes the fills of
  // the first interval that reaches it in this sub-row; the cursor then
  // moves past it, so that no run records a sub-row twice.
  if (run->x0 < start) {
    if (CoverageRun* right = coverage_run::split(*this, *run, start)) run = right;
  }
  // Every run of the interval records the same stack, found once.
  FillStack* stack = currentVisibleStack();
  for (; run != nullptr && run->x0 < x; run = run->next) {
    if (run->x1 > x) {
      CoverageRun* right = coverage_run::split(*this, *run, x);
      coverage_run::recordStack(*run, stack);
      runCursor = right != nullptr ? right : run->next;
      return;
    }
    coverage_run::recordStack(*run, stack);
  }
  runCursor = run;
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
