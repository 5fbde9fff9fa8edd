// Placing nodes of each kind: the timelines and script faces that buttons,
// edit texts, videos and loaded movies' clips get, the text and video
// seams, and what goes with the node when it is removed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/interpreter/ActionQueue.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/display/PlacementRecord.h"
#include "tests/support/TestPlayer.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "runtime/interpreter/ActionQueue.h"
#include "movie/script/ClipScriptObject.h"
#include "runtime/interpreter/InterpreterState.h"
#include "tests/support/MovieBuilder.h"

namespace {

constexpr uint16_t kSquare = 1;

// Records the calls of the text and video seams and of the construction step.
class RecordingClient : public DisplayListClient {
 public:
  void constructNode(DisplayNode&) override { calls += 'c'; }
  void attachEditableText(DisplayNode&) override { calls += 't'; }
  void initialiseEditText(DisplayNode&) override { calls += 'i'; }
  void attachVideoDecoder(DisplayNode&) override { calls += 'v'; }
  std::string calls;
};

// A one-frame movie holding a square, played on a stage with a player.
MovieBuilder squareMovie(int version) {
  MovieBuilder builder(version);
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(0xFF0000FF));
  square.rectangle({0, 100, 0, 100});
  builder.defineShape(2, kSquare, square);
  builder.placeObject(kSquare, 1, Matrix2D());
  builder.showFrame();
  return builder;
}

struct Stage {
  RecordingClient client;  // outlives the stage, whose nodes report to it
  Player* player;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;

  explicit Stage(int version) : player(Player::create(version)) {
    bytes = squareMovie(version).build();
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    EXPECT_NE(movie, nullptr);
    stage->displayList().setClient(&client);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    client.calls.clear();
  }
  ~Stage() {
    delete movie;
    stage.reset();
    delete player;
  }
  DisplayList& list() { return stage->displayList(); }
  DisplayNode* place(DefinitionRecord& definition, int32_t depth, uint32_t flags = 0) {
    PlacementRecord record;
    record.definition = &definition;
    record.depth = depth;
    record.flags = flags;
    return list().placeObject(movie->displayNode(), record);
  }
};

// A definition of the movie's own, made at run time for the test.
DefinitionRecord makeDefinition(MovieInstance* owner, DefinitionKind kind, uint16_t id) {
  DefinitionRecord definition;
  definition.id = id;
  definition.kind = kind;
  definition.owner = owner;
  return definition;
}

TEST(PlacementByKind, ButtonsEditTextsAndVideosGetTimelinesWithoutFramesByVersion) {
  struct Case {
    const char* what;
    DefinitionKind kind;
    int version;
    bool ownTimeline;
    const char* calls;  // seams and construction, in order
  };
  const Case cases[] = {
      {"button, version 5", DefinitionKind::kButton, 5, false, ""},
      {"button, version 6", DefinitionKind::kButton, 6, true, "c"},
      {"edit text, version 5", DefinitionKind::kEditText, 5, false, "ti"},
      {"edit text, version 8", DefinitionKind::kEditText, 8, true, "tic"},
      {"video, version 5", DefinitionKind::kVideoStream, 5, true, "vc"},
      {"video, version 8", DefinitionKind::kVideoStream, 8, true, "vc"},
      {"shape, version 8", DefinitionKind::kShape, 8, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage s(c.version);
    DefinitionRecord definition = makeDefinition(s.movie, c.kind, 40);
    DisplayNode* node = s.place(definition, 5);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(s.client.calls, c.calls);
    MovieInstance* timeline = node->ownTimeline();
    if (!c.ownTimeline) {
      EXPECT_EQ(timeline, nullptr);
      EXPECT_EQ(node->timeline, s.movie);
      continue;
    }
    ASSERT_NE(timeline, nullptr);
    // The base form: no data, no frames, a load state that ends every seek.
    EXPECT_FALSE(timeline->isMovie());
    EXPECT_EQ(timeline->data(), nullptr);
    EXPECT_EQ(timeline->frameCount(), 0);
    EXPECT_EQ(timeline->loadState(), MovieInstance::kLoadNoFrames);
    EXPECT_EQ(timeline->seekFrame(0, SeekMode::kRunOn), TagResult::kEnded);
    EXPECT_EQ(timeline->currentFrame(), -1);
    EXPECT_EQ(timeline->definingMovie(), s.movie);
    EXPECT_EQ(timeline->level(), 5);
    EXPECT_TRUE(s.list().timelines().contains(timeline));
    // Its script face runs under the defining movie's context.
    ClipScriptObject* face = timeline->scriptObject();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->attachedClip(), timeline);
    ASSERT_NE(s.movie->securityContext(), nullptr);
    EXPECT_EQ(face->securityContext(), s.movie->securityContext());
  }
}

