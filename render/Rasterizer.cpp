// The rasterizer's context: its tables, target binding, row buckets, shapes and coordinate conversions.
#include "render/Rasterizer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "render/BlendModes.h"
#include "render/ColourTable.h"
#include "render/FillNode.h"
#include "render/PixelBuffer.h"
#include "render/RenderLayerStack.h"
#include "render/RendererRecords.h"
#include "runtime/memory/Revision.h"
#include "runtime/values/Numeric.h"

namespace {

constexpr int kReciprocal16Entries = 256;
constexpr int kReciprocal24Entries = 513;
constexpr int kSquareEntries = 258;

// Entry i is 255 * 256 / i rounded down, so multiplying by it and shifting right by 8 scales by
// about 255 / i; entry 255 is 256, a factor of one. The loop starts at 1 because 0 cannot divide,
// which leaves entry 0 at its initial zero.
constexpr std::array<int32_t, kReciprocal16Entries> kReciprocals16 = [] {
  std::array<int32_t, kReciprocal16Entries> table{};
  for (int i = 1; i < kReciprocal16Entries; ++i) table[i] = 65280 / i;
  return table;
}();

// With 513 entries 512 itself is a valid index; its entry is 0x1000000 / 512 = 32768.
constexpr std::array<int32_t, kReciprocal24Entries> kReciprocals24 = [] {
  std::array<int32_t, kReciprocal24Entries> table{};
  for (int i = 1; i < kReciprocal24Entries; ++i) table[i] = 0x1000000 / i;
  return table;
}();

constexpr std::array<uint16_t, kSquareEntries> kSquares = [] {
  std::array<uint16_t, kSquareEntries> table{};
  // From 256 on the square no longer fits 16 bits: 256 * 256 = 65536 would wrap to 0. Holding it
  // at 0xFFFF keeps the table from ever decreasing.
  for (int i = 0; i < kSquareEntries; ++i) table[i] = static_cast<uint16_t>(std::min(i * i, 0xFFFF));
  return table;
}();

static_assert(kReciprocals24[512] == 32768 && kReciprocals16[255] == 256 && kSquares[257] == 0xFFFF);

// Formats whose solid patterns are defined; 2-bit targets have none and
// are never bound.
bool isBindableFormat(int32_t format) { return format >= 0 && format <= 8 && format != 1; }

}  // namespace

const int32_t* reciprocalTable16() { return kReciprocals16.data(); }
const int32_t* reciprocalTable24() { return kReciprocals24.data(); }
const uint16_t* squaresTable() { return kSquares.data(); }

void readWhiteTransparentRow(RowContext&, int32_t x0, int32_t x1, Pixel64* out) {
  // The output is indexed from the span's start: out[0] is pixel x0, and x1 is excluded.
  for (int32_t x = x0; x < x1; ++x) out[x - x0] = Pixel64{255, 255, 255, 0};
}

// ---- Construction -----------------------------------------------------------

Rasterizer::Rasterizer(RendererRecords& records, RasterClient* rasterClient)
    : edgePool(sizeof(ActiveEdge)), host(&records), client(rasterClient) {
  indexedMode = 1;
  // The tables the rasterizer reads are constants; what the host needs from
  // it is its crossing handlers in the row-function table.
  const CrossingHandler handlers[3] = {crossTwoFillEdge, crossOneFillEdge, crossWindingEdge};
  records.setCrossingHandlers(handlers);
  rowFunctions = records.rowFunctionTable();
}

Rasterizer::~Rasterizer() {
  // The edge blocks go back here, in the body, because edgePool is destroyed as a member once the
  // body ends.
  releaseActiveEdges();
  freeMemory(rowBuckets);
  freeCoverageStorage();
  freeErrorRows();
}

