// The display list driven by generated movies: place, move and remove over
// frames, backward seeks that keep sprites, parked removals while unload
// handlers run, occupied depths by movie version, and damaged placements.
#include "movie/DisplayList.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movie/DefinitionTable.h"
#include "movie/DisplayTreeDump.h"
#include "movie/MovieInstance.h"
#include "movie/PlacementMatch.h"
#include "movie/Player.h"
#include "movie/StageView.h"
#include "movie/StreamLoader.h"
#include "runtime/Collector.h"
#include "tests/support/MovieBuilder.h"

namespace {

// Runs a display list against movies built tag by tag and compares the resulting node tree, as
// text, with the expected one. The Fixture loads a movie, which plays frame 0; after that advance
// and gotoFrame run the timeline, let the list apply what the timeline recorded, and then collect.
// Tests go through these two helpers because the tree changes only once the records are applied.
// Where the text cannot tell a kept node from an equal new one, tests compare node pointers.
// UnloadClient plays the part of the scripts by deciding which sprites have an unload handler.
constexpr uint16_t kSquare = 1;
constexpr uint16_t kCircle = 2;
constexpr uint16_t kClip = 10;
constexpr uint32_t kVisible = DisplayNodeFlag::kVisible;

// Sprites whose depth is listed have an unload handler.
class UnloadClient : public DisplayListClient {
 public:
  std::set<int32_t> handlerDepths;
  // Tests only count or compare these pointers and do not follow them, so an entry for a node that
  // has since been removed does no harm.
  std::vector<const DisplayNode*> constructed;
  // True makes the list park the sprite, false lets it go at once. The node still has its timeline
  // depth when this is asked: a set of {1} parks the clip that then shows up at -2.
  bool dispatchUnload(DisplayNode& node) override { return handlerDepths.count(node.depth) != 0; }
  void constructNode(DisplayNode& node) override { constructed.push_back(&node); }
};

Matrix2D translation(int32_t tx, int32_t ty) {
  Matrix2D m;
  m.tx = tx;
  m.ty = ty;
  return m;
}

void defineShapes(TimelineBuilder& builder) {
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(0xFF0000FF));
  square.rectangle({0, 200, 0, 200});
  builder.defineShape(2, kSquare, square);
  ShapeBuilder circle;
  circle.setFill1(circle.addSolidFill(0xFF00FF00));
  // The circle is drawn as a rectangle too. The dumps tell the shapes apart by definition id, #1
  // and #2.
  circle.rectangle({0, 100, 0, 100});
  builder.defineShape(2, kCircle, circle);
}

// A one-frame sprite holding a square at depth 1.
void defineClip(TimelineBuilder& builder) {
  TimelineBuilder sprite;
  // The offset of 5, 5 marks the square inside the clip, so it stands out in a dump from squares
  // placed directly on the movie. Callers define the shapes first, as this placement refers to
  // kSquare.
  sprite.placeObject(kSquare, 1, translation(5, 5));
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kClip, sprite);
}

struct Fixture {
  Player* player;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  std::unique_ptr<DisplayList> list;
  UnloadClient client;
  ByteVector bytes;

  // The player's version is separate from the one written into the file by the builder, so a test
  // of another version has to give it to both.
  explicit Fixture(const MovieBuilder& builder, int version = 8) : player(Player::create(version)) {
    list.reset(new DisplayList(player->collector(), player, stage.get()));
    EXPECT_TRUE(list->initialise());
    // Set before any data is fed, so that clips constructed while frame 0 loads are recorded as
    // well.
    list->setClient(&client);
    bytes = builder.build();
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    // Loading has already played frame 0; applying its records here means the first dump of a test
    // shows that frame without an advance.
    list->applySeamRecords();
  }
  ~Fixture() {
    // The list goes first because it was given the player, its collector and the stage. The stage
    // is a member and is destroyed only after this body has run.
    list.reset();
    delete movie;
    delete player;
  }
  // Plays one frame, applies what it did, and collects, so that a node the
  // tree still holds but the collector cannot reach would be found.
  void advance() {
    movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    list->applySeamRecords();
    player->collector().collect();
  }
  void gotoFrame(int32_t frame) {
    // Frames count from zero, so 0 is the first one.
    movie->gotoFrame(frame);
    list->applySeamRecords();
    player->collector().collect();
  }
  DisplayNode* movieNode() const { return list->displayNodeOf(movie); }
  std::string dump() const {
    // Each dump also checks the tree's links, so a comparison that passes on text still fails if
    // the structure is broken.
    EXPECT_TRUE(DisplayTreeDump::isConsistent(*list->root()));
    // The text is copied into the returned string before the temporary that owns it is destroyed.
    return DisplayTreeDump::dump(*list->root()).c_str();
  }
};

