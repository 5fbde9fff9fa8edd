// Clip events on a player's stage: handler blocks of placements, handler
// methods, unload handlers on removal and the broadcast of input events,
// observed through script variables.
#include <gtest/gtest.h>

#include "player/tests/ClipEventTestSupport.h"
#include "tests/support/LeakCheck.h"

using namespace clipevents;

namespace {

// ---------------------------------------------------------------------------
// Handler blocks through a played movie

TEST(PlayerClipEvents, LoadEnterFrameAndUnloadHandlersRunInOrderAndUnloadWhenTheClipGoes) {
  for (int version : {5, 6, 8}) {
    SCOPED_TRACE(version);
    MovieBuilder builder(version);
    defineSprite(builder, append("/:events", "S"));
    placeWithActions(builder, "clip",
                     clipActions({{ClipEvent::kLoad, append("/:events", "L")},
                                  {ClipEvent::kEnterFrame, append("/:events", "E")},
                                  {ClipEvent::kUnload, append("/:events", "U")}},
                                 version));
    builder.showFrame();
    builder.showFrame();
    builder.removeObject2(1);
    builder.showFrame();
    builder.showFrame();
    PlayedMovie p(builder, version);
    // The load handler runs before the clip's first frame actions.
    EXPECT_EQ(p.rootVariable("events"), "LS");
    p.nextFrame();
    EXPECT_EQ(p.rootVariable("events"), "LSE");
    ASSERT_NE(p.childAt(1), nullptr);
    p.nextFrame();
    // The removal queues the unload handler; no enter frame follows it.
    const std::string events = p.rootVariable("events");
    EXPECT_TRUE(events == "LSEU" || events == "LSEEU") << events;
    p.nextFrame();
    p.nextFrame();
    EXPECT_EQ(p.rootVariable("events"), events);
    // Once the handler ran the clip left the display list for good.
    EXPECT_EQ(p.childAt(1), nullptr);
    EXPECT_EQ(p.childAt(-2), nullptr);
  }
}

// A clip whose removal waits for its unload handler is kept at the removed
// depth until the handler has run.
TEST(PlayerClipEvents, AClipWaitsAtTheRemovedDepthUntilItsUnloadHandlerRan) {
  MovieBuilder builder(8);
  defineSprite(builder, {});
  placeWithActions(builder, "clip", clipActions({{ClipEvent::kUnload, append("/:events", "U")}}, 8));
  builder.showFrame();
  builder.removeObject2(1);
  builder.showFrame();
  PlayedMovie p(builder, 8);
  ASSERT_NE(p.childAt(1), nullptr);
  p.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  EXPECT_EQ(p.childAt(1), nullptr);
  EXPECT_NE(p.childAt(-2), nullptr);
  p.run();
  EXPECT_EQ(p.rootVariable("events"), "U");
  EXPECT_EQ(p.childAt(-2), nullptr);
}

// ---------------------------------------------------------------------------
// Dispatch rules on one clip

struct DispatchFixture {
  std::unique_ptr<PlayedMovie> played;
  MovieInstance* clip = nullptr;

