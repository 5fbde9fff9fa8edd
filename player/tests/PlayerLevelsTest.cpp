// Levels, import targets and movies loaded into clips; the player's teardown
// with everything in flight, and its timing statistics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/timeline/StreamLoaderTargets.h"
#include "player/tests/PlayerCoreFixture.h"
#include "movie/host/HostContextTexts.h"
#include "runtime/text/AtomMap.h"
#include "text/EditableTextBindings.h"
#include "tests/support/MediaDefinitionTags.h"

// Levels: made on demand behind the root, reused when loaded again,
// reserved numbers refused unless allowed; unloading one leaves the
// others; a new movie at level 0 takes everything down first.
TEST(PlayerCore, LevelsComeAndGo) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  MovieBuilder builder(8);
  builder.doAction(setVariable("who", "root"));
  builder.showFrame();
  const ByteVector movie = builder.build();
  // Level 0 of an empty player is the root as it is.
  EXPECT_EQ(player->prepareLevel(0, LevelContents::kEmpty, ReservedLevels::kRefused), player->rootMovie());
  EXPECT_EQ(player->timerStops, 0);
  feed(*player, *player->rootMovie(), movie, 64);
  ASSERT_TRUE(player->started());

  MovieInstance* one = player->prepareLevel(1, LevelContents::kEmpty, ReservedLevels::kRefused);
  MovieInstance* two = player->prepareLevel(2, LevelContents::kEmpty, ReservedLevels::kRefused);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  feed(*player, *one, movie, 64);
  feed(*player, *two, movie, 64);
  EXPECT_EQ(player->findLevel(1), one);
  EXPECT_EQ(player->findLevel(2), two);
  EXPECT_EQ(levelCount(*player), 3);
  EXPECT_EQ(member(*player, one->scriptObject(), PlayerNames::kVersionTextName), PlayerNames::kVersionText);

  // Loading level 2 again empties and reuses its instance.
  EXPECT_NE(two->data(), nullptr);
  EXPECT_EQ(player->prepareLevel(2, LevelContents::kEmpty, ReservedLevels::kRefused), two);
  EXPECT_EQ(two->data(), nullptr);
  EXPECT_EQ(levelCount(*player), 3);
  // Kept contents stay.
  EXPECT_EQ(player->prepareLevel(1, LevelContents::kKeep, ReservedLevels::kRefused), one);
  EXPECT_NE(one->data(), nullptr);

  struct Reserved {
    int32_t level;
    ReservedLevels reserved;
    bool made;
  };
  for (const Reserved& c : {Reserved{MovieInstance::kFirstPlayerLevel, ReservedLevels::kRefused, false},
                            Reserved{MovieInstance::kFirstPlayerLevel, ReservedLevels::kAllowed, true},
                            Reserved{-1, ReservedLevels::kAllowed, false}}) {
    EXPECT_EQ(player->prepareLevel(c.level, LevelContents::kEmpty, c.reserved) != nullptr, c.made) << c.level;
  }
  EXPECT_EQ(levelCount(*player), 4);
  player->unloadLevel(MovieInstance::kFirstPlayerLevel);

  // A level no movie has: nothing changes.
  player->unloadLevel(7);
  EXPECT_EQ(levelCount(*player), 3);
  player->unloadLevel(1);
  EXPECT_EQ(player->findLevel(1), nullptr);
  EXPECT_EQ(player->findLevel(2), two);
  EXPECT_EQ(levelCount(*player), 2);

  // Removing the level's clip unloads the level.
  ASSERT_EQ(two->seekFrame(0, SeekMode::kRebuild), TagResult::kWait);
  feed(*player, *two, movie, 64);
  ASSERT_EQ(two->seekFrame(0, SeekMode::kRebuild), TagResult::kDone);
  ASSERT_NE(two->displayNode(), nullptr);
  player->removeClipOrLevel(*two);
  EXPECT_EQ(player->findLevel(2), nullptr);

  // A movie at level 0 over a loaded root: everything goes first.
  MovieInstance* three = player->prepareLevel(3, LevelContents::kEmpty, ReservedLevels::kRefused);
  ASSERT_NE(three, nullptr);
  feed(*player, *three, movie, 64);
  ASSERT_EQ(three->seekFrame(0, SeekMode::kRebuild), TagResult::kDone);
  DisplayNode* stageRoot = player->stage()->rootNode();
  ASSERT_NE(stageRoot->firstChild.get(), nullptr);
  ASSERT_NE(stageRoot->firstChild->nextSibling.get(), nullptr);
  MovieInstance* import = player->newImportTarget(player->nextImportNumber());
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(player->findImportTarget(import->level()), import);
  EXPECT_EQ(player->prepareLevel(0, LevelContents::kEmpty, ReservedLevels::kRefused), player->rootMovie());
  EXPECT_FALSE(player->started());
  EXPECT_EQ(player->timerStops, 1);
  EXPECT_FALSE(player->frameTimerRunning());
  EXPECT_EQ(levelCount(*player), 1);
  EXPECT_EQ(stageRoot->firstChild.get(), nullptr);
  EXPECT_EQ(player->importTargets(), nullptr);
  EXPECT_EQ(player->rootMovie()->data(), nullptr);
  EXPECT_EQ(member(*player, player->rootMovie()->scriptObject(), "who"), "(none)");
  // The root plays again.
  feed(*player, *player->rootMovie(), movie, 64);
  EXPECT_TRUE(player->started());
  EXPECT_EQ(member(*player, player->rootMovie()->scriptObject(), "who"), "root");
  delete player;
}