// ---------------------------------------------------------------------------
// Place, move and remove

TEST(DisplayList, PlaceMoveAndRemoveOverFramesGiveTheExpectedTrees) {
  MovieBuilder builder;
  defineShapes(builder);
  Placement a;
  a.depth = 1;
  a.id = kSquare;
  a.matrix = translation(100, 0);
  a.name = "a";
  builder.placeObject2(a);
  builder.placeObject(kCircle, 3, translation(0, 300));
  builder.showFrame();
  builder.moveObject(1, translation(150, 40));
  builder.showFrame();
  // This form removes by depth alone, while removeObject further down names the definition as
  // well; both kinds are covered.
  builder.removeObject2(3);
  builder.placeObject(kCircle, 2, translation(7, 8));
  builder.showFrame();
  builder.removeObject(kSquare, 1);
  builder.showFrame();
  Fixture f(builder);
  // A dump line gives depth, instance name or a dash, # with the definition id, k0 for a shape or
  // k6 for a sprite, matrix and flags, indented by tree level. In the fixed form 65536 is a scale
  // of 1; an f before the bracket marks the float form.
  std::vector<std::string> trees{f.dump()};
  // Frame 0 is already in the list, so three advances complete the four frames. A fourth would
  // loop back to frame 0.
  for (int frame = 1; frame < 4; ++frame) {
    f.advance();
    trees.push_back(f.dump());
  }
  const std::vector<std::string> expected = {
      "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
      "  1 a #1 k0 [65536 0 0 65536 100 0] 0x10\n"
      "  3 - #2 k0 [65536 0 0 65536 0 300] 0x10\n",
      // The move replaced the matrix; the version-8 decomposition left it in float form.
      "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
      "  1 a #1 k0 f[1 0 0 1 150 40] 0x10\n"
      "  3 - #2 k0 [65536 0 0 65536 0 300] 0x10\n",
      "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
      "  1 a #1 k0 f[1 0 0 1 150 40] 0x10\n"
      "  2 - #2 k0 [65536 0 0 65536 7 8] 0x10\n",
      "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
      "  2 - #2 k0 [65536 0 0 65536 7 8] 0x10\n",
  };
  EXPECT_EQ(trees, expected);
}

TEST(DisplayList, SpritesGetGeneratedNamesAndTheirFirstFrame) {
  MovieBuilder builder;
  defineShapes(builder);
  defineClip(builder);
  builder.placeObject(kClip, 1, translation(0, 0));
  builder.placeObject(kSquare, 2, translation(0, 0));
  builder.placeObject(kClip, 3, translation(0, 0));
  builder.showFrame();
  Fixture f(builder);
  // Only sprites use up generated names: the square between the two clips has none, and the second
  // clip is still instance2. Their flags read 0x80010, while the clip that the seek movie names
  // itself reads 0x10.
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  1 instance1 #10 k6 f[1 0 0 1 0 0] 0x80010\n"
            "    1 - #1 k0 [65536 0 0 65536 5 5] 0x10\n"
            "  2 - #1 k0 [65536 0 0 65536 0 0] 0x10\n"
            "  3 instance2 #10 k6 f[1 0 0 1 0 0] 0x80010\n"
            "    1 - #1 k0 [65536 0 0 65536 5 5] 0x10\n");
  // Outside a rebuild each new clip was constructed at once.
  EXPECT_EQ(f.client.constructed.size(), 2u);
}

