// Tests of the rasterizer's context: tables, target binding, row buckets, shapes, flushing and coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "render/BlendModes.h"
#include "render/tests/PolygonScene.h"
#include "render/tests/RasterizerTestSupport.h"
#include "render/RenderLayerStack.h"
#include "render/RenderSimd.h"
#include "render/RowFunctions.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"

namespace {

using namespace raster_test;

TEST(Rasterizer, TablesHoldTheirValues) {
  const int32_t* r16 = reciprocalTable16();
  const int32_t* r24 = reciprocalTable24();
  const uint16_t* squares = squaresTable();
  // The checked entries of this table are 65280 / i: 65280 / 3 is 21760 and 65280 / 255 is 256.
  // Entry 0 has no quotient and holds 0.
  EXPECT_EQ(r16[0], 0);
  EXPECT_EQ(r16[1], 65280);
  EXPECT_EQ(r16[3], 21760);
  EXPECT_EQ(r16[255], 256);
  // Here the numerator is 0x1000000 and the quotient is cut to an integer: 16777216 / 3 gives
  // 5592405, and 16777216 / 512 gives 32768.
  EXPECT_EQ(r24[0], 0);
  EXPECT_EQ(r24[1], 0x1000000);
  EXPECT_EQ(r24[3], 5592405);
  EXPECT_EQ(r24[512], 32768);
  EXPECT_EQ(squares[0], 0);
  EXPECT_EQ(squares[255], 65025);
  // 256 x 256 is 65536, one more than a uint16_t holds, so the entries past 255 stay at 0xFFFF.
  // Wrapped, entries 256 and 257 would read 0 and 513.
  EXPECT_EQ(squares[256], 0xFFFF);
  EXPECT_EQ(squares[257], 0xFFFF);
}

TEST(Rasterizer, CrossingHandlersStayInTheHostTableAcrossRefills) {
  RendererRecords records;
  Rasterizer rasterizer(records, nullptr);
  // The table is fetched again after each override, so a refill for another path that lost the
  // handlers would show. kAuto comes last, which leaves the automatic choice in place for the
  // tests that follow.
  for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector, SimdPath::kAuto}) {
    setSimdPathOverride(path);
    const RowFunctionTable* table = records.rowFunctionTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->crossingHandlers[0], &Rasterizer::crossTwoFillEdge);
    EXPECT_EQ(table->crossingHandlers[1], &Rasterizer::crossOneFillEdge);
    EXPECT_EQ(table->crossingHandlers[2], &Rasterizer::crossWindingEdge);
    EXPECT_EQ(table->ready, 1);
  }
}

TEST(Rasterizer, ConstructionDefaults) {
  RendererRecords records;
  Rasterizer rasterizer(records, nullptr);
  EXPECT_EQ(rasterizer.aaFactor, 1);
  EXPECT_EQ(rasterizer.indexedMode, 1);
  EXPECT_EQ(rasterizer.solidMode, 1);
  EXPECT_EQ(rasterizer.targetValid, 0);
  // A minimum over no edges: the first bucketed edge can lower it to its own row. A flush puts the
  // same value back.
  EXPECT_EQ(rasterizer.minRow, INT32_MAX);
  // The coverage storage is allocated by the first render that needs it.
  EXPECT_EQ(rasterizer.coverage.block, nullptr);
  EXPECT_EQ(rasterizer.coverage.capacity, 0);
}

