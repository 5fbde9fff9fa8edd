// The display list driven by generated movies: place, move and remove over
// frames, backward seeks that keep sprites, parked removals while unload
// handlers run, occupied depths by movie version, and damaged placements.
#include "movie/display/DisplayList.h"

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayTreeDump.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/display/PlacementMatch.h"
#include "tests/support/TestPlayer.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "movie/tests/EmptyMovie.h"
#include "runtime/memory/Collector.h"
#include "tests/support/MovieBuilder.h"

namespace {

constexpr uint16_t kSquare = 1;
constexpr uint16_t kCircle = 2;
constexpr uint16_t kClip = 10;
constexpr uint32_t kVisible = DisplayNodeFlag::kVisible;

// Sprites whose depth is listed have an unload handler.
class UnloadClient : public DisplayListClient {
 public:
  std::set<int32_t> handlerDepths;
  std::vector<const DisplayNode*> constructed;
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
  circle.rectangle({0, 100, 0, 100});
  builder.defineShape(2, kCircle, circle);
}

// A one-frame sprite holding a square at depth 1.
void defineClip(TimelineBuilder& builder) {
  TimelineBuilder sprite;
  sprite.placeObject(kSquare, 1, translation(5, 5));
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kClip, sprite);
}

// A movie fed to the stream loader on a stage with a player, so its tags
// drive the stage's display list through the timeline.
struct Fixture {
  UnloadClient client;  // outlives the stage, whose nodes report to it when they go
  Player* player;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  DisplayList* list = nullptr;
  ByteVector bytes;

  explicit Fixture(const MovieBuilder& builder, int version = 8,
                   int32_t mostTimelines = DisplayList::kMaxSpriteTimelines)
      : player(Player::create(version)) {
    bytes = builder.build();
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    EXPECT_NE(movie, nullptr);
    EXPECT_TRUE(stage->hasDisplayList());
    list = &stage->displayList();
    list->setClient(&client);
    list->setMostSpriteTimelines(mostTimelines);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  ~Fixture() {
    delete movie;
    stage.reset();
    delete player;
  }
  // Plays one frame and collects, so that a node the tree still holds but
  // the collector cannot reach would be found.
  void advance() {
    movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    player->collector().collect();
  }
  void gotoFrame(int32_t frame) {
    movie->gotoFrame(frame);
    player->collector().collect();
  }
  DisplayNode* movieNode() const { return movie->displayNode(); }
  std::string dump() const {
    EXPECT_TRUE(DisplayTreeDump::isConsistent(*list->root()));
    return DisplayTreeDump::dump(*list->root()).text();
  }
};

// ---------------------------------------------------------------------------
// The version-8 context

// Matrices are float while code of version 8 or later runs, and whenever
// the stage's root movie is of version 8 or later, whatever version the
// running code has or the player was made for.
TEST(DisplayList, TheVersion8ContextCountsTheRunningCodeAndTheRootMovie) {
  struct Case {
    int movieVersion;
    int playerVersion;
    int frameVersion;  // 0: no code runs
    bool version8;
  } cases[] = {
      {8, 6, 0, true},  {8, 8, 6, true},  {8, 8, 0, true},   {6, 6, 8, true},
      {6, 6, 7, false}, {6, 8, 0, false}, {7, 7, 0, false},  {7, 7, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "movie " << c.movieVersion << ", player " << c.playerVersion << ", frame "
                                    << c.frameVersion);
    MovieBuilder builder(c.movieVersion);
    builder.showFrame();
    Fixture f(builder, c.playerVersion);
    ASSERT_EQ(f.stage->rootMovie(), f.movie);
    f.player->setCallFrameVersion(c.frameVersion);
    EXPECT_EQ(f.list->isVersion8Context(), c.version8);
    f.player->setCallFrameVersion(0);
  }
}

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
  builder.removeObject2(3);
  builder.placeObject(kCircle, 2, translation(7, 8));
  builder.showFrame();
  builder.removeObject(kSquare, 1);
  builder.showFrame();
  Fixture f(builder);
  std::vector<std::string> trees{f.dump()};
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
  DisplayNode* clip = ChildList::childAtDepth(*f.movieNode(), 1);
  DisplayNode* square = ChildList::childAtDepth(*f.movieNode(), 2);
  ASSERT_NE(clip, nullptr);
  // State set on the clip from outside the timeline.
  clip->setTabPosition(12);
  PlacementRecord scriptMade;
  scriptMade.definition = square->definition;
  scriptMade.depth = DisplayDepth::kScriptBase + 5;
  scriptMade.flags = PlacementFlag::kPlacedByScript;
  DisplayNode* scriptNode = f.list->placeObject(f.movieNode(), scriptMade);
  ASSERT_NE(scriptNode, nullptr);
  f.client.constructed.clear();

