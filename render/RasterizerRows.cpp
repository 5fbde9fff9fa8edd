// The scanline loop: edge activation, the sort of the active edges, the crossing handlers and the processing of one sub-row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "render/FillNode.h"
#include "render/Rasterizer.h"
#include "render/RasterizerToggles.h"

namespace {

// Fetches both lines a fill's links, depth and state may lie on (a fill
// record is not aligned to the cache lines). The addresses are formed as
// integers: the fill may be null, and fetching is harmless at any address.
inline void prefetchFill(const FillNode* fill) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(fill);
  __builtin_prefetch(reinterpret_cast<const void*>(at + offsetof(FillNode, activeNext)));
  __builtin_prefetch(reinterpret_cast<const void*>(at + offsetof(FillNode, inState)));
}

// Links an edge into the active list by x. The search starts at the edge
// inserted last (edges of one bucket mostly arrive near each other); an
// edge goes after the edges of equal x.
void insertActiveEdge(ActiveEdge*& head, ActiveEdge*& lastInserted, ActiveEdge* edge) {
  if (head == nullptr) {
    edge->prev = edge->next = nullptr;
    head = lastInserted = edge;
    return;
  }
  ActiveEdge* place = lastInserted != nullptr ? lastInserted : head;
  if (place->x <= edge->x) {
    while (place->next != nullptr && place->next->x <= edge->x) place = place->next;
    edge->prev = place;
    edge->next = place->next;
    if (place->next != nullptr) place->next->prev = edge;
    place->next = edge;
  } else {
    while (place->prev != nullptr && place->prev->x > edge->x) place = place->prev;
    edge->next = place;
    edge->prev = place->prev;
    if (place->prev != nullptr)
      place->prev->next = edge;
    else
      head = edge;
    place->prev = edge;
  }
  lastInserted = edge;
}

}  // namespace

void Rasterizer::renderRows() {
  if (client != nullptr) client->flushPendingDrawing();
  if (target == nullptr || rowBuckets == nullptr || bucketCapacity < rowCount) return;
  const RowReader targetReader = rowReader;
  if (targetValid == 0) rowReader = readWhiteTransparentRow;

  const int32_t subRowMask = aaFactor - 1;
  const int32_t lastRow = std::min(clipScaled.ymax, (maxRow + subRowMask) & ~subRowMask);
  const int32_t firstRow = std::max(minRow & ~subRowMask, clipScaled.ymin);
  for (int32_t row = firstRow; row < lastRow; ++row) {
    currentRow = row;
    chooseEdgeOrder();
    activateRowEdges();
    sortActiveEdges();
    processRow();
    if (aaFactor > 1 && (row & subRowMask) == subRowMask) {
      accumulateCoverage();
      resetCoverageRow();
    }
    if ((row & 31) == 0 && client != nullptr) client->serviceSound();
  }

  freeCoverageStorage();
  releaseActiveEdges();
  clearActiveFills();
  freeErrorRows();
  rowReader = targetReader;
}

// The input edges were written when the shapes were added, long before
// their rows come, and their records and fills have mostly left the caches
// by then; each row fetches the first edges of the next buckets: the head
// of the bucket after next, and the second edge of the next one, whose head
// the row before fetched.
void Rasterizer::prefetchBucketsAhead(int32_t bucket) const {
  if (bucket + 1 < bucketCapacity && rowBuckets[bucket + 1] != nullptr) {
    __builtin_prefetch(rowBuckets[bucket + 1]->bucketNext);
    prefetchFill(rowBuckets[bucket + 1]->fill0);
  }
  if (bucket + 2 < bucketCapacity) __builtin_prefetch(rowBuckets[bucket + 2]);
}

