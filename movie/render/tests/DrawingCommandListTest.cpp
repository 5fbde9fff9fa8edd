// Drawing lists: what each append stores and clamps, the bounds kept at
// each append, growth and its failure, clearing, cloning, the closing of
// fill outlines, and lists drawn on a stage (fills, strokes, curves,
// gradients, bitmaps, and clearing).
#include "movie/render/DrawingCommandList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "movie/display/DisplayNode.h"
#include "movie/render/ShapeParser.h"
#include "movie/render/tests/BoundsTestFixture.h"
#include "movie/render/tests/NodeListFixture.h"
#include "movie/render/tests/TraversalScene.h"
#include "render/BitmapRecord.h"
#include "render/FillNode.h"
#include "runtime/memory/Memory.h"

namespace {

using node_list_test::NodeListFixture;
using traversal_test::Scene;

// A bitmap reference that counts what the list does with it.
struct RefCounts {
  // Counts constructions, so a copy made through copyFor raises it as much as a reference made by
  // a test.
  int32_t made = 0;
  int32_t disposed = 0;
  DisplayNode* lastOwner = nullptr;
};

// Stands in for a script bitmap. It keeps the counters by reference, so a RefCounts must be
// declared before, and so outlive, the list or scene that holds the reference.
class CountingBitmapRef final : public DrawingBitmapRef, public EngineObject {
 public:
  CountingBitmapRef(RefCounts& counts, BitmapRecord* bitmap) : m_counts(counts), m_bitmap(bitmap) { ++counts.made; }
  BitmapRecord* bitmap() override { return m_bitmap; }
  // The copy shares the counters and the bitmap pointer with its source, so one clone of one
  // reference shows as made == 2. The owner is noted to prove that the clone passes its new node
  // and not the old one.
  DrawingBitmapRef* copyFor(DisplayNode& owner) override {
    m_counts.lastOwner = &owner;
    return new CountingBitmapRef(m_counts, m_bitmap);
  }
  // The object deletes itself, so it has to come from new, and whoever holds it must call this
  // exactly once and not touch it afterwards.
  void dispose() override {
    ++m_counts.disposed;
    delete this;
  }