  f.gotoFrame(1);
  EXPECT_EQ(f.movie->currentFrame(), 1);
  EXPECT_EQ(ChildList::childAtDepth(*f.movieNode(), 1), clip);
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
  EXPECT_FALSE(f.list->isRebuilding());
}

TEST(DisplayList, BackwardSeekLeavesAScriptOwnedTransformAlone) {
  Fixture f(seekMovie());
  for (int i = 0; i < 3; ++i) f.advance();
  DisplayNode* clip = ChildList::childAtDepth(*f.movieNode(), 1);
  clip->flags |= DisplayNodeFlag::kScriptTransform;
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
  EXPECT_EQ(clip->matrix.tx, 0);
}


TEST(DisplayList, BackwardSeekParksARemovedClipWithAHandlerAndKeepsUnmovedShapes) {
  MovieBuilder builder;
  defineShapes(builder);
  defineClip(builder);
  builder.placeObject(kSquare, 2, translation(3, 3));
  builder.showFrame();
  builder.placeObject(kClip, 1, translation(0, 0));
  builder.showFrame();
  builder.showFrame();
  Fixture f(builder);
  f.advance();
  f.advance();
  DisplayNode* square = ChildList::childAtDepth(*f.movieNode(), 2);
  f.client.handlerDepths = {1};
  f.gotoFrame(0);
  // The clip is not in frame 0: it waits at -2 for its handler; the square
  // did not move, so the old node stays.
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  -2 instance1 #10 k6 f[1 0 0 1 0 0] 0x80010\n"
            "  2 - #1 k0 [65536 0 0 65536 3 3] 0x10\n");
  EXPECT_EQ(ChildList::childAtDepth(*f.movieNode(), 2), square);
  f.stage->processDeferredRemovals();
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
  builder.placeObject(kClip, 0, translation(0, 0));
  builder.placeObject(kSquare, 4, translation(0, 0));
  builder.showFrame();
  builder.removeObject2(0);
  builder.showFrame();
  builder.showFrame();
  Fixture f(builder);
  f.client.handlerDepths = {0};
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  0 instance1 #10 k6 f[1 0 0 1 0 0] 0x80010\n"
            "    1 - #1 k0 [65536 0 0 65536 5 5] 0x10\n"
            "  4 - #1 k0 [65536 0 0 65536 0 0] 0x10\n");
  f.advance();
  // The clip's shape went at once; the clip waits at -(0 + 1) for its handler.
  EXPECT_TRUE(f.list->deferredRemovalPending());
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  -1 instance1 #10 k6 f[1 0 0 1 0 0] 0x80010\n"
            "  4 - #1 k0 [65536 0 0 65536 0 0] 0x10\n");
  // A second removal of the parked clip does nothing.
  DisplayNode* parked = ChildList::childAtDepth(*f.movieNode(), -1);
  EXPECT_EQ(f.list->removeObjectAtDepth(f.movieNode(), -1), nullptr);
  EXPECT_EQ(ChildList::childAtDepth(*f.movieNode(), -1), parked);
  // The end of the outermost script run completes it.
  f.stage->processDeferredRemovals();
  EXPECT_FALSE(f.list->deferredRemovalPending());
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  4 - #1 k0 [65536 0 0 65536 0 0] 0x10\n");
  f.advance();
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  4 - #1 k0 [65536 0 0 65536 0 0] 0x10\n");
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
  EXPECT_EQ(node->timeline, f.movie);
  EXPECT_EQ(f.list->removeObjectAtDepth(f.movieNode(), 9), node);
  EXPECT_FALSE(f.movie->hasFlag(TimelineFlag::kRemoved));
  f.advance();
  EXPECT_EQ(f.movie->currentFrame(), 1);
}