  DispatchFixture(const std::vector<EventRecord>& records, int version) {
    MovieBuilder builder(version);
    defineSprite(builder, {});
    placeWithActions(builder, "clip", clipActions(records, version));
    builder.showFrame();
    played = std::make_unique<PlayedMovie>(builder, version);
    DisplayNode* node = played->childAt(1);
    clip = node != nullptr ? node->ownTimeline() : nullptr;
  }
  ActionQueue& normal() { return played->state().queue(StageQueue::kNormal); }
  int32_t send(uint32_t event, int32_t keyCode = 0) {
    const int32_t before = normal().count();
    ClipEventDispatch how;
    how.keyCode = keyCode;
    (void)clip->clipEvents().dispatch(*clip, event, how);
    return normal().count() - before;
  }
};

TEST(ClipEventDispatch, OncePerFrameEventsQueueOnceUntilTheNextEnterFrameAndOthersEveryTime) {
  DispatchFixture f({{ClipEvent::kEnterFrame | ClipEvent::kPointerMove | ClipEvent::kUnload, append("/:n", "x")}}, 5);
  ASSERT_NE(f.clip, nullptr);
  EXPECT_EQ(f.send(ClipEvent::kPointerMove), 1);
  EXPECT_EQ(f.send(ClipEvent::kPointerMove), 1);
  EXPECT_EQ(f.send(ClipEvent::kUnload), 1);
  EXPECT_EQ(f.send(ClipEvent::kUnload), 0);
  // Enter frame starts a new frame: each once-per-frame event may come again.
  EXPECT_EQ(f.send(ClipEvent::kEnterFrame), 1);
  EXPECT_EQ(f.send(ClipEvent::kUnload), 1);
  EXPECT_EQ(f.send(ClipEvent::kUnload), 0);
  EXPECT_EQ(f.send(ClipEvent::kEnterFrame), 1);
  EXPECT_EQ(f.send(ClipEvent::kUnload), 1);
  // A value that is no event is dropped.
  EXPECT_EQ(f.send(0x80000), 0);
}

TEST(ClipEventDispatch, AKeyPressRecordRunsForItsKeyAndItsOtherEventsForAnyKey) {
  DispatchFixture f({{ClipEvent::kKeyPress, append("/:n", "a"), 13},
                     {ClipEvent::kKeyPress | ClipEvent::kPointerDown, append("/:n", "b"), 13}},
                    6);
  ASSERT_NE(f.clip, nullptr);
  EXPECT_EQ(f.send(ClipEvent::kKeyPress, 13), 2);
  EXPECT_EQ(f.send(ClipEvent::kKeyPress, 27), 0);
  EXPECT_EQ(f.send(ClipEvent::kPointerDown, 27), 1);
}

TEST(ClipEventDispatch, BadRecordLengthsEndTheBlock) {
  struct Row {
    const char* what;
    int64_t secondLength;
    int32_t expected;  // records queued for the pointer-down event
  };
  const Row rows[] = {
      {"good lengths", -1, 2},
      {"bit 31 set", 0x80000004LL, 1},
      {"past the block", 0x7FFFFFF0LL, 1},
  };
  for (const Row& row : rows) {
    EventRecord second{ClipEvent::kPointerDown, append("/:n", "b")};
    second.lengthOverride = row.secondLength;
    DispatchFixture f({{ClipEvent::kPointerDown, append("/:n", "a")}, second}, 6);
    ASSERT_NE(f.clip, nullptr) << row.what;
    EXPECT_EQ(f.send(ClipEvent::kPointerDown), row.expected) << row.what;
  }
  // A block cut inside its leading part gives the clip no handlers.
  ClipEventList list;
  const uint8_t cut[] = {0, 0, 1};
  EXPECT_FALSE(list.setBlock(cut, sizeof cut, 6, nullptr));
  EXPECT_FALSE(list.hasBlocks());
}

TEST(ClipEventDispatch, MasksAre16BitsBelowVersion6And32From6) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04};
  for (auto [version, size, mask] : {std::tuple<int, int32_t, uint32_t>{5, 2, 0x0201u}, {6, 4, 0x04030201u}}) {
    int32_t cursor = 0;
    uint32_t read = 0;
    EXPECT_TRUE(ClipEventList::readEventMask(data, 4, &cursor, version, &read));
    EXPECT_EQ(cursor, size);
    EXPECT_EQ(read, mask);
    cursor = 3;
    EXPECT_FALSE(ClipEventList::readEventMask(data, 4, &cursor, version, &read));
    EXPECT_EQ(cursor, 3);
  }
}

TEST(ClipEventDispatch, TheIndexOfEachEventBitAndNoneForOtherValues) {
  EXPECT_EQ(clipEventIndex(ClipEvent::kLoad), 0);
  EXPECT_EQ(clipEventIndex(ClipEvent::kData), 8);
  EXPECT_EQ(clipEventIndex(ClipEvent::kDragOut), 16);
  EXPECT_EQ(clipEventIndex(ClipEvent::kConstruct), 18);
  for (uint32_t other : {0u, 3u, 0x80000u, 0x80000000u}) EXPECT_EQ(clipEventIndex(other), -1) << other;
}

// The removal purge keeps a clip's own load and unload handlers queued
// while it drops its other work.
TEST(ClipEventDispatch, TheRemovalPurgeKeepsOnlyTheLoadAndUnloadHandlers) {
  DispatchFixture f({{ClipEvent::kUnload, append("/:n", "u")}, {ClipEvent::kPointerDown, append("/:n", "d")}}, 6);
  ASSERT_NE(f.clip, nullptr);
  ASSERT_EQ(f.send(ClipEvent::kPointerDown), 1);
  ASSERT_EQ(f.send(ClipEvent::kUnload), 1);
  int32_t kept = 0;
  int32_t checked = 0;
  for (ActionRecord* r = f.normal().front(); r != nullptr; r = r->next()) {
    if (r->target() != f.clip) continue;
    ++checked;
    kept += f.clip->clipEvents().isLoadOrUnloadRecord(*r) ? 1 : 0;
  }
  EXPECT_EQ(checked, 2);
  EXPECT_EQ(kept, 1);
}

