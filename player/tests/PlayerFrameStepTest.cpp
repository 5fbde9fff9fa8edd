// The player's one-frame step: every timeline of the stage steps once, the
// late queue runs before the normal one, and clips placed by the step wait
// for the next frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "movie/timeline/ActionRequests.h"
#include "player/tests/ClipEventTestSupport.h"

using namespace clipevents;

namespace {

// Root frames append "1", "2", "3"; frame 2 places a two-frame sprite
// whose frames append "a" and "b", with load and enter-frame handlers.
MovieBuilder steppedMovie(int version) {
  MovieBuilder builder(version);
  TimelineBuilder sprite;
  sprite.doAction(append("/:events", "a"));
  sprite.showFrame();
  sprite.doAction(append("/:events", "b"));
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kSprite, sprite);
  builder.doAction(append("/:events", "1"));
  builder.showFrame();
  placeWithActions(builder, "clip",
                   clipActions({{ClipEvent::kLoad, append("/:events", "L")},
                                {ClipEvent::kEnterFrame, append("/:events", "E")}},
                               version));
  builder.doAction(append("/:events", "2"));
  builder.showFrame();
  builder.doAction(append("/:events", "3"));
  builder.showFrame();
  builder.showFrame();
  return builder;
}

TEST(PlayerFrameStep, EveryTimelineStepsOnceAndClipsPlacedByTheStepWait) {
  for (int version : {6, 8}) {
    SCOPED_TRACE(version);
    PlayedMovie p(steppedMovie(version), version);
    EXPECT_EQ(p.rootVariable("events"), "1");
    // The root's step places the clip: its load handler and first frame
    // run with the root's frame; its own timeline, new on the stage, does
    // not step and sends no enter-frame event.
    ASSERT_TRUE(p.player->playFrame());
    EXPECT_EQ(p.rootVariable("events"), "1La2");
    ASSERT_NE(p.childAt(1), nullptr);
    // Both timelines step: the sprite to its second frame (once, with one
    // enter-frame event), the root to its third.
    ASSERT_TRUE(p.player->playFrame());
    const std::string third = p.rootVariable("events");
    EXPECT_EQ(third.substr(0, 4), "1La2");
    const std::string added = third.substr(4);
    std::string sorted = added;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "3Eb") << added;
    // The handler's event comes with the sprite's step, before its frame.
    EXPECT_LT(added.find('E'), added.find('b')) << added;
    EXPECT_EQ(p.movie->currentFrame(), 2);
    // The sprite loops back to its first frame; the root has no actions left.
    ASSERT_TRUE(p.player->playFrame());
    EXPECT_EQ(p.rootVariable("events"), third + "Ea");
  }
}

// What waits on the late queue (a loaded movie's load event) runs before
// what the frame queued in order.
TEST(PlayerFrameStep, TheLateQueueRunsBeforeTheFrameActions) {
  PlayedMovie p(steppedMovie(8), 8);
  const ByteVector late = append("/:events", "Z");
  ActionRequest request;
  request.code = late.data();
  request.available = static_cast<int32_t>(late.size());
  request.target = p.movie;
  request.targetObject = p.root();
  ActionQueue* queue = p.stage->actionQueue(StageQueue::kLate);
  ASSERT_NE(queue, nullptr);
  ASSERT_TRUE(enqueueAction(*queue, p.player, request));
  ASSERT_TRUE(p.player->playFrame());
  EXPECT_EQ(p.rootVariable("events"), "1ZLa2");
  EXPECT_TRUE(queue->isEmpty());
}

// A stopped root does not move, but its playing children still step.
TEST(PlayerFrameStep, AStoppedRootStaysWhileItsClipsPlay) {
  PlayedMovie p(steppedMovie(8), 8);
  ASSERT_TRUE(p.player->playFrame());
  p.movie->clearFlags(TimelineFlag::kPlaying | TimelineFlag::kPlayingMirror);
  const int32_t frame = p.movie->currentFrame();
  ASSERT_TRUE(p.player->playFrame());
  EXPECT_EQ(p.movie->currentFrame(), frame);
  EXPECT_EQ(p.rootVariable("events"), "1La2Eb");
}

// A player whose stage has no display list has nothing to step.
TEST(PlayerFrameStep, APlayerWithoutAStageStepsNothing) {
  Player* player = Player::create(HostContext::process(), 8, PlayerStage::kCallerMade);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->playFrame());
  delete player;
}

}  // namespace
