// Display nodes, their extras and the child order: copy-on-write extras,
// matrix decomposition and the transform setters, change marking, removal
// of children with unload handlers, depth swapping and parked removals.
#include "movie/display/DisplayNode.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "movie/display/ChildList.h"
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNodeExtras.h"
#include "movie/display/DisplayTreeDump.h"
#include "tests/support/TestPlayer.h"
#include "runtime/memory/Collector.h"
#include "runtime/values/Numeric.h"

namespace {

// Unload handlers "run" for the nodes whose depth is listed.
class UnloadClient : public DisplayListClient {
 public:
  std::set<int32_t> handlerDepths;
  int32_t unloadsSent = 0;
  std::multiset<int32_t> forgottenDepths;  //!< depths of the nodes disposed of
  bool dispatchUnload(DisplayNode& node) override {
    ++unloadsSent;
    return handlerDepths.count(node.depth) != 0;
  }
  void forgetNode(DisplayNode& node) override { forgottenDepths.insert(node.depth); }
};

struct Fixture {
  Player* player = Player::create(8);
  std::unique_ptr<DisplayList> list{new DisplayList(player->collector(), player, nullptr)};
  DefinitionRecord shape;
  DefinitionRecord sprite;
  UnloadClient client;

  Fixture() {
    shape.id = 1;
    shape.kind = DefinitionKind::kShape;
    sprite.id = 2;
    sprite.kind = DefinitionKind::kSprite;
    EXPECT_TRUE(list->initialise());
    list->setClient(&client);
  }
  ~Fixture() {
    list.reset();
    delete player;
  }
  DisplayNode* place(DisplayNode* parent, DefinitionRecord& definition, int32_t depth) {
    PlacementRecord record;
    record.definition = &definition;
    record.depth = depth;
    record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    return list->placeObject(parent, record);
  }
  std::string dump(const DisplayNode* parent = nullptr) const {
    return DisplayTreeDump::dump(parent != nullptr ? *parent : *list->root()).text();
  }
};

std::string depthsOf(const DisplayNode& parent) {
  std::string out;
  for (const DisplayNode* c = parent.firstChild; c != nullptr; c = c->nextSibling) {
    out += std::to_string(c->depth) + " ";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Extras

TEST(DisplayNodeExtras, NodesShareTheDefaultUntilAWriteChangesAValue) {
  Fixture f;
  DisplayNode* node = f.place(f.list->root(), f.shape, 1);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->extras->isSharedDefault());
  // Writing what the default holds keeps the shared record.
  node->setTabPosition(-1);
  node->setBlendMode(1);
  node->setRatio(0);
  ColourTransform identity;
  identity.setIdentity();
  node->setColourTransform(identity);
  EXPECT_TRUE(node->extras->isSharedDefault());
  node->setRatio(7);
  ASSERT_FALSE(node->extras->isSharedDefault());
  EXPECT_EQ(node->ratio(), 7);
  EXPECT_EQ(node->extras->tabIndex, -1);
  EXPECT_EQ(node->extras->blendMode, 1);
  EXPECT_EQ(node->extras->focusHighlight, -1);
  // The shared default never changes.
  EXPECT_EQ(DisplayNodeExtras::sharedDefault().ratio, 0);
  node->setBlendMode(0x1FF);  // stored as its low byte
  EXPECT_EQ(node->blendMode(), 0xFF);
  node->setFocusHighlight(255);
  EXPECT_EQ(node->extras->focusHighlight, -1);
}

TEST(DisplayNodeExtras, OwnRecordsSurviveACollectionAndGoWithTheNode) {
  Fixture f;
  DisplayNode* node = f.place(f.list->root(), f.shape, 1);
  node->setTabPosition(4);
  f.player->collector().collect();
  EXPECT_EQ(node->extras->tabIndex, 4);
  node->dispose();
  EXPECT_TRUE(node->extras->isSharedDefault());
  node->dispose();  // a second disposal finds nothing left to release
}

TEST(DisplayNodeExtras, TheOwnedLinksCopyOnTheirFirstRealWrite) {
  // Each setter of an owned link: null (the default) keeps the shared
  // record; a link gives the node its own record with that link alone set.
  // The links are never followed here, so any distinct address will do.
  struct Setter {
    const char* name;
    void (*set)(DisplayNode&, void*);
    void* (*get)(const DisplayNodeExtras&);
  };
  const Setter setters[] = {
      {"bitmap record", [](DisplayNode& n, void* p) { n.setBitmapRecord(static_cast<BitmapRecord*>(p)); },
       [](const DisplayNodeExtras& e) -> void* { return e.bitmapRecord; }},
      {"text render settings",
       [](DisplayNode& n, void* p) { n.setTextRenderSettings(static_cast<TextRenderSettings*>(p)); },
       [](const DisplayNodeExtras& e) -> void* { return e.textRenderSettings; }},
      {"text selection", [](DisplayNode& n, void* p) { n.setTextSelection(static_cast<TextSelection*>(p)); },
       [](const DisplayNodeExtras& e) -> void* { return e.textSelection; }},
      {"cache surface", [](DisplayNode& n, void* p) { n.setCacheSurface(static_cast<RenderSurface*>(p)); },
       [](const DisplayNodeExtras& e) -> void* { return e.cacheSurface; }},
      {"drawing", [](DisplayNode& n, void* p) { n.setDrawing(static_cast<DrawingCommandList*>(p)); },
       [](const DisplayNodeExtras& e) -> void* { return e.drawing; }},
      {"video decoder", [](DisplayNode& n, void* p) { n.setVideoDecoder(static_cast<VideoDecoder*>(p)); },
       [](const DisplayNodeExtras& e) -> void* { return e.videoDecoder; }},
  };
  alignas(16) static char stand[16];
  for (const Setter& setter : setters) {
    SCOPED_TRACE(setter.name);
    Fixture f;
    DisplayNode* node = f.place(f.list->root(), f.shape, 1);
    ASSERT_NE(node, nullptr);
    setter.set(*node, nullptr);
    EXPECT_TRUE(node->extras->isSharedDefault());
    setter.set(*node, stand);
    ASSERT_FALSE(node->extras->isSharedDefault());
    EXPECT_EQ(setter.get(*node->extras), stand);
    EXPECT_EQ(node->extras->tabIndex, -1);  // the rest keeps the defaults
    EXPECT_EQ(node->extras->blendMode, 1);
    EXPECT_EQ(setter.get(DisplayNodeExtras::sharedDefault()), nullptr);
    // The stand-in must not outlive the test as a link the node owns.
    setter.set(*node, nullptr);
    EXPECT_EQ(setter.get(*node->extras), nullptr);
  }
  // The collected text field link: writing the null it holds keeps the default.
  Fixture f;
  DisplayNode* node = f.place(f.list->root(), f.shape, 1);
  node->setEditableText(nullptr);
  EXPECT_TRUE(node->extras->isSharedDefault());
}

// ---------------------------------------------------------------------------
// Matrix decomposition and the transform setters

TEST(DisplayNode, DecompositionAgreesBetweenTheFixedAndFloatForms) {
  Fixture f;
  DisplayNode* node = f.place(f.list->root(), f.shape, 1);
  // Scale 2 x 0.5, rotated 30 degrees.
  const double r = 30.0 * M_PI / 180.0;
  Matrix2D floatMatrix = Matrix2D::makeFloat(static_cast<float>(2 * std::cos(r)), static_cast<float>(2 * std::sin(r)),
                                             static_cast<float>(-0.5 * std::sin(r)),
                                             static_cast<float>(0.5 * std::cos(r)), 100, 200);
  node->matrix = floatMatrix;
  node->decomposeMatrix();  // version-8 player: the float path
  const double floatX = node->xScale, floatY = node->yScale, floatRotation = node->rotation;
  EXPECT_NEAR(floatX, 200.0, 0.01);
  EXPECT_NEAR(floatY, 50.0, 0.01);
  EXPECT_NEAR(floatRotation, 30.0, 0.05);

  Matrix2D fixedMatrix = floatMatrix;
  fixedMatrix.toFixed();
  node->stage = nullptr;
  node->matrix = fixedMatrix;
  node->decomposeMatrix();
  EXPECT_NEAR(node->xScale, floatX, 0.5);
  EXPECT_NEAR(node->yScale, floatY, 0.5);
  EXPECT_NEAR(node->rotation, floatRotation, 0.05);
  EXPECT_EQ(node->matrix.tx, 100);
  node->stage = f.list.get();
}

TEST(DisplayNode, SettingRotationKeepsTheSkewAndBothScales) {
  Fixture f;
  DisplayNode* node = f.place(f.list->root(), f.shape, 1);
  node->matrix = Matrix2D::makeFloat(1.5f, 0.0f, 0.5f, 1.0f, 40, 60);  // skewed
  node->decomposeMatrix();
  const int32_t skew = node->yAxisAngle - node->xAxisAngle;
  const double xScale = node->xScale, yScale = node->yScale;
  ASSERT_TRUE(node->setTransformProperty(TransformProperty::kRotation, 45.0));
  node->decomposeMatrix();
  EXPECT_NEAR(node->rotation, 45.0, 0.05);
  // The matrix is rebuilt from the fixed-point sine, which lags the exact
  // sine by up to 215 / 65536 between its table entries: the skew and the
  // scales come back within a quarter of a degree and of a percent.
  EXPECT_NEAR((node->yAxisAngle - node->xAxisAngle) / 65536.0, skew / 65536.0, 0.25);
  EXPECT_NEAR(node->xScale, xScale, 0.25);
  EXPECT_NEAR(node->yScale, yScale, 0.25);
  EXPECT_EQ(node->matrix.tx, 40);
  EXPECT_EQ(node->matrix.ty, 60);
  ASSERT_TRUE(node->setTransformProperty(TransformProperty::kXScale, 300.0));
  node->decomposeMatrix();
  EXPECT_NEAR(node->xScale, 300.0, 0.1);
}

TEST(DisplayNode, FixedDecompositionWrapsTheScaleProductIn32Bits) {
  Fixture f;
  DisplayNode* node = f.place(f.list->root(), f.shape, 1);
  node->stage = nullptr;  // fixed path
  // A scale of 400% (0x40000) times 100 passes 2^31 and wraps.
  node->matrix = Matrix2D::makeFixed(0x40000 * 100, 0, 0, 0x10000, 0, 0);
  node->decomposeMatrix();
  const int32_t length = IntPoint::length(IntPoint{0x40000 * 100, 0});
  EXPECT_EQ(node->xScale, wrappingMul32(length, 100) / 65536.0);
  node->stage = f.list.get();
}

// ---------------------------------------------------------------------------
// Queries and change marking

TEST(DisplayNode, QueriesWithoutTimelinesAndSubtrees) {
  Fixture f;
  DisplayNode* outer = f.place(f.list->root(), f.shape, 1);
  DisplayNode* inner = f.place(outer, f.shape, 2);
  EXPECT_EQ(inner->movieVersion(), 8);
  EXPECT_TRUE(inner->isInSubtreeOf(outer));
  EXPECT_TRUE(inner->isInSubtreeOf(inner));
  EXPECT_FALSE(outer->isInSubtreeOf(inner));
}

TEST(DisplayNode, InvalidateMarksAncestorsUpToTheFirstMarkedOne) {
  Fixture f;
  DisplayNode* a = f.place(f.list->root(), f.shape, 1);
  DisplayNode* b = f.place(a, f.shape, 1);
  DisplayNode* c = f.place(b, f.shape, 1);
  for (DisplayNode* n : {f.list->root(), a, b, c}) n->flags &= ~(DisplayNodeFlag::kChanged | DisplayNodeFlag::kDescendantChanged);
  f.list->clearUpdatePending();
  a->flags |= DisplayNodeFlag::kDescendantChanged;
  c->invalidate();
  EXPECT_TRUE(c->hasFlag(DisplayNodeFlag::kChanged));
  EXPECT_FALSE(c->hasFlag(DisplayNodeFlag::kDescendantChanged));
  EXPECT_TRUE(b->hasFlag(DisplayNodeFlag::kDescendantChanged));
  // The walk stopped at a: the root was not reached.
  EXPECT_FALSE(f.list->root()->hasFlag(DisplayNodeFlag::kDescendantChanged));
  EXPECT_TRUE(f.list->updatePending());
}

// ---------------------------------------------------------------------------
// Removing children

TEST(DisplayNode, OnceOneSpriteChildMustStayEveryLaterSpriteStaysToo) {
  Fixture f;
  DisplayNode* clip = f.place(f.list->root(), f.sprite, 1);
  f.place(clip, f.shape, 1);
  f.place(clip, f.sprite, 2);   // its handler runs
  f.place(clip, f.shape, 3);
  f.place(clip, f.sprite, 4);   // no handler, but stays
  f.place(clip, f.shape, 5);
  f.client.handlerDepths = {2};
  EXPECT_TRUE(clip->removeChildrenWithUnload());
  EXPECT_EQ(depthsOf(*clip), "2 4 ");
  EXPECT_EQ(clip->extras->firstSurvivingChild.get(), clip->firstChild.get());
  EXPECT_TRUE(DisplayTreeDump::isConsistent(*f.list->root()));
}

TEST(DisplayNode, WithoutHandlersEveryChildGoes) {
  Fixture f;
  DisplayNode* clip = f.place(f.list->root(), f.sprite, 1);
  for (int32_t d = 1; d <= 4; ++d) f.place(clip, d % 2 ? f.shape : f.sprite, d);
  EXPECT_FALSE(clip->removeChildrenWithUnload());
  EXPECT_EQ(clip->firstChild.get(), nullptr);
  EXPECT_EQ(f.client.unloadsSent, 2);
}

TEST(DisplayNode, RemoveAllChildrenDisposesTheSubtreeAndClearsTheFocus) {
  Fixture f;
  DisplayNode* clip = f.place(f.list->root(), f.sprite, 1);
  DisplayNode* inner = f.place(clip, f.sprite, 1);
  f.place(inner, f.shape, 3);
  f.list->setFocusNode(inner);
  clip->removeAllChildren();
  EXPECT_EQ(clip->firstChild.get(), nullptr);
  EXPECT_EQ(f.list->focusNode(), nullptr);
  EXPECT_EQ(inner->definition, nullptr);
  f.player->collector().collect();  // the disposed nodes go now
  EXPECT_TRUE(DisplayTreeDump::isConsistent(*f.list->root()));
}

// ---------------------------------------------------------------------------
// Child order

TEST(ChildOrder, ParkedRemovalGoesBelowEveryDepthAndStaysSorted) {
  Fixture f;
  DisplayNode* root = f.list->root();
  f.place(root, f.shape, 0);
  DisplayNode* five = f.place(root, f.shape, 5);
  f.place(root, f.shape, 9);
  ASSERT_TRUE(ChildList::unlink(*root, five));
  f.list->moveToRemovedDepth(root, five);
  EXPECT_EQ(depthsOf(*root), "-6 0 9 ");
  DisplayNode* zero = ChildList::childAtDepth(*root, 0);
  ASSERT_TRUE(ChildList::unlink(*root, zero));
  f.list->moveToRemovedDepth(root, zero);
  EXPECT_EQ(depthsOf(*root), "-6 -1 9 ");
  EXPECT_TRUE(DisplayTreeDump::isConsistent(*root));
}

TEST(ChildOrder, SwappingDepths) {
  Fixture f;
  DisplayNode* root = f.list->root();
  DisplayNode* a = f.place(root, f.shape, 1);
  DisplayNode* b = f.place(root, f.shape, 7);
  f.place(root, f.shape, 4);
  f.list->swapChildDepths(root, 1, root, 7);
  EXPECT_EQ(a->depth, 7);
  EXPECT_EQ(b->depth, 1);
  EXPECT_EQ(depthsOf(*root), "1 4 7 ");
  constexpr uint32_t kBoth = DisplayNodeFlag::kScriptTransform | DisplayNodeFlag::kCompositeChanged;
  EXPECT_EQ(a->flags & kBoth, kBoth);
  EXPECT_EQ(b->flags & kBoth, kBoth);

  // To an empty depth of another parent: the node moves there.
  DisplayNode* other = f.place(root, f.sprite, 20);
  f.place(other, f.shape, 2);
  f.list->swapChildDepths(root, 4, other, 3);
  EXPECT_EQ(depthsOf(*root), "1 7 20 ");
  EXPECT_EQ(depthsOf(*other), "2 3 ");
  // Missing node, missing parent and equal depths change nothing.
  const std::string before = f.dump();
  f.list->swapChildDepths(root, 99, root, 1);
  f.list->swapChildDepths(nullptr, 1, root, 7);
  f.list->swapChildDepths(root, 1, other, 1);
  EXPECT_EQ(f.dump(), before);
  EXPECT_TRUE(DisplayTreeDump::isConsistent(*root));
}

TEST(ChildOrder, DeferredRemovalParksAClipUntilThePassRuns) {
  Fixture f;
  DisplayNode* root = f.list->root();
  DisplayNode* clip = f.place(root, f.sprite, 0);
  f.place(clip, f.shape, 1);
  f.client.handlerDepths = {0};
  EXPECT_EQ(f.list->removeObjectAtDepth(root, 0), nullptr);
  ASSERT_EQ(root->firstChild.get(), clip);
  EXPECT_EQ(clip->depth, -1);
  EXPECT_TRUE(f.list->deferredRemovalPending());
  // A clip without a timeline of its own is not on the registered list, so
  // the pass leaves it; the movie-driven tests cover the registered case.
  f.list->processDeferredRemovals();
  EXPECT_FALSE(f.list->deferredRemovalPending());
}

// ---------------------------------------------------------------------------
// The move path and placement into a partly unloaded clip

TEST(Placement, MoveChangesOnlyAnUnownedNodeAndSwapsDefinitionsOfLikeKinds) {
  Fixture f;
  DisplayNode* root = f.list->root();
  DefinitionRecord otherShape;
  otherShape.id = 3;
  otherShape.kind = DefinitionKind::kShape;
  DisplayNode* node = f.place(root, f.shape, 1);
  struct Row {
    DefinitionRecord* definition;
    uint16_t expectedId;
  };
  const Row rows[] = {{&otherShape, 3}, {&f.sprite, 3}, {&f.shape, 1}};
  for (const Row& row : rows) {
    PlacementRecord move;
    move.depth = 1;
    move.flags = PlacementFlag::kMove | PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    move.definition = row.definition;
    move.matrix.tx = 77;
    EXPECT_EQ(f.list->modifyObjectAt(root, move), node);
    EXPECT_EQ(node->definition->id, row.expectedId);
    EXPECT_EQ(node->matrix.tx, 77);
  }
  node->flags |= DisplayNodeFlag::kScriptTransform;
  PlacementRecord move;
  move.depth = 1;
  move.flags = PlacementFlag::kMove | PlacementFlag::kHasMatrix;
  move.matrix.tx = 5;
  EXPECT_EQ(f.list->modifyObjectAt(root, move), nullptr);
  EXPECT_EQ(node->matrix.tx, 77);
  move.depth = 2;  // nothing there
  EXPECT_EQ(f.list->modifyObjectAt(root, move), nullptr);
}

TEST(Placement, PlacingIntoAClipThatKeptSpriteChildrenKeepsThemListed) {
  Fixture f;
  DisplayNode* clip = f.place(f.list->root(), f.sprite, 1);
  f.place(clip, f.sprite, 2);
  f.place(clip, f.shape, 3);
  f.place(clip, f.sprite, 4);
  f.client.handlerDepths = {2};
  ASSERT_TRUE(clip->removeChildrenWithUnload());
  ASSERT_EQ(depthsOf(*clip), "2 4 ");
  ASSERT_EQ(clip->extras->firstSurvivingChild.get(), clip->firstChild.get());
  // A placement into the slot of the first surviving child still links the
  // surviving children behind the new node. Placed with no successor, the
  // new node would cut them off the list while their unload work is still
  // pending: nothing could reach them again to finish their removal.
  f.place(clip, f.shape, 1);
  EXPECT_EQ(depthsOf(*clip), "1 2 4 ");
  EXPECT_TRUE(DisplayTreeDump::isConsistent(*f.list->root()));
  // When the clip's children finally go, the kept ones go with them.
  f.client.forgottenDepths.clear();
  clip->removeAllChildren();
  EXPECT_EQ(f.client.forgottenDepths, (std::multiset<int32_t>{1, 2, 4}));
}

TEST(Placement, NamesAreGeneratedForSpritesOnly) {
  Fixture f;
  DisplayNode* first = f.place(f.list->root(), f.sprite, 1);
  DisplayNode* shape = f.place(f.list->root(), f.shape, 2);
  DisplayNode* second = f.place(f.list->root(), f.sprite, 3);
  EXPECT_STREQ(DisplayTreeDump::describe(*first).text(), "1 instance1 #2 k6 [65536 0 0 65536 0 0] 0x80010");
  EXPECT_STREQ(DisplayTreeDump::describe(*shape).text(), "2 - #1 k0 [65536 0 0 65536 0 0] 0x10");
  EXPECT_STREQ(DisplayTreeDump::describe(*second).text(), "3 instance2 #2 k6 [65536 0 0 65536 0 0] 0x80010");
}

TEST(Placement, AVideoNodeStartsWithNoFrameShown) {
  Fixture f;
  DefinitionRecord video;
  video.id = 3;
  video.kind = DefinitionKind::kVideoStream;
  DisplayNode* node = f.place(f.list->root(), video, 1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->extras->lastVideoFrame, 0xFFFF);
  // Other kinds keep the default.
  EXPECT_EQ(f.place(f.list->root(), f.shape, 2)->extras->lastVideoFrame, 0);
}

}  // namespace