 private:
  RefCounts& m_counts;
  BitmapRecord* m_bitmap;
};

// Sets the fixed-point form explicitly, so that the tests using it do not depend on the form a
// default-constructed matrix has.
Matrix2D identity() {
  Matrix2D m;
  m.setIdentity(MatrixForm::kFixed);
  return m;
}

// Flattens a list to its kinds so that one comparison checks order, count and the position of the
// placeholders together.
std::vector<DrawingKind> kindsOf(const DrawingCommandList& list) {
  std::vector<DrawingKind> kinds;
  for (uint32_t i = 0; i < list.count(); ++i) kinds.push_back(list.command(i).kind);
  return kinds;
}

// Two stops, red opaque to blue opaque, across ratios 0..255.
struct TwoStops {
  // Colours are 0xRRGGBB, alphas are percentages and ratios run from 0 to 255.
  uint32_t colours[2] = {0xFF0000, 0x0000FF};
  double alphas[2] = {100, 100};
  double ratios[2] = {0, 255};
  // The result points into this object's arrays, so the object has to stay alive until the append
  // call has returned.
  DrawingGradientStops stops() const { return {2, colours, alphas, ratios}; }
};

// Eight appends become thirteen commands. The three fills, the move and the fill end each bring a
// placeholder, while the line, the curve and the line style do not. Indices in the other tests
// follow from this: the first fill of an empty list is command 1, the second is command 3. The
// placeholder before a fill end is the slot into which a replay later writes the closing line.
TEST(DrawingAppends, FillsMovesAndEndsArePrecededByAPlaceholder) {
  DrawingCommandList list(nullptr);
  TwoStops two;
  RefCounts counts;
  list.appendSolidFill(0x112233, 50, false);
  ASSERT_TRUE(list.appendGradientFill(true, two.stops(), identity(), false, 0, false));
  list.appendBitmapFill(new CountingBitmapRef(counts, nullptr), identity(), false, true);
  list.appendMove(1, 2);
  list.appendLine(3, 4);
  list.appendCurve(5, 6, 7, 8);
  list.appendStrokeStyle(1, 0, 100, false, 0, 0);
  list.appendFillEnd();
  using K = DrawingKind;
  const std::vector<DrawingKind> expected = {K::kPlaceholder, K::kSolidFill,  K::kPlaceholder, K::kGradientFill,
                                             K::kPlaceholder, K::kBitmapFill, K::kPlaceholder, K::kMove,
                                             K::kLine,        K::kCurve,      K::kLineStyle,   K::kPlaceholder,
                                             K::kFillEnd};
  EXPECT_EQ(kindsOf(list), expected);
  // For a solid fill a[0] is the no-fill flag, a[1] the colour and a[2] the scaled alpha.
  EXPECT_EQ(list.command(1).a[1], 0x112233);
  EXPECT_EQ(list.command(8).a[2], 1);  // the pen moves with the line
  // The pen rests at the curve's end point (7, 8), not at its control point (5, 6), and the line
  // style and fill end that follow leave it there.
  EXPECT_EQ(list.penPoint(), (IntPoint{7, 8}));
}

// Widths come in as pixels and are stored in twips, 20 to the pixel, after a clamp to 0..255.
// Alphas are percentages clamped to 0..100 and stored times 255 with the fraction dropped: 12.5 *
// 255 = 3187.5 becomes 3187. NaN has to end up as 0 in both. A miter limit is in 256ths and counts
// only when flag 0x20 selects the miter joint, so 900 with flag 0x10 stores 0, while 100 with 0x20
// is raised to 256, which is 1.0.
TEST(DrawingAppends, AlphasWidthsAndMiterLimitsAreClamped) {
  struct Case {
    const char* name;
    double width;
    double alpha;
    uint16_t flags;
    int32_t miter;
    int32_t storedWidth;
    int32_t storedAlpha;
    int32_t storedMiter;
    int32_t largestMiter;
  };
  const Case cases[] = {
      {"plain", 2, 50, 0, 0, 40, 50 * 255, 0, 0},
      {"fraction of a pixel", 2.5, 12.5, 0, 0, 50, 3187, 0, 0},
      {"above the ranges", 300, 150, 0, 0, 255 * 20, 100 * 255, 0, 0},
      {"below the ranges", -3, -1, 0, 0, 0, 0, 0, 0},
      {"not numbers", NAN, NAN, 0, 0, 0, 0, 0, 0},
      {"a limit without the miter joint", 1, 100, 0x10, 900, 20, 25500, 0, 0},
      {"a miter below 1.0", 1, 100, 0x20, 100, 20, 25500, 256, 256},
      {"a miter past the word", 1, 100, 0x20, 70000, 20, 25500, 0xFFFF, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingCommandList list(nullptr);
    list.appendStrokeStyle(c.width, 0xABCDEF, c.alpha, false, c.flags, c.miter);
    ASSERT_EQ(list.count(), 1u);
    const DrawingCommand& style = list.command(0);
    EXPECT_EQ(style.a[0], c.storedWidth);
    EXPECT_EQ(style.a[2], c.storedAlpha);
    EXPECT_EQ(style.a[4], c.flags);
    EXPECT_EQ(style.a[5], c.storedMiter);
    // The command's field holds at most 0xFFFF, but the list's running maximum does not share that
    // cap: a limit of 70000 is stored as 65535 and still reported as 70000.
    EXPECT_EQ(list.largestMiterLimit(), c.largestMiter);
    EXPECT_EQ(list.lineWidth(), c.storedWidth);
  }
  DrawingCommandList fills(nullptr);
  fills.appendSolidFill(0xFF0000, 150, false);
  fills.appendSolidFill(0xFF0000, -20, true);
  EXPECT_EQ(fills.command(1).a[2], 100 * 255);
  EXPECT_EQ(fills.command(3).a[2], 0);
  EXPECT_EQ(fills.command(3).a[0], 1);  // no-fill flag
}

TEST(DrawingAppends, LineStylesSetTheStrokeScaleBitsByMode) {
  struct Case {
    uint16_t flags;
    uint32_t bits;
  };
  // Normal scales both ways; 2 and 4 scale one way; 6 does not scale.
  const Case cases[] = {{0x00, 0x2}, {0x02, 0x3}, {0x04, 0x3}, {0x06, 0x1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // A fresh list for each case, so that the bits read back can only come from this one style.
    DrawingCommandList list(nullptr);
    list.appendStrokeStyle(1, 0, 100, false, c.flags, 0);
    EXPECT_EQ(list.strokeScaleFlags(), c.bits);
    list.clear();
    EXPECT_EQ(list.strokeScaleFlags(), 0u);
  }
}

// Checks the stored record byte for byte. Ratios lose their fraction (128.9 becomes 128), and
// alphas go from percent to 0..255 with a clamp and no rounding up: 50 gives 127 and 200 gives
// 255.
TEST(DrawingAppends, AGradientKeepsItsStopsAndRefusesARatioOutOfRange) {
  DrawingCommandList list(nullptr);
  const uint32_t colours[3] = {0x102030, 0x405060, 0x708090};
  const double alphas[3] = {100, 50, 200};
  const double ratios[3] = {0, 128.9, 255};
  Matrix2D box = Matrix2D::makeFixed(2 << 16, 0, 0, 3 << 16, 40, 60);
  const int32_t modeAndFocal = (0x4 << 9) | 0x1F0;
  ASSERT_TRUE(list.appendGradientFill(false, {3, colours, alphas, ratios}, box, false, modeAndFocal, true));
  ASSERT_EQ(list.count(), 2u);
  const DrawingCommand& gradient = list.command(1);
  // a[2] is 0 here because the first argument is false; the gradient that must run in a straight
  // line across its box passes true. The mode and focal word is kept whole in a[4], and the last
  // argument, the no-fill flag, lands in a[5].
  EXPECT_EQ(gradient.a[2], 0);
  EXPECT_EQ(gradient.a[4], modeAndFocal);
  EXPECT_EQ(gradient.a[5], 1);
  ASSERT_NE(gradient.matrix, nullptr);
  EXPECT_EQ(*gradient.matrix, box);
  ASSERT_NE(gradient.gradient, nullptr);
  // The first byte is the stop count and the ratios follow it. The initialiser zeroes the rest,
  // and since the whole record is compared, slots of unused stops must be zero as well.
  uint8_t expected[GradientRecord::kSize] = {3, 0, 128, 255};
  const uint8_t stopColours[12] = {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 127, 0x70, 0x80, 0x90, 255};
  std::memcpy(expected + GradientRecord::kColourOffset, stopColours, sizeof stopColours);
  EXPECT_EQ(std::memcmp(gradient.gradient->bytes, expected, sizeof expected), 0);

  // Any ratio outside 0..255 (or not a number) refuses the whole command.
  for (double bad : {-1.0, 256.0, double(NAN)}) {
    SCOPED_TRACE(bad);
    const double badRatios[3] = {0, bad, 255};
    EXPECT_FALSE(list.appendGradientFill(true, {3, colours, alphas, badRatios}, box, false, 0, false));
    // The count stays at 2, so the ratios have to be checked before anything is appended;
    // otherwise a refused gradient would leave a stray placeholder behind.
    EXPECT_EQ(list.count(), 2u);
  }
  // More than 16 stops keep the first 16.
  uint32_t manyColours[20] = {};
  double manyAlphas[20] = {};
  double manyRatios[20] = {};
  // The twenty ratios are all 0 and thus in range, so the append succeeds and only the number of
  // stops is cut.
  ASSERT_TRUE(list.appendGradientFill(true, {20, manyColours, manyAlphas, manyRatios}, box, false, 0, false));
  EXPECT_EQ(list.command(3).gradient->count(), 16);
}

// ---------------------------------------------------------------------------
// Bounds

TEST(DrawingBounds, FromVersion8EdgesAreExactAndStrokesAddHalfTheirWidth) {
  // Rectangles are written xmin, xmax, ymin, ymax. The curve runs from (100, 0) to (300, 0) with
  // its control point at y = 400, so its highest y is at the midpoint: 400 / 2 = 200. With strokes
  // each side moves out by half of 40 twips, which turns 0..300 by 0..200 into -20..320 by
  // -20..220.
  NodeListFixture f(8);
  DisplayNode* node = f.place(f.list->root(), f.sprite, 1);
  ASSERT_NE(node, nullptr);
  DrawingCommandList list(node);
  list.appendStrokeStyle(2, 0, 100, false, 0, 0);  // 40 twips
  list.appendMove(0, 0);
  list.appendLine(100, 0);
  // A curve whose control point lies far beyond its exact extent.
  list.appendCurve(200, 400, 300, 0);
  EXPECT_EQ(list.edgeBounds(), (IntRect{0, 300, 0, 200}));
  EXPECT_EQ(list.bounds(), (IntRect{-20, 320, -20, 220}));
  EXPECT_EQ(list.boundsFor(DrawingBounds::kEdges), list.edgeBounds());
  EXPECT_EQ(list.boundsFor(DrawingBounds::kWithStrokes), list.bounds());
}

TEST(DrawingBounds, BeforeVersion8HullsTakeTheFullWidthAndBothBoundsAgree) {
  // The list takes its way of measuring from its owner's movie version, so the node must really
  // belong to a version 7 movie; the assertion on movieVersion guards that premise.
  bounds_test::MovieStage stage(7);
  DefinitionRecord shape;
  shape.kind = DefinitionKind::kShape;
  DisplayNode* node = stage.place(nullptr, shape, 1, identity());
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->movieVersion(), 7);
  DrawingCommandList list(node);
  list.appendStrokeStyle(2, 0, 100, false, 0, 0);
  list.appendMove(0, 0);
  list.appendCurve(200, 400, 300, 0);
  // The hull reaches the control point, then the whole width around it.
  EXPECT_EQ(list.bounds(), (IntRect{-40, 340, -40, 440}));
  // In this mode the stroke is part of the edge bounds too, so asking for the edges alone gives
  // the same padded rectangle.
  EXPECT_EQ(list.edgeBounds(), list.bounds());
  EXPECT_EQ(list.boundsFor(DrawingBounds::kEdges), list.bounds());
}

// The corner at (1000, 0) is a right angle. Its miter is about 1.41 times the stroke width, well
// under the limit of 3, so the joint stays pointed instead of being cut off.
TEST(DrawingBounds, AMiterLimitSwitchesToTheExactOutline) {
  DrawingCommandList list(nullptr);
  list.appendStrokeStyle(10, 0, 100, false, 0x20, 3 * 256);  // 200 twips, miter 3
  list.appendMove(0, 0);
  list.appendLine(1000, 0);
  list.appendLine(1000, 1000);
  // The exact outline of the stroke lies within the incremental estimate
  // (half the width times (3 + 1) / 2 beyond the edges) and covers the
  // edges and the stroke's half width.
  const IntRect bounds = list.bounds();
  EXPECT_EQ(list.edgeBounds(), (IntRect{0, 1000, 0, 1000}));
  // Checked as ranges, not exact values: the outline must reach at least the half width of 100
  // twips past the edges, less 2 twips of tolerance, and at most 400.
  EXPECT_LE(bounds.xmin, -100 + 2);
  EXPECT_GE(bounds.xmin, -400);
  EXPECT_GE(bounds.xmax, 1100 - 2);
  EXPECT_LE(bounds.xmax, 1400);
  EXPECT_LE(bounds.ymin, -100 + 2);
}

// ---------------------------------------------------------------------------
// Storage

TEST(DrawingStorage, TheArrayGrowsBy50SlotsThenByHalfItsCount) {
  DrawingCommandList list(nullptr);
  list.appendLine(1, 1);
  EXPECT_EQ(list.capacity(), 50);
  // Lines bring no placeholder, so after this loop the list holds exactly 1000 commands and
  // command i has x = i from index 1 on. That count fills twenty steps of 50 slots exactly, which
  // makes the next append the one that must grow; it adds half of 1000 and gives 1500.
  for (int32_t i = 1; i < 1000; ++i) list.appendLine(i, i);
  EXPECT_EQ(list.count(), 1000u);
  EXPECT_EQ(list.capacity(), 1000);
  list.appendLine(0, 0);
  EXPECT_EQ(list.capacity(), 1500);
  // Read after the last growth, to show that the commands survived the move to the larger array.
  EXPECT_EQ(list.command(999).a[0], 999);
}

// Growth is forced to fail at a known point. The two fills take four commands and the loop tops
// the list up to 50, its full first allocation, so the next append has to allocate and is the one
// that meets the failure.
TEST(DrawingStorage, AGrowthFailureEmptiesTheListAndFreesItsRecords) {
  const MemoryUsage before = memoryUsage();
  {
    RefCounts counts;
    DrawingCommandList list(nullptr);
    TwoStops two;
    ASSERT_TRUE(list.appendGradientFill(true, two.stops(), identity(), false, 0, false));
    list.appendBitmapFill(new CountingBitmapRef(counts, nullptr), identity(), false, false);
    while (list.count() < 50) list.appendLine(1, 1);
    // A countdown of 1 makes the next allocation fail, and 0 switches the failures off again. It
    // must be off before the list is used further, since the emptied list needs a new array for
    // its next command.
    setAllocationFailureCountdown(1);
    list.appendLine(2, 2);
    setAllocationFailureCountdown(0);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.capacity(), 0);
    // Checked while the list is still alive, so the reference was given up by the failed growth
    // and not by the destructor.
    EXPECT_EQ(counts.disposed, 1);
    // The list works again afterwards.
    list.appendLine(3, 3);
    EXPECT_EQ(list.count(), 1u);
  }
  // Compared outside the inner scope, once the list's destructor has released the array allocated
  // for the last line.
  EXPECT_EQ(memoryUsage().blocks, before.blocks);
}

TEST(DrawingStorage, ARecordThatCannotBeHadDropsOnlyItsCommand) {
  RefCounts counts;
  DrawingCommandList list(nullptr);
  // This line gives the array its 50 slots. The failures armed below therefore hit the gradient or
  // bitmap record and not a growth of the array, which would have emptied the list.
  list.appendLine(1, 1);
  TwoStops two;
  setAllocationFailureCountdown(1);
  EXPECT_FALSE(list.appendGradientFill(true, two.stops(), identity(), false, 0, false));
  // Created after the first countdown has been used up and before the next is armed, so that the
  // reference itself gets its memory.
  DrawingBitmapRef* ref = new CountingBitmapRef(counts, nullptr);
  setAllocationFailureCountdown(1);
  list.appendBitmapFill(ref, identity(), false, false);
  setAllocationFailureCountdown(0);
  // Only the first line remains: a dropped fill must not leave its placeholder in the list either.
  EXPECT_EQ(list.count(), 1u);
  EXPECT_EQ(counts.disposed, 1);  // the reference given is not leaked
}

TEST(DrawingStorage, ClearFreesEverythingAndResetsThePen) {
  RefCounts counts;
  const MemoryUsage before = memoryUsage();
  DrawingCommandList* list = new DrawingCommandList(nullptr);
  TwoStops two;
  ASSERT_TRUE(list->appendGradientFill(true, two.stops(), identity(), false, 0, false));
  list->appendBitmapFill(new CountingBitmapRef(counts, nullptr), identity(), false, false);
  // A miter style is included so that the pen, the width and both miter limits hold non-zero
  // values for clear to reset.
  list->appendStrokeStyle(3, 0, 100, false, 0x20, 512);
  list->appendLine(10, 10);
  list->clear();
  EXPECT_EQ(list->count(), 0u);
  EXPECT_EQ(list->capacity(), 0);
  EXPECT_TRUE(list->bounds().isEmpty());
  EXPECT_TRUE(list->edgeBounds().isEmpty());
  EXPECT_EQ(list->penPoint(), (IntPoint{0, 0}));
  EXPECT_EQ(list->lineWidth(), 0);
  EXPECT_EQ(list->miterLimit(), 0);
  EXPECT_EQ(list->largestMiterLimit(), 0);
  // Read before the delete, which shows that clear itself disposes of the reference. The block
  // count after the delete then covers the list object as well.
  EXPECT_EQ(counts.disposed, 1);
  delete list;
  EXPECT_EQ(memoryUsage().blocks, before.blocks);
}

// Two sprites at different depths serve as owners, so that the test can tell the clone's owner
// from the source's. The gradient is command 1 and the bitmap fill command 3, each after its
// placeholder.
TEST(DrawingStorage, ACloneOwnsCopiesAndHoldsItsOwnBitmapReferences) {
  NodeListFixture f;
  DisplayNode* source = f.place(f.list->root(), f.sprite, 1);
  DisplayNode* target = f.place(f.list->root(), f.sprite, 2);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(target, nullptr);
  RefCounts counts;
  DrawingCommandList list(source);
  TwoStops two;
  ASSERT_TRUE(list.appendGradientFill(true, two.stops(), identity(), false, 0, false));
  list.appendBitmapFill(new CountingBitmapRef(counts, nullptr), identity(), true, false);
  list.appendMove(5, 5);
  list.appendLine(50, 5);
  DrawingCommandList* copy = list.clone(target);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->owner(), target);
  EXPECT_EQ(kindsOf(*copy), kindsOf(list));
  EXPECT_EQ(copy->bounds(), list.bounds());
  // Different addresses with equal contents show a deep copy. If matrix, gradient record or
  // reference were shared, deleting the copy would leave the source list with dangling pointers.
  EXPECT_NE(copy->command(1).matrix, list.command(1).matrix);
  EXPECT_NE(copy->command(1).gradient, list.command(1).gradient);
  EXPECT_EQ(std::memcmp(copy->command(1).gradient, list.command(1).gradient, GradientRecord::kSize), 0);
  EXPECT_NE(copy->command(3).bitmapRef, list.command(3).bitmapRef);
  EXPECT_EQ(counts.made, 2);
  EXPECT_EQ(counts.lastOwner, target);
  delete copy;
  // Only the copy's reference is gone; the one in the source list must outlast the clone.
  EXPECT_EQ(counts.disposed, 1);
  EXPECT_NE(list.command(3).bitmapRef, nullptr);
}