// ---------------------------------------------------------------------------
// Handler methods

TEST(ClipEventDispatch, HandlerMethodsRunFromVersion6Only) {
  for (int version : {5, 6}) {
    DispatchFixture f({{ClipEvent::kPointerUp, append("/:n", "x")}}, version);
    ASSERT_NE(f.clip, nullptr);
    Player& player = *f.played->player;
    ScriptObject* face = f.clip->scriptObject();
    ScriptObject* handler = player.newScriptObject(4);
    ASSERT_NE(handler, nullptr);
    handler->setNativeHook(countCall);
    ScriptValue value;
    value.setObject(handler);
    ASSERT_NE(face->put(player.clipEventHandlerName(clipEventIndex(ClipEvent::kPointerMove)), value, 0), nullptr);
    EXPECT_EQ(f.send(ClipEvent::kPointerMove), version < 6 ? 0 : 1) << version;
    f.played->run();
    EXPECT_EQ(variable(player, face, "calls"), version < 6 ? "(none)" : "1") << version;
  }
}

// ---------------------------------------------------------------------------
// Teardown and bad blocks

// A player torn down with handler blocks, queued handler records, a clip
// waiting at its removed depth and a registered class leaves nothing.
TEST(PlayerClipEvents, TearingDownWithHandlersAndRemovalsInFlightLeavesNothing) {
  EXPECT_TRUE(leavesNothingBehind([] {
    MovieBuilder builder(8);
    defineSprite(builder, append("/:events", "S"));
    placeWithActions(builder, "clip",
                     clipActions({{ClipEvent::kEnterFrame, append("/:events", "E")},
                                  {ClipEvent::kUnload, append("/:events", "U")}},
                                 8));
    builder.showFrame();
    builder.removeObject2(1);
    builder.showFrame();
    PlayedMovie p(builder, 8);
    ScriptObject* constructor = p.player->newScriptObject(4);
    ASSERT_NE(constructor, nullptr);
    ASSERT_TRUE(p.player->registerClipClass(p.player->intern("someExport"), constructor));
    // The removal queues the unload handler, which never runs.
    p.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    ASSERT_NE(p.childAt(-2), nullptr);
    ASSERT_GT(p.state().queue(StageQueue::kNormal).count(), 0);
  }));
}

// Blocks whose records are cut or lie about their lengths give the clip
// only the records before the damage; placing and playing stay sound.
TEST(PlayerClipEvents, DamagedHandlerBlocksEndCleanly) {
  const ByteVector good = clipActions({{ClipEvent::kLoad, append("/:events", "L")}}, 8);
  struct Row {
    const char* what;
    ByteVector block;
    const char* events;
  };
  std::vector<Row> rows;
  rows.push_back({"whole", good, "L"});
  rows.push_back({"empty", {}, ""});
  rows.push_back({"leading part only", ByteVector(good.begin(), good.begin() + 3), ""});
  rows.push_back({"cut inside the record", ByteVector(good.begin(), good.begin() + 14), ""});
  ByteVector hugeLength = good;
  hugeLength[13] = 0x7F;  // the record's length now runs far past the block
  rows.push_back({"length past the block", hugeLength, ""});
  ByteVector endBit = good;
  endBit[13] = 0x80;
  rows.push_back({"length with bit 31", endBit, ""});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MovieBuilder builder(8);
    defineSprite(builder, {});
    placeWithActions(builder, "clip", row.block);
    builder.showFrame();
    PlayedMovie p(builder, 8);
    EXPECT_FALSE(p.stage->runState().aborted());
    EXPECT_EQ(p.rootVariable("events"), row.events);
    ASSERT_NE(p.childAt(1), nullptr);
    p.nextFrame();
  }
}

