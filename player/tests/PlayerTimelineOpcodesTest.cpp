// The timeline opcodes on a played movie: frames, play and stop, labels,
// frame specifications from the stack, the set-target override, target
// paths, wait-for-frame, quality, sounds and calls of a frame's actions.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "movie/timeline/ActionRequests.h"
#include "player/tests/ClipEventTestSupport.h"
#include "runtime/text/ReservedNames.h"
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"

using namespace clipevents;

namespace {

using Op = ActionOpcode;

// Ids under which the two sprites are defined and placed. They have to differ, because a placement
// finds its sprite by id.
constexpr uint16_t kClipSprite = 10;
constexpr uint16_t kInnerSprite = 11;
// Indexes in these tests count from 0, so the last root frame is 15. Numbers written in scripts
// count from 1, so "10" in a script is index 9 here.
constexpr int32_t kRootFrames = 16;
// Frame 4 has no label and no actions and lies away from both ends, so next gives 5, previous
// gives 3 and a rewind gives 0, all different from staying put.
constexpr int32_t kStartFrame = 4;

// Builds the operand of the opcodes that carry their text inline. The closing zero byte is part of
// the operand: text("two") gives four bytes.
std::vector<uint8_t> text(const char* value) {
  std::vector<uint8_t> bytes(value, value + std::strlen(value));
  bytes.push_back(0);
  return bytes;
}

// The root's frames: the clip on the first; label "two" on frame 2; frame 7
// appends around a call of frame 9's actions; frame 9 appends "r9"; frame 11
// calls its own actions again. The clip has five frames, "mark" on frame 3
// (which appends "c3"), and the clip "inner" in it.
MovieBuilder timelineMovie(int version) {
  MovieBuilder builder(version);
  TimelineBuilder inner;
  for (int frame = 0; frame < 3; ++frame) inner.showFrame();
  inner.end();
  builder.defineSprite(kInnerSprite, inner);
  TimelineBuilder clip;
  // Placed before the first showFrame, so "inner" is there from the clip's frame 0 on. It is the
  // one child the clip ever places, which the scene's lookup relies on.
  clip.placeObject2(Placement::of(kInnerSprite, 1, "inner"));
  for (int frame = 0; frame < 5; ++frame) {
    // Tags belong to the frame that the next showFrame closes, so label and action must come
    // before it to land on index 3. A script reaches this frame as "clip:mark".
    if (frame == 3) {
      clip.frameLabel("mark");
      clip.doAction(append("/:events", "c3"));
    }
    clip.showFrame();
  }
  clip.end();
  builder.defineSprite(kClipSprite, clip);
  // The clip is placed on the root's frame 0 and no later frame removes it, so it is present
  // wherever a test sends the root.
  builder.placeObject2(Placement::of(kClipSprite, 1, "clip"));
  for (int frame = 0; frame < kRootFrames; ++frame) {
    if (frame == 2) builder.frameLabel("two");
    if (frame == 7) {
      // The action is made of three pieces in a row: append "r7<", call script frame 10 (index 9),
      // append ">". A call of this frame therefore leaves "r7<r9>", which shows that a nested call
      // returns to the middle of its caller.
      BytecodeAssembler code = appendCode("/:events", "r7<");
      code.pushString("10").op(Op::kCallFrame, {});
      BytecodeAssembler after = appendCode("/:events", ">");
      code.bytes(after.finish()).end();
      builder.doAction(toBytes(code));
    }
    if (frame == 9) builder.doAction(append("/:events", "r9"));
    if (frame == 11) {
      BytecodeAssembler code = appendCode("/:events", "x");
      // Script frame 12 is index 11, this very frame. One "x" is appended before the action calls
      // again, so the number of x's afterwards is the depth reached.
      code.pushString("12").op(Op::kCallFrame, {}).end();
      builder.doAction(toBytes(code));
    }
    builder.showFrame();
  }
  return builder;
}

// Whose record an action runs for.
enum class Runner : uint8_t { kRoot, kClip, kInner };

// The played movie with the root stopped at kStartFrame, the clip stopped at
// its first frame and the events variable empty.
struct TimelineScene {
  explicit TimelineScene(int version, const MovieBuilder& builder) : p(builder, version) {
    // An expectation, not a fatal assertion: those return from the function, which a constructor
    // does not allow. That is why the clip is tested for null again before it is halted.
    EXPECT_NE(clip(), nullptr);
    // The order matters. The root moves first and the queues are run, then the clip is halted, and
    // the events variable is emptied last so that nothing appended on the way shows up in a test's
    // result.
    p.movie->gotoFrame(kStartFrame);
    p.run();
    if (clip() != nullptr) clip()->haltPlayback();
    (void)p.root()->putStringByCString("events", "");
  }
  // Builds the standard movie for the same version the player gets, so the content and the player
  // do not disagree.
  explicit TimelineScene(int version) : TimelineScene(version, timelineMovie(version)) {}