// ---------------------------------------------------------------------------
// Closing fill outlines

TEST(DrawingClose, AnOpenFillIsClosedAndTheLineReplacesThePlaceholderBeforeItsEnd) {
  DrawingCommandList list(nullptr);
  list.appendSolidFill(0xFF0000, 100, false);
  list.appendMove(10, 10);
  list.appendLine(50, 10);
  list.appendLine(50, 50);
  list.appendFillEnd();
  const uint32_t end = list.count() - 1;
  ASSERT_EQ(list.command(end - 1).kind, DrawingKind::kPlaceholder);
  // Measuring replays the list, and the replay closes the open outline as a side effect. The
  // commands are placeholder, fill, placeholder, move, two lines, placeholder and fill end, so
  // slot 6 turns into a line back to (10, 10) and the count stays at 8.
  const IntRect measured = list.exactBounds(identity());
  EXPECT_EQ(measured, (IntRect{10, 50, 10, 50}));
  const DrawingCommand& closing = list.command(end - 1);
  EXPECT_EQ(closing.kind, DrawingKind::kLine);
  EXPECT_EQ(closing.a[0], 10);
  EXPECT_EQ(closing.a[1], 10);
  EXPECT_EQ(closing.a[2], 0);  // the closing line leaves the pen
  // A second replay finds the outline closed and changes nothing more.
  EXPECT_EQ(list.exactBounds(identity()), measured);
  EXPECT_EQ(list.count(), end + 1);
}