// A movie loaded into a clip takes over the clip's handler block: its
// enter-frame handler runs on the loaded movie, which it now stands for.
TEST(PlayerClipEvents, AMovieLoadedIntoAClipKeepsTheClipsHandlers) {
  for (int version : {6, 8}) {
    SCOPED_TRACE(version);
    BytecodeAssembler mark;
    mark.pushString("entered").pushString("entered").op(ActionOpcode::kGetVariable);
    mark.pushString("E").op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable).end();
    MovieBuilder builder(version);
    defineSprite(builder, {});
    placeWithActions(builder, "clip", clipActions({{ClipEvent::kEnterFrame, toBytes(mark)}}, version));
    builder.showFrame();
    builder.showFrame();
    builder.showFrame();
    PlayedMovie p(builder, version);
    DisplayNode* old = p.childAt(1);
    ASSERT_NE(old, nullptr);
    MovieInstance* clip = old->ownTimeline();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->clipEvents().hasBlocks());

    MovieInstance* loaded = p.player->replaceClipWithLoadTarget(*clip);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(p.childAt(1), loaded->displayNode());
    EXPECT_TRUE(loaded->clipEvents().hasBlocks());
    EXPECT_EQ(loaded->clipEvents().allEventsMask(), ClipEvent::kEnterFrame);
    MovieBuilder second(version);
    second.showFrame();
    second.showFrame();
    const ByteVector bytes = second.build();
    HostStream stream{loaded, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    onStreamDone(p.player, stream);
    ASSERT_TRUE(loaded->scriptObject() != nullptr);
    ASSERT_TRUE(loaded->scriptObject()->putStringByCString("entered", ""));
    p.nextFrame();
    p.run();
    EXPECT_EQ(variable(*p.player, loaded->scriptObject(), "entered"), "E");
  }
}

// The stage says a replacement is under way while the replaced clip goes,
// when that clip had to be found by its old depth because the clip asked
// for waits at the removed depth for its unload handler; it is clear
// otherwise and once the replacement is done.
TEST(PlayerClipEvents, TheStageMarksTheRemovalOfAClipFoundByItsOldDepth) {
  struct Watch final : DisplayListClient {
    StageView* stage = nullptr;
    std::vector<bool> seen;
    void forgetNode(DisplayNode&) override { seen.push_back(stage->replacing()); }
  };
  for (const bool parked : {false, true}) {
    SCOPED_TRACE(parked);
    MovieBuilder builder(8);
    defineSprite(builder, {});
    placeWithActions(builder, "first", clipActions({{ClipEvent::kUnload, append("/:events", "U")}}, 8));
    builder.showFrame();
    builder.showFrame();
    PlayedMovie p(builder, 8);
    ASSERT_NE(p.childAt(1), nullptr);
    MovieInstance* clip = p.childAt(1)->ownTimeline();
    if (parked) {
      // The clip waits at the removed depth for its unload handler, which
      // has not run yet; another clip takes depth 1.
      DefinitionRecord* definition = p.childAt(1)->definition;
      DisplayNode* parent = p.movie->displayNode();
      (void)p.stage->removeObjectAtDepth(parent, 1);
      ASSERT_NE(p.childAt(DisplayDepth::removedDepth(1)), nullptr);
      PlacementRecord record;
      record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
      record.definition = definition;
      record.depth = 1;
      ASSERT_NE(p.stage->placeObject(parent, record), nullptr);
      ASSERT_NE(p.childAt(1)->ownTimeline(), clip);
    }
    ASSERT_NE(clip, nullptr);
    Watch watch;
    watch.stage = p.stage;
    p.stage->displayList().setClient(&watch);
    MovieInstance* loaded = p.player->replaceClipWithLoadTarget(*clip);
    p.stage->displayList().setClient(nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(p.childAt(1), loaded->displayNode());
    ASSERT_FALSE(watch.seen.empty());
    for (bool replacing : watch.seen) EXPECT_EQ(replacing, parked);
    EXPECT_FALSE(p.stage->replacing());
  }
}

TEST(PlayerClipEvents, ABroadcastReachesEveryClipAndThePrivacyPanelHoldsPointerEventsBack) {
  MovieBuilder builder(8);
  defineSprite(builder, {});
  placeWithActions(builder, "one", clipActions({{ClipEvent::kPointerDown, append("/:events", "1")}}, 8));
  Placement second;
  second.depth = 2;
  second.id = kSprite;
  second.name = "two";
  second.clipActions = clipActions({{ClipEvent::kPointerDown | ClipEvent::kPress, append("/:events", "2")}}, 8);
  builder.placeObject2(second);
  builder.showFrame();
  PlayedMovie p(builder, 8);
  Player& player = *p.player;
  EXPECT_TRUE(player.broadcastClipEvent(ClipEvent::kPointerDown, Player::RunHandlers::kNow));
  const std::string events = p.rootVariable("events");
  EXPECT_TRUE(events == "12" || events == "21") << events;
  // Queued without running until asked.
  EXPECT_TRUE(player.broadcastClipEvent(ClipEvent::kPointerDown, Player::RunHandlers::kLater));
  EXPECT_EQ(p.rootVariable("events"), events);
  p.run();
  EXPECT_EQ(p.rootVariable("events").size(), 4u);
  player.setPrivacyPanelShown(true);
  EXPECT_FALSE(player.broadcastClipEvent(ClipEvent::kPointerDown, Player::RunHandlers::kNow));
  // Events other than pointer and key events still pass.
  EXPECT_TRUE(player.broadcastClipEvent(ClipEvent::kPress, Player::RunHandlers::kNow));
  EXPECT_EQ(p.rootVariable("events").size(), 5u);
}

TEST(ClipEventDispatch, KeyHandlerMethodsReachOnlyTheFocusedClipAndButtonEventsGoToTheirFrameLabel) {
  MovieBuilder builder(8);
  TimelineBuilder sprite;
  sprite.showFrame();
  sprite.frameLabel(kClipPointerDownLabel);
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kSprite, sprite);
  placeWithActions(builder, "clip", clipActions({{ClipEvent::kPointerUp, append("/:n", "x")}}, 8));
  builder.showFrame();
  PlayedMovie p(builder, 8);
  DisplayNode* node = p.childAt(1);
  ASSERT_NE(node, nullptr);
  MovieInstance& clip = *node->ownTimeline();
  Player& player = *p.player;
  ScriptObject* handler = player.newScriptObject(4);
  ASSERT_NE(handler, nullptr);
  handler->setNativeHook(countCall);
  ScriptValue value;
  value.setObject(handler);
  ASSERT_NE(clip.scriptObject()->put(player.clipEventHandlerName(clipEventIndex(ClipEvent::kKeyDown)), value, 0),
            nullptr);
  EXPECT_FALSE(clip.clipEvents().dispatch(clip, ClipEvent::kKeyDown));
  p.stage->displayList().setFocusNode(node);
  EXPECT_TRUE(clip.clipEvents().dispatch(clip, ClipEvent::kKeyDown));
  p.run();
  EXPECT_EQ(variable(player, clip.scriptObject(), "calls"), "1");
  p.stage->displayList().setFocusNode(nullptr);

  ASSERT_EQ(clip.currentFrame(), 0);
  (void)clip.clipEvents().dispatch(clip, ClipEvent::kPress);
  EXPECT_EQ(clip.currentFrame(), 1);
}

}  // namespace