// A movie loaded into a clip takes the clip's place: the same parent,
// depth, name and transform; the old clip goes. The instance plays the
// loaded movie, and everything goes with the player.
TEST(PlayerCore, AMovieLoadedIntoAClipTakesItsPlace) {
  // The player goes either after clearing or with the movie still shown.
  enum class Ending : uint8_t { kClearFirst, kTearDown };
  auto loadIntoClip = [](Ending ending) {
    TimelineBuilder sprite;
    sprite.showFrame();
    sprite.end();
    MovieBuilder builder(8);
    builder.defineSprite(10, sprite);
    Placement placement;
    placement.depth = 3;
    placement.id = 10;
    placement.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 200, 400);
    placement.name = "slot";
    builder.placeObject2(placement);
    builder.showFrame();
    WatchedHost* player = makePlayer();
    ASSERT_NE(player, nullptr);
    feed(*player, *player->rootMovie(), builder.build(), 4096);
    DisplayNode* rootNode = player->rootMovie()->displayNode();
    ASSERT_NE(rootNode, nullptr);
    DisplayNode* old = rootNode->firstChild.get();
    ASSERT_NE(old, nullptr);
    MovieInstance* clip = old->ownTimeline();
    ASSERT_NE(clip, nullptr);
    const Matrix2D matrix = old->matrix;

    MovieInstance* movie = player->replaceClipWithLoadTarget(*clip);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(player->clipMovies(), movie);
    DisplayNode* node = movie->displayNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(rootNode->firstChild.get(), node);
    EXPECT_EQ(node->nextSibling.get(), nullptr);
    EXPECT_EQ(node->depth, 3);
    EXPECT_EQ(node->ownTimeline(), movie);
    EXPECT_EQ(node->name.value(), player->intern("slot"));
    EXPECT_EQ(node->matrix.tx, 200);
    EXPECT_EQ(node->matrix.ty, matrix.ty);
    // The loaded movie arrives through the stream loader into the clip.
    MovieBuilder loaded(8);
    loaded.showFrame();
    loaded.showFrame();
    feed(*player, *movie, loaded.build(), 16);
    EXPECT_TRUE(movie->isLoadCompleted());
    EXPECT_TRUE(movie->loadEventFired());
    // A clip without a node cannot be replaced, nor a level's root.
    MovieInstance* level = player->prepareLevel(4, LevelContents::kEmpty, ReservedLevels::kRefused);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(player->replaceClipWithLoadTarget(*level), nullptr);
    EXPECT_EQ(player->replaceClipWithLoadTarget(*player->rootMovie()), nullptr);
    EXPECT_EQ(player->rootMovie()->displayNode(), rootNode);
    if (ending == Ending::kClearFirst) {
      // Clearing takes the root's tree down, then the movie loaded into it.
      player->clearAll();
      EXPECT_EQ(player->clipMovies(), nullptr);
      EXPECT_EQ(player->rootMovie()->displayNode(), nullptr);
    }
    delete player;
  };
  for (Ending ending : {Ending::kClearFirst, Ending::kTearDown}) {
    EXPECT_TRUE(leavesNothingBehind([&] { loadIntoClip(ending); }));
  }
}