TEST(Rasterizer, SetTargetClipsAndCountsRows) {
  struct Case {
    const char* what;
    bool withClip;
    // The order of the fields is xmin, xmax, ymin, ymax, so {5, 20, 3, 13} spans columns 5 to 20
    // and rows 3 to 13.
    IntRect clipRect;
    int32_t factor;
    IntRect clip;
    // Sub-rows of the clip plus one: (13 - 3) x 2 + 1 is 21, and 30 x 4 + 1 is 121. The extra row
    // gives an edge that starts exactly on the clip's bottom a bucket. An empty clip has 0 rows,
    // not 1.
    int32_t rowCount;
  };
  const Case cases[] = {
      {"whole target", false, {}, 1, {0, 40, 0, 30}, 31},
      {"whole target, factor 4", false, {}, 4, {0, 40, 0, 30}, 121},
      {"inner clip, factor 2", true, {5, 20, 3, 13}, 2, {5, 20, 3, 13}, 21},
      {"clip reaching out", true, {-10, 100, 25, 70}, 4, {0, 40, 25, 30}, 21},
      {"clip beside the target", true, {50, 60, 0, 10}, 1, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    RasterFixture f(40, 30);
    f.rasterizer.setTarget(f.buffer.get(), c.withClip ? &c.clipRect : nullptr, c.factor);
    // The clip is cut to the buffer's bounds and stays in pixels whatever the factor; clipScaled
    // holds the same rectangle in sub-pixels. A clip with no part on the target becomes all zeros.
    EXPECT_EQ(f.rasterizer.clip, c.clip) << c.what;
    const IntRect scaled{c.clip.xmin * c.factor, c.clip.xmax * c.factor, c.clip.ymin * c.factor,
                         c.clip.ymax * c.factor};
    EXPECT_EQ(f.rasterizer.clipScaled, scaled) << c.what;
    EXPECT_EQ(f.rasterizer.rowCount, c.rowCount) << c.what;
    EXPECT_EQ(f.rasterizer.aaFactor, c.factor) << c.what;
  }
}

TEST(Rasterizer, SetTargetCopiesTheBufferAndItsRowFunctions) {
  RasterFixture f(40, 30);
  f.client.version = 6;
  f.rasterizer.setTarget(f.buffer.get(), nullptr, 0);  // 0 keeps the factor
  EXPECT_EQ(f.rasterizer.aaFactor, 1);
  EXPECT_EQ(f.rasterizer.movieVersion, 6);
  EXPECT_EQ(f.rasterizer.target, f.buffer.get());
  EXPECT_EQ(f.rasterizer.bits, f.buffer->bits);
  EXPECT_EQ(f.rasterizer.format, 8);
  EXPECT_EQ(f.rasterizer.xOffset, 0);
  // The expected reader follows the path in use, so the test holds on machines with and without
  // the vector path.
  EXPECT_EQ(f.rasterizer.rowReader, renderUsesVectorPath() ? &readRow32Vector : &readRow32);
  EXPECT_EQ(f.rasterizer.rowWriter, f.rasterizer.rowFunctions->writerFor(8));
  EXPECT_EQ(f.rasterizer.indexConverter, &indexOrdered);
  // A factor other than 1, 2 or 4 is not taken.
  f.rasterizer.setTarget(f.buffer.get(), nullptr, 3);
  // The factor 1 from before stays. The row arithmetic masks with factor - 1, which needs a power
  // of two.
  EXPECT_EQ(f.rasterizer.aaFactor, 1);
  // No buffer: nothing bound, no rows.
  f.rasterizer.setTarget(nullptr, nullptr, 2);
  EXPECT_EQ(f.rasterizer.target, nullptr);
  EXPECT_EQ(f.rasterizer.rowWriter, nullptr);
  EXPECT_EQ(f.rasterizer.rowCount, 0);
  // The factor is taken even when there is no buffer to bind, so it does not depend on the target.
  EXPECT_EQ(f.rasterizer.aaFactor, 2);
}

TEST(Rasterizer, TwoBitTargetsAreNotBound) {
  RasterFixture f(16, 8);
  BufferPtr twoBit(PixelBuffer::create(&f.records, 16, 8, PixelFormat::kIndexed2, nullptr, 0));
  // The buffer itself can be created, so it is the binding that turns it down below.
  ASSERT_NE(twoBit, nullptr);
  f.rasterizer.setTarget(twoBit.get(), nullptr, 1);
  // The result is the same as for a null buffer: the target the fixture had bound is dropped
  // rather than kept.
  EXPECT_EQ(f.rasterizer.target, nullptr);
  EXPECT_EQ(f.rasterizer.rowCount, 0);
}

TEST(Rasterizer, AddEdgesBucketsByFirstRowInsideTheClip) {
  RasterFixture f(40, 30);
  // Rows 10 to 20 give 11 buckets, and bucket b stands for row 10 + b.
  const IntRect clipRect{0, 40, 10, 20};
  f.rasterizer.setTarget(f.buffer.get(), &clipRect, 1);
  f.rasterizer.resetRows();
  SolidFill fill(f.rasterizer, opaque(255, 0, 0));
  struct Case {
    const char* what;
    int32_t y0, y1;
    int32_t bucket;  // -1: not bucketed
  };
  // The bucket is max(y0, 10) - 10: an edge from 12 goes to 2, one from 4 to 0, and one from 20 to
  // 10, the last bucket. An edge's y1 is exclusive, so one that ends at 10 has no row inside the
  // clip.
  const Case cases[] = {
      {"inside", 12, 15, 2},
      {"straddling the top", 4, 11, 0},
      {"ending at the clip's top", 2, 10, -1},
      {"starting at the clip's bottom", 20, 25, 10},
      {"below the clip", 21, 25, -1},
      {"without height", 14, 14, -1},
      {"upside down", 16, 13, -1},
  };
  for (const Case& c : cases) {
    // The edge list of the case before is gone by now, and the buckets may still point into it.
    // They have to be emptied before another edge is added.
    f.rasterizer.resetRows();
    EdgeList edges;
    RasterEdge& e = edges.line(3, c.y0, 9, c.y1, EdgeRule::kEvenOdd, &fill.node);
    e.y0 = static_cast<int16_t>(c.y0);  // kept as given, even when upside down
    e.y1 = static_cast<int16_t>(c.y1);
    const int32_t bucketed = f.rasterizer.addEdges(edges.head());
    EXPECT_EQ(bucketed, c.bucket >= 0 ? 1 : 0) << c.what;
    // The flag is set even for the cases where no edge reaches a bucket, so it says that edges
    // were given, not that there is something to draw.
    EXPECT_EQ(f.rasterizer.edgesPending, 1) << c.what;
    // Every bucket is looked at, not just the expected one. A case with bucket -1 matches no
    // index, so all of them must be null.
    for (int32_t b = 0; b < f.rasterizer.rowCount; ++b)
      EXPECT_EQ(f.rasterizer.rowBuckets[b], b == c.bucket ? &e : nullptr) << c.what << " bucket " << b;
    if (c.bucket >= 0) {
      // The range keeps the edge's own rows and is not cut to the clip: the straddling edge leaves
      // minRow at 4 although the clip starts at 10. A loop over the range has to apply the clip
      // itself, as renderOnTheList does.
      EXPECT_EQ(f.rasterizer.minRow, c.y0) << c.what;
      EXPECT_EQ(f.rasterizer.maxRow, c.y1) << c.what;
    }
  }
}

TEST(Rasterizer, AddEdgesChainsOneBucketAndTracksTheRowRange) {
  RasterFixture f(40, 30);
  SolidFill fill(f.rasterizer, opaque(255, 0, 0));
  EdgeList edges;
  edges.line(1, 5, 1, 9, EdgeRule::kEvenOdd, &fill.node);
  edges.line(7, 5, 7, 12, EdgeRule::kEvenOdd, &fill.node);
  edges.line(2, 3, 4, 25, EdgeRule::kEvenOdd, &fill.node);
  EXPECT_EQ(f.rasterizer.addEdges(edges.head()), 3);
  EXPECT_EQ(f.rasterizer.minRow, 3);
  EXPECT_EQ(f.rasterizer.maxRow, 25);
  // An edge is put in front of its bucket's chain, so the later of the two edges starting in row 5
  // is the head and points on to the earlier one. The clip starts at row 0 here, so bucket and row
  // have the same number.
  EXPECT_EQ(f.rasterizer.rowBuckets[5], &edges[1]);
  EXPECT_EQ(edges[1].bucketNext, &edges[0]);
  EXPECT_EQ(f.rasterizer.rowBuckets[3], &edges[2]);
  EXPECT_EQ(f.rasterizer.addEdges(nullptr), 0);
}

TEST(Rasterizer, LaterRevisionStopsBucketingAtAnEdgeWithoutFirstFill) {
  RasterFixture f(40, 30);
  SolidFill fill(f.rasterizer, opaque(255, 0, 0));
  EdgeList edges;
  edges.line(1, 5, 1, 9, EdgeRule::kEvenOdd, &fill.node);
  // This edge has a second fill but no first one, and it stands between two complete edges.
  edges.line(3, 5, 3, 9, EdgeRule::kTwoFill, nullptr, &fill.node);
  edges.line(7, 5, 7, 9, EdgeRule::kEvenOdd, &fill.node);
  const int32_t bucketed = f.rasterizer.addEdges(edges.head());
  // In the later revision the walk ends at the incomplete edge instead of skipping it, so the
  // third edge is lost as well: the count is 1, not 2, and the client hears of one failure.
  // Otherwise the missing fill does not matter at this stage and all three are bucketed.
  if (isLaterRevision()) {
    EXPECT_EQ(bucketed, 1);
    EXPECT_EQ(f.client.failures, 1);
  } else {
    EXPECT_EQ(bucketed, 3);
    EXPECT_EQ(f.client.failures, 0);
  }
}

TEST(Rasterizer, WithoutBucketsNothingIsBucketedAndTheFrameEndsCleanly) {
  RasterFixture f(40, 30);
  // A bigger clip than the buckets hold, and the allocation fails.
  RasterFixture g(40, 300);
  // The new clip needs 300 x 4 + 1 = 1201 buckets where the fixture's own target needs 31, so the
  // next reset has to allocate.
  f.rasterizer.setTarget(g.buffer.get(), nullptr, 4);
  // A countdown of 1 makes the very next allocation fail; setting it to 0 afterwards switches the
  // failures off again.
  setAllocationFailureCountdown(1);
  f.rasterizer.resetRows();
  setAllocationFailureCountdown(0);
  // The old, smaller buckets are not kept when the bigger allocation fails. Capacity and pointer
  // go to 0 and null together, so code that fills buckets can tell that there are none.
  EXPECT_EQ(f.rasterizer.bucketCapacity, 0);
  EXPECT_EQ(f.rasterizer.rowBuckets, nullptr);
  SolidFill fill(f.rasterizer, opaque(255, 0, 0));
  EdgeList edges;
  edges.polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, EdgeRule::kEvenOdd, &fill.node);
  // The polygon lies inside the clip, so the 0 comes from the missing buckets alone. The flush
  // after it must neither touch a pixel nor mark the target valid.
  EXPECT_EQ(f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr), 0);
  f.rasterizer.flush();
  EXPECT_EQ(f.rasterizer.targetValid, 0);
  EXPECT_EQ(g.pixel(0, 0), RasterFixture::kBackground);
  // The next reset gets buckets again.
  f.rasterizer.resetRows();
  // One failure is not lasting: the capacity of 0 is below the row count, so the reset allocates
  // once more.
  EXPECT_EQ(f.rasterizer.bucketCapacity, f.rasterizer.rowCount);
}