// ---------------------------------------------------------------------------
// Depth swaps and the movie's own node

TEST(DisplayList, SwappingDepthsMovesTheClipAndItsDepthCopy) {
  MovieBuilder builder;
  defineShapes(builder);
  defineClip(builder);
  builder.placeObject(kClip, 1, translation(0, 0));
  builder.placeObject(kSquare, 2, translation(0, 0));
  builder.showFrame();
  Fixture f(builder);
  DisplayNode* clip = ChildList::childAtDepth(*f.movieNode(), 1);
  ASSERT_NE(clip, nullptr);
  MovieInstance* clipTimeline = clip->timeline;
  ASSERT_EQ(clipTimeline->displayNode(), clip);
  f.stage->swapChildDepths(f.movieNode(), 1, f.movieNode(), 5);
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  2 - #1 k0 [65536 0 0 65536 0 0] 0x10\n"
            "  5 instance1 #10 k6 f[1 0 0 1 0 0] 0xc0014\n"
            "    1 - #1 k0 [65536 0 0 65536 5 5] 0x10\n");
  EXPECT_EQ(clipTimeline->level(), 5);
  f.stage->swapChildDepths(f.movieNode(), 5, f.movieNode(), 2);
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  2 instance1 #10 k6 f[1 0 0 1 0 0] 0xc0014\n"
            "    1 - #1 k0 [65536 0 0 65536 5 5] 0x10\n"
            "  5 - #1 k0 [65536 0 0 65536 0 0] 0x40014\n");
  EXPECT_EQ(clipTimeline->level(), 2);
  // A clip cannot move below itself: that would make the tree a loop.
  const std::string before = f.dump();
  f.stage->swapChildDepths(f.movieNode(), 2, clip, 7);
  EXPECT_EQ(f.dump(), before);
}

TEST(DisplayList, ReleasingAMovieTakesOnlyItsOwnNodeOffTheStage) {
  MovieBuilder builder(5);
  defineShapes(builder);
  builder.placeObject(kSquare, 1, translation(1, 1));
  builder.showFrame();
  Fixture f(builder, 5);
  // A second version-5 movie at the same level stacks its node in front.
  MovieInstance* second = MovieInstance::createMovie(f.stage.get(), f.player, 0);
  ASSERT_NE(second, nullptr);
  HostStream stream{second, 0, false, 0};
  onHostStreamData(stream, f.bytes.data(), static_cast<int32_t>(f.bytes.size()));
  ASSERT_EQ(second->seekFrame(0, SeekMode::kRebuild), TagResult::kDone);
  EXPECT_EQ(f.list->root()->firstChild.get(), second->displayNode());
  f.movie->releaseContents();
  EXPECT_EQ(f.movie->displayNode(), nullptr);
  EXPECT_EQ(f.dump(),
            "0 - #65534 k98 [65536 0 0 65536 0 0] 0x10\n"
            "  1 - #1 k0 [65536 0 0 65536 1 1] 0x10\n");
  delete second;
  EXPECT_EQ(f.dump(), "");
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
  builder.placeObject2(missing);
  builder.showFrame();
  builder.removeObject2(7);                        // nothing there
  builder.moveObject(8, translation(1, 1));        // nothing to move
  builder.placeObject(kCircle, 0xFFFF, translation(0, 0));  // beyond the timeline range
  RecordWriter truncated;
  truncated.u8(0x06);  // flags say an id and a matrix follow; only the depth does
  truncated.u16(5);
  builder.tag(26, truncated);
  builder.showFrame();
  builder.removeObject(kSquare, 1);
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
  PlacementRecord empty;
  empty.depth = 4;
  EXPECT_EQ(f.list->placeObject(f.movieNode(), empty), nullptr);
  EXPECT_TRUE(f.list->isAborted());
  EXPECT_TRUE(f.stage->runState().aborted());
}