void Rasterizer::releaseActiveEdges() {
  if (edgeOrder.isValid()) {
    for (int32_t i = 0; i < edgeOrder.count(); ++i) returnBlockToPage(edgeOrder.edge(i));
    // While the arrays hold the order they alone name the active edges. Dropping the list head
    // makes the loop below find nothing, so no block is returned twice.
    activeEdges = nullptr;
  }
  for (ActiveEdge* edge = activeEdges; edge != nullptr;) {
    ActiveEdge* next = edge->next;
    returnBlockToPage(edge);
    edge = next;
  }
  activeEdges = nullptr;
  lastInserted = nullptr;
  m_activeEdgeCount = 0;
  edgeOrder.stop();
}

void Rasterizer::clearActiveFills() {
  for (FillNode* fill = activeFillsHead; fill != nullptr;) {
    FillNode* next = fill->activeNext;
    fill->inState = 0;
    fill->activeNext = fill->activePrev = nullptr;
    fill = next;
  }
  activeFillsHead = activeFillsTail = nullptr;
  plainOpaqueActive = 0;
  // An empty active list is a known state, so recording can go on from the stored empty stack;
  // null would mean that nothing is known.
  knownStack = fillStacks.emptyList();
  pendingToggle = nullptr;
}

void Rasterizer::freeErrorRows() {
  freeMemory(currentErrors);
  freeMemory(nextErrors);
  currentErrors = nextErrors = nullptr;
  errorEntries = 0;
}

// ---- Target binding ---------------------------------------------------------

void Rasterizer::setTarget(PixelBuffer* buffer, const IntRect* clipRect, int32_t factor) {
  if (client != nullptr) movieVersion = client->runningVersion();
  // Any other value, such as 0 or 3, keeps the current factor; factorShift has a shift only for 2
  // and 4.
  if (factor == 1 || factor == 2 || factor == 4) aaFactor = factor;
  rowFunctions = host->rowFunctionTable();
  const bool bindable = buffer != nullptr && buffer->bits != nullptr && isBindableFormat(buffer->format) &&
                        rowFunctions != nullptr;
  if (bindable) {
    target = buffer;
    targetPalette = buffer->palette;
    bottomUp = buffer->bottomUp != 0;
    height = buffer->height;
    bits = buffer->bits;
    rowStride = buffer->rowBytes;
    format = buffer->format;
    targetWidth = buffer->width;
    palette = buffer->palette != nullptr ? &buffer->palette->colours : nullptr;
    inverseMap = buffer->palette != nullptr ? buffer->palette->inverseMap : nullptr;
    xOffset = 0;
    rowReader = rowFunctions->readers[format];
    rowWriter = rowFunctions->writerFor(format);
    indexConverter = rowFunctions->indexConverters[std::clamp(indexedMode, 0, 2)];
  } else {
    // Zero width and height make the clip empty and rowCount 0, so addEdges refuses every edge
    // until a usable target is bound.
    target = nullptr;
    targetPalette = nullptr;
    bits = nullptr;
    palette = nullptr;
    inverseMap = nullptr;
    height = 0;
    targetWidth = 0;
    rowReader = nullptr;
    rowWriter = nullptr;
    indexConverter = nullptr;
  }
  // Error rows are sized by the target's width.
  freeErrorRows();
  IntRect bounds{0, targetWidth, 0, height};
  clip = clipRect != nullptr ? IntRect::intersect(bounds, *clipRect) : bounds;
  if (rectCoversNothing(clip)) clip = IntRect{0, 0, 0, 0};
  clipScaled = IntRect{clip.xmin * aaFactor, clip.xmax * aaFactor, clip.ymin * aaFactor, clip.ymax * aaFactor};
  // The extra row takes edges that start exactly at the clip's bottom, which addEdges lets
  // through. For rows 10..110 at factor 4 the scaled clip is 40..440, and y0 = 440 goes to bucket
  // 400, the last of 401.
  const int64_t rows = static_cast<int64_t>(clip.ymax - clip.ymin) * aaFactor + 1;
  rowCount = rectHeight(clip) <= 0 ? 0 : static_cast<int32_t>(rows);
}