TEST(Rasterizer, ShapesOfInvisibleSolidFillsAddNothing) {
  RasterFixture f;
  SolidFill clear1(f.rasterizer, Pixel64{0, 0, 0, 0}), clear2(f.rasterizer, Pixel64{0, 0, 0, 0});
  clear1.node.next = &clear2.node;
  EdgeList edges;
  edges.polygon({{0, 0}, {10, 0}, {10, 10}}, EdgeRule::kEvenOdd, &clear1.node);
  // Both fills of the chain have alpha 0 and so cannot change a pixel. The shape is turned away
  // before its edges are seen, and it uses up no serial.
  EXPECT_EQ(f.rasterizer.addShape(edges.head(), &clear1.node, nullptr, nullptr), 0);
  EXPECT_EQ(f.rasterizer.edgesPending, 0);
  EXPECT_EQ(f.rasterizer.shapeSerial, 0u);
  // One visible fill among them adds the shape.
  SolidFill visible(f.rasterizer, Pixel64{0, 0, 0, 1});
  // The visible fill is the last of three, so the check must follow the chain to its end. Its
  // alpha of 1 with black colour lanes is enough to count as visible.
  clear2.node.next = &visible.node;
  // The triangle has three sides, but the one from (0, 0) to (10, 0) has no height and is not
  // bucketed, which leaves 2.
  EXPECT_EQ(f.rasterizer.addShape(edges.head(), &clear1.node, nullptr, nullptr), 2);
  EXPECT_EQ(f.rasterizer.edgesPending, 1);
}

TEST(Rasterizer, ShapesStackTheirFillsByShapeSerialThenDepth) {
  RasterFixture f;
  SolidFill a(f.rasterizer, opaque(1, 2, 3), 7), b(f.rasterizer, opaque(1, 2, 3), 0x12345);
  a.node.next = &b.node;
  SolidFill c(f.rasterizer, opaque(1, 2, 3), 2);
  FillNode mask;
  fill_node::init(mask, &f.rasterizer);
  EXPECT_EQ(f.rasterizer.addShape(nullptr, &a.node, nullptr, nullptr), 0);
  EXPECT_EQ(f.rasterizer.addShape(nullptr, &c.node, &mask, nullptr), 0);
  // The key is the shape serial in the upper 16 bits with the low 16 bits of the fill's depth
  // below it. Depth 0x12345 is cut to 0x2345, so that it cannot run into the serial. The second
  // shape's serial is 0x10000, which with depth 2 gives 0x00010002.
  EXPECT_EQ(a.node.depthKey, 0x00000007u);
  EXPECT_EQ(b.node.depthKey, 0x00002345u);
  EXPECT_EQ(c.node.depthKey, 0x00010002u);
  EXPECT_EQ(a.node.maskChain, nullptr);
  EXPECT_EQ(c.node.maskChain, &mask);
  // Both shapes had no edges and returned 0, yet each moved the serial on by 0x10000: fills are
  // stamped whether or not there are edges.
  EXPECT_EQ(f.rasterizer.shapeSerial, 0x20000u);
}

TEST(Rasterizer, ShapesInsideLayersCopyTheStackAboveANormalLayer) {
  RasterFixture f;
  RenderLayerStack layers;
  layers.count = 1;
  layers.kinds[0] = static_cast<uint8_t>(BlendMode::kMultiply);
  f.rasterizer.shapeSerial = 0x50000;
  // The id is the upper half of the current serial, 0x50000 >> 16 = 5, and the serial moves on to
  // 0x60000. Shapes after the layer therefore stack above it.
  f.rasterizer.nextLayerId(layers);
  EXPECT_EQ(layers.ids[0], 5);
  EXPECT_EQ(f.rasterizer.shapeSerial, 0x60000u);

  SolidFill fill(f.rasterizer, opaque(9, 9, 9), 3);
  f.rasterizer.addShape(nullptr, &fill.node, nullptr, &layers);
  // The shape serial restarts from the top layer's id.
  EXPECT_EQ(fill.node.depthKey, 0x00050003u);
  // The shape took its key from the layer's id, so it does not use up a serial of its own.
  EXPECT_EQ(f.rasterizer.shapeSerial, 0x60000u);
  // The top layer was a multiply layer, so a normal layer is pushed for the shape. It goes onto
  // the caller's stack, not just the fill's, and shares the id 5 of the layer below.
  ASSERT_EQ(layers.count, 2);
  EXPECT_EQ(layers.kinds[1], static_cast<uint8_t>(BlendMode::kNormal));
  EXPECT_EQ(layers.ids[1], 5);
  ASSERT_NE(fill.node.layerStack, nullptr);
  EXPECT_EQ(fill.node.layerStack->count, 2);
  EXPECT_EQ(fill.node.layerStack->kinds[0], static_cast<uint8_t>(BlendMode::kMultiply));
  EXPECT_EQ(fill.node.blendMode, 1);

  // A stack whose top is normal, or that is full, gets no further layer.
  f.rasterizer.addShape(nullptr, &fill.node, nullptr, &layers);
  // The normal layer pushed by the shape before is still on top, so it is used again and the stack
  // does not grow with every shape.
  EXPECT_EQ(layers.count, 2);
  RenderLayerStack full;
  full.count = kMaxRenderLayers;
  // The layers are not normal, so only the lack of room can stop another one from being pushed; a
  // push here would write past the arrays.
  for (int i = 0; i < kMaxRenderLayers; ++i) full.kinds[i] = static_cast<uint8_t>(BlendMode::kScreen);
  f.rasterizer.addShape(nullptr, &fill.node, nullptr, &full);
  EXPECT_EQ(full.count, kMaxRenderLayers);
  EXPECT_EQ(fill.node.layerStack->count, kMaxRenderLayers);
  // A later shape without layers drops the fill's copy.
  f.rasterizer.addShape(nullptr, &fill.node, nullptr, nullptr);
  EXPECT_EQ(fill.node.layerStack, nullptr);
}