TEST(PlacementByKind, ANodesOwnTimelineGoesWithItAndItsQueuedRecordsArePurged) {
  for (DefinitionKind kind : {DefinitionKind::kButton, DefinitionKind::kEditText, DefinitionKind::kVideoStream}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Stage s(8);
    DefinitionRecord definition = makeDefinition(s.movie, kind, 41);
    DisplayNode* node = s.place(definition, 3);
    ASSERT_NE(node, nullptr);
    MovieInstance* timeline = node->ownTimeline();
    ASSERT_NE(timeline, nullptr);
    static const uint8_t kCode[] = {0};
    s.stage->queueFrameActions(kCode, 1, timeline);
    ActionQueue* normal = s.stage->actionQueue(StageQueue::kNormal);
    ASSERT_NE(normal, nullptr);
    ASSERT_EQ(normal->count(), 1);
    EXPECT_EQ(s.list().removeObjectAtDepth(s.movie->displayNode(), 3), node);
    // The record stays linked but names nothing: running it later cannot
    // touch the deleted timeline.
    ASSERT_EQ(normal->count(), 1);
    EXPECT_TRUE(normal->front()->isPurged());
    EXPECT_FALSE(s.list().timelines().contains(timeline));
    s.player->collector().collect();
    normal->clear();
  }
}

// A move may swap the definition of a node that is neither a sprite nor a
// button for another such one. The timeline the placement made stays the
// node's and goes with it; before, a video or field swapped for a shape
// left its timeline to the collector, which deleted it after the stage.
TEST(PlacementByKind, ATimelineMadeByThePlacementGoesWithTheNodeAfterAMoveSwapsTheDefinition) {
  struct Case {
    const char* what;
    DefinitionKind from;
    DefinitionKind to;
  };
  const Case cases[] = {
      {"video swapped for a shape", DefinitionKind::kVideoStream, DefinitionKind::kShape},
      {"edit text swapped for a shape", DefinitionKind::kEditText, DefinitionKind::kShape},
      {"edit text swapped for a video", DefinitionKind::kEditText, DefinitionKind::kVideoStream},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage s(8);
    DefinitionRecord first = makeDefinition(s.movie, c.from, 46);
    DefinitionRecord second = makeDefinition(s.movie, c.to, 47);
    DisplayNode* node = s.place(first, 3);
    ASSERT_NE(node, nullptr);
    MovieInstance* timeline = node->ownTimeline();
    ASSERT_NE(timeline, nullptr);
    PlacementRecord move;
    move.definition = &second;
    move.depth = 3;
    move.flags = PlacementFlag::kHasDefinition;
    ASSERT_EQ(s.list().modifyObjectAt(s.movie->displayNode(), move), node);
    ASSERT_EQ(node->definition, &second);
    static const uint8_t kCode[] = {0};
    s.stage->queueFrameActions(kCode, 1, timeline);
    ActionQueue* normal = s.stage->actionQueue(StageQueue::kNormal);
    ASSERT_NE(normal, nullptr);
    ASSERT_EQ(normal->count(), 1);
    EXPECT_EQ(s.list().removeObjectAtDepth(s.movie->displayNode(), 3), node);
    // Purged means deleted by the node: the record cannot reach it.
    EXPECT_TRUE(normal->front()->isPurged());
    EXPECT_FALSE(s.list().timelines().contains(timeline));
    normal->clear();
    // The stage goes before the collector, as the player's own teardown
    // has it; a timeline left behind would reach the freed stage here.
  }
}