// ---------------------------------------------------------------------------
// Backward seeks

// Frame 0 places the clip (named) and a square; frames 1-3 move both.
MovieBuilder seekMovie() {
  MovieBuilder builder;
  defineShapes(builder);
  defineClip(builder);
  Placement clip;
  clip.depth = 1;
  clip.id = kClip;
  clip.matrix = translation(0, 0);
  clip.name = "clip";
  builder.placeObject2(clip);
  builder.placeObject(kSquare, 2, translation(0, 0));
  builder.showFrame();
  for (int32_t frame = 1; frame < 4; ++frame) {
    // Every frame has its own positions: frame 2 puts the clip at 200, 0 and the square at 0, 200.
    // The matrices in a dump therefore show which frame the tree stands at.
    builder.moveObject(1, translation(frame * 100, 0));
    builder.moveObject(2, translation(0, frame * 100));
    builder.showFrame();
  }
  return builder;
}

TEST(DisplayList, BackwardSeekKeepsTheSpriteAndReplacesTheMovedShape) {
  Fixture f(seekMovie());
  for (int i = 0; i < 3; ++i) f.advance();
  ASSERT_EQ(f.movie->currentFrame(), 3);
  // Both pointers are kept to tell, after the seek, whether a node survived or was replaced.
  DisplayNode* clip = ChildList::childAtDepth(*f.movieNode(), 1);
  DisplayNode* square = ChildList::childAtDepth(*f.movieNode(), 2);
  ASSERT_NE(clip, nullptr);
  // State set on the clip from outside the timeline.
  clip->setTabPosition(12);
  PlacementRecord scriptMade;
  scriptMade.definition = square->definition;
  // The dump shows this node at 16389, so the base is 16384. No tag of the seek movie uses that
  // depth, so the replay does not place the node again and the merge has to leave it alone.
  scriptMade.depth = DisplayDepth::kScriptBase + 5;
  scriptMade.flags = PlacementFlag::kPlacedByScript;
  DisplayNode* scriptNode = f.list->placeObject(f.movieNode(), scriptMade);
  ASSERT_NE(scriptNode, nullptr);
  // Cleared so that the entries checked below can only come from the seek.
  f.client.constructed.clear();

  // Going from frame 3 back to 1 replays frames 0 and 1 and merges the result into the existing
  // tree. The clip must return from x 300 to 100 without losing its node.
  f.gotoFrame(1);
  EXPECT_EQ(f.movie->currentFrame(), 1);
  EXPECT_EQ(ChildList::childAtDepth(*f.movieNode(), 1), clip);
  // The tab index is not part of the timeline, so it survives only if the node itself is kept and
  // not rebuilt from its placement.
  EXPECT_EQ(clip->extras->tabIndex, 12);
  EXPECT_EQ(ChildList::childAtDepth(*f.movieNode(), DisplayDepth::kScriptBase + 5), scriptNode);
  // The square had moved away from where the replay puts it: a new node.
  EXPECT_NE(ChildList::childAtDepth(*f.movieNode(), 2), square);
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  1 clip #10 k6 f[1 0 0 1 100 0] 0x10\n"
            "    1 - #1 k0 [65536 0 0 65536 5 5] 0x10\n"
            "  2 - #1 k0 f[1 0 0 1 0 100] 0x10\n"
            "  16389 - #1 k0 [65536 0 0 65536 0 0] 0x410\n");
  // The kept clip is constructed by the merge, not by its replayed copy.
  EXPECT_NE(std::find(f.client.constructed.begin(), f.client.constructed.end(), clip), f.client.constructed.end());
  // The rebuild has to be over once the records are applied, or later placements would still be
  // treated as part of a replay.
  EXPECT_FALSE(f.list->isRebuilding());
}

