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
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"

using namespace clipevents;

namespace {

using Op = ActionOpcode;

constexpr uint16_t kClipSprite = 10;
constexpr uint16_t kInnerSprite = 11;
constexpr int32_t kRootFrames = 16;
constexpr int32_t kStartFrame = 4;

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
  Placement innerPlacement;
  innerPlacement.depth = 1;
  innerPlacement.id = kInnerSprite;
  innerPlacement.name = "inner";
  clip.placeObject2(innerPlacement);
  for (int frame = 0; frame < 5; ++frame) {
    if (frame == 3) {
      clip.frameLabel("mark");
      clip.doAction(append("/:events", "c3"));
    }
    clip.showFrame();
  }
  clip.end();
  builder.defineSprite(kClipSprite, clip);
  Placement placement;
  placement.depth = 1;
  placement.id = kClipSprite;
  placement.name = "clip";
  builder.placeObject2(placement);
  for (int frame = 0; frame < kRootFrames; ++frame) {
    if (frame == 2) builder.frameLabel("two");
    if (frame == 7) {
      BytecodeAssembler code = appendCode("/:events", "r7<");
      code.pushString("10").op(Op::kCallFrame, {});
      BytecodeAssembler after = appendCode("/:events", ">");
      code.bytes(after.finish()).end();
      builder.doAction(toBytes(code));
    }
    if (frame == 9) builder.doAction(append("/:events", "r9"));
    if (frame == 11) {
      BytecodeAssembler code = appendCode("/:events", "x");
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
    EXPECT_NE(clip(), nullptr);
    p.movie->gotoFrame(kStartFrame);
    p.run();
    if (clip() != nullptr) clip()->haltPlayback();
    (void)p.root()->putStringByCString("events", "");
  }
  explicit TimelineScene(int version) : TimelineScene(version, timelineMovie(version)) {}

  MovieInstance* clip() {
    DisplayNode* node = p.childAt(1);
    return node != nullptr ? node->ownTimeline() : nullptr;
  }
  MovieInstance* inner() {
    MovieInstance* outer = clip();
    DisplayNode* node = outer != nullptr && outer->displayNode() != nullptr ? outer->displayNode()->firstChild.get()
                                                                             : nullptr;
    return node != nullptr ? node->ownTimeline() : nullptr;
  }
  MovieInstance* runner(Runner which) {
    switch (which) {
      case Runner::kClip: return clip();
      case Runner::kInner: return inner();
      default: return p.movie;
    }
  }
  // Queues the code as one action of the clip and runs the queues.
  void queue(BytecodeAssembler code, Runner which = Runner::kRoot) {
    code.end();
    m_code.push_back(toBytes(code));
    MovieInstance* target = runner(which);
    ASSERT_NE(target, nullptr);
    ActionRequest request;
    request.code = m_code.back().data();
    request.available = static_cast<int32_t>(m_code.back().size());
    request.target = target;
    request.targetObject = target->scriptObject();
    ASSERT_TRUE(enqueueAction(*p.stage->actionQueue(StageQueue::kNormal), p.player, request));
  }
  void run(BytecodeAssembler code, Runner which = Runner::kRoot) {
    queue(std::move(code), which);
    p.run();
  }
  std::string events() { return p.rootVariable("events"); }
  bool playing(const MovieInstance* movie) const { return movie->hasFlag(TimelineFlag::kPlaying); }

  PlayedMovie p;
  std::deque<ByteVector> m_code;
};

BytecodeAssembler& appendEvent(BytecodeAssembler& code, const char* event) {
  return code.bytes(appendCode("/:events", event).finish());
}

// ---------------------------------------------------------------------------
// One row per opcode (and per case that tells an opcode's rules apart)
// ---------------------------------------------------------------------------

struct OpcodeRow {
  const char* name;
  Runner runner;
  std::function<void(BytecodeAssembler&)> script;
  int32_t rootFrame;
  bool rootPlaying;
  int32_t clipFrame;
  const char* events;
  int32_t startFrame = kStartFrame;
  // Code below version 5 has no clip values.
  int firstVersion = 4;
};

const std::vector<OpcodeRow>& opcodeRows() {
  static const std::vector<OpcodeRow> rows = {
      {"0x04 next frame", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kNextFrame); }, 5, false, 0, ""},
      {"0x04 of the clip", Runner::kClip, [](BytecodeAssembler& c) { c.op(Op::kNextFrame); }, 4, false, 1, ""},
      {"0x05 previous frame", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kPreviousFrame); }, 3, false, 0, ""},
      {"0x05 at the first frame stays there", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kPreviousFrame); },
       0, false, 0, "", 0},
      {"0x06 play", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kPlay); }, 4, true, 0, ""},
      {"0x06 at the last frame rewinds", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kPlay); }, 0, true, 0, "",
       kRootFrames - 1},
      {"0x07 stop", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kPlay).op(Op::kStop); }, 4, false, 0, ""},
      {"0x81 goes to its frame and runs its actions", Runner::kRoot,
       [](BytecodeAssembler& c) { c.op(Op::kGotoFrame, {9, 0}); }, 9, false, 0, "r9"},
      {"0x81 past the last frame stops at the last", Runner::kRoot,
       [](BytecodeAssembler& c) { c.op(Op::kGotoFrame, {0xF4, 0x01}); }, kRootFrames - 1, false, 0, ""},
      {"0x81 with its operand cut off does nothing", Runner::kRoot,
       [](BytecodeAssembler& c) { c.op(Op::kGotoFrame, {9}); }, 4, false, 0, ""},
      {"0x8C goes to the label", Runner::kRoot, [](BytecodeAssembler& c) { c.op(Op::kGotoLabel, text("two")); }, 2,
       false, 0, ""},
      {"0x8C of the clip's label", Runner::kClip, [](BytecodeAssembler& c) { c.op(Op::kGotoLabel, text("mark")); }, 4,
       false, 3, "c3"},
      {"0x8C without the label does nothing", Runner::kRoot,
       [](BytecodeAssembler& c) { c.op(Op::kGotoLabel, text("none")); }, 4, false, 0, ""},
      {"0x9F flags 3 and bias 10 on the label of frame 2", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushString("two").op(Op::kGotoFrameFromStack, {3, 10, 0}); }, 12, true, 0, ""},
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
       [](BytecodeAssembler& c) { c.pushString("3").op(Op::kGotoFrameFromStack, {2, 10}); }, 2, false, 0, ""},
      {"0x9F a huge frame stops at the last", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushString("2147483647").op(Op::kGotoFrameFromStack, {2, 0xFF, 0xFF}); },
       kRootFrames - 1, false, 0, ""},
      {"0x8B names the clip", Runner::kRoot,
       [](BytecodeAssembler& c) { c.op(Op::kSetTarget, text("clip")).op(Op::kNextFrame); }, 4, false, 1, ""},
      {"0x8B empty after a set target restores the record's target", Runner::kRoot,
       [](BytecodeAssembler& c) {
         c.op(Op::kSetTarget, text("clip")).op(Op::kSetTarget, text("")).op(Op::kNextFrame);
       },
       5, false, 0, ""},
      {"0x8B of a missing clip leaves clip opcodes nothing to act on", Runner::kRoot,
       [](BytecodeAssembler& c) {
         c.op(Op::kSetTarget, text("nope")).op(Op::kNextFrame).op(Op::kGotoFrame, {9, 0}).op(Op::kPlay);
       },
       4, false, 0, ""},
      {"0x8B by a slash path from the clip", Runner::kClip,
       [](BytecodeAssembler& c) { c.op(Op::kSetTarget, text("/")).op(Op::kNextFrame); }, 5, false, 0, ""},
      {"0x20 names the clip", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushString("clip").op(Op::kSetTargetFromStack).op(Op::kGotoFrame, {3, 0}); }, 4,
       false, 3, "c3"},
      {"0x20 empty restores the record's target", Runner::kRoot,
       [](BytecodeAssembler& c) {
         c.pushString("clip").op(Op::kSetTargetFromStack).pushString("").op(Op::kSetTargetFromStack);
         c.op(Op::kNextFrame);
       },
       5, false, 0, ""},
      {"0x20 of a missing clip", Runner::kRoot,
       [](BytecodeAssembler& c) { c.pushString("nope").op(Op::kSetTargetFromStack).op(Op::kNextFrame); }, 4, false,
       0, ""},
      {"0x45 the dot path of a clip", Runner::kRoot,
       [](BytecodeAssembler& c) {
         c.pushString("/:events").pushString("/clip").op(Op::kGetVariable).op(Op::kTargetPath);
         c.op(Op::kSetVariable);
       },
       4, false, 0, "_layer0.clip", kStartFrame, 5},
      {"0x45 of anything else is undefined", Runner::kRoot,
       [](BytecodeAssembler& c) {
         c.pushString("/:events").pushString("clip").op(Op::kTargetPath).op(Op::kTypeOf).op(Op::kSetVariable);
       },
       4, false, 0, "undefined"},
      {"0x9E runs a frame's actions and the caller goes on", Runner::kRoot,
       [](BytecodeAssembler& c) { appendEvent(c.pushString("8").op(Op::kCallFrame, {}), "after"); }, 4, false, 0,
       "r7<r9>after"},
      {"0x9E of the clip's label, from the root", Runner::kRoot,
       [](BytecodeAssembler& c) { appendEvent(c.pushString("clip:mark").op(Op::kCallFrame, {}), "after"); }, 4, false, 0,
       "c3after"},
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
       [](BytecodeAssembler& c) { appendEvent(c.op(Op::kWaitForFrame, {9, 0, 1}), "ran"); }, 4, false, 0, "ran"},
      {"0x8D of a loaded frame", Runner::kRoot,
       [](BytecodeAssembler& c) { appendEvent(c.pushString("two").op(Op::kWaitForFrameFromStack, {1}), "ran"); }, 4,
       false, 0, "ran"},
  };
  return rows;
}

TEST(PlayerTimelineOpcodes, EachOpcodeActsOnTheTargetClip) {
  for (int version : {4, 6, 8}) {
    for (const OpcodeRow& row : opcodeRows()) {
      if (version < row.firstVersion) continue;
      SCOPED_TRACE(std::string(row.name) + ", version " + std::to_string(version));
      TimelineScene scene(version);
      MovieInstance* clip = scene.clip();
      ASSERT_NE(clip, nullptr);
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

}  // namespace