TEST(Rasterizer, FlushWithoutEdgesLeavesTheTargetUntouched) {
  RasterFixture f;
  f.rasterizer.flush();
  EXPECT_EQ(f.rasterizer.targetValid, 0);
  EXPECT_EQ(f.client.drawingFlushes, 0);
  // Starting from 1 as well shows that an empty flush leaves the flag alone, rather than clearing
  // it or setting it to a fixed value.
  f.rasterizer.targetValid = 1;
  f.rasterizer.flush();
  EXPECT_EQ(f.rasterizer.targetValid, 1);
}

TEST(Rasterizer, FlushRendersResetsAndMarksTheTargetValid) {
  RasterFixture f;
  SolidFill fill(f.rasterizer, opaque(255, 0, 0));
  EdgeList edges;
  edges.polygon({{2, 2}, {6, 2}, {6, 6}, {2, 6}}, EdgeRule::kEvenOdd, &fill.node);
  // Only the two upright sides of the square are counted; the top and bottom have no height.
  EXPECT_EQ(f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr), 2);
  f.rasterizer.flush();
  EXPECT_EQ(f.rasterizer.targetValid, 1);
  EXPECT_EQ(f.client.drawingFlushes, 1);
  // From here on the checks are that flush leaves the state of a fresh frame: nothing pending, an
  // empty row range, the serial back at 0, no active edges or fills, and no bucket that still
  // points to an edge of this test.
  EXPECT_EQ(f.rasterizer.edgesPending, 0);
  EXPECT_EQ(f.rasterizer.minRow, INT32_MAX);
  EXPECT_EQ(f.rasterizer.maxRow, 0);
  EXPECT_EQ(f.rasterizer.shapeSerial, 0u);
  EXPECT_EQ(f.rasterizer.activeEdges, nullptr);
  EXPECT_EQ(f.rasterizer.activeFillsHead, nullptr);
  for (int32_t b = 0; b < f.rasterizer.rowCount; ++b) ASSERT_EQ(f.rasterizer.rowBuckets[b], nullptr);
  EXPECT_EQ(f.pixel(2, 2), 0xFFFF0000u);
  // The right and bottom ends are exclusive: the square covers pixels 2 to 5 both ways, so (2, 2)
  // is drawn and (6, 6) is not.
  EXPECT_EQ(f.pixel(6, 6), RasterFixture::kBackground);
}

TEST(Rasterizer, SortingOrdersByXAndKeepsEqualXInTheirOrder) {
  RendererRecords records;
  Rasterizer rasterizer(records, nullptr);
  struct Case {
    std::vector<int32_t> xs;
  };
  const Case cases[] = {{{}}, {{4}}, {{5, 3, 3, 1, 4}}, {{1, 2, 3}}, {{9, 8, 7, 6, 5, 4}}, {{2, 2, 1, 2, 0, 2}}};
  for (const Case& c : cases) {
    // The records are linked by hand in a vector, so the sort can be tried without buckets, fills
    // or a target. The vector keeps its size from here on, or the links would dangle.
    std::vector<ActiveEdge> edges(c.xs.size());
    for (size_t i = 0; i < edges.size(); ++i) {
      edges[i].x = c.xs[i];
      edges[i].direction = static_cast<int32_t>(i);  // remembers the original place
      edges[i].prev = i > 0 ? &edges[i - 1] : nullptr;
      edges[i].next = i + 1 < edges.size() ? &edges[i + 1] : nullptr;
    }
    rasterizer.activeEdges = edges.empty() ? nullptr : &edges[0];
    rasterizer.sortActiveEdges();
    std::vector<std::pair<int32_t, int32_t>> got, expected;
    const ActiveEdge* previous = nullptr;
    for (const ActiveEdge* e = rasterizer.activeEdges; e != nullptr; e = e->next) {
      // The backward links are checked along with the forward ones, since a sort that repairs only
      // next would still give the right sequence here.
      EXPECT_EQ(e->prev, previous);
      got.emplace_back(e->x, e->direction);
      previous = e;
    }
    for (size_t i = 0; i < edges.size(); ++i) expected.emplace_back(c.xs[i], static_cast<int32_t>(i));
    // std::stable_sort gives the reference. For {5, 3, 3, 1, 4} the pairs of x and original place
    // are (1, 3), (3, 1), (3, 2), (4, 4), (5, 0), so the two edges at 3 must not change places.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(got, expected);
    rasterizer.activeEdges = nullptr;  // the records are not the pool's
  }
}

TEST(Rasterizer, ActivationInsertsABucketsEdgesByX) {
  RasterFixture f(400, 8);
  SolidFill fill(f.rasterizer, opaque(1, 1, 1));
  std::mt19937 random(3);
  EdgeList edges;
  for (int i = 0; i < 200; ++i) {
    const int32_t x = static_cast<int32_t>(random() % 400);
    // The edges are upright and all start in row 2, so one bucket holds the 200 of them in an
    // order that has nothing to do with x.
    edges.line(x, 2, x, 6, EdgeRule::kEvenOdd, &fill.node);
  }
  ASSERT_EQ(f.rasterizer.addEdges(edges.head()), 200);
  // activateRowEdges takes the bucket of currentRow, so the row must be set first.
  f.rasterizer.currentRow = 2;
  f.rasterizer.activateRowEdges();
  int32_t count = 0;
  for (const ActiveEdge* e = f.rasterizer.activeEdges; e != nullptr; e = e->next, ++count) {
    if (e->next != nullptr) {
      ASSERT_LE(e->x, e->next->x);
    }
    // An even-odd edge gets the one-fill handler when it is activated.
    EXPECT_EQ(e->onCross, &Rasterizer::crossOneFillEdge);
  }
  // The full count shows that no edge was lost while it was linked into the list.
  EXPECT_EQ(count, 200);
  f.rasterizer.resetRows();  // gives the edges back to the pool
  EXPECT_EQ(f.rasterizer.activeEdges, nullptr);
}