// ---------------------------------------------------------------------------
// The depth cursor against the walk from the front

// Parks every loaded-movie copy (kind 97) as if an unload handler ran.
class ParkingClient : public DisplayListClient {
 public:
  bool dispatchUnload(DisplayNode& node) override { return node.definition->kind == DefinitionKind::kSpriteCopy; }
};

// One list that looks depths up through its cursor and one that walks from
// the front, fed the same random operations: placements in ascending runs
// and at random depths under several parents, stacking (version 5) and
// refused (version 8) placements at occupied depths, moves, removals,
// parked removals, depth swaps across parents and rebuild merges.
class CursorAgainstWalk {
 public:
  explicit CursorAgainstWalk(uint32_t seed) : m_random(seed) {
    m_oldMovie = loadEmptyMovie(m_oldStage, 5);
    const DefinitionKind kinds[kDefinitions] = {DefinitionKind::kShape, DefinitionKind::kShape,
                                                DefinitionKind::kSpriteCopy};
    for (int32_t i = 0; i < kDefinitions; ++i) {
      m_current[i].id = static_cast<uint16_t>(i + 1);
      m_current[i].kind = kinds[i];
      m_old[i].id = static_cast<uint16_t>(i + 11);
      m_old[i].kind = kinds[i];
      // A loaded movie's copy shows the movie that owns its definition, and
      // a movie has one node; both lists place the same records, so the
      // copies here have no owner and show the enclosing timeline.
      m_old[i].owner = kinds[i] == DefinitionKind::kSpriteCopy ? nullptr : m_oldMovie;
    }
    for (std::unique_ptr<DisplayList>* list : {&m_cursor, &m_walk}) {
      list->reset(new DisplayList(m_player->collector(), m_player, nullptr));
      EXPECT_TRUE((*list)->initialise());
      (*list)->setClient(&m_client);
    }
    m_walk->setDepthLookup(DisplayList::DepthLookup::kFromFront);
  }
  ~CursorAgainstWalk() {
    m_cursor.reset();
    m_walk.reset();
    delete m_oldMovie;
    delete m_player;
  }

  // Runs the operations; false (with a failure reported) at the first difference.
  bool run(int32_t operations) {
    for (int32_t step = 0; step < operations; ++step) {
      const uint32_t choice = pick(100);
      const uint32_t parentIndex = pick(4);
      const int32_t depth = nextDepth();
      if (choice < 45) {
        const bool old = pick(3) == 0;
        DefinitionRecord* definition = old ? &m_old[pick(kDefinitions)] : &m_current[pick(kDefinitions)];
        apply([&](DisplayList& list, DisplayNode& parent) { (void)list.placeObject(&parent, record(definition, depth)); },
              parentIndex);
      } else if (choice < 65) {
        PlacementRecord move = record(nullptr, depth);
        move.flags = PlacementFlag::kMove | PlacementFlag::kHasMatrix;
        move.matrix.tx = static_cast<int32_t>(pick(1000));
        apply([&](DisplayList& list, DisplayNode& parent) { (void)list.modifyObjectAt(&parent, move); }, parentIndex);
      } else if (choice < 85) {
        apply([&](DisplayList& list, DisplayNode& parent) { (void)list.removeObjectAtDepth(&parent, depth); },
              parentIndex);
      } else if (choice < 93) {
        const uint32_t otherIndex = pick(4);
        const int32_t otherDepth = static_cast<int32_t>(pick(kDepthRange));
        for (DisplayList* list : {m_cursor.get(), m_walk.get()}) {
          list->swapChildDepths(parentAt(*list, parentIndex), depth, parentAt(*list, otherIndex), otherDepth);
        }
      } else {
        rebuild(parentIndex);
      }
      if (!compare(step)) return false;
    }
    return true;
  }