void Rasterizer::activateRowEdges() {
  const int32_t bucket = currentRow - clipScaled.ymin;
  if (rowBuckets == nullptr || rowFunctions == nullptr || bucket < 0 || bucket >= bucketCapacity) return;
  const CurveStepping stepping = aaFactor == 1 ? CurveStepping::kNearestStep : CurveStepping::kExact;
  lastInserted = nullptr;
  m_lastInsertedIndex = -1;
  prefetchBucketsAhead(bucket);
  for (const RasterEdge* source = rowBuckets[bucket]; source != nullptr; source = source->bucketNext) {
    __builtin_prefetch(source->bucketNext);
    prefetchFill(source->fill0);
    void* block = edgePool.allocateBlock();
    if (block == nullptr) break;
    auto* edge = new (block) ActiveEdge;
    setupActiveEdge(*edge, *source, currentRow, stepping);
    edge->fill0 = source->fill0;
    edge->fill1 = source->fill1;
    edge->onCross = rowFunctions->crossingHandlers[source->rule];
    edge->crossing = edge->onCross == crossWindingEdge  ? EdgeCrossing::kWinding
                     : edge->onCross == crossOneFillEdge ? EdgeCrossing::kEvenOdd
                                                         : EdgeCrossing::kCallHandler;
    const bool winding = edge->crossing == EdgeCrossing::kWinding;
    edge->crossingStep = static_cast<int8_t>(winding ? raster_toggles::signOf(edge->direction) : 0);
    edge->crossingMask = static_cast<int8_t>(winding ? -1 : 0);
    if (edgeOrder.isValid() && !edgeOrder.reserve(edgeOrder.count() + 1)) leaveEdgeOrder();
    if (edgeOrder.isValid())
      insertOrderedEdge(edge);
    else
      insertActiveEdge(activeEdges, lastInserted, edge);
    ++m_activeEdgeCount;
  }
}

namespace {

// A list of a few dozen edges stays in the first-level cache, where walking
// it costs less than keeping the arrays; from some hundreds on, the arrays
// take less. The gap between the two keeps a row count that goes up and
// down from switching at every row.
constexpr int32_t kArraysFromEdges = 160;
constexpr int32_t kListBelowEdges = 96;

}  // namespace

void Rasterizer::chooseEdgeOrder() {
  if (edgeOrder.isValid()) {
    if (edgeOrder.count() < kListBelowEdges) leaveEdgeOrder();
    return;
  }
  if (m_activeEdgeCount < kArraysFromEdges || !edgeOrder.reserve(m_activeEdgeCount)) return;
  // A list of another length than the count is not the loop's own.
  int32_t length = 0;
  for (const ActiveEdge* edge = activeEdges; edge != nullptr && length <= m_activeEdgeCount; edge = edge->next) ++length;
  if (length != m_activeEdgeCount) return;
  edgeOrder.start();
  for (ActiveEdge* edge = activeEdges; edge != nullptr; edge = edge->next) fillOrderedEdge(edgeOrder.append(edge->x), edge);
  activeEdges = nullptr;
  lastInserted = nullptr;
}

void Rasterizer::fillOrderedEdge(OrderedEdge& record, ActiveEdge* edge) {
  record.edge = edge;
  record.fill0 = edge->fill0;
  record.endRow = edge->endRow;
  record.crossingStep = edge->crossingStep;
  record.crossingMask = edge->crossingMask;
  // Lines whose slope is 0 step as lines by adding it.
  const bool line = edge->step == EdgeStepper::kLine || edge->step == EdgeStepper::kNone;
  record.inlineLine = line && edge->crossing != EdgeCrossing::kCallHandler ? 1 : 0;
  record.xAccumulator = edge->xAccumulator;
  record.dx = edge->step == EdgeStepper::kLine ? edge->dx : 0;
}

// The list is linked again in the arrays' order, and the inline lines'
// pool records take back their x and accumulator.
void Rasterizer::leaveEdgeOrder() {
  if (!edgeOrder.isValid()) return;
  ActiveEdge* previous = nullptr;
  const int32_t count = edgeOrder.count();
  for (int32_t i = 0; i < count; ++i) {
    const OrderedEdge& record = edgeOrder.record(i);
    ActiveEdge* edge = record.edge;
    if (record.inlineLine != 0) {
      edge->x = edgeOrder.xs()[i];
      edge->xAccumulator = record.xAccumulator;
    }
    edge->prev = previous;
    edge->next = nullptr;
    if (previous != nullptr)
      previous->next = edge;
    else
      activeEdges = edge;
    previous = edge;
  }
  if (previous == nullptr) activeEdges = nullptr;
  // An activation that stops the arrays goes on searching from the edge
  // it inserted last, as on the list.
  m_lastInsertedIndex = -1;
  edgeOrder.stop();
}