TEST(DrawingClose, AClosedFillAndAStrokeOnlyPathAreLeftAlone) {
  DrawingCommandList list(nullptr);
  list.appendSolidFill(0xFF0000, 100, false);
  list.appendMove(0, 0);
  list.appendLine(40, 0);
  list.appendLine(0, 40);
  list.appendLine(0, 0);
  list.appendFillEnd();
  list.appendStrokeStyle(1, 0, 100, false, 0, 0);
  list.appendLine(100, 100);
  (void)list.exactBounds(identity());
  // Counting back from the end come the last line, the line style, the fill end and then its
  // placeholder. It must stay unused because the outline already returned to (0, 0), and the open
  // stroke after it gets no closing line.
  EXPECT_EQ(list.command(list.count() - 4).kind, DrawingKind::kPlaceholder);
}

// ---------------------------------------------------------------------------
// On a stage

// A sprite with a drawing list on the scene's 64 x 64 stage (node units
// are pixels).
struct DrawnSprite {
  // The order of the members matters: the sprite is made in the scene and the list is given the
  // sprite. The scene must be built first and is destroyed last.
  Scene scene;
  DisplayNode& node = scene.sprite(scene.root(), 1);
  DrawingCommandList* list = new DrawingCommandList(&node);
  // The node takes over the list and frees it when it is disposed of, so nothing here deletes it.
  DrawnSprite() { node.setDrawing(list); }
  void draw() {
    // The update pass has to come before the render, so that the changes made to the list since
    // the last frame reach the node's shapes.
    scene.updatePass();
    scene.render();
  }
  uint32_t pixel(int32_t x, int32_t y) const { return scene.pixel(x, y); }
};