TEST(DisplayList, BackwardSeekLeavesAScriptOwnedTransformAlone) {
  Fixture f(seekMovie());
  for (int i = 0; i < 3; ++i) f.advance();
  DisplayNode* clip = ChildList::childAtDepth(*f.movieNode(), 1);
  clip->flags |= DisplayNodeFlag::kScriptTransform;
  // At frame 3 the clip stands at x 300 and frame 0 places it at 0, so an unchanged matrix shows
  // that the replayed one was not copied over.
  const Matrix2D before = clip->matrix;
  f.gotoFrame(0);
  EXPECT_EQ(ChildList::childAtDepth(*f.movieNode(), 1), clip);
  EXPECT_EQ(clip->matrix, before);
}

TEST(DisplayList, LoopingBackToFrameZeroKeepsTheSprite) {
  Fixture f(seekMovie());
  DisplayNode* clip = ChildList::childAtDepth(*f.movieNode(), 1);
  for (int i = 0; i < 4; ++i) f.advance();  // 1, 2, 3, then the loop to 0
  EXPECT_EQ(f.movie->currentFrame(), 0);
  EXPECT_EQ(ChildList::childAtDepth(*f.movieNode(), 1), clip);
  // The clip stood at x 300 in frame 3. The kept node takes frame 0's matrix here because, unlike
  // in the test above, its transform is not marked as owned by a script.
  EXPECT_EQ(clip->matrix.tx, 0);
}


TEST(DisplayList, BackwardSeekParksARemovedClipWithAHandlerAndKeepsUnmovedShapes) {
  MovieBuilder builder;
  defineShapes(builder);
  defineClip(builder);
  builder.placeObject(kSquare, 2, translation(3, 3));
  builder.showFrame();
  // The clip first appears in frame 1, so a seek to frame 0 has to take it out, while the square
  // is there in both frames.
  builder.placeObject(kClip, 1, translation(0, 0));
  builder.showFrame();
  builder.showFrame();
  Fixture f(builder);
  f.advance();
  f.advance();
  DisplayNode* square = ChildList::childAtDepth(*f.movieNode(), 2);
  // Must be set before the seek, since the list asks for the handler while it removes the clip.
  // Depth 1 is parked at -(1 + 1) = -2.
  f.client.handlerDepths = {1};
  f.gotoFrame(0);
  // The clip is not in frame 0: it waits at -2 for its handler; the square
  // did not move, so the old node stays.
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  -2 instance1 #10 k6 f[1 0 0 1 0 0] 0x80010\n"
            "  2 - #1 k0 [65536 0 0 65536 3 3] 0x10\n");
  // An equal new square would give the same dump, so only the pointer shows that the old node
  // stayed.
  EXPECT_EQ(ChildList::childAtDepth(*f.movieNode(), 2), square);
  f.list->processDeferredRemovals();
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  2 - #1 k0 [65536 0 0 65536 3 3] 0x10\n");
}

// ---------------------------------------------------------------------------
// Unload handlers

TEST(DisplayList, ASpriteWithAnUnloadHandlerIsParkedThenRemoved) {
  MovieBuilder builder;
  defineShapes(builder);
  defineClip(builder);
  // Depth 0 is the case that needs the extra 1 in the parked depth: plain negation would leave the
  // clip at 0, in the timeline's own range.
  builder.placeObject(kClip, 0, translation(0, 0));
  builder.placeObject(kSquare, 4, translation(0, 0));
  builder.showFrame();
  builder.removeObject2(0);
  builder.showFrame();
  builder.showFrame();
  Fixture f(builder);
  f.client.handlerDepths = {0};
  f.advance();
  // The clip's shape went at once; the clip waits at -(0 + 1) for its handler.
  EXPECT_TRUE(f.list->deferredRemovalPending());
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  -1 instance1 #10 k6 f[1 0 0 1 0 0] 0x80010\n"
            "  4 - #1 k0 [65536 0 0 65536 0 0] 0x10\n");
  // A second removal of the parked clip does nothing.
  DisplayNode* parked = ChildList::childAtDepth(*f.movieNode(), -1);
  // A null result means that nothing was removed. Depth -1 is already a parked depth, so the clip
  // must neither be parked again nor be dropped before its handler has run.
  EXPECT_EQ(f.list->removeObjectAtDepth(f.movieNode(), -1), nullptr);
  EXPECT_EQ(ChildList::childAtDepth(*f.movieNode(), -1), parked);
  // The end of the outermost script run completes it.
  f.list->processDeferredRemovals();
  EXPECT_FALSE(f.list->deferredRemovalPending());
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  4 - #1 k0 [65536 0 0 65536 0 0] 0x10\n");
  // Plays one more frame and collects once the parked clip is gone, to show that no link to it was
  // left in the tree.
  f.advance();
  EXPECT_TRUE(DisplayTreeDump::isConsistent(*f.list->root()));
}