namespace {

// The search from the first entry: it walks right while the next x is not
// above x, so it ends at the first entry above x (the list need not be in
// order: the edges moved since the last sort). Blocks of entries are
// tested at once, the loop within a block having no branch.
constexpr int32_t kSearchBlock = 8;

int32_t firstAbove(const int32_t* xs, int32_t count, int32_t x) {
  int32_t at = 0;
  for (; at + kSearchBlock <= count; at += kSearchBlock) {
    int32_t above = 0;
    for (int32_t k = 0; k < kSearchBlock; ++k) above |= xs[at + k] > x ? 1 : 0;
    if (above != 0) break;
  }
  while (at < count && xs[at] <= x) ++at;
  return at;
}

}  // namespace

// insertActiveEdge's search, run on the x array: the place found is the
// same, as list and arrays hold the same order.
void Rasterizer::insertOrderedEdge(ActiveEdge* edge) {
  const int32_t count = edgeOrder.count();
  const int32_t* xs = edgeOrder.xs();
  const int32_t x = edge->x;
  int32_t at = 0;
  if (count > 0 && (m_lastInsertedIndex < 0 || lastInserted == nullptr)) {
    at = firstAbove(xs, count, x);
  } else if (count > 0) {
    int32_t place = m_lastInsertedIndex;
    if (xs[place] <= x) {
      while (place + 1 < count && xs[place + 1] <= x) ++place;
      at = place + 1;
    } else {
      while (place > 0 && xs[place - 1] > x) --place;
      at = place;
    }
  }
  fillOrderedEdge(edgeOrder.insertAt(at, x), edge);
  lastInserted = edge;
  m_lastInsertedIndex = at;
}

// Unlinks an edge that follows `place` in the list and links it in just
// before `place`.
inline void Rasterizer::moveEdgeBefore(ActiveEdge* edge, ActiveEdge* place) {
  ActiveEdge* next = edge->next;
  edge->prev->next = next;
  if (next != nullptr) next->prev = edge->prev;
  edge->prev = place->prev;
  edge->next = place;
  if (place->prev != nullptr)
    place->prev->next = edge;
  else
    activeEdges = edge;
  place->prev = edge;
}

void Rasterizer::sortActiveEdges() {
  // Edges move only a little from row to row, so the list is nearly in
  // order. Each edge with a smaller x than the one before it moves back to
  // after the last edge whose x is not greater: the stable order that
  // swapping neighbours gives, in one pass.
  if (edgeOrder.isValid()) {
    sortOrderedEdges();
    return;
  }
  if (activeEdges == nullptr) return;
  for (ActiveEdge* edge = activeEdges->next; edge != nullptr;) {
    ActiveEdge* next = edge->next;
    ActiveEdge* place = edge->prev;
    if (place->x > edge->x) {
      while (place->prev != nullptr && place->prev->x > edge->x) place = place->prev;
      moveEdgeBefore(edge, place);
    }
    edge = next;
  }
}