 private:
  static constexpr int32_t kDefinitions = 3;
  static constexpr uint32_t kDepthRange = 40;

  uint32_t pick(uint32_t bound) { return static_cast<uint32_t>(m_random() % bound); }
  // Mostly ascending runs, as a frame's tags name them; sometimes a jump.
  int32_t nextDepth() {
    m_lastDepth = pick(4) == 0 ? static_cast<int32_t>(pick(kDepthRange)) : m_lastDepth + static_cast<int32_t>(pick(3));
    if (m_lastDepth >= static_cast<int32_t>(kDepthRange)) m_lastDepth = 0;
    return m_lastDepth;
  }
  static PlacementRecord record(DefinitionRecord* definition, int32_t depth) {
    PlacementRecord placement;
    placement.definition = definition;
    placement.depth = depth;
    placement.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    return placement;
  }
  // Parent 0 is the root, parent n the root's n-th child, when it has one.
  static DisplayNode* parentAt(DisplayList& list, uint32_t index) {
    DisplayNode* node = list.root();
    DisplayNode* child = node->firstChild;
    for (uint32_t i = 1; i <= index && child != nullptr; ++i, child = child->nextSibling) node = child;
    return node;
  }
  template <typename Operation>
  void apply(Operation operation, uint32_t parentIndex) {
    for (DisplayList* list : {m_cursor.get(), m_walk.get()}) operation(*list, *parentAt(*list, parentIndex));
  }
  // A backward seek in small: park, place a few, merge.
  void rebuild(uint32_t parentIndex) {
    const int32_t placements = static_cast<int32_t>(pick(6));
    std::vector<std::pair<int32_t, DefinitionRecord*>> plan;
    for (int32_t i = 0; i < placements; ++i) plan.push_back({nextDepth(), &m_current[pick(kDefinitions)]});
    for (DisplayList* list : {m_cursor.get(), m_walk.get()}) {
      DisplayNode* parent = parentAt(*list, parentIndex);
      list->beginChildRebuild(parent);
      for (const auto& [depth, definition] : plan) (void)list->placeObject(parent, record(definition, depth));
      list->mergeRebuiltChildren();
    }
  }
  bool compare(int32_t step) {
    const std::string cursorTree = DisplayTreeDump::dump(*m_cursor->root()).text();
    const std::string walkTree = DisplayTreeDump::dump(*m_walk->root()).text();
    EXPECT_TRUE(DisplayTreeDump::isConsistent(*m_cursor->root()));
    EXPECT_EQ(cursorTree, walkTree) << "after step " << step;
    if (cursorTree != walkTree) return false;
    // The cursor's own lookups against the plain walk in the same list.
    for (int32_t probe = 0; probe < 4; ++probe) {
      DisplayNode* parent = parentAt(*m_cursor, pick(4));
      const int32_t depth = nextDepth() - static_cast<int32_t>(pick(2));
      if (m_cursor->childAtDepth(*parent, depth) != ChildList::childAtDepth(*parent, depth)) {
        ADD_FAILURE() << "lookup of depth " << depth << " after step " << step;
        return false;
      }
    }
    return true;
  }

  std::mt19937 m_random;
  Player* m_player = Player::create(8);
  StageView m_oldStage;  // declared before the movie it outlives
  MovieInstance* m_oldMovie = nullptr;
  DefinitionRecord m_current[kDefinitions];
  DefinitionRecord m_old[kDefinitions];
  ParkingClient m_client;
  std::unique_ptr<DisplayList> m_cursor;
  std::unique_ptr<DisplayList> m_walk;
  int32_t m_lastDepth = 0;
};