// The stage's node units are pixels: a line width in "pixels" is stored in
// twips, which are units here.
double units(int32_t n) { return n / 20.0; }

const uint32_t kRedPixel = traversal_test::argbOf(traversal_test::kRed);
const uint32_t kBluePixel = traversal_test::argbOf(traversal_test::kBlue);

// The shift picks the channel of a 0xAARRGGBB pixel: 16 for red, 8 for green, 0 for blue.
int32_t channel(uint32_t argb, int shift) { return static_cast<int32_t>(argb >> shift & 0xFF); }

TEST(DrawingOnStage, ASolidFillDrawsInsideItsOutlineAndClearRemovesIt) {
  DrawnSprite s;
  ASSERT_NE(s.node.extras->drawing, nullptr);
  s.list->appendSolidFill(0x00FF00, 150, false);  // alpha above 100: opaque
  s.list->appendMove(10, 10);
  s.list->appendLine(40, 10);
  s.list->appendLine(40, 30);
  s.list->appendLine(10, 30);  // left open: closed by the end
  s.list->appendFillEnd();
  s.draw();
  EXPECT_EQ(s.pixel(20, 20), traversal_test::kGreen);
  EXPECT_EQ(s.pixel(11, 11), traversal_test::kGreen);
  EXPECT_EQ(s.pixel(5, 20), Scene::kBackground);
  EXPECT_EQ(s.pixel(45, 20), Scene::kBackground);
  EXPECT_EQ(s.pixel(20, 35), Scene::kBackground);
  s.list->clear();
  // Clearing has to mark the node as changed, or the next draw could keep showing the shapes built
  // from the old commands.
  EXPECT_TRUE(s.node.hasFlag(DisplayNodeFlag::kChanged));
  s.draw();
  EXPECT_EQ(s.pixel(20, 20), Scene::kBackground);
}