// A player taken down with levels, sprites, import targets, queued actions
// and script objects in flight frees every block it took.
TEST(PlayerCore, TeardownWithEverythingInFlightLeavesNothingBehind) {
  auto playAndTearDown = [] {
    WatchedHost* player = makePlayer();
    ASSERT_NE(player, nullptr);
    TimelineBuilder sprite;
    sprite.doAction(appendTo("count", "x"));
    sprite.showFrame();
    sprite.showFrame();
    sprite.end();
    MovieBuilder builder(8);
    builder.defineSprite(10, sprite);
    BytecodeAssembler code;
    code.defineFunction("later", {}, BytecodeAssembler().pushString("ran").pushString("yes").op(Op::kSetVariable));
    code.pushString("_globalScope").op(Op::kGetVariable).pushString("kept").pushString("value").op(Op::kSetMember);
    code.end();
    builder.doAction(toBytes(code));
    builder.placeObject(10, 1, Matrix2D());
    builder.showFrame();
    builder.doAction(setVariable("second", "frame"));
    builder.showFrame();
    const ByteVector bytes = builder.build(MovieCompression::kZlib);
    // The root is fed all but its last bytes: its load is still running.
    HostStream stream{player->rootMovie(), 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()) - 3);
    MovieInstance* level = player->prepareLevel(1, LevelContents::kEmpty, ReservedLevels::kRefused);
    ASSERT_NE(level, nullptr);
    feed(*player, *level, bytes, 33);
    ASSERT_EQ(level->seekFrame(0, SeekMode::kRebuild), TagResult::kDone);
    ASSERT_NE(player->newImportTarget(player->nextImportNumber()), nullptr);
    // Actions queued and never run.
    player->rootMovie()->gotoFrame(1);
    delete player;
  };
  EXPECT_TRUE(leavesNothingBehind(playAndTearDown));
}

// A player made and given a root movie that places a sprite, with any one
// allocation failing: the player is not made, or it is and frees all it
// took when it goes. (Its globals are built inside a run, where the
// built-in class movie's buffer waits to be freed: that wait must not
// need memory of its own, or the buffer is lost.)
TEST(PlayerCore, CreationAndARootMovieFailCleanlyAtEveryAllocation) {
  WatchedHost* made = nullptr;
  EXPECT_TRUE(failsCleanlyAtEveryAllocation(
      [&](size_t) {
        WatchedHost* player = makePlayer();
        if (player == nullptr) return false;
        made = player;
        MovieBuilder builder(8);
        TimelineBuilder sprite;
        sprite.showFrame();
        builder.defineSprite(1, sprite);
        builder.placeObject2(Placement::of(1, 1, "box"));
        builder.showFrame();
        feed(*player, *player->rootMovie(), builder.build(), 64);
        return true;
      },
      [&] {
        delete made;
        made = nullptr;
      }));
  delete made;
}

// A video swapped for a shape by a move keeps the clip timeline its
// placement made until the player goes: the player's teardown deletes the
// stage before the collector, and the timeline must go with its node, not
// with the collector after the stage.
TEST(PlayerCore, TeardownAfterAMoveSwapsAVideoForAShapeLeavesNothingBehind) {
  auto playAndTearDown = [] {
    WatchedHost* player = makePlayer();
    ASSERT_NE(player, nullptr);
    MovieBuilder builder(8);
    addVideoTag(builder);  // id 20
    ShapeBuilder square;
    square.setFill1(square.addSolidFill(0xFF0000FF));
    square.rectangle({0, 100, 0, 100});
    builder.defineShape(2, 1, square);
    Placement video;
    video.id = 20;
    video.matrix = Matrix2D();
    builder.placeObject2(video);
    builder.showFrame();
    Placement swap;
    swap.move = true;
    swap.id = 1;
    builder.placeObject2(swap);
    builder.showFrame();
    feed(*player, *player->rootMovie(), builder.build(), 64);
    MovieInstance* root = player->rootMovie();
    ASSERT_EQ(root->seekFrame(1, SeekMode::kRunOn), TagResult::kDone);
    ASSERT_NE(root->displayNode(), nullptr);
    const DisplayNode* node = root->displayNode()->firstChild.get();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->definition, nullptr);
    EXPECT_EQ(node->definition->kind, DefinitionKind::kShape);
    EXPECT_NE(node->ownTimeline(), nullptr);
    delete player;
  };
  EXPECT_TRUE(leavesNothingBehind(playAndTearDown));
}

// Clearing everything unbinds the text fields and drops the changes not
// yet shown: a later store into a variable a field was bound to records
// nothing and shows nothing.
TEST(PlayerCore, ClearingEverythingUnbindsTheTextFields) {
  class CountingField : public BoundTextField {
   public:
    void redrawNode() override {}
    void showVariableValue(ScriptValue) override { ++deliveries; }
    void showEmptyText() override {}
    int deliveries = 0;
  };
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  MovieBuilder builder(8);
  builder.showFrame();
  feed(*player, *player->rootMovie(), builder.build(), 64);
  CountingField field;
  ASSERT_TRUE(player->textBindings().insert("_layer0/:score", field));
  const ScriptValue score = player->intern("score");
  auto store = [&](int32_t value) {
    ScriptObject* face = player->rootMovie()->scriptObject();
    EXPECT_NE(face, nullptr);
    if (face == nullptr) return;
    PropertySlot* slot = face->put(score, ScriptValue::smallInteger(value), 0);
    (void)player->noteClipVariableStored(*face, slot, score);
  };
  store(1);
  ASSERT_EQ(player->pendingVariables()->count(), 1u);

  player->clearAll();
  EXPECT_TRUE(player->textBindings().isEmpty());
  EXPECT_EQ(player->textBindings().find("_layer0/:score"), nullptr);
  EXPECT_EQ(field.nextBound(), nullptr);
  EXPECT_EQ(player->pendingVariables()->count(), 0u);
  store(2);
  EXPECT_EQ(player->pendingVariables()->count(), 0u);
  player->flushBoundEditableTexts();
  EXPECT_EQ(field.deliveries, 0);
  delete player;
}