TEST(PlacementByKind, EditTextPlacedAgainByABackwardSeekIsLaidOutOnceTheMergeEnds) {
  Stage s(8);
  DefinitionRecord text = makeDefinition(s.movie, DefinitionKind::kEditText, 42);
  ASSERT_NE(s.place(text, 2), nullptr);
  EXPECT_EQ(s.client.calls, "tic");
  s.client.calls.clear();
  // The replay recreates the field: no layout and no construction yet.
  s.list().beginChildRebuild(s.movie->displayNode());
  ASSERT_NE(s.place(text, 2), nullptr);
  EXPECT_EQ(s.client.calls, "t");
  s.client.calls.clear();
  // The merge keeps the old field (an edit text of a version 6 movie is a
  // keeper), constructs it in place and lays every recreated field out again.
  s.list().mergeRebuiltChildren();
  EXPECT_EQ(s.client.calls, "ci");
  EXPECT_FALSE(s.list().isRebuilding());
}

// A movie loaded for a clip: fed, not shown by itself (its level is not 0).
struct LoadedMovie {
  MovieInstance* movie = nullptr;
  ByteVector bytes;
  LoadedMovie(Stage& s, int32_t feedLength = -1) {
    bytes = squareMovie(8).build();
    movie = MovieInstance::createMovie(s.stage.get(), s.player, 7);
    EXPECT_NE(movie, nullptr);
    HostStream stream{movie, 0, false, 0};
    const int32_t length = feedLength < 0 ? static_cast<int32_t>(bytes.size()) : feedLength;
    onHostStreamData(stream, bytes.data(), length);
  }
  ~LoadedMovie() { delete movie; }
};

TEST(PlacementByKind, ALoadedMoviesClipShowsThatMovieItself) {
  Stage s(8);
  LoadedMovie loaded(s);
  ASSERT_EQ(loaded.movie->displayNode(), nullptr);
  DefinitionRecord clip = makeDefinition(loaded.movie, DefinitionKind::kSpriteCopy, 43);
  DisplayNode* node = s.place(clip, 4);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->ownTimeline(), loaded.movie);
  // Its first frame is laid out inside the placement.
  EXPECT_EQ(loaded.movie->currentFrame(), 0);
  ASSERT_NE(node->firstChild.get(), nullptr);
  EXPECT_EQ(node->firstChild->definition, loaded.movie->findDefinition(kSquare));
  // A second clip of the same movie cannot show it too.
  DisplayNode* second = s.place(clip, 6);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ownTimeline(), nullptr);
  // Removing the clip leaves the movie, which its loader owns.
  EXPECT_EQ(s.list().removeObjectAtDepth(s.movie->displayNode(), 4), node);
  EXPECT_EQ(loaded.movie->displayNode(), nullptr);
  EXPECT_NE(loaded.movie->data(), nullptr);
}