TEST(DrawingOnStage, LinesWithoutAFillOnlyStrokeAndAFillWithoutALineOnlyFills) {
  {
    DrawnSprite s;
    s.list->appendStrokeStyle(units(4), 0x0000FF, 100, false, 0, 0);
    s.list->appendMove(5, 20);
    s.list->appendLine(55, 20);
    s.draw();
    EXPECT_EQ(s.pixel(30, 20), kBluePixel);
    EXPECT_EQ(s.pixel(30, 30), Scene::kBackground);
    int32_t fills = 0;
    for (FillNode* fill = s.node.fills; fill != nullptr; fill = fill->next) ++fills;
    // The single fill belongs to the stroke. A second one would mean that the open path had been
    // given an interior as well.
    EXPECT_EQ(fills, 1);
  }
  {
    DrawnSprite s;
    s.list->appendSolidFill(0xFF0000, 100, false);
    s.list->appendMove(5, 5);
    s.list->appendLine(55, 5);
    s.list->appendLine(55, 55);
    s.list->appendFillEnd();
    s.draw();
    // A triangle: filled below the diagonal, no outline above it.
    EXPECT_EQ(s.pixel(50, 10), kRedPixel);
    EXPECT_EQ(s.pixel(10, 50), Scene::kBackground);
    int32_t fills = 0;
    for (FillNode* fill = s.node.fills; fill != nullptr; fill = fill->next) ++fills;
    // Here the single fill is the solid one, which shows that no stroke was built for a path
    // without a line style.
    EXPECT_EQ(fills, 1);
  }
}

TEST(DrawingOnStage, ACurveBoundsTheFillAndAStrokeFollowsIt) {
  DrawnSprite s;
  s.list->appendStrokeStyle(units(2), 0x000000, 100, false, 0, 0);
  s.list->appendSolidFill(0xFF0000, 100, false);
  s.list->appendMove(4, 40);
  // The curve's peak is at y = (40 + 0) / 2 = 20 at x = 32.
  s.list->appendCurve(32, 0, 60, 40);
  s.list->appendLine(4, 40);
  s.list->appendFillEnd();
  s.draw();
  EXPECT_EQ(s.pixel(32, 30), kRedPixel);
  // This point lies between the control point at y = 0 and the peak at y = 20, so it would be
  // painted if the fill followed the control polygon instead of the curve.
  EXPECT_EQ(s.pixel(32, 12), Scene::kBackground);
  // The stroke over the curve's top.
  EXPECT_EQ(s.pixel(32, 20), traversal_test::kBlack);
}