// The scanline loop of a render keeps the active edges' order in arrays in
// place of the list; the activation, sort and walk on them must give the
// order and the x values the list's own steps give, ties of x and edges
// that cross included (their order decides the order of fills of equal
// depth).
TEST(Rasterizer, EdgeArraysKeepTheListsOrderThroughTiesAndCrossings) {
  constexpr int32_t kSize = 48;
  constexpr int kEdges = 160;
  for (uint32_t seed : {1u, 2u, 3u}) {
    // The fixtures are declared before the fills and edges, so they outlive them. Each has its own
    // fills and edges, because a render links these into its own buckets and active lists.
    RasterFixture plain(kSize, kSize), ordered(kSize, kSize);
    std::vector<std::unique_ptr<SolidFill>> plainFills, orderedFills;
    EdgeList plainEdges, orderedEdges;
    std::mt19937 random(seed);
    for (int i = 0; i < kEdges; ++i) {
      // Few columns and long edges of both slopes: many equal x, many
      // crossings from row to row, several edges starting in one row.
      const int32_t xa = static_cast<int32_t>(random() % 12), xb = static_cast<int32_t>(random() % 12);
      const int32_t ya = static_cast<int32_t>(random() % kSize), yb = static_cast<int32_t>(random() % kSize);
      // Level edges are skipped before the rule is drawn and before any fill is made, so both
      // scenes skip the same ones and their fills stay in step.
      if (ya == yb) continue;
      const auto rule = static_cast<EdgeRule>(random() % 3);
      const Pixel64 colour{20, 30, 40, 100};
      // The depths differ from edge to edge, so the key of an edge's first fill tells which edge
      // it is. That makes a swap of two edges with equal x visible.
      plainFills.push_back(std::make_unique<SolidFill>(plain.rasterizer, colour, static_cast<uint32_t>(i)));
      orderedFills.push_back(std::make_unique<SolidFill>(ordered.rasterizer, colour, static_cast<uint32_t>(i)));
      // A two-fill edge borrows the fill of the edge made just before it, so many fills are
      // entered and left by more than one edge. The first edge has none to borrow and passes null.
      FillNode* second = plainFills.size() > 1 ? &plainFills[plainFills.size() - 2]->node : nullptr;
      FillNode* orderedSecond = orderedFills.size() > 1 ? &orderedFills[orderedFills.size() - 2]->node : nullptr;
      plainEdges.line(xa, ya, xb, yb, rule, &plainFills.back()->node, rule == EdgeRule::kTwoFill ? second : nullptr);
      orderedEdges.line(xa, ya, xb, yb, rule, &orderedFills.back()->node,
                        rule == EdgeRule::kTwoFill ? orderedSecond : nullptr);
    }
    ASSERT_EQ(plain.rasterizer.addEdges(plainEdges.head()), ordered.rasterizer.addEdges(orderedEdges.head()));
    // Only this rasterizer switches to the arrays. It does so after bucketing and before the first
    // activation, while no edge is active in the list yet.
    ordered.rasterizer.edgeOrder.start();
    for (int32_t row = 0; row < kSize; ++row) {
      for (RasterFixture* f : {&plain, &ordered}) {
        f->rasterizer.currentRow = row;
        f->rasterizer.activateRowEdges();
        f->rasterizer.sortActiveEdges();
      }
      // If the arrays gave up and went back to the list, the checks below would compare the list
      // with itself.
      ASSERT_TRUE(ordered.rasterizer.edgeOrder.isValid());
      std::vector<uint32_t> plainOrder, orderedOrder;
      for (const ActiveEdge* e = plain.rasterizer.activeEdges; e != nullptr; e = e->next)
        plainOrder.push_back(e->fill0->depthKey);
      std::vector<int32_t> plainXs, orderedXs;
      for (const ActiveEdge* e = plain.rasterizer.activeEdges; e != nullptr; e = e->next) plainXs.push_back(e->x);
      // While the arrays are the order the list is not kept.
      EXPECT_EQ(ordered.rasterizer.activeEdges, nullptr);
      const ActiveEdgeOrder& order = ordered.rasterizer.edgeOrder;
      for (int32_t index = 0; index < order.count(); ++index) {
        orderedOrder.push_back(order.edge(index)->fill0->depthKey);
        orderedXs.push_back(order.xs()[index]);
      }
      // The comparison comes after the sort and before the walk, when the two orders must agree.
      // Checking order and x row by row shows the first row that goes wrong, where the final
      // pixels would only show that something did.
      ASSERT_EQ(plainOrder, orderedOrder) << "seed " << seed << " row " << row;
      ASSERT_EQ(plainXs, orderedXs) << "seed " << seed << " row " << row;
      plain.rasterizer.processRow();
      ordered.rasterizer.processRow();
    }
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) ASSERT_EQ(plain.pixel(x, y), ordered.pixel(x, y));
    // The edges and fills of this seed are destroyed before the rasterizers, so the resets let go
    // of them first.
    plain.rasterizer.resetRows();
    ordered.rasterizer.resetRows();
    EXPECT_FALSE(ordered.rasterizer.edgeOrder.isValid());
  }
}

// The edge arrays are had when a row first holds many edges and grown when
// one holds more; when either fails the list carries the render on to the
// same frame.
TEST(Rasterizer, WithoutRoomForTheEdgeArraysTheListRendersTheSameFrame) {
  constexpr int32_t kSize = 64;
  auto render = [](RasterFixture& f, std::vector<std::unique_ptr<SolidFill>>& fills, size_t failure) {
    EdgeList edges;
    std::mt19937 random(5);
    // 150 polygons spanning most rows: more than 256 edges are active at
    // once, so the arrays grow during the render.
    for (int i = 0; i < 150; ++i) {
      fills.push_back(std::make_unique<SolidFill>(f.rasterizer, Pixel64{10, 20, 30, 90}, static_cast<uint32_t>(i)));
      std::vector<IntPoint> points;
      // The corners alternate between rows 0 to 7 and rows 56 to 63, so all four sides of a
      // polygon cross the rows between. That makes 150 x 4 = 600 edges active at once.
      for (int k = 0; k < 4; ++k)
        points.push_back(IntPoint{static_cast<int32_t>(random() % kSize),
                                  k % 2 == 0 ? static_cast<int32_t>(random() % 8) : kSize - 1 - static_cast<int32_t>(random() % 8)});
      edges.polygon(points, i % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding, &fills.back()->node);
    }
    ASSERT_GT(f.rasterizer.addEdges(edges.head()), 0);
    // The countdown starts only after the fills and edges are built, so that it counts the
    // allocations of the flush and not those of the setup. A failure of 0 means none.
    setAllocationFailureCountdown(failure);
    f.rasterizer.flush();
    // What is left must be read before the countdown is switched off. Anything above 0 means that
    // the render made fewer allocations than expected and the wanted failure never happened.
    const size_t left = allocationFailureCountdown();
    setAllocationFailureCountdown(0);
    EXPECT_EQ(left, 0u) << "the failure " << failure << " was not reached";
  };
  RasterFixture reference(kSize, kSize);
  std::vector<std::unique_ptr<SolidFill>> referenceFills;
  render(reference, referenceFills, 0);
  // Without this the reference could have been drawn on the list throughout, and the failures
  // would prove nothing about the arrays.
  EXPECT_GT(reference.rasterizer.edgeOrder.capacity(), 0);
  // The render's allocations are the arrays' (two at a time).
  for (size_t failure = 1; failure <= 6; ++failure) {
    RasterFixture f(kSize, kSize);
    std::vector<std::unique_ptr<SolidFill>> fills;
    render(f, fills, failure);
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) ASSERT_EQ(f.pixel(x, y), reference.pixel(x, y)) << failure;
  }
}