TEST(PlacementByKind, ADuplicateSharesTheLoadedMoviesDataInAMovieOfItsOwn) {
  Stage s(8);
  LoadedMovie loaded(s);
  DefinitionRecord clip = makeDefinition(loaded.movie, DefinitionKind::kSpriteCopy, 44);
  DisplayNode* node = s.place(clip, 4, PlacementFlag::kShareLoadedMovie);
  ASSERT_NE(node, nullptr);
  MovieInstance* own = node->ownTimeline();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, loaded.movie);
  EXPECT_TRUE(own->isMovie());
  EXPECT_EQ(own->definingMovie(), own);
  EXPECT_EQ(own->data(), loaded.movie->data());
  EXPECT_EQ(loaded.movie->dataUseCount(), 2);
  EXPECT_EQ(own->frameCount(), loaded.movie->frameCount());
  ASSERT_NE(own->scriptObject(), nullptr);
  // It plays the same bytes with definitions of its own.
  EXPECT_EQ(own->currentFrame(), 0);
  ASSERT_NE(node->firstChild.get(), nullptr);
  EXPECT_EQ(node->firstChild->definition, own->findDefinition(kSquare));
  EXPECT_NE(own->findDefinition(kSquare), loaded.movie->findDefinition(kSquare));
  // The node deletes its movie, which gives its use of the buffer back.
  EXPECT_EQ(s.list().removeObjectAtDepth(s.movie->displayNode(), 4), node);
  EXPECT_EQ(loaded.movie->dataUseCount(), 1);
  EXPECT_NE(loaded.movie->data(), nullptr);
}

TEST(PlacementByKind, ASwapKeepsWhatThePlacementDidNotMakeAndDeletesTheDuplicateItMade) {
  // A shape swapped for a video shows the enclosing timeline still.
  {
    Stage s(8);
    DefinitionRecord shape = makeDefinition(s.movie, DefinitionKind::kShape, 48);
    DefinitionRecord video = makeDefinition(s.movie, DefinitionKind::kVideoStream, 49);
    DisplayNode* node = s.place(shape, 3);
    ASSERT_NE(node, nullptr);
    PlacementRecord move;
    move.definition = &video;
    move.depth = 3;
    move.flags = PlacementFlag::kHasDefinition;
    ASSERT_EQ(s.list().modifyObjectAt(s.movie->displayNode(), move), node);
    EXPECT_EQ(node->timeline, s.movie);
    EXPECT_EQ(s.list().removeObjectAtDepth(s.movie->displayNode(), 3), node);
    EXPECT_NE(s.movie->displayNode(), nullptr);
    EXPECT_TRUE(s.list().timelines().contains(s.movie));
  }
  // A loaded movie's clip and a duplicate sharing its data, both swapped
  // for a shape: the loaded movie stays its loader's, the duplicate goes.
  for (uint32_t flags : {0u, PlacementFlag::kShareLoadedMovie}) {
    SCOPED_TRACE(flags);
    Stage s(8);
    LoadedMovie loaded(s);
    DefinitionRecord clip = makeDefinition(loaded.movie, DefinitionKind::kSpriteCopy, 50);
    DefinitionRecord shape = makeDefinition(s.movie, DefinitionKind::kShape, 51);
    DisplayNode* node = s.place(clip, 4, flags);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->ownTimeline(), nullptr);
    if (flags != 0) EXPECT_EQ(loaded.movie->dataUseCount(), 2);
    PlacementRecord move;
    move.definition = &shape;
    move.depth = 4;
    move.flags = PlacementFlag::kHasDefinition;
    ASSERT_EQ(s.list().modifyObjectAt(s.movie->displayNode(), move), node);
    EXPECT_EQ(s.list().removeObjectAtDepth(s.movie->displayNode(), 4), node);
    // The duplicate gave its use of the buffer back.
    if (flags != 0) EXPECT_EQ(loaded.movie->dataUseCount(), 1);
    EXPECT_NE(loaded.movie->data(), nullptr);
    EXPECT_EQ(loaded.movie->displayNode(), nullptr);
  }
}

TEST(PlacementByKind, ADuplicateOfAMovieStillLoadingHasNoTimelineOfItsOwn) {
  Stage s(8);
  LoadedMovie loaded(s, 40);
  ASSERT_FALSE(loaded.movie->isLoadedCompletely());
  DefinitionRecord clip = makeDefinition(loaded.movie, DefinitionKind::kSpriteCopy, 45);
  DisplayNode* node = s.place(clip, 4, PlacementFlag::kShareLoadedMovie);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->ownTimeline(), nullptr);
  EXPECT_EQ(node->timeline, s.movie);
  EXPECT_EQ(loaded.movie->dataUseCount(), 0);
}

}  // namespace