TEST(DrawingOnStage, ALinearGradientRunsAcrossItsBox) {
  DrawnSprite s;
  TwoStops two;
  // The gradient square spans -16384..16384 units: scale it onto 0..64
  // pixels, centred at 32.
  const int32_t scale = static_cast<int32_t>((64.0 / 32768.0) * 65536);
  // The scale comes out as 128, or 128 / 65536 = 1/512. The square's left edge then maps to -16384
  // / 512 + 32 = 0 and its right edge to 16384 / 512 + 32 = 64.
  const Matrix2D box = Matrix2D::makeFixed(scale, 0, 0, scale, 32, 32);
  ASSERT_TRUE(s.list->appendGradientFill(true, two.stops(), box, false, 0, false));
  s.list->appendMove(0, 0);
  s.list->appendLine(64, 0);
  s.list->appendLine(64, 64);
  s.list->appendLine(0, 64);
  s.list->appendFillEnd();
  s.draw();
  const uint32_t left = s.pixel(2, 32);
  const uint32_t right = s.pixel(61, 32);
  // Pixel 2 is about 4 percent of the way across, so red is near 245 and blue near 10. The limits
  // leave room for rounding in the colour ramp.
  EXPECT_GT(channel(left, 16), 200);   // red
  EXPECT_LT(channel(left, 0), 50);
  EXPECT_GT(channel(right, 0), 200);   // blue
  EXPECT_LT(channel(right, 16), 50);
  const uint32_t middle = s.pixel(32, 32);
  EXPECT_NEAR(channel(middle, 16), 128, 20);
  EXPECT_NEAR(channel(middle, 0), 128, 20);
}

TEST(DrawingOnStage, ABitmapFillRepeatsTheBitmapAndAReferenceWithoutPixelsDrawsNothing) {
  BitmapRecord bitmap;
  ASSERT_TRUE(bitmap.allocate(static_cast<int32_t>(BitmapFormat::kArgb32), 2, 2, nullptr, RowAlignment::kNatural));
  bitmap.lock();
  // Premultiplied b, g, r, a: red, green on the first row; blue, white below.
  const uint8_t pixels[2][8] = {{0, 0, 255, 255, 0, 255, 0, 255}, {255, 0, 0, 255, 255, 255, 255, 255}};
  // Copied row by row through row(), so that the test makes no assumption about the distance
  // between rows in memory.
  for (int32_t y = 0; y < 2; ++y) std::memcpy(bitmap.row(y), pixels[y], 8);
  bitmap.unlock();
  // The counters and the bitmap are declared outside both scopes because the references, and the
  // scenes that free them, use them until their scope ends.
  RefCounts counts;
  {
    DrawnSprite s;
    // Each bitmap pixel 8 x 8 stage pixels.
    s.list->appendBitmapFill(new CountingBitmapRef(counts, &bitmap), Matrix2D::makeFixed(8 << 16, 0, 0, 8 << 16, 0, 0),
                             false, false);
    s.list->appendMove(0, 0);
    s.list->appendLine(64, 0);
    s.list->appendLine(64, 64);
    s.list->appendLine(0, 64);
    s.list->appendFillEnd();
    s.draw();
    EXPECT_EQ(s.pixel(4, 4), kRedPixel);
    EXPECT_EQ(s.pixel(12, 4), traversal_test::kGreen);
    EXPECT_EQ(s.pixel(4, 12), kBluePixel);
    // Repeated: the next tile starts over.
    EXPECT_EQ(s.pixel(20, 4), kRedPixel);
    // One tile is 2 * 8 = 16 stage pixels wide and high. Position 28 is 12 into the second tile,
    // which falls on the bitmap's second column and second row, the white pixel.
    EXPECT_EQ(s.pixel(28, 28), 0xFFFFFFFFu);
  }
  EXPECT_EQ(counts.disposed, 1);  // the node's disposal freed the list
  {
    DrawnSprite s;
    s.list->appendBitmapFill(new CountingBitmapRef(counts, nullptr), identity(), false, false);
    s.list->appendMove(0, 0);
    s.list->appendLine(64, 0);
    s.list->appendLine(64, 64);
    s.list->appendFillEnd();
    s.draw();
    // (60, 10) is inside the triangle, so it would be painted if a reference without a bitmap fell
    // back to some colour.
    EXPECT_EQ(s.pixel(60, 10), Scene::kBackground);
  }
  bitmap.release();
}

TEST(DrawingOnStage, AClippingSpritesDrawingClipsItsSiblings) {
  DrawnSprite s;
  s.scene.shape(s.scene.root(), 2, {0, 64, 0, 64}, traversal_test::kRed);
  // The sprite is at depth 1 and now clips up to depth 2, where the red shape covers the whole
  // stage. The sprite's green serves only as a mask: its left half lets the red through and is not
  // painted itself.
  s.node.setClipDepth(2);
  s.list->appendSolidFill(0x00FF00, 100, false);
  s.list->appendMove(0, 0);
  s.list->appendLine(32, 0);
  s.list->appendLine(32, 64);
  s.list->appendLine(0, 64);
  s.list->appendFillEnd();
  s.draw();
  EXPECT_EQ(s.pixel(10, 10), kRedPixel);
  EXPECT_EQ(s.pixel(50, 10), Scene::kBackground);
}

}  // namespace