TEST(DisplayList, ASpriteWithoutHandlersGoesAtOnce) {
  MovieBuilder builder;
  defineShapes(builder);
  defineClip(builder);
  builder.placeObject(kClip, 0, translation(0, 0));
  builder.showFrame();
  builder.removeObject2(0);
  builder.showFrame();
  Fixture f(builder);
  f.advance();
  // Here handlerDepths is empty, so dispatchUnload answers false and the same removal tag leaves
  // nothing to finish later.
  EXPECT_FALSE(f.list->deferredRemovalPending());
  EXPECT_EQ(f.dump(), "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n");
}


TEST(DisplayList, RemovingASpriteWithoutATimelineOfItsOwnLeavesItsParentsTimeline) {
  Fixture f(seekMovie());
  DefinitionRecord copy;  // a loaded movie's copy: it shows the enclosing timeline
  copy.id = 77;
  copy.kind = DefinitionKind::kSpriteCopy;
  PlacementRecord record;
  record.definition = &copy;
  record.depth = 9;
  DisplayNode* node = f.list->placeObject(f.movieNode(), record);
  ASSERT_NE(node, nullptr);
  // The node has no timeline of its own and points at the movie's. Removing the node must
  // therefore not treat that timeline as its own and mark it as removed.
  EXPECT_EQ(node->timeline, f.movie);
  EXPECT_EQ(f.list->removeObjectAtDepth(f.movieNode(), 9), node);
  EXPECT_FALSE(f.movie->hasFlag(TimelineFlag::kRemoved));
  f.advance();
  // The movie still plays on from frame 0 to frame 1, which a timeline marked as removed could not
  // be relied on to do.
  EXPECT_EQ(f.movie->currentFrame(), 1);
}

// ---------------------------------------------------------------------------
// Versions