void Rasterizer::resetRows() {
  if (bucketCapacity < rowCount) {
    freeMemory(rowBuckets);
    rowBuckets = static_cast<RasterEdge**>(allocMemory(sizeof(RasterEdge*) * static_cast<size_t>(rowCount)));
    // After a failed allocation the capacity is 0, so addEdges buckets nothing and the next reset
    // tries again.
    bucketCapacity = rowBuckets != nullptr ? rowCount : 0;
  }
  // The state is cleared also when the buckets could not be had, so that
  // nothing of the last pass is rendered again.
  if (rowBuckets != nullptr) std::memset(rowBuckets, 0, sizeof(RasterEdge*) * static_cast<size_t>(bucketCapacity));
  forgetBucketsAhead();
  releaseActiveEdges();
  clearActiveFills();
  maxRow = 0;
  // These are the starting values for the min and max in addEdges, so the first bucketed edge
  // replaces both.
  minRow = INT32_MAX;
  edgesPending = 0;
  edgesPendingComplement = 0xFF;
  shapeSerial = 0;
}

// ---- Edges and shapes -------------------------------------------------------

int32_t Rasterizer::addEdges(RasterEdge* edges) {
  // A target with more rows than the buckets hold takes no edges until resetRows has grown them.
  if (edges == nullptr || rowBuckets == nullptr || rowCount == 0 || bucketCapacity < rowCount) return 0;
  int32_t bucketed = 0;
  for (RasterEdge* edge = edges; edge != nullptr; edge = edge->next) {
    if (isLaterRevision() && edge->fill0 == nullptr) {
      if (client != nullptr) client->raiseRenderFailure();
      // Edges bucketed before this one stay and are counted; the rest of the list is dropped.
      break;
    }
    if (edge->y0 > clipScaled.ymax || edge->y1 <= clipScaled.ymin) continue;
    // An edge without height covers no row (and a line's slope divides by
    // its height); a rule outside the three has no crossing handler.
    if (edge->y1 <= edge->y0 || edge->rule > static_cast<uint8_t>(EdgeRule::kWinding)) continue;
    minRow = std::min<int32_t>(minRow, edge->y0);
    maxRow = std::max<int32_t>(maxRow, edge->y1);
    // An edge that starts above the clip goes into the first bucket: with ymin 40, y0 = 25 gives
    // -15, held at 0.
    RasterEdge*& bucket = rowBuckets[std::max(edge->y0 - clipScaled.ymin, 0)];
    // The bucket has its own link, so the caller's list through next stays intact. The buckets
    // point at the caller's edges, which must live until the rows are rendered or reset.
    edge->bucketNext = bucket;
    bucket = edge;
    ++bucketed;
  }
  // Set even when no edge was bucketed, so the next flush still renders and resets.
  edgesPending = 1;
  edgesPendingComplement = 0;
  return bucketed;
}

namespace {

bool isInvisibleSolid(const FillNode& fill) {
  return fill.kind == static_cast<uint8_t>(FillKind::kSolid) && fill.colour.alpha == 0;
}

// A normal layer on top of the caller's stack, so that the shape's own fills
// are grouped apart from the layer's other content.
void pushNormalLayer(RenderLayerStack& layers, uint32_t serial) {
  // Reads the top layer, so the stack must not be empty; addShape passes none that is. Since the
  // pushed layer is normal, further fills of the same shape add no second one.
  if (layers.kinds[layers.count - 1] == static_cast<uint8_t>(BlendMode::kNormal) || layers.count >= kMaxRenderLayers)
    return;
  layers.ids[layers.count] = static_cast<int16_t>(serial >> 16);
  layers.kinds[layers.count] = static_cast<uint8_t>(BlendMode::kNormal);
  layers.entries[layers.count] = nullptr;
  ++layers.count;
}

}  // namespace