  MovieInstance* clip() {
    DisplayNode* node = p.childAt(1);
    return node != nullptr ? node->ownTimeline() : nullptr;
  }
  // Goes through the clip's display node to its first child. Gives null if a link of that chain is
  // missing, which callers check before use.
  MovieInstance* inner() {
    MovieInstance* outer = clip();
    DisplayNode* node =
        outer != nullptr && outer->displayNode() != nullptr ? outer->displayNode()->firstChild.get() : nullptr;
    return node != nullptr ? node->ownTimeline() : nullptr;
  }
  MovieInstance* runner(Runner which) {
    switch (which) {
      case Runner::kClip:
        return clip();
      case Runner::kInner:
        return inner();
      // Stands for Runner::kRoot, the one value without a case of its own.
      default:
        return p.movie;
    }
  }
  // Queues the code as one action of the clip and runs the queues.
  void queue(BytecodeAssembler code, Runner which = Runner::kRoot) {
    // The assembler was passed by value, so the end action goes into a copy. Callers leave it out
    // of their own code and can run the same assembler twice, as the quality test does.
    code.end();
    m_code.push_back(toBytes(code));
    MovieInstance* target = runner(which);
    ASSERT_NE(target, nullptr);
    ActionRequest request;
    // The request keeps a bare pointer to the bytes, so they must stay in place until the queue
    // has run; m_code holds them for the life of the scene.
    request.code = m_code.back().data();
    request.available = static_cast<int32_t>(m_code.back().size());
    request.target = target;
    request.targetObject = target->scriptObject();
    // A failure here returns from queue() alone, so run() would still go on to drain the queues.
    ASSERT_TRUE(enqueueAction(*p.stage->actionQueue(StageQueue::kNormal), p.player, request));
  }
  void run(BytecodeAssembler code, Runner which = Runner::kRoot) {
    // Queues a single action and drains at once. A test that needs two actions in the same drain
    // calls queue() twice and then p.run() itself.
    queue(std::move(code), which);
    p.run();
  }
  std::string events() { return p.rootVariable("events"); }
  bool playing(const MovieInstance* movie) const { return movie->hasFlag(TimelineFlag::kPlaying); }