TEST(DisplayList, OccupiedDepthByMovieVersion) {
  struct Row {
    int version;
    const char* tree;
  };
  const Row rows[] = {
      // Before version 6 both stay, the new node in front.
      {5,
       "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
       "  1 - #2 k0 [65536 0 0 65536 9 9] 0x10\n"
       "  1 - #1 k0 [65536 0 0 65536 1 1] 0x10\n"},
      // From version 6 the second placement is refused.
      {6,
       "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
       "  1 - #1 k0 [65536 0 0 65536 1 1] 0x10\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    MovieBuilder builder(row.version);
    defineShapes(builder);
    builder.placeObject(kSquare, 1, translation(1, 1));
    // Same depth and same frame as the square. The ids and the offsets 1, 1 and 9, 9 show which of
    // the two nodes is present and which is in front.
    builder.placeObject(kCircle, 1, translation(9, 9));
    builder.showFrame();
    Fixture f(builder, row.version);
    EXPECT_EQ(f.dump(), row.tree);
  }
}

// ---------------------------------------------------------------------------
// Damaged and impossible placements

TEST(DisplayList, BadPlacementsAndRemovalsLeaveTheTreeConsistent) {
  MovieBuilder builder;
  defineShapes(builder);
  builder.placeObject(kSquare, 1, translation(0, 0));
  builder.placeObject(99, 2, translation(0, 0));  // no such definition
  Placement missing;
  missing.depth = 3;
  missing.id = 98;
  // The same fault as the line with id 99, but through the other kind of placement tag, so both
  // ways in are covered.
  builder.placeObject2(missing);
  builder.showFrame();
  builder.removeObject2(7);                        // nothing there
  builder.moveObject(8, translation(1, 1));        // nothing to move
  // The node is still placed: the later trees show it at 65535, and it stays there when the square
  // goes.
  builder.placeObject(kCircle, 0xFFFF, translation(0, 0));  // beyond the timeline range
  RecordWriter truncated;
  truncated.u8(0x06);  // flags say an id and a matrix follow; only the depth does
  // The body ends after three bytes, one of flags and two of depth, so there is no id left to
  // read. Nothing may appear at depth 5 in the trees.
  truncated.u16(5);
  builder.tag(26, truncated);
  builder.showFrame();
  builder.removeObject(kSquare, 1);
  // The first removal has already emptied depth 1, so this one finds no node and must leave the
  // circle alone.
  builder.removeObject(kSquare, 1);  // twice
  builder.showFrame();
  Fixture f(builder);
  std::vector<std::string> trees{f.dump()};
  for (int frame = 1; frame < 3; ++frame) {
    f.advance();
    trees.push_back(f.dump());
  }
  const std::vector<std::string> expected = {
      "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
      "  1 - #1 k0 [65536 0 0 65536 0 0] 0x10\n",
      "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
      "  1 - #1 k0 [65536 0 0 65536 0 0] 0x10\n"
      "  65535 - #2 k0 [65536 0 0 65536 0 0] 0x10\n",
      "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
      "  65535 - #2 k0 [65536 0 0 65536 0 0] 0x10\n",
  };
  EXPECT_EQ(trees, expected);
  // Missing definitions in tags do nothing; only a record without one aborts.
  EXPECT_FALSE(f.list->isAborted());
  // The record has a depth but no definition. This step comes last because it leaves both the list
  // and its stage aborted.
  PlacementRecord empty;
  empty.depth = 4;
  EXPECT_EQ(f.list->placeObject(f.movieNode(), empty), nullptr);
  EXPECT_TRUE(f.list->isAborted());
  EXPECT_TRUE(f.stage->isAborted());
}

// ---------------------------------------------------------------------------
// The transform comparison of the merge

TEST(PlacementMatch, MatricesOfTwoFormsCompareInFloat) {
  ColourTransform identity;
  identity.setIdentity();
  ColourTransform tinted = identity;
  tinted.red.add = 10;
  // The red offset was written straight into the field, so the flags are brought up to date before
  // the transform is compared.
  tinted.updateFlags();
  // 0x8000 of 65536 is 0.5, the same scale as in floatHalf, and the offsets are equal too. The two
  // differ only in form and have to match.
  const Matrix2D fixedHalf = Matrix2D::makeFixed(0x8000, 0, 0, 0x8000, 20, 40);
  const Matrix2D floatHalf = Matrix2D::makeFloat(0.5f, 0, 0, 0.5f, 20, 40);
  // One unit further in x than floatHalf, which is enough to make the match fail.
  const Matrix2D floatMoved = Matrix2D::makeFloat(0.5f, 0, 0, 0.5f, 21, 40);
  struct Row {
    Matrix2D a, b;
    const ColourTransform* colourB;
    bool matches;
  };
  const Row rows[] = {
      {fixedHalf, fixedHalf, &identity, true},
      {fixedHalf, floatHalf, &identity, true},
      {floatHalf, floatMoved, &identity, false},
      {fixedHalf, fixedHalf, &tinted, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(placementMatches(row.a, row.b, identity, *row.colourB), row.matches);
    // The operands are swapped, since the result must not depend on which side is in float form or
    // carries the tint.
    EXPECT_EQ(placementMatches(row.b, row.a, *row.colourB, identity), row.matches);
  }
  // The operands keep their forms.
  Matrix2D kept = fixedHalf;
  (void)placementMatches(kept, floatHalf, identity, identity);
  // The copy is not const, so a comparison that converted its operand in place would show up here.
  EXPECT_FALSE(kept.isFloat());
}

}  // namespace