namespace {

TEST(DrawingOnStage, TheStagesDirtyRedrawShowsADrawingAndRestoresWhatAClearRemoves) {
  DrawnSprite s;
  s.scene.redrawAll();
  // Drops what the full redraw left pending, so that the next dirty redraw covers only the areas
  // reported by the appends themselves.
  s.scene.forgetInvalidations();
  s.list->appendSolidFill(0xFF0000, 100, false);
  s.list->appendMove(8, 8);
  s.list->appendLine(24, 8);
  s.list->appendLine(24, 24);
  s.list->appendLine(8, 24);
  s.list->appendFillEnd();
  s.scene.redrawDirty();
  EXPECT_EQ(s.pixel(16, 16), kRedPixel);
  s.list->clear();
  // The list is empty by now, so the area to repaint has to come from the bounds the drawing had
  // before it was cleared.
  s.scene.redrawDirty();
  EXPECT_NE(s.pixel(16, 16), kRedPixel);
}

TEST(DrawingBounds, ANodeWithADrawingMeasuresByIt) {
  NodeListFixture f;
  DisplayNode* node = f.place(f.list->root(), f.sprite, 1);
  ASSERT_NE(node, nullptr);
  DrawingCommandList* list = new DrawingCommandList(node);
  node->setDrawing(list);
  list->appendStrokeStyle(1, 0, 100, false, 0, 0);  // 20 twips
  list->appendMove(100, 200);
  list->appendLine(300, 200);
  list->appendLine(300, 400);
  // Half of the 20 twip width is added on each side, so 100..300 becomes 90..310. The exact
  // subtree bounds below leave the stroke out.
  EXPECT_EQ(node->localBounds(StrokeMode::kOn), (IntRect{90, 310, 190, 410}));
  EXPECT_EQ(node->localBounds(StrokeMode::kOff), (IntRect{100, 300, 200, 400}));
  Matrix2D identity;
  identity.setIdentity(MatrixForm::kFixed);
  EXPECT_EQ(node->subtreeBounds(identity, DisplayNode::BoundsMatrix::kIdentity, DisplayNode::BoundsPrecision::kExact),
            (IntRect{100, 300, 200, 400}));
}

}  // namespace

namespace {

TEST(DrawingOnStage, UnderAScalingGridCornersKeepTheirSizeAndFillsStillDraw) {
  DrawnSprite s;
  s.list->appendSolidFill(0xFF0000, 100, false);
  s.list->appendMove(0, 0);
  s.list->appendLine(32, 0);
  s.list->appendLine(32, 32);
  s.list->appendLine(0, 32);
  s.list->appendFillEnd();
  // A small square in the left margin.
  s.list->appendSolidFill(0x00FF00, 100, false);
  s.list->appendMove(2, 2);
  s.list->appendLine(6, 2);
  s.list->appendLine(6, 6);
  s.list->appendLine(2, 6);
  s.list->appendFillEnd();
  s.node.matrix = Matrix2D::makeFixed(2 << 16, 0, 0, 1 << 16, 0, 0);
  // The grid's centre is 8..24 on both axes of a 32 unit drawing. At a horizontal scale of 2 the
  // target is 64 wide: the two margins stay 8 each and the centre stretches from 16 to 48.
  s.node.setExtrasRect(IntRect{8, 24, 8, 24});
  s.draw();
  // The margin keeps its size: the green square stays at x 2..6.
  EXPECT_EQ(s.pixel(4, 4), traversal_test::kGreen);
  // Plain scaling would spread the green square over x 4..12 and cover this pixel, so red here
  // shows that the grid was applied.
  EXPECT_EQ(s.pixel(9, 4), kRedPixel);
  // The centre stretches: the whole drawing still spans 64 pixels.
  EXPECT_EQ(s.pixel(62, 16), kRedPixel);
  EXPECT_EQ(s.pixel(16, 40), Scene::kBackground);
}

}  // namespace

namespace {

// Script numbers reach the list as any 32-bit coordinates: the bounds, the
// exact replay under a miter and the stage build take them without
// overflow, and what lies on the stage still draws.
TEST(DrawingOnStage, ExtremeCoordinatesAndWidthsAreTakenWithoutOverflow) {
  DrawnSprite s;
  // The widest stroke, a miter joint with the largest limit the command can store, and no scaling
  // of the stroke, so that the padding around the outline is at its greatest too.
  s.list->appendStrokeStyle(255, 0x000000, 100, false, 0x20 | 0x06, 0xFFFF);
  s.list->appendSolidFill(0x00FF00, 100, false);
  // The outline spans the full 32-bit range, and INT32_MAX - INT32_MIN does not fit in an int32_t,
  // so differences and padded bounds need wider arithmetic or saturation.
  s.list->appendMove(INT32_MIN, INT32_MIN);
  s.list->appendLine(INT32_MAX, INT32_MIN);
  s.list->appendCurve(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX);
  s.list->appendFillEnd();
  // A style of zero width and zero alpha replaces the 255 pixel one, so that the small red square
  // below is not buried under a stroke of its own.
  s.list->appendStrokeStyle(0, 0, 0, true, 0, 0);
  s.list->appendSolidFill(0xFF0000, 100, false);
  s.list->appendMove(10, 10);
  s.list->appendLine(20, 10);
  s.list->appendLine(20, 20);
  s.list->appendLine(10, 20);
  s.list->appendFillEnd();
  // A coordinate that wrapped around could turn the rectangle inside out, which would read as
  // empty.
  EXPECT_FALSE(s.list->bounds().isEmpty());
  s.draw();
  EXPECT_EQ(s.pixel(15, 15), kRedPixel);
}

}  // namespace