TEST(DisplayList, TheDepthCursorFindsWhatTheWalkFromTheFrontFinds) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    CursorAgainstWalk check(seed);
    EXPECT_TRUE(check.run(1000));
  }
}

TEST(DisplayList, ASpriteThatPlacesItselfStopsAtTheNestingBound) {
  MovieBuilder builder;
  TimelineBuilder sprite;
  sprite.placeObject(kClip, 1, translation(0, 0));  // its own id: every first frame places another
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kClip, sprite);
  builder.placeObject(kClip, 1, translation(0, 0));
  builder.showFrame();
  Fixture f(builder);
  int32_t levels = 0;
  for (const DisplayNode* n = f.movieNode()->firstChild; n != nullptr; n = n->firstChild) ++levels;
  // The movie's own node is the first level below the stage root.
  EXPECT_EQ(levels, DisplayList::kMaxSpriteNesting - 1);
  EXPECT_TRUE(DisplayTreeDump::isConsistent(*f.list->root()));
  f.advance();
  EXPECT_TRUE(DisplayTreeDump::isConsistent(*f.list->root()));
}

// A movie whose sprite places itself at depths 1 and 2, placed once.
MovieBuilder spriteThatPlacesItselfTwice() {
  MovieBuilder builder;
  TimelineBuilder sprite;
  sprite.placeObject(kClip, 1, translation(0, 0));
  sprite.placeObject(kClip, 2, translation(0, 0));
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kClip, sprite);
  builder.placeObject(kClip, 1, translation(0, 0));
  builder.showFrame();
  return builder;
}

// A sprite that places itself at two depths doubles at every level: the
// nesting bound alone would allow two to the 127th instances.
TEST(DisplayList, ASpriteThatPlacesItselfTwiceStopsAtTheTimelineBound) {
  const MovieBuilder builder = spriteThatPlacesItselfTwice();
  Fixture f(builder);
  EXPECT_LE(f.list->timelineCount(), DisplayList::kMaxSpriteTimelines);
  EXPECT_GE(f.list->timelineCount(), DisplayList::kMaxSpriteTimelines - 1);
  EXPECT_TRUE(DisplayTreeDump::isConsistent(*f.list->root()));
  f.advance();
  EXPECT_LE(f.list->timelineCount(), DisplayList::kMaxSpriteTimelines);
}

// A host's lower bound stops the doubling there; a higher one is held to
// the list's own.
TEST(DisplayList, AHostsLowerTimelineBoundStopsTheDoublingThere) {
  const MovieBuilder builder = spriteThatPlacesItselfTwice();
  Fixture f(builder, 8, 100);
  EXPECT_LE(f.list->timelineCount(), 100);
  EXPECT_GE(f.list->timelineCount(), 99);
  EXPECT_TRUE(DisplayTreeDump::isConsistent(*f.list->root()));
  f.list->setMostSpriteTimelines(DisplayList::kMaxSpriteTimelines + 1);
  EXPECT_EQ(f.list->mostSpriteTimelines(), DisplayList::kMaxSpriteTimelines);
}

// ---------------------------------------------------------------------------
// The transform comparison of the merge

TEST(PlacementMatch, MatricesOfTwoFormsCompareInFloat) {
  ColourTransform identity;
  identity.setIdentity();
  ColourTransform tinted = identity;
  tinted.red.add = 10;
  tinted.updateFlags();
  const Matrix2D fixedHalf = Matrix2D::makeFixed(0x8000, 0, 0, 0x8000, 20, 40);
  const Matrix2D floatHalf = Matrix2D::makeFloat(0.5f, 0, 0, 0.5f, 20, 40);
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
    EXPECT_EQ(placementMatches(row.b, row.a, *row.colourB, identity), row.matches);
  }
  // The operands keep their forms.
  Matrix2D kept = fixedHalf;
  (void)placementMatches(kept, floatHalf, identity, identity);
  EXPECT_FALSE(kept.isFloat());
}

}  // namespace