  PlayedMovie p;
  // A deque, because adding an element at its end does not move the earlier ones. Actions queued
  // before the new one keep valid code pointers.
  std::deque<ByteVector> m_code;
};

// Adds an append to the code and returns the same assembler, so it can wrap a chained expression.
// The "/:" path starts at the root, so the event lands in the root's variable even when the code
// runs for the clip or under another target.
BytecodeAssembler& appendEvent(BytecodeAssembler& code, const char* event) {
  return code.bytes(appendCode("/:events", event).finish());
}

// ---------------------------------------------------------------------------
// One row per opcode (and per case that tells an opcode's rules apart)
// ---------------------------------------------------------------------------

struct OpcodeRow {
  // Shown in the failure trace together with the version, so it should tell the rows apart.
  const char* name;
  Runner runner;
  // Writes the opcodes under test without an end action, which the scene adds when it queues the
  // code.
  std::function<void(BytecodeAssembler&)> script;
  // This and the next three fields are the state expected after the run; frames are 0-based
  // indexes.
  int32_t rootFrame;
  bool rootPlaying;
  int32_t clipFrame;
  const char* events;
  // Where the root stands before the script runs. Rows about the two ends set 0 or kRootFrames - 1
  // here.
  int32_t startFrame = kStartFrame;
  // Code below version 5 has no clip values.
  int firstVersion = 4;
};

// The table is built on the first call and then shared by the passes over the versions.
const std::vector<OpcodeRow>& opcodeRows() {
  static const std::vector<OpcodeRow> rows = {
      {"0x04 next frame", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kNextFrame); }, 5, false, 0, ""},
      {"0x04 of the clip", Runner::kClip, [](BytecodeAssembler& c) { c.op(Op::kNextFrame); }, 4, false, 1, ""},
      {"0x05 previous frame", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kPreviousFrame); }, 3, false, 0, ""},
      {"0x05 at the first frame stays there", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kPreviousFrame); }, 0,
       false, 0, "", 0},
      {"0x06 play", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kPlay); }, 4, true, 0, ""},
      {"0x06 at the last frame rewinds", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kPlay); }, 0, true, 0, "",
       kRootFrames - 1},
      {"0x07 stop", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kPlay).op(Op::kStop); }, 4, false, 0, ""},
      {"0x81 goes to its frame and runs its actions", Runner::kRoot,
       [](BytecodeAssembler& c) {
         // The frame operand is two bytes, low byte first, and is a 0-based index: {9, 0} is index
         // 9, the frame that appends "r9".
         c.op(Op::kGotoFrame, {9, 0});
       },
       9, false, 0, "r9"},
      {"0x81 past the last frame stops at the last", Runner::kRoot,
       [](BytecodeAssembler& c) {
         // 0xF4, 0x01 is 0x01F4, or 500, far past the 16 frames, so the root ends on index 15.
         c.op(Op::kGotoFrame, {0xF4, 0x01});
       },
       kRootFrames - 1, false, 0, ""},
      {"0x81 with its operand cut off does nothing", Runner::kRoot,
       [](BytecodeAssembler& c) { c.op(Op::kGotoFrame, {9}); }, 4, false, 0, ""},
      {"0x8C goes to the label", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kGotoLabel, text("two")); }, 2,
       false, 0, ""},
      {"0x8C of the clip's label", Runner::kClip, [](BytecodeAssembler& c) { c.op(Op::kGotoLabel, text("mark")); }, 4,
       false, 3, "c3"},
      {"0x8C without the label does nothing", Runner::kRoot,
       [](BytecodeAssembler& c) { c.op(Op::kGotoLabel, text("none")); }, 4, false, 0, ""},
      {"0x9F flags 3 and bias 10 on the label of frame 2", Runner::kRoot,
       [](BytecodeAssembler& c) {
         // In the flags byte, 1 means play and 2 means that a two-byte bias follows. Label "two"
         // is index 2, and with the bias of 10 the root lands on 12 and plays.
         c.pushString("two").op(Op::kGotoFrameFromStack, {3, 10, 0});
       },
       12, true, 0, ""},
      {"0x9F a frame number from 1", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushInteger(3).op(Op::kGotoFrameFromStack, {0}); }, 2, false, 0, ""},
      {"0x9F flag 1 plays", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushString("3").op(Op::kGotoFrameFromStack, {1}); }, 2, true, 0, ""},
      {"0x9F a path and a label", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushString("clip:mark").op(Op::kGotoFrameFromStack, {0}); }, 4, false, 3, "c3"},
      {"0x9F from the clip, a path to the root", Runner::kClip,
       [](BytecodeAssembler& c) { c.pushString("/:3").op(Op::kGotoFrameFromStack, {0}); }, 2, false, 0, ""},
      {"0x9F a missing clip", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushString("nope:3").op(Op::kGotoFrameFromStack, {1}); }, 4, false, 0, ""},
      {"0x9F a missing label", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushString("none").op(Op::kGotoFrameFromStack, {1}); }, 4, false, 0, ""},
      {"0x9F frame 0 names none", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushInteger(0).op(Op::kGotoFrameFromStack, {1}); }, 4, false, 0, ""},
      {"0x9F a cut-off bias counts as none", Runner::kRoot,
       [](BytecodeAssembler& c) {
         // Flag 2 announces two bias bytes but just one is there. The jump is still made without a
         // bias: "3" is index 2, and the root stays stopped because flag 1 is clear.
         c.pushString("3").op(Op::kGotoFrameFromStack, {2, 10});
       },
       2, false, 0, ""},
      {"0x9F a huge frame stops at the last", Runner::kRoot,
       [](BytecodeAssembler& c) {
         // The number is the largest signed 32-bit value and the bias adds 65535, so the sum does
         // not fit in 32 bits. The result still has to be the last frame, not a negative or
         // wrapped one.
         c.pushString("2147483647").op(Op::kGotoFrameFromStack, {2, 0xFF, 0xFF});
       },
       kRootFrames - 1, false, 0, ""},
      {"0x8B names the clip", Runner::kRoot,
       [](BytecodeAssembler& c) { c.op(Op::kSetTarget, text("clip")).op(Op::kNextFrame); }, 4, false, 1, ""},
      {"0x8B empty after a set target restores the record's target", Runner::kRoot,
       [](BytecodeAssembler& c) { c.op(Op::kSetTarget, text("clip")).op(Op::kSetTarget, text("")).op(Op::kNextFrame); },
       5, false, 0, ""},
      {"0x8B of a missing clip leaves clip opcodes nothing to act on", Runner::kRoot,
       [](BytecodeAssembler& c) {
         // Three opcodes that would each show if they fell back to the root: next would give frame
         // 5, the jump would give 9 and append "r9", and play would set the playing flag.
         c.op(Op::kSetTarget, text("nope")).op(Op::kNextFrame).op(Op::kGotoFrame, {9, 0}).op(Op::kPlay);
       },
       4, false, 0, ""},
      {"0x8B by a slash path from the clip", Runner::kClip,
       [](BytecodeAssembler& c) { c.op(Op::kSetTarget, text("/")).op(Op::kNextFrame); }, 5, false, 0, ""},
      {"0x20 names the clip", Runner::kRoot,
       [](BytecodeAssembler& c) {
         // The jump follows the override: the clip goes to its index 3 and that frame's actions
         // append "c3", while the root stays on 4.
         c.pushString("clip").op(Op::kSetTargetFromStack).op(Op::kGotoFrame, {3, 0});
       },
       4, false, 3, "c3"},
      {"0x20 empty restores the record's target", Runner::kRoot,
       [](BytecodeAssembler& c) {
         c.pushString("clip").op(Op::kSetTargetFromStack).pushString("").op(Op::kSetTargetFromStack);
         c.op(Op::kNextFrame);
       },
       5, false, 0, ""},
      {"0x20 of a missing clip", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushString("nope").op(Op::kSetTargetFromStack).op(Op::kNextFrame); }, 4, false, 0,
       ""},
      {"0x45 the dot path of a clip", Runner::kRoot,
       [](BytecodeAssembler& c) {
         // The variable's name is pushed first and stays below the value: "/clip" is read as a
         // variable to get the clip itself, which 0x45 turns into its dot path. The row's last
         // field keeps it to version 5 and later.
         c.pushString("/:events").pushString("/clip").op(Op::kGetVariable).op(Op::kTargetPath);
         c.op(Op::kSetVariable);
       },
       4, false, 0, "_layer0.clip", kStartFrame, 5},
      {"0x45 of anything else is undefined", Runner::kRoot,
       [](BytecodeAssembler& c) {
         // Here 0x45 gets the text "clip", not a clip. The type name is stored rather than the
         // value, so the expected text does not depend on how a version writes undefined.
         c.pushString("/:events").pushString("clip").op(Op::kTargetPath).op(Op::kTypeOf).op(Op::kSetVariable);
       },
       4, false, 0, "undefined"},
      {"0x9E runs a frame's actions and the caller goes on", Runner::kRoot,
       [](BytecodeAssembler& c) { appendEvent(c.pushString("8").op(Op::kCallFrame, {}), "after"); }, 4, false, 0,
       "r7<r9>after"},
      {"0x9E of the clip's label, from the root", Runner::kRoot,
       [](BytecodeAssembler& c) { appendEvent(c.pushString("clip:mark").op(Op::kCallFrame, {}), "after"); }, 4, false,
       0, "c3after"},
      {"0x9E of a frame without actions", Runner::kRoot,
       [](BytecodeAssembler& c) { appendEvent(c.pushString("3").op(Op::kCallFrame, {}), "after"); }, 4, false, 0,
       "after"},
      {"0x9E of a missing clip", Runner::kRoot,
       [](BytecodeAssembler& c) { appendEvent(c.pushString("nope:1").op(Op::kCallFrame, {}), "after"); }, 4, false, 0,
       "after"},
      {"0x9E of a frame past the last", Runner::kRoot,
       [](BytecodeAssembler& c) { appendEvent(c.pushString("400").op(Op::kCallFrame, {}), "after"); }, 4, false, 0,
       "after"},
      {"0x8A of a loaded frame consumes its skip count without skipping", Runner::kRoot,
       [](BytecodeAssembler& c) {
         // The operand is a two-byte frame and a one-byte skip count. The whole movie is loaded,
         // so the append after it runs complete.
         appendEvent(c.op(Op::kWaitForFrame, {9, 0, 1}), "ran");
       },
       4, false, 0, "ran"},
      {"0x8D of a loaded frame", Runner::kRoot,
       [](BytecodeAssembler& c) { appendEvent(c.pushString("two").op(Op::kWaitForFrameFromStack, {1}), "ran"); }, 4,
       false, 0, "ran"},
  };
  return rows;
}