// A scene whose rows move a render between the edge list and the arrays
// several times: bands of about 480 short edges between bands of some 40,
// while long lines, curves and two-fill edges cross every band. Some curves
// have their control point far below their ends, so that their first y
// difference passes 32 bits. Coordinates are pixels times the factor.
constexpr int32_t kBandedWidth = 96, kBandedHeight = 150;

// The generator has a fixed seed, so two calls with the same factor build the same scene. The
// rasterizer keeps pointers into fills and edges, so the caller must keep both alive until its
// rows are reset.
void addBandedScene(RasterFixture& f, std::vector<std::unique_ptr<SolidFill>>& fills, EdgeList& edges,
                    int32_t factor) {
  std::mt19937 random(11);
  auto fill = [&](uint16_t alpha) {
    // The arguments are evaluated before the vector grows, so the first fill gets depth 0 and each
    // later one a greater depth.
    fills.push_back(std::make_unique<SolidFill>(f.rasterizer, Pixel64{static_cast<uint16_t>(alpha / 3), 20, 30, alpha},
                                                static_cast<uint32_t>(fills.size())));
    return &fills.back()->node;
  };
  const int32_t k = factor;
  // Each band has 120 polygons of four sides, 480 edges, running from its first three rows to its
  // rows 25 to 27. Rows 28 to 49 and 78 to 99 are left to the long edges, and that is where the
  // render can return to the list.
  for (int32_t top : {0, 50, 100}) {
    for (int i = 0; i < 120; ++i) {
      std::vector<IntPoint> points;
      for (int c = 0; c < 4; ++c)
        points.push_back(IntPoint{static_cast<int32_t>(random() % (kBandedWidth * k)),
                                  k * top + k * (c % 2 == 0 ? static_cast<int32_t>(random() % 3) : 27 - static_cast<int32_t>(random() % 3))});
      edges.polygon(points, i % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding, fill(90));
    }
  }
  for (int i = 0; i < 12; ++i) {
    const int32_t xa = static_cast<int32_t>(random() % kBandedWidth), xb = static_cast<int32_t>(random() % kBandedWidth);
    const EdgeRule rule = i % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding;
    FillNode* own = fill(200);
    edges.line(k * xa, 0, k * xb, k * (kBandedHeight - 1), rule, own);
    // The second line is given from the bottom up and ends in row 1, one pixel below the start of
    // the first.
    edges.line(k * (kBandedWidth - 1 - xb), k * (kBandedHeight - 1), k * (kBandedWidth - 1 - xa), k, rule, own);
  }
  for (int i = 0; i < 4; ++i) {
    FillNode* own = fill(160);
    const int32_t x = 10 + 20 * i;
    const EdgeRule rule = i % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding;
    edges.curve(k * x, 0, k * (x + 30), k * 60, k * (x - 5), k * 140, rule, own);
    edges.curve(k * (x + 8), 0, k * (x - 20), k * 70, k * (x + 12), k * 140, rule, own);
    edges.line(k * (x + 3), k * 2, k * (x + 9), k * 145, EdgeRule::kTwoFill, own, fill(120));
  }
  for (int i = 0; i < 3; ++i) {
    FillNode* own = fill(180);
    const int32_t x = 20 + 25 * i, top = 40 + 30 * i;
    // The control point's y is 30000 at either factor; times the factor it would be 120000 at 4.
    // The curve's ends are just 25 rows apart, which makes its differences so large.
    edges.curve(k * x, k * top, k * (x + 40), 30000, k * (x + 6), k * (top + 25), EdgeRule::kEvenOdd, own);
    edges.line(k * (x + 10), k * top, k * (x + 14), k * (top + 25), EdgeRule::kEvenOdd, own);
  }
  ASSERT_GT(f.rasterizer.addEdges(edges.head()), 0);
  // The flag is set here so that both ways of rendering start from the same state, since the one
  // on the list does not go through flush.
  f.rasterizer.targetValid = 1;
}

// The scanline loop's steps on the list alone: renderRows's rows without
// its choice of the arrays.
void renderOnTheList(Rasterizer& r) {
  const int32_t subRowMask = r.aaFactor - 1;
  // maxRow is exclusive and is rounded up to a whole pixel row: at factor 4 the mask is 3, and 13
  // becomes 16. The first row is rounded down in the same way, 5 to 4. A pixel row cut short would
  // never reach the sub-row on which its coverage is drawn.
  const int32_t lastRow = std::min(r.clipScaled.ymax, (r.maxRow + subRowMask) & ~subRowMask);
  for (int32_t row = std::max(r.minRow & ~subRowMask, r.clipScaled.ymin); row < lastRow; ++row) {
    r.currentRow = row;
    r.activateRowEdges();
    r.sortActiveEdges();
    r.processRow();
    // At factor 4 sub-rows 3, 7, 11 and so on complete a pixel row. The coverage is drawn first
    // and emptied after, or the next pixel row would add to it. At factor 1 the mask is 0 and the
    // second test is always true, so the factor has to be tested as well.
    if (r.aaFactor > 1 && (row & subRowMask) == subRowMask) {
      r.accumulateCoverage();
      r.resetCoverageRow();
    }
  }
  // If this failed, the reference would not be a frame of the list alone.
  EXPECT_FALSE(r.edgeOrder.isValid());
  r.resetRows();
}