// The timing statistics go to a text file of six lines in the directory.
TEST(PlayerCore, TimingStatisticsWriteSixLines) {
  char directory[] = "/tmp/pmv-timing-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->writeTimingStatistics(directory));
  EXPECT_FALSE(player->writeTimingStatistics("/nonexistent/directory"));
  delete player;
  const std::string path = std::string(directory) + "/" + PlayerNames::kTimingFileName;
  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  int32_t lines = 0;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) lines += c == '\n';
  std::fclose(file);
  EXPECT_EQ(lines, 6);
  std::remove(path.c_str());
  rmdir(directory);
}

// A player writes its timing file into the working directory as it goes,
// only when the host's settings ask for it: the setting is off unless set.
TEST(PlayerCore, TeardownWritesTheTimingFileOnlyWhenTheSettingIsOn) {
  const struct {
    const char* settings;
    bool written;
  } rows[] = {
      {nullptr, false},
      {"TimingStatistics = 0\n", false},
      {"TimingStatistics = 1\n", true},
  };
  for (const auto& row : rows) {
    char directory[] = "/tmp/pmv-timing-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string settingsPath = std::string(directory) + "/" + kSettingsFileName;
    if (row.settings != nullptr) {
      std::FILE* file = std::fopen(settingsPath.c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fputs(row.settings, file);
      std::fclose(file);
    }
    HostContext host;
    WatchedHost* player = Player::createHosted<WatchedHost>(host, 8);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(host.loadSettingsFile(directory), row.settings != nullptr);
    char previous[1024];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    delete player;
    ASSERT_EQ(chdir(previous), 0);
    const std::string timingPath = std::string(directory) + "/" + PlayerNames::kTimingFileName;
    EXPECT_EQ(access(timingPath.c_str(), F_OK) == 0, row.written) << (row.settings ? row.settings : "no file");
    std::remove(timingPath.c_str());
    std::remove(settingsPath.c_str());
    rmdir(directory);
  }
}

// Load targets are fresh instances of the player, each its own defining
// movie with a script face, shown nowhere; the stage keeps its root. A
// failed package download leaves the package object nothing.
TEST(PlayerCore, LoadTargetsAreFreshInstancesOfThePlayer) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  MovieInstance* root = player->rootMovie();
  PackageDownload package;
  MovieInstance* download = player->newPackageDownloadTarget(package);
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download->packageDownload(), &package);
  EXPECT_EQ(download->definingMovie(), download);
  EXPECT_NE(download->scriptObject(), nullptr);
  EXPECT_EQ(download->stage(), player->stage());
  HostStream stream{download, 0, false, 0};
  const uint8_t bytes[] = {1, 2, 3, 4};
  onHostStreamData(stream, bytes, sizeof bytes);
  onStreamFailed(player, stream);
  EXPECT_EQ(package.receivedCount(), -1);
  EXPECT_EQ(package.expectedLength(), -1);
  EXPECT_EQ(package.data(), nullptr);
  // The download's loader deleted itself.
  EXPECT_EQ(stream.target, nullptr);

  MovieInstance* policy = player->newPolicyFileTarget();
  ASSERT_NE(policy, nullptr);
  delete policy;

  ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(object, nullptr);
  ScriptValue target;
  target.setObject(object);
  MovieInstance* load = player->newObjectLoadTarget(target);
  MovieInstance* streamed = player->newObjectStreamTarget(target);
  ASSERT_NE(load, nullptr);
  ASSERT_NE(streamed, nullptr);
  EXPECT_EQ(load->loadTarget(), target);
  EXPECT_EQ(streamed->loadTarget(), target);
  delete load;
  delete streamed;
  target.clear();
  // A text is a path target: the loader keeps a copy of its text.
  MovieInstance* pathLoad = player->newObjectLoadTarget(player->intern("_layer1"));
  ASSERT_NE(pathLoad, nullptr);
  EXPECT_STREQ(pathLoad->loadTargetPath(), "_layer1");
  EXPECT_TRUE(pathLoad->loadTarget().isUndefined());
  delete pathLoad;
  EXPECT_EQ(player->stage()->rootMovie(), root);
  delete player;
}