// Each row runs in a fresh scene, once per version it supports, so no row can lean on another.
// Besides the frames, the value stack must end empty, which catches an opcode that takes too few
// operands, and neither abort flag may be set.
TEST(PlayerTimelineOpcodes, EachOpcodeActsOnTheTargetClip) {
  for (int version : {4, 6, 8}) {
    for (const OpcodeRow& row : opcodeRows()) {
      if (version < row.firstVersion) continue;
      SCOPED_TRACE(std::string(row.name) + ", version " + std::to_string(version));
      TimelineScene scene(version);
      MovieInstance* clip = scene.clip();
      ASSERT_NE(clip, nullptr);
      // A second move from frame 4 to the row's own start. Frames 0 and 15 have no actions, so the
      // events variable is still empty when the script starts.
      if (row.startFrame != kStartFrame) {
        scene.p.movie->gotoFrame(row.startFrame);
        scene.p.run();
      }
      BytecodeAssembler code;
      row.script(code);
      scene.run(code, row.runner);
      EXPECT_EQ(scene.p.movie->currentFrame(), row.rootFrame);
      EXPECT_EQ(scene.playing(scene.p.movie), row.rootPlaying);
      EXPECT_EQ(clip->currentFrame(), row.clipFrame);
      EXPECT_FALSE(scene.playing(clip));
      EXPECT_EQ(scene.events(), row.events);
      EXPECT_FALSE(scene.p.player->scriptAborted());
      EXPECT_FALSE(scene.p.player->aborted());
      EXPECT_EQ(scene.p.player->valueStack().top(), 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Quality and sounds
// ---------------------------------------------------------------------------

TEST(PlayerTimelineOpcodes, ToggleQualityGoesBetweenLowAndHigh) {
  struct Case {
    const char* start;
    const char* once;
    const char* twice;
  };
  // Twice comes back only from low or high; medium and best go to high
  // then low, and automatic quality ends.
  const Case cases[] = {{"low", "high", "low"},  {"medium", "high", "low"},    {"high", "low", "high"},
                        {"best", "low", "high"}, {"auto-high", "low", "high"}, {"auto-low", "high", "low"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TimelineScene scene(8);
    Player& player = *scene.p.player;
    ASSERT_TRUE(player.setQualityByName(c.start));
    BytecodeAssembler code;
    // No end action: run() adds one to its copy, and the same code is run a second time below.
    code.op(Op::kToggleQuality);
    scene.run(code);
    EXPECT_STREQ(player.qualityName(), c.once);
    EXPECT_FALSE(player.autoQuality());
    scene.run(code);
    EXPECT_STREQ(player.qualityName(), c.twice);
    EXPECT_FALSE(player.autoQuality());
  }
}

TEST(PlayerTimelineOpcodes, StopSoundsSilencesTheHostsOutputWithoutATarget) {
  TimelineScene scene(8);
  // The mixer belongs to the process's host, not to the player, so channels of anything else in
  // the process would count too. The check for exactly 2 below guards against leftovers.
  AudioMixer* mixer = HostContext::process().mixer();
  ASSERT_NE(mixer, nullptr);
  for (int i = 0; i < 2; ++i) {
    // One channel is created for the root movie and one for no movie, so stopping just the
    // channels of a movie would leave one behind.
    MixerChannel* channel = MixerChannel::create(i == 0 ? scene.p.movie : nullptr);
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(mixer->startChannel(channel, 8));
    // Gives up the creator's reference. The channel stays in the mixer, as the count of 2
    // afterwards confirms.
    channel->release();
  }
  ASSERT_EQ(mixer->channelCount(), 2);
  // A record without a target clip: the opcode needs none.
  BytecodeAssembler code;
  code.op(Op::kStopSounds);
  code.end();
  // Must outlive the run below, since the request points into it. The scene's own queue() is no
  // use here because it fills in a target clip.
  const ByteVector bytes = toBytes(code);
  ActionRequest request;
  request.code = bytes.data();
  request.available = static_cast<int32_t>(bytes.size());
  request.targetObject = scene.p.root();
  request.context = scene.p.root()->securityContext();
  ASSERT_TRUE(enqueueAction(*scene.p.stage->actionQueue(StageQueue::kNormal), scene.p.player, request));
  scene.p.run();
  EXPECT_EQ(mixer->channelCount(), 0);
}

// ---------------------------------------------------------------------------
// Wait for frame
// ---------------------------------------------------------------------------

// The timeline movie fed until its root has loaded some frames and no more.
struct PartlyLoadedScene {
  PartlyLoadedScene(int version, int32_t frames)
      : player(Player::create(HostContext::process(), version, PlayerStage::kOwn)) {
    bytes = timelineMovie(version).build();
    movie = player->rootMovie();
    (void)movie->scriptObject()->putStringByCString("events", "");
    HostStream stream{movie, 0, false, 0};
    // Feeds one byte at a time and stops as soon as the count is reached. A larger piece could
    // carry the end of the next frame too and load more than was asked for.
    for (size_t at = 0; at < bytes.size() && movie->framesLoaded() < frames; ++at) {
      onHostStreamData(stream, bytes.data() + at, 1);
    }
    // Stops the root so that it does not move on by itself while the tests run their actions.
    movie->haltPlayback();
  }
  // The player is deleted before the members go, so the code bytes and the movie's bytes outlive
  // it.
  ~PartlyLoadedScene() { delete player; }
  // The target may be null, to run code without a clip. The target object and the security context
  // still come from the root, so the code keeps a place for its variables.
  void run(BytecodeAssembler code, MovieInstance* target) {
    code.end();
    m_code.push_back(toBytes(code));
    ActionRequest request;
    request.code = m_code.back().data();
    request.available = static_cast<int32_t>(m_code.back().size());
    request.target = target;
    request.targetObject = movie->scriptObject();
    request.context = movie->scriptObject()->securityContext();
    ASSERT_TRUE(enqueueAction(*player->stage()->actionQueue(StageQueue::kNormal), player, request));
    player->runQueuedActions();
  }
  std::string events() { return variable(*player, movie->scriptObject(), "events"); }
  MovieInstance* clip() {
    DisplayNode* node = movie->displayNode() != nullptr ? movie->displayNode()->firstChild.get() : nullptr;
    return node != nullptr ? node->ownTimeline() : nullptr;
  }

  Player* player;
  MovieInstance* movie = nullptr;
  ByteVector bytes;
  std::deque<ByteVector> m_code;
};

// The cases share one scene, since they move nothing and the loaded count stays at 3. Each wait is
// followed by two appends: "a" takes the skip and "b" shows where execution picks up again.
TEST(PlayerTimelineOpcodes, WaitForFrameSkipsWhileTheTargetsMovieHasFewerFrames) {
  PartlyLoadedScene scene(8, 3);
  ASSERT_EQ(scene.movie->framesLoaded(), 3);
  ASSERT_NE(scene.clip(), nullptr);
  struct Case {
    const char* name;
    std::function<void(BytecodeAssembler&)> wait;
    const char* events;
  };
  const Case cases[] = {
      // Frame numbers are 0-based: frame 3 waits while 3 frames are in.
      {"0x8A loaded",
       [](BytecodeAssembler& c) {
         // The boundary from below: with 3 frames loaded, operand 3 counts as loaded and nothing
         // is skipped, while operand 4 in the next case is not.
         c.op(Op::kWaitForFrame, {3, 0, 1});
       },
       "ab"},
      {"0x8A not loaded, skip 1",
       [](BytecodeAssembler& c) {
         // Dropping just the first of the append's six instructions is enough to lose "a". The
         // other five still run, and the stack must end empty all the same.
         c.op(Op::kWaitForFrame, {4, 0, 1});
       },
       "b"},
      {"0x8A skip 0",
       [](BytecodeAssembler& c) {
         // Frame 40 can never be loaded in a movie of 16 frames, but a skip count of 0 leaves
         // nothing to skip.
         c.op(Op::kWaitForFrame, {40, 0, 0});
       },
       "ab"},
      // The skip counts instructions, whatever their lengths: an append is six.
      {"0x8A not loaded, skip 4",
       [](BytecodeAssembler& c) {
         c.op(Op::kWaitForFrame, {4, 0, 4});
       },
       "b"},
      {"0x8A not loaded, skip 8",
       [](BytecodeAssembler& c) {
         // Eight instructions are the six of the first append and two of the second, so neither
         // event is written.
         c.op(Op::kWaitForFrame, {4, 0, 8});
       },
       ""},
      {"0x8A cut off",
       [](BytecodeAssembler& c) {
         // The skip count is missing, so the opcode skips nothing even though frame 40 is not
         // loaded.
         c.op(Op::kWaitForFrame, {40, 0});
       },
       "ab"},
      {"0x8D label in the loaded part",
       [](BytecodeAssembler& c) { c.pushString("two").op(Op::kWaitForFrameFromStack, {4}); }, "ab"},
      {"0x8D number loaded", [](BytecodeAssembler& c) { c.pushInteger(4).op(Op::kWaitForFrameFromStack, {4}); }, "ab"},
      {"0x8D number not loaded", [](BytecodeAssembler& c) { c.pushInteger(5).op(Op::kWaitForFrameFromStack, {4}); },
       "b"},
      // The clip's own frames are all there; the root's count.
      {"0x8D the clip's frame, counted in the root's movie",
       [](BytecodeAssembler& c) { c.pushString("clip:5").op(Op::kWaitForFrameFromStack, {4}); }, "b"},
      {"0x8D a frame that does not resolve",
       [](BytecodeAssembler& c) { c.pushString("nope:9").op(Op::kWaitForFrameFromStack, {4}); }, "ab"},
      {"0x8D under a set target that names none",
       [](BytecodeAssembler& c) {
         // Script frame 9 is not loaded in the root, so falling back to the root would skip and
         // lose "a".
         c.op(Op::kSetTarget, text("nope")).pushInteger(9).op(Op::kWaitForFrameFromStack, {4});
       },
       "ab"},
      {"0x8D cut off", [](BytecodeAssembler& c) { c.pushInteger(9).op(Op::kWaitForFrameFromStack, {}); }, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)scene.movie->scriptObject()->putStringByCString("events", "");
    BytecodeAssembler code;
    c.wait(code);
    appendEvent(code, "a");
    appendEvent(code, "b");
    scene.run(code, scene.movie);
    EXPECT_EQ(scene.events(), c.events);
    EXPECT_EQ(scene.player->valueStack().top(), 0);
  }
  // Without a target clip, 0x8D skips nothing.
  (void)scene.movie->scriptObject()->putStringByCString("events", "");
  BytecodeAssembler code;
  // The same unloaded frame 9 and skip of 4, now with no target clip at all; "a" must survive.
  code.pushInteger(9).op(Op::kWaitForFrameFromStack, {4});
  appendEvent(code, "a");
  scene.run(code, nullptr);
  EXPECT_EQ(scene.events(), "a");
}

// ---------------------------------------------------------------------------
// The set-target override
// ---------------------------------------------------------------------------

TEST(PlayerTimelineOpcodes, ASetTargetLastsOneActionAndOutlivesAFrameCall) {
  TimelineScene scene(8);
  MovieInstance* clip = scene.clip();
  ASSERT_NE(clip, nullptr);
  BytecodeAssembler first;
  first.op(Op::kSetTarget, text("clip"));
  BytecodeAssembler second;
  second.op(Op::kNextFrame);
  // Both actions are queued before either runs, so they go through one drain. If the override
  // leaked out of the first, the second would move the clip and not the root.
  scene.queue(first);
  scene.queue(second);
  scene.p.run();
  // The second action acts on its own record's target again.
  EXPECT_EQ(scene.p.movie->currentFrame(), kStartFrame + 1);
  EXPECT_EQ(clip->currentFrame(), 0);
  // Across a call of a frame's actions the override holds on after it.
  BytecodeAssembler calling;
  // The target is the clip, but "/:10" is a path from the root and calls its index 9, which
  // appends "r9". The next-frame opcode then has to move the clip from 0 to 1, while the root
  // stays on the 5 it reached above.
  calling.op(Op::kSetTarget, text("clip")).pushString("/:10").op(Op::kCallFrame, {}).op(Op::kNextFrame);
  scene.run(calling);
  EXPECT_EQ(scene.events(), "r9");
  EXPECT_EQ(scene.p.movie->currentFrame(), kStartFrame + 1);
  EXPECT_EQ(clip->currentFrame(), 1);
}

// A clip whose node locks its root for code of version 7 and later: which
// timeline the root name names under each way of setting the target.
TEST(PlayerTimelineOpcodes, SetTargetFromTheStackIgnoresRootLocksBelowVersion8) {
  // Tells which timeline made the jump to frame 2, and so which one the root name stood for.
  enum class Moved : uint8_t { kRoot, kClip };
  struct Case {
    const char* name;
    std::function<void(BytecodeAssembler&)> setTarget;
    Moved version6, version7, version8;
  };
  const Case cases[] = {
      {"0x8B", [](BytecodeAssembler& c) { c.op(Op::kSetTarget, text(ReservedNames::kRootName)); }, Moved::kRoot,
       Moved::kClip, Moved::kClip},
      {"0x20", [](BytecodeAssembler& c) { c.pushString(ReservedNames::kRootName).op(Op::kSetTargetFromStack); },
       Moved::kRoot, Moved::kRoot, Moved::kClip},
      // The switch is cleared after the lookup of 0x20.
      {"0x20 then 0x8B",
       [](BytecodeAssembler& c) {
         // In version 7 the first opcode ignores the lock and the second honours it again, so the
         // clip moves. A switch left on after 0x20 would move the root instead.
         c.pushString(ReservedNames::kRootName)
             .op(Op::kSetTargetFromStack)
             .op(Op::kSetTarget, text(ReservedNames::kRootName));
       },
       Moved::kRoot, Moved::kClip, Moved::kClip},
  };
  for (int version : {6, 7, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", version " + std::to_string(version));
      TimelineScene scene(version);
      MovieInstance* clip = scene.clip();
      ASSERT_NE(clip, nullptr);
      ASSERT_NE(scene.inner(), nullptr);
      // Set by hand on the clip's node; this is the lock that the lookups meet on their way up
      // from "inner".
      clip->displayNode()->setFlagBits(DisplayNodeFlag::kScriptOption, true);
      BytecodeAssembler code;
      c.setTarget(code);
      // Index 2 differs from both resting places, 4 for the root and 0 for the clip, so the one
      // that moved is plain to see.
      code.op(Op::kGotoFrame, {2, 0});
      // The code runs for "inner", inside the locked clip. From there the root name can mean the
      // clip, when the lock is honoured, or the movie's root, when it is not.
      scene.run(code, Runner::kInner);
      const Moved expected = version == 6 ? c.version6 : version == 7 ? c.version7 : c.version8;
      EXPECT_EQ(scene.p.movie->currentFrame(), expected == Moved::kRoot ? 2 : kStartFrame);
      EXPECT_EQ(clip->currentFrame(), expected == Moved::kClip ? 2 : 0);
      // Whatever the opcodes did to the switch during the lookup, it must be back to honouring
      // locks once the action is over.
      EXPECT_EQ(scene.p.player->rootLock(), RootLock::kHonoured);
    }
  }
}

// ---------------------------------------------------------------------------
// Calls of a frame's actions
// ---------------------------------------------------------------------------

TEST(PlayerTimelineOpcodes, AFrameThatCallsItselfStopsAllScriptAtTheCallDepthLimit) {
  // A second, small limit shows that the depth follows the player's setting: 10 gives nine x's.
  for (int32_t limit : {ScriptContext::kDefaultRecursionLimit, 10}) {
    SCOPED_TRACE(limit);
    TimelineScene scene(8);
    scene.p.player->setRecursionLimit(limit);
    BytecodeAssembler code;
    // "after" must not appear in the result: reaching the limit ends the outermost action too, not
    // just the innermost call.
    appendEvent(code.pushString("12").op(Op::kCallFrame, {}), "after");
    scene.run(code);
    // The stage-queue frame and limit - 1 called frames fill the list.
    EXPECT_EQ(scene.events(), std::string(static_cast<size_t>(limit - 1), 'x'));
    EXPECT_TRUE(scene.p.player->scriptAborted());
    EXPECT_FALSE(scene.p.player->aborted());
    // The abort has to unwind the calls as well, leaving no script frame on the list.
    EXPECT_EQ(scene.p.state().frameCount(), 0);
  }
}

TEST(PlayerTimelineOpcodes, AFrameCallReadsOnlyTheLoadedBytes) {
  PartlyLoadedScene scene(8, 3);
  BytecodeAssembler code;
  // Script frame 8 is index 7, beyond the 3 loaded frames, so the call adds nothing and the action
  // goes on to "after".
  appendEvent(code.pushString("8").op(Op::kCallFrame, {}), "after");
  // The sprite's definition comes ahead of the root's frames in the movie, so all of the clip's
  // frames are in although the root's are not.
  appendEvent(code.pushString("clip:mark").op(Op::kCallFrame, {}), "+");
  scene.run(code, scene.movie);
  // Frame 7 has not arrived: nothing of it runs; the clip's frames have.
  EXPECT_EQ(scene.events(), "afterc3+");
  EXPECT_FALSE(scene.player->aborted());
  EXPECT_FALSE(scene.player->scriptAborted());
}

// A movie whose frame 2 starts with a tag header of a negative length.
MovieBuilder movieWithBrokenFrame() {
  MovieBuilder builder(8);
  builder.showFrame();
  builder.doAction(append("/:events", "f1"));
  builder.showFrame();
  // The last four bytes are the length, all ones, which is -1 as a signed 32-bit value. The action
  // with "f2" sits behind this header in the same frame, so a walk that stops here never gets to
  // it.
  builder.rawBytes({0x3F, 0x03, 0xFF, 0xFF, 0xFF, 0xFF});
  builder.doAction(append("/:events", "f2"));
  builder.showFrame();
  return builder;
}

TEST(PlayerTimelineOpcodes, AMalformedTagOnTheWayToTheFrameSetsThePlayersAbortFlag) {
  Player* player = Player::create(HostContext::process(), 8, PlayerStage::kOwn);
  ASSERT_NE(player, nullptr);
  MovieInstance* movie = player->rootMovie();
  (void)movie->scriptObject()->putStringByCString("events", "");
  const ByteVector bytes = movieWithBrokenFrame().build();
  HostStream stream{movie, 0, false, 0};
  onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  movie->haltPlayback();
  // Starts from a clear flag after loading the broken movie, so the checks below speak of the
  // frame calls alone.
  player->clearAbort();
  // Queues and runs one call followed by an append of "/". The slash shows that the calling action
  // went on after the call. The bytes are local, which works because the queue is drained before
  // the lambda returns.
  auto runCall = [&](const char* frame) {
    BytecodeAssembler code;
    appendEvent(code.pushString(frame).op(Op::kCallFrame, {}), "/");
    code.end();
    const ByteVector action = toBytes(code);
    ActionRequest request;
    request.code = action.data();
    request.available = static_cast<int32_t>(action.size());
    request.target = movie;
    request.targetObject = movie->scriptObject();
    ASSERT_TRUE(enqueueAction(*player->stage()->actionQueue(StageQueue::kNormal), player, request));
    player->runQueuedActions();
  };
  // Script frame 2 is index 1, in front of the broken header, so the walk ends before reaching it
  // and the abort flag stays clear.
  runCall("2");
  EXPECT_EQ(variable(*player, movie->scriptObject(), "events"), "f1/");
  EXPECT_FALSE(player->aborted());
  // The walk to frame 3 meets the broken header: the player's abort, not
  // the script's; the calling action goes on.
  runCall("3");
  EXPECT_EQ(variable(*player, movie->scriptObject(), "events"), "f1//");
  EXPECT_TRUE(player->aborted());
  EXPECT_FALSE(player->scriptAborted());
  delete player;
}

// ---------------------------------------------------------------------------
// Bad input
// ---------------------------------------------------------------------------

// Frame specifications and paths that name nothing, or nothing sensible:
// the opcodes that take them move nothing and keep the stack balanced.
TEST(PlayerTimelineOpcodes, MalformedSpecificationsAndPathsNameNothing) {
  // 300 steps of five characters and ":2" make 1502 characters. The string must outlive the table
  // below, which holds a bare pointer to it.
  const std::string longPath = [] {
    std::string path;
    for (int i = 0; i < 300; ++i) path += "clip/";
    return path + ":2";
  }();
  const char* texts[] = {"",
                         ":",
                         "::",
                         "/:",
                         "clip:",
                         "clip:-1",
                         "-5",
                         "-0",
                         "0",
                         "1e3",
                         " 3",
                         "2147483648",
                         "_layer9:1",
                         "nope/clip:3",
                         "clip/nope:1",
                         "clip:mark:x",
                         longPath.c_str()};
  for (int version : {4, 8}) {
    // One scene serves all the texts of a version, so a change that a text leaves behind would
    // also fail the texts after it.
    TimelineScene scene(version);
    MovieInstance* clip = scene.clip();
    ASSERT_NE(clip, nullptr);
    for (const char* value : texts) {
      // Cuts the text to 40 characters so that the long path does not flood the failure output.
      SCOPED_TRACE(std::string(value).substr(0, 40) + ", version " + std::to_string(version));
      BytecodeAssembler code;
      // Flags 3 with a bias of 5: the bias must not turn a frame that does not resolve into one
      // that does.
      code.pushString(value).op(Op::kGotoFrameFromStack, {3, 5, 0});
      code.pushString(value).op(Op::kCallFrame, {});
      // An unresolved frame skips nothing. If it did skip, the push on the next line would be lost
      // and 0x20 would find no operand.
      code.pushString(value).op(Op::kWaitForFrameFromStack, {1});
      // Next here and previous on the line below cancel out wherever a text does leave the clip as
      // the target: it goes from 0 to 1 and back to 0. Where there is no target, neither moves
      // anything.
      code.pushString(value).op(Op::kSetTargetFromStack).op(Op::kNextFrame);
      code.op(Op::kSetTarget, text(value)).op(Op::kPreviousFrame);
      scene.run(code, Runner::kClip);
      EXPECT_EQ(scene.p.movie->currentFrame(), kStartFrame);
      EXPECT_EQ(clip->currentFrame(), 0);
      EXPECT_EQ(scene.events(), "");
      EXPECT_EQ(scene.p.player->valueStack().top(), 0);
      EXPECT_FALSE(scene.p.player->aborted());
      EXPECT_FALSE(scene.p.player->scriptAborted());
    }
  }
}

}  // namespace