// While the arrays are the order, a one-fill line or curve keeps its x and
// stepping state in its array record alone; the list takes them back when
// the rows hold few edges again, and the arrays take them up once more when
// the rows are busy. The frame is the one the loop's steps draw on the list
// alone, at factor 1 (where curves step on their pool records) and 4.
TEST(Rasterizer, EdgesKeepTheirPlacesWhenTheRenderMovesBetweenListAndArrays) {
  for (int32_t factor : {1, 4}) {
    RasterFixture listOnly(kBandedWidth, kBandedHeight, factor), moving(kBandedWidth, kBandedHeight, factor);
    std::vector<std::unique_ptr<SolidFill>> listFills, movingFills;
    EdgeList listEdges, movingEdges;
    addBandedScene(listOnly, listFills, listEdges, factor);
    addBandedScene(moving, movingFills, movingEdges, factor);
    renderOnTheList(listOnly.rasterizer);
    moving.rasterizer.flush();
    // The capacity shows that the flush did use the arrays, so the two frames really come from
    // different ways of stepping.
    EXPECT_GT(moving.rasterizer.edgeOrder.capacity(), 0);
    int32_t drawn = 0;
    for (int32_t y = 0; y < kBandedHeight; ++y) {
      for (int32_t x = 0; x < kBandedWidth; ++x) {
        drawn += moving.pixel(x, y) != RasterFixture::kBackground;
        ASSERT_EQ(moving.pixel(x, y), listOnly.pixel(x, y)) << "factor " << factor << " at " << x << "," << y;
      }
    }
    // More than half of the 14400 pixels must be drawn, so that the frames are not equal for being
    // nearly empty.
    EXPECT_GT(drawn, kBandedWidth * kBandedHeight / 2);
  }
}

// A curve is stepped in its array record only when its remaining steps keep
// its y accumulator and differences within the record's 32 bits; the curves
// of the scene whose control point lies far below them do not, and stepped
// there without the guard they leave their places.
TEST(Rasterizer, CurvesWhoseStepsPassTheRecordsFieldsStepOnTheirPoolRecords) {
  constexpr int32_t kFactor = 4;
  RasterFixture listOnly(kBandedWidth, kBandedHeight, kFactor), unguarded(kBandedWidth, kBandedHeight, kFactor);
  std::vector<std::unique_ptr<SolidFill>> listFills, unguardedFills;
  EdgeList listEdges, unguardedEdges;
  addBandedScene(listOnly, listFills, listEdges, kFactor);
  addBandedScene(unguarded, unguardedFills, unguardedEdges, kFactor);
  renderOnTheList(listOnly.rasterizer);
  // This one guard is switched off before the flush, so that the steep curves are stepped in the
  // array records like the others.
  unguarded.rasterizer.disabledWalkGuard = Rasterizer::DisabledWalkGuard::kRisingCurveSteps;
  unguarded.rasterizer.flush();
  int32_t differing = 0;
  for (int32_t y = 0; y < kBandedHeight; ++y)
    for (int32_t x = 0; x < kBandedWidth; ++x) differing += unguarded.pixel(x, y) != listOnly.pixel(x, y);
  // The frame has to come out wrong. If it did not, the scene would no longer need the guard, and
  // the test above would pass without trying it.
  EXPECT_GT(differing, 0);
}

// The coverage keeps the list of one fill that follows an empty list by
// fill, beside the stacks, and forgets both when the stacks outgrow their
// chunks. Busy scenes of small translucent polygons, with gaps between them
// along the rows and more lists than the chunks hold, draw every pixel row
// as they draw it when that row is the whole clip.
TEST(Rasterizer, PixelRowsOfBusyScenesDrawAsWhenEachIsTheClip) {
  constexpr int32_t kWidth = 160, kHeight = 40;
  for (int32_t factor : {2, 4}) {
    SCOPED_TRACE(testing::Message() << "factor " << factor);
    std::mt19937 random(static_cast<uint32_t>(900 + factor));
    const polygon_scene::SceneShape shape{kWidth, kHeight, factor, 3, 14};
    const std::vector<polygon_scene::Polygon> polygons = polygon_scene::randomPolygons(
        random, 600, shape, polygon_scene::Opacity::kTranslucent, polygon_scene::Outline::kAnyOrder);
    // Both scenes are made from the same polygons; one draws the frame in a single render and the
    // other in 40 renders of one pixel row.
    polygon_scene::EngineScene whole(polygons, factor), rows(polygons, factor);
    std::unique_ptr<PixelBuffer> wholeTarget(polygon_scene::makeTarget(kWidth, kHeight, 0xFFFFFFFF));
    std::unique_ptr<PixelBuffer> rowTarget(polygon_scene::makeTarget(kWidth, kHeight, 0xFFFFFFFF));
    ASSERT_TRUE(wholeTarget != nullptr && rowTarget != nullptr);
    whole.render(wholeTarget.get());
    for (int32_t y = 0; y < kHeight; ++y) {
      // With a single pixel row as the clip, no coverage state can be carried over from the row
      // before. A difference from the whole frame therefore points to something left behind
      // between rows.
      const IntRect clip{0, kWidth, y, y + 1};
      rows.render(rowTarget.get(), &clip);
    }
    int32_t background = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      const auto* wholeRow = reinterpret_cast<const uint32_t*>(wholeTarget->bits + y * wholeTarget->rowBytes);
      const auto* rowsRow = reinterpret_cast<const uint32_t*>(rowTarget->bits + y * rowTarget->rowBytes);
      for (int32_t x = 0; x < kWidth; ++x) {
        background += wholeRow[x] == 0xFFFFFFFF;
        ASSERT_EQ(rowsRow[x], wholeRow[x]) << x << "," << y;
      }
    }
    // Gaps between the shapes, and shapes over most of the frame.
    EXPECT_GT(background, 0);
    EXPECT_LT(background, kWidth * kHeight / 3);
  }
}

TEST(Rasterizer, SoundIsServicedEvery32SubRows) {
  struct Case {
    int32_t factor;
    int32_t expected;  // sub-rows 0, 32, 64, ... of the 100 pixel rows
  };
  // Sub-rows are counted from 0, so the number is 100 x factor / 32 rounded up: 100 gives 4 (0,
  // 32, 64, 96), 200 gives 7 and 400 gives 13.
  for (const Case& c : {Case{1, 4}, Case{2, 7}, Case{4, 13}}) {
    RasterFixture f(8, 100, c.factor);
    SolidFill fill(f.rasterizer, opaque(255, 0, 0));
    EdgeList edges;
    const int32_t k = c.factor;
    // The shape covers the whole height, since only rows that are rendered are counted. Its
    // corners are in sub-pixels and so grow with the factor.
    edges.polygon({{0, 0}, {8 * k, 0}, {8 * k, 100 * k}, {0, 100 * k}}, EdgeRule::kEvenOdd, &fill.node);
    f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr);
    f.rasterizer.flush();
    EXPECT_EQ(f.client.soundServices, c.expected) << "factor " << c.factor;
  }
}