namespace {

// Each frame that arrives sends the data event to the loading movie, at
// most once between two enter-frame events; its handler method runs with
// the frame actions.
TEST(PlayerClipEvents, ArrivingFramesSendTheDataEventOncePerPlayedFrame) {
  MovieBuilder builder(8);
  const std::string label(60, 'x');
  for (int frame = 0; frame < 4; ++frame) {
    builder.frameLabel(label.c_str());
    builder.showFrame();
  }
  const ByteVector bytes = builder.build();
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), player, 0);
  ASSERT_NE(movie, nullptr);
  ScriptObject* handler = player->newScriptObject(4);
  ASSERT_NE(handler, nullptr);
  handler->setNativeHook(countCall);
  ScriptValue value;
  value.setObject(handler);
  ScriptObject* face = movie->scriptObject();
  ASSERT_NE(face->put(player->clipEventHandlerName(clipEventIndex(ClipEvent::kData)), value, 0), nullptr);
  HostStream stream{movie, 0, false, 0};
  InterpreterState& state = *player->interpreterState();
  // Frames 1 and 2 arrive: one event.
  size_t at = 0;
  while (at < bytes.size() && movie->framesLoaded() < 2) onHostStreamData(stream, bytes.data() + at++, 1);
  ASSERT_EQ(movie->framesLoaded(), 2);
  ActionInterpreter::run(state, NestedRun::kRefused);
  EXPECT_EQ(variable(*player, face, "calls"), "1");
  // After the next enter-frame event frame 3 arrives: one more.
  movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  while (at < bytes.size() && movie->framesLoaded() < 3) onHostStreamData(stream, bytes.data() + at++, 1);
  ASSERT_EQ(movie->framesLoaded(), 3);
  ActionInterpreter::run(state, NestedRun::kRefused);
  EXPECT_EQ(variable(*player, face, "calls"), "2");
  delete movie;
  stage.reset();
  delete player;
}

}  // namespace