namespace {

// Whether any of the `kOrderBlock` entries from `at` on has an x below the
// one before it. Most neighbours are in order, so a block of them is
// tested at once, four lanes at a time in the compiler's generic vectors,
// without a branch within it.
constexpr int32_t kOrderBlock = 8;
using OrderLanes = int32_t __attribute__((vector_size(16)));

inline OrderLanes loadLanes(const int32_t* at) {
  OrderLanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

inline bool blockOutOfOrder(const int32_t* xs, int32_t at) {
  const OrderLanes below =
      (loadLanes(xs + at - 1) > loadLanes(xs + at)) | (loadLanes(xs + at + 3) > loadLanes(xs + at + 4));
  uint64_t halves[2];
  std::memcpy(halves, &below, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

// The same pass on the x array. Moving an entry back changes only the
// entries up to its own, so the pass goes on after it; blocks whose
// neighbours are all in order are passed whole.
void Rasterizer::sortOrderedEdges() {
  const int32_t count = edgeOrder.count();
  const int32_t* xs = edgeOrder.xs();
  int32_t i = 1;
  while (i < count) {
    if (i + kOrderBlock <= count && !blockOutOfOrder(xs, i)) {
      i += kOrderBlock;
      continue;
    }
    const int32_t end = i + kOrderBlock < count ? i + kOrderBlock : count;
    for (; i < end; ++i)
      if (xs[i - 1] > xs[i]) edgeOrder.moveBack(i);
  }
}

// ---- Crossing handlers ------------------------------------------------------

void Rasterizer::toggleBelowOpaque(FillNode& fill, int32_t x, bool in) {
  if (in)
    insertActiveFill(fill, x);
  else
    removeActiveFill(fill, x);
}

void Rasterizer::crossTwoFillEdge(RowContext& context, ActiveEdge* edge) {
  auto& rasterizer = static_cast<Rasterizer&>(context);
  rasterizer.toggleFill(edge->fill0, edge->x);
  rasterizer.toggleFill(edge->fill1, edge->x);
}

void Rasterizer::crossOneFillEdge(RowContext& context, ActiveEdge* edge) {
  static_cast<Rasterizer&>(context).crossOneFill(edge->fill0, edge->x, 0, 0);
}

void Rasterizer::crossWindingEdge(RowContext& context, ActiveEdge* edge) {
  static_cast<Rasterizer&>(context).crossOneFill(edge->fill0, edge->x, raster_toggles::signOf(edge->direction), -1);
}

// Both rules in one body: the fill goes in when it was out and out when its
// new state is 0. An even-odd fill flips between out and in (a count left
// by a winding edge goes out); a winding fill adds the sign of the edge's
// direction, so that the 8-bit count reaches 0 exactly when the fill is
// taken out, and an edge without a direction changes nothing. `mask`
// chooses the rule: all ones winding (adding `step`), 0 even-odd.
[[gnu::always_inline]] inline void Rasterizer::crossOneFill(FillNode* fill, int32_t x, int32_t step, int32_t mask) {
  if (fill == nullptr) return;
  const int32_t count = fill->inState;
  // Both states are formed and the mask chooses one: half the edges of a
  // scene of both rules take the other rule than the edge before, so a
  // branch on it would be mispredicted half the time.
  int32_t out = count == 0 ? 1 : 0;
  // Whether the fill was out is as likely one way as the other along a
  // row: hidden from the compiler here, it is not branched on before the
  // toggle's painting, which either way does the same.
  asm("" : "+r"(out));
  const auto next = static_cast<int8_t>(((count + step) & mask) | (out & ~mask));
  if (out != (next == 0 ? 1 : 0)) toggleActiveFill(*fill, x, out != 0, true);
  fill->inState = next;
}

// The one-fill rules are taken here without the call through the handler:
// half the edges of a scene of both rules would otherwise jump to the other
// handler than the edge before.
inline void Rasterizer::crossEdge(ActiveEdge& edge) {
  if (edge.crossing != EdgeCrossing::kCallHandler)
    crossOneFill(edge.fill0, edge.x, edge.crossingStep, edge.crossingMask);
  else
    edge.onCross(*this, &edge);
}

// Unlinks an edge that ends at the next row and gives it back to its page.
inline void Rasterizer::unlinkEndedEdge(ActiveEdge* edge) {
  ActiveEdge* next = edge->next;
  if (edge->prev != nullptr)
    edge->prev->next = next;
  else
    activeEdges = next;
  if (next != nullptr) next->prev = edge->prev;
  returnBlockToPage(edge);
  --m_activeEdgeCount;
}

void Rasterizer::processRow() {
  if (aaFactor == 1) {
    setRow(currentRow);
    paintX = clip.xmin;
  } else {
    beginCoverageSubRow(currentRow & (aaFactor - 1));
    paintX = clipScaled.xmin;
  }
  clearActiveFills();

  if (edgeOrder.isValid()) {
    processOrderedEdges();
    return;
  }
  const int32_t nextRow = currentRow + 1;
  for (ActiveEdge* edge = activeEdges; edge != nullptr;) {
    ActiveEdge* next = edge->next;
    // The next crossing's fill and edge are fetched while this one is
    // handled: the walk is otherwise bound by their loads.
    if (next != nullptr) {
      __builtin_prefetch(next->fill0);
      __builtin_prefetch(next->next);
    }
    crossEdge(*edge);
    if (nextRow < edge->endRow) {
      stepActiveEdge(*edge, nextRow);
    } else {
      unlinkEndedEdge(edge);
    }
    edge = next;
  }
  lastInserted = nullptr;
}

namespace {

// Edges and fills fetched ahead of the crossing: the records of the next
// edges, and for the nearer ones their fills.
constexpr int32_t kEdgesAhead = 8;
constexpr int32_t kFillsAhead = 3;

}  // namespace

// One edge of the walk on the arrays: its crossing, then its step to the
// next row or, when it ends, its removal.
inline void Rasterizer::walkOrderedEdge(int32_t i, int32_t nextRow, int32_t& kept) {
  const int32_t slot = edgeOrder.slots()[i];
  OrderedEdge& record = edgeOrder.records()[slot];
  int32_t x = edgeOrder.xs()[i];
  if (record.inlineLine != 0) {
    crossOneFill(record.fill0, x, record.crossingStep, record.crossingMask);
    if (nextRow < record.endRow) {
      record.xAccumulator += record.dx;
      x = static_cast<int32_t>((record.xAccumulator + 0x8000) >> 16);
    }
  } else {
    ActiveEdge& edge = *record.edge;
    crossEdge(edge);
    if (nextRow < record.endRow) {
      stepActiveEdge(edge, nextRow);
      x = edge.x;
    }
  }
  if (nextRow < record.endRow) {
    edgeOrder.keep(kept++, x, slot);
  } else {
    returnBlockToPage(record.edge);
    edgeOrder.freeSlot(slot);
    --m_activeEdgeCount;
  }
}

// processRow's walk on the arrays. The records are read in x order and
// fetched a few crossings early, with the fills they cross; the loop runs
// without the bounds of the fetches until the last edges. The kept edges
// are written back in their order, with their x at the next row.
void Rasterizer::processOrderedEdges() {
  const int32_t nextRow = currentRow + 1;
  const int32_t count = edgeOrder.count();
  const int32_t* const slots = edgeOrder.slots();
  const OrderedEdge* const records = edgeOrder.records();
  for (int32_t i = 0; i < count && i < kEdgesAhead; ++i) __builtin_prefetch(&records[slots[i]]);
  for (int32_t i = 0; i < count && i < kFillsAhead; ++i) prefetchFill(records[slots[i]].fill0);
  int32_t kept = 0;
  int32_t i = 0;
  for (; i + kEdgesAhead < count; ++i) {
    __builtin_prefetch(&records[slots[i + kEdgesAhead]]);
    prefetchFill(records[slots[i + kFillsAhead]].fill0);
    walkOrderedEdge(i, nextRow, kept);
  }
  for (; i < count; ++i) {
    if (i + kFillsAhead < count) prefetchFill(records[slots[i + kFillsAhead]].fill0);
    walkOrderedEdge(i, nextRow, kept);
  }
  edgeOrder.setCount(kept);
}

void Rasterizer::setRow(int32_t y) {
  uint8_t* row = nullptr;
  if (bits != nullptr && y >= 0 && y < height)
    row = bits + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * rowStride;
  RowContext::setRow(row, y);
}