TEST(Rasterizer, SubPixelCoordinatesScaleWithTheFactor) {
  RasterFixture f;
  struct Case {
    int32_t factor;
    IntRect scaled;
    IntPoint point;
  };
  for (const Case& c : {Case{1, {-3, 5, 7, 9}, {-3, 7}}, Case{2, {-6, 10, 14, 18}, {-6, 14}},
                        Case{4, {-12, 20, 28, 36}, {-12, 28}}}) {
    f.rasterizer.setTarget(f.buffer.get(), nullptr, c.factor);
    IntRect r{-3, 5, 7, 9};
    f.rasterizer.scaleRect(r);
    EXPECT_EQ(r, c.scaled);
    f.rasterizer.unscaleRect(r);
    EXPECT_EQ(r, (IntRect{-3, 5, 7, 9}));
    IntPoint p{-3, 7};
    f.rasterizer.scalePoint(p);
    EXPECT_EQ(p.x, c.point.x);
    EXPECT_EQ(p.y, c.point.y);
    // Unscaling rounds towards minus infinity.
    IntPoint q{-5, 7};
    f.rasterizer.unscalePoint(q);
    // At factor 2, -5 gives -3 and at factor 4 it gives -2. Division that cuts towards zero would
    // give -2 and -1, moving points left of the origin one pixel to the right.
    EXPECT_EQ(q.x, c.factor == 1 ? -5 : c.factor == 2 ? -3 : -2);
    EXPECT_EQ(q.y, c.factor == 1 ? 7 : c.factor == 2 ? 3 : 1);
    // An empty rectangle must still be recognised as empty after its bounds have been multiplied
    // and divided.
    IntRect empty;
    f.rasterizer.scaleRect(empty);
    f.rasterizer.unscaleRect(empty);
    EXPECT_TRUE(empty.isEmpty());
  }
}

TEST(Rasterizer, UnscaledMatricesTakeTheClientsForm) {
  RasterFixture f(8, 8, 4);
  // The first four values are 16.16 fixed point, so 0x20000 is 2.0 and 0x30000 is 3.0; the offsets
  // are plain integers.
  const Matrix2D m = Matrix2D::makeFixed(0x20000, 0, 0, 0x30000, 400, -800);
  Matrix2D out;
  f.client.version8 = false;
  f.rasterizer.unscaleMatrix(m, out);
  // All six values are divided by the factor 4: 2.0 becomes 0x8000 (0.5), 3.0 becomes 0xC000
  // (0.75), and the offsets become 100 and -200.
  EXPECT_EQ(out, Matrix2D::makeFixed(0x8000, 0, 0, 0xC000, 100, -200));
  f.client.version8 = true;
  f.rasterizer.unscaleMatrix(m, out);
  EXPECT_TRUE(out.isFloat());
  EXPECT_FLOAT_EQ(Matrix2D::asFloat(out.a), 0.5f);
  EXPECT_FLOAT_EQ(Matrix2D::asFloat(out.d), 0.75f);
  // The offsets stay integers in the float form too; only the other four values change their
  // representation.
  EXPECT_EQ(out.tx, 100);
  EXPECT_EQ(out.ty, -200);
  Matrix2D same = m;
  // At factor 1 there is nothing to divide, and the matrix comes back as it was although the
  // client still asks for the version 8 form.
  f.rasterizer.setTarget(f.buffer.get(), nullptr, 1);
  f.rasterizer.unscaleMatrixInPlace(same);
  EXPECT_EQ(same, m);
}

TEST(Rasterizer, StorePixelWritesOpaquePixelsAndComposesTranslucentOnes) {
  struct Case {
    PixelFormat format;
    int bytes;
    uint32_t opaqueValue;  // of the opaque pixel (red 200, green 100, blue 50)
  };
  // In 5-5-5 the pixel is 25, 12 and 6, and in 5-6-5 green keeps one more bit and is 25. The low
  // bits are dropped, not rounded. Both 32-bit formats get 0xFF in their top byte, also the one
  // without alpha.
  const Case cases[] = {{PixelFormat::kRgb555, 2, (200u >> 3) << 10 | (100u >> 3) << 5 | 50u >> 3},
                        {PixelFormat::kRgb565, 2, (200u >> 3) << 11 | (100u >> 2) << 5 | 50u >> 3},
                        {PixelFormat::kRgb24, 3, 0xC86432},
                        {PixelFormat::kRgb32, 4, 0xFFC86432},
                        {PixelFormat::kArgb32, 4, 0xFFC86432}};
  for (const Case& c : cases) {
    RasterFixture f(8, 2, 1, c.format);
    std::memset(f.buffer->bits, 0, static_cast<size_t>(f.buffer->rowBytes) * 2);
    f.rasterizer.setRow(1);
    // The lanes are in the order blue, green, red, alpha, so this is red 200, green 100, blue 50.
    f.rasterizer.storePixel(3, Pixel64{50, 100, 200, 255});
    // The copy below fills only as many bytes as the format has, so the rest of the value must be
    // 0 beforehand.
    uint32_t value = 0;
    std::memcpy(&value, f.buffer->bits + f.buffer->rowBytes + 3 * c.bytes, c.bytes);
    EXPECT_EQ(value, c.opaqueValue) << "format " << static_cast<int>(c.format);
    // Neighbours keep their bytes.
    uint32_t before = 0;
    std::memcpy(&before, f.buffer->bits + f.buffer->rowBytes + 2 * c.bytes, c.bytes);
    EXPECT_EQ(before, 0u);
  }
  // Translucent: over the pixel below it.
  RasterFixture f(8, 2);
  f.clearTo(0xFF000000 | 0x204060);
  f.rasterizer.setRow(0);
  // The colour lanes are already multiplied by alpha and are added as they are. Red is 30 + 16 =
  // 46, green 20 + 32 = 52 and blue 10 + 48 = 58; alpha is 128 + 127 = 255, so an opaque target
  // stays opaque.
  f.rasterizer.storePixel(5, Pixel64{10, 20, 30, 128});
  // lane + (below x 128) >> 8
  EXPECT_EQ(f.pixel(5, 0), (255u << 24) | (30u + 0x20 / 2) << 16 | (20u + 0x40 / 2) << 8 | (10u + 0x60 / 2));
  EXPECT_EQ(f.pixel(4, 0), 0xFF204060u);
}

TEST(Rasterizer, BottomUpTargetsAddressTheirRowsFromTheEnd) {
  RasterFixture f(4, 3, 1, PixelFormat::kArgb32, kPixelBufferBottomUp);
  f.rasterizer.setRow(0);
  // Row y lies at (height - 1 - y) x rowBytes: with 3 rows, row 0 is two rows into the memory and
  // row 2 is at its start.
  EXPECT_EQ(f.rasterizer.rowPointer, f.buffer->bits + 2 * f.buffer->rowBytes);
  f.rasterizer.setRow(2);
  EXPECT_EQ(f.rasterizer.rowPointer, f.buffer->bits);
}

TEST(Rasterizer, FreshTargetsReadAsTransparentWhite) {
  RasterFixture f;
  Pixel64 out[3];
  // The end of the range is exclusive: 4 to 7 is pixels 4, 5 and 6, which just fill the array.
  readWhiteTransparentRow(f.rasterizer, 4, 7, out);
  for (const Pixel64& p : out) EXPECT_EQ(p, (Pixel64{255, 255, 255, 0}));
}

}  // namespace
