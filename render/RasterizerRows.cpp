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
  forgetBucketsAhead();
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

  forgetBucketsAhead();
  freeCoverageStorage();
  releaseActiveEdges();
  clearActiveFills();
  freeErrorRows();
  rowReader = targetReader;
}

// The input edges were written when the shapes were added, long before
// their rows come, and their records have mostly left the caches by then;
// a bucket's chain cannot be fetched faster than one edge at a time, as
// each edge holds the address of the next. So each row starts the chain of
// the bucket kBucketsAhead rows on and takes each chain of the buckets
// between one edge further: a bucket's first kBucketsAhead edges are in the
// cache by its row.
void Rasterizer::prefetchBucketsAhead(int32_t bucket) {
  constexpr int32_t mask = kBucketsAhead - 1;
  for (int32_t ahead = 1; ahead < kBucketsAhead; ++ahead) {
    RasterEdge*& fetched = m_bucketsAhead[(bucket + ahead) & mask];
    if (fetched == nullptr) continue;
    fetched = fetched->bucketNext;
    __builtin_prefetch(fetched);
  }
  RasterEdge*& start = m_bucketsAhead[bucket & mask];
  start = bucket + kBucketsAhead < bucketCapacity ? rowBuckets[bucket + kBucketsAhead] : nullptr;
  __builtin_prefetch(start);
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

void Rasterizer::fillOrderedEdge(OrderedEdge& record, ActiveEdge* edge) const {
  record.edge = edge;
  record.fill0 = edge->fill0;
  record.endRow = edge->endRow;
  record.crossingStep = edge->crossingStep;
  record.crossingMask = edge->crossingMask;
  record.xAccumulator = edge->xAccumulator;
  record.kind = OrderedEdge::kPoolEdge;
  if (edge->crossing == EdgeCrossing::kCallHandler) return;
  switch (edge->step) {
    case EdgeStepper::kNone:  // lines whose slope is 0 step as lines by adding it
    case EdgeStepper::kLine:
      record.kind = OrderedEdge::kInlineLine;
      record.dx = edge->step == EdgeStepper::kLine ? edge->dx : 0;
      break;
    case EdgeStepper::kCurveExact:
    case EdgeStepper::kCurveRising:
      // A curve set up as rising keeps rising to its last row; the other
      // exact curves step on their pool records.
      if (edge->step == EdgeStepper::kCurveExact && disabledWalkGuard != DisabledWalkGuard::kRisingCurveSteps) break;
      record.kind = OrderedEdge::kInlineCurve;
      record.dx = edge->dx;
      record.ddx = edge->ddx;
      record.yAccumulator = static_cast<int32_t>(edge->yAccumulator);
      record.dy = static_cast<int32_t>(edge->dy);
      record.ddy = static_cast<int32_t>(edge->ddy);
      record.stepsLeft = static_cast<int16_t>(edge->stepsLeft);
      break;
    case EdgeStepper::kCurve: break;
  }
}

// The list is linked again in the arrays' order, and the inline edges'
// pool records take back their x and stepping state.
void Rasterizer::leaveEdgeOrder() {
  if (!edgeOrder.isValid()) return;
  ActiveEdge* previous = nullptr;
  const int32_t count = edgeOrder.count();
  for (int32_t i = 0; i < count; ++i) {
    const OrderedEdge& record = edgeOrder.record(i);
    ActiveEdge* edge = record.edge;
    if (record.kind != OrderedEdge::kPoolEdge) {
      edge->x = edgeOrder.xs()[i];
      edge->xAccumulator = record.xAccumulator;
    }
    if (record.kind == OrderedEdge::kInlineCurve) {
      edge->dx = record.dx;
      edge->yAccumulator = record.yAccumulator;
      edge->dy = record.dy;
      edge->stepsLeft = record.stepsLeft;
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

// insertActiveEdge's search, run on the x array: the place found is the
// same, as list and arrays hold the same order.
void Rasterizer::insertOrderedEdge(ActiveEdge* edge) {
  const int32_t count = edgeOrder.count();
  const int32_t* xs = edgeOrder.xs();
  const int32_t x = edge->x;
  int32_t at = 0;
  if (count > 0 && (m_lastInsertedIndex < 0 || lastInserted == nullptr)) {
    at = edgeOrder.firstAbove(0, x);
  } else if (count > 0) {
    const int32_t place = m_lastInsertedIndex;
    at = xs[place] <= x ? edgeOrder.firstAbove(place + 1, x) : edgeOrder.startOfRunAbove(place, x);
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

// The same pass on the x array.
void Rasterizer::sortOrderedEdges() { edgeOrder.sort(); }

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

// A record's line (the table starts on a line).
inline void prefetchRecord(const OrderedEdge* record) { __builtin_prefetch(record); }

// The exact stepper on an inline curve's record, in the form for curves
// whose steps rise and stay small.
inline int32_t stepInlineCurve(OrderedEdge& record, int32_t row) {
  return stepCurveRecord<curve_step::risingX>(record, row);
}

}  // namespace

// One edge of the walk on the arrays: its crossing, then its step to the
// next row or, when it ends, its removal. The arrays come as the walk's
// locals: read through the order, their addresses would be loaded again
// after each of the crossing's byte stores, which may alias anything.
inline void Rasterizer::walkOrderedEdge(const OrderedWalk& walk, int32_t i, int32_t nextRow, int32_t& kept) {
  const int32_t slot = walk.slots[i];
  OrderedEdge& record = walk.records[slot];
  int32_t x = walk.xs[i];
  if (record.kind != OrderedEdge::kPoolEdge) {
    crossOneFill(record.fill0, x, record.crossingStep, record.crossingMask);
    if (nextRow < record.endRow) {
      if (record.kind == OrderedEdge::kInlineLine) {
        record.xAccumulator += record.dx;
        x = static_cast<int32_t>((record.xAccumulator + 0x8000) >> 16);
      } else {
        x = stepInlineCurve(record, nextRow);
      }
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
    walk.xs[kept] = x;
    walk.slots[kept] = slot;
    ++kept;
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
  const OrderedWalk walk{edgeOrder.xs(), edgeOrder.slots(), edgeOrder.records()};
  const int32_t* const slots = walk.slots;
  const OrderedEdge* const records = walk.records;
  for (int32_t i = 0; i < count && i < kEdgesAhead; ++i) prefetchRecord(&records[slots[i]]);
  for (int32_t i = 0; i < count && i < kFillsAhead; ++i) prefetchFill(records[slots[i]].fill0);
  int32_t kept = 0;
  int32_t i = 0;
  for (; i + kEdgesAhead < count; ++i) {
    prefetchRecord(&records[slots[i + kEdgesAhead]]);
    prefetchFill(records[slots[i + kFillsAhead]].fill0);
    walkOrderedEdge(walk, i, nextRow, kept);
  }
  for (; i < count; ++i) {
    if (i + kFillsAhead < count) prefetchFill(records[slots[i + kFillsAhead]].fill0);
    walkOrderedEdge(walk, i, nextRow, kept);
  }
  edgeOrder.setCount(kept);
}

void Rasterizer::setRow(int32_t y) {
  uint8_t* row = nullptr;
  if (bits != nullptr && y >= 0 && y < height)
    row = bits + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * rowStride;
  RowContext::setRow(row, y);
}