int32_t Rasterizer::addShape(RasterEdge* edges, FillNode* fills, FillNode* maskChain, RenderLayerStack* layers) {
  if (fills != nullptr) {
    bool allInvisible = true;
    for (FillNode* fill = fills; fill != nullptr && allInvisible; fill = fill->next)
      allInvisible = isInvisibleSolid(*fill);
    // Returning here uses up no shape serial and leaves the fills untouched. A null fill list does
    // not count as invisible: its edges are still bucketed.
    if (allInvisible) return 0;
  }
  const int32_t bucketed = addEdges(edges);
  if (layers != nullptr && layers->count == 0) layers = nullptr;
  if (layers != nullptr) {
    const uint32_t topId = static_cast<uint16_t>(layers->ids[layers->count - 1]);
    // Within layers the shape takes the top layer's id as its serial, whatever the count had
    // reached.
    shapeSerial = topId << 16 | (shapeSerial & 0xFFFF);
  }
  for (FillNode* fill = fills; fill != nullptr; fill = fill->next) {
    fill->maskChain = maskChain;
    // The high half orders shapes and the low half, kept, orders fills within one: serial
    // 0x00030000 and key 7 give 0x00030007.
    fill->depthKey = (shapeSerial & 0xFFFF0000u) | (fill->depthKey & 0xFFFF);
    fill->inState = 0;
    fill->activeNext = fill->activePrev = nullptr;
    fill_node::releaseLayerStack(*fill);
    if (layers == nullptr) continue;
    pushNormalLayer(*layers, shapeSerial);
    // Without memory for its copy the fill is drawn outside the layers.
    if (!fill_node::assignLayerStack(*fill, *layers)) continue;
    fill->blendMode = static_cast<uint8_t>(BlendMode::kNormal);
    fill_node::chooseLayeredOperations(*fill);
  }
  shapeSerial += 0x10000;
  return bucketed;
}

void Rasterizer::flush() {
  if (edgesPending == 0) return;
  // Rendering must come first, since resetRows empties the buckets and active lists it walks.
  renderRows();
  resetRows();
  targetValid = 1;
}

// ---- Coordinates ------------------------------------------------------------

namespace {

int32_t factorShift(int32_t factor) { return factor == 4 ? 2 : factor == 2 ? 1 : 0; }

}  // namespace

void Rasterizer::scaleRect(IntRect& rect) const { rect.scaleBy(aaFactor); }

void Rasterizer::scalePoint(IntPoint& point) const {
  point.x = wrappingMul32(point.x, aaFactor);
  point.y = wrappingMul32(point.y, aaFactor);
}

void Rasterizer::unscaleRect(IntRect& rect) const {
  const int32_t shift = factorShift(aaFactor);
  if (shift == 0 || rect.isEmpty()) return;
  // The shifts round down, also below zero: at factor 4, -3..9 becomes -1..2.
  rect = IntRect{rect.xmin >> shift, rect.xmax >> shift, rect.ymin >> shift, rect.ymax >> shift};
}

void Rasterizer::unscalePoint(IntPoint& point) const {
  const int32_t shift = factorShift(aaFactor);
  point.x >>= shift;
  point.y >>= shift;
}

void Rasterizer::unscaleMatrix(const Matrix2D& src, Matrix2D& dst) const {
  // The copy lets src and dst be the same matrix, as unscaleMatrixInPlace passes them.
  Matrix2D copy = src;
  if (aaFactor == 1) {
    dst = copy;
    return;
  }
  Matrix2D scale = client != nullptr && client->isVersion8Context()
                       ? Matrix2D::makeFloat(1.0f / static_cast<float>(aaFactor), 0, 0,
                                             1.0f / static_cast<float>(aaFactor), 0, 0)
                       : Matrix2D::makeFixed(0x10000 / aaFactor, 0, 0, 0x10000 / aaFactor, 0, 0);
  dst = Matrix2D::concat(&copy, &scale);
}

void Rasterizer::unscaleMatrixInPlace(Matrix2D& matrix) const { unscaleMatrix(matrix, matrix); }

// addShape reads its serial back from the top layer's id, so without this call the next shape on
// the same stack would reuse the old one.
void Rasterizer::nextLayerId(RenderLayerStack& layers) {
  if (layers.count > 0) layers.ids[layers.count - 1] = static_cast<int16_t>(shapeSerial >> 16);
  shapeSerial += 0x10000;
}
