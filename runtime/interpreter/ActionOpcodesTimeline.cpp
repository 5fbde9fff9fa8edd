// ActionInterpreter's timeline opcodes: frames, play and stop, quality and
// sounds, labels, wait-for-frame, the set-target override, target paths and
// calls of another frame's actions.
#include <cstdint>
#include <cstring>

#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionOpcodeList.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Memory.h"
#include "runtime/text/CText.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

// Runs the opcodes that move clips along their timelines, redirect the frame's target and call
// another frame's actions. Frame and label jumps take their clip from targetClip() and do nothing
// when there is none; the movement itself is left to m_context. Inline frame numbers are 16 bits,
// low byte first, while the stack forms turn a popped value into text that resolveFrameSpec splits
// into a clip and a frame. Waiting leaves its result in m_skipCount, and calling a frame pushes a
// CallFrame and sets m_framePushed.
uint32_t readUnsigned16(const uint8_t* bytes) { return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8)); }

// The operand's text up to its terminator, or up to the operand's end when
// it has none: a new allocMemory text; null when memory fails.
char* operandText(const Instruction& instruction) {
  // The length test comes first so that memchr is not handed an operand that has no bytes.
  const void* end =
      instruction.length > 0 ? std::memchr(instruction.operand, 0, static_cast<size_t>(instruction.length)) : nullptr;
  const int32_t length = end != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(end) - instruction.operand)
                                        : instruction.length;
  static const uint8_t kNoBytes = 0;
  // An empty text still needs a valid source pointer, so a static byte stands in for the operand
  // when length is 0.
  return duplicateBytes(length > 0 ? instruction.operand : &kNoBytes, length);
}

// A text of the value's that the caller frees with freeMemory.
class OwnedText {
 public:
  // Takes over the text, which may be null when the conversion that made it failed. Copying is
  // deleted because two owners would free the same text twice.
  explicit OwnedText(char* text) : m_text(text) {}
  ~OwnedText() { freeMemory(m_text); }
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  const char* get() const { return m_text; }
  bool isEmpty() const { return m_text == nullptr || m_text[0] == '\0'; }

 private:
  char* m_text;
};

}  // namespace

void ActionRun::opTimelineStep(Instruction& instruction) {
  MovieInstance* clip = targetClip();
  if (clip == nullptr) return;
  switch (static_cast<ActionOpcode>(instruction.opcode)) {
    case ActionOpcode::kNextFrame:
      // No upper bound is applied here: on the last frame the call still receives a number one
      // past it.
      m_context.gotoClipFrame(*clip, m_context.clipCurrentFrame(*clip) + 1);
      break;
    case ActionOpcode::kPreviousFrame: {
      const int32_t frame = m_context.clipCurrentFrame(*clip) - 1;
      // Frames count from 0 here, so stepping back from frame 0 gives -1, which is held at 0.
      m_context.gotoClipFrame(*clip, frame < 0 ? 0 : frame);
      break;
    }
    case ActionOpcode::kPlay:
      m_context.playClip(*clip);
      break;
    default:
      m_context.stopClip(*clip);
      break;
  }
}

void ActionRun::opToggleQuality(Instruction& instruction) {
  (void)instruction;
  m_context.toggleQuality();
}

void ActionRun::opStopSounds(Instruction& instruction) {
  (void)instruction;
  m_context.stopAllSounds();
}

void ActionRun::opGotoFrame(Instruction& instruction) {
  MovieInstance* clip = targetClip();
  // The frame number takes two operand bytes; a shorter operand leaves the clip where it is. Bytes
  // 05 01 give 0x0105, frame 261.
  if (clip == nullptr || instruction.length < 2) return;
  m_context.gotoClipFrame(*clip, static_cast<int32_t>(readUnsigned16(instruction.operand)));
}

void ActionRun::opGotoLabel(Instruction& instruction) {
  MovieInstance* clip = targetClip();
  if (clip == nullptr) return;
  const OwnedText label(operandText(instruction));
  if (label.get() == nullptr) return;
  const int32_t frame = m_context.findClipFrameLabel(*clip, label.get());
  // A negative frame means that the label was not found, and the clip then stays on its current
  // frame.
  if (frame >= 0) m_context.gotoClipFrame(*clip, frame);
}

void ActionRun::opWaitForFrame(Instruction& instruction) {
  if (instruction.length < 3) return;
  const int32_t frame = static_cast<int32_t>(readUnsigned16(instruction.operand));
  // The third operand byte is how many actions to skip while the frame is not there yet. With 4
  // frames loaded, frame 5 sets the count and frame 4 does not.
  if (m_state.host().framesLoaded(targetClip()) < frame) m_skipCount = instruction.operand[2];
}

void ActionRun::opWaitForFrameFromStack(Instruction& instruction) {
  // The value is popped ahead of every early return, so the stack ends at the same depth whether
  // or not the wait applies.
  const ScriptValue frameValue = pop();
  MovieInstance* clip = targetClip();
  if (clip == nullptr || instruction.length < 1) return;
  const OwnedText text(m_context.valueToCString(frameValue));
  if (text.get() == nullptr) return;
  int32_t frame = -1;
  if (m_context.resolveFrameSpec(text.get(), clip, &frame) == nullptr) return;
  // The frames that count are those of the movie that defines the target
  // clip, whichever clip the frame text named.
  if (m_state.host().framesLoaded(clip) < frame) m_skipCount = instruction.operand[0];
}

void ActionRun::opGotoFrameFromStack(Instruction& instruction) {
  // Without an operand the flags are 0: no bias is added and the clip is not told to play.
  const uint8_t flags = instruction.length >= 1 ? instruction.operand[0] : 0;
  constexpr uint8_t kPlayAfter = 0x01;
  constexpr uint8_t kBiasFollows = 0x02;
  // A bias cut off by the operand's end counts as none.
  const int32_t bias = (flags & kBiasFollows) != 0 && instruction.length >= 3
                           ? static_cast<int32_t>(readUnsigned16(instruction.operand + 1))
                           : 0;
  const ScriptValue frameValue = pop();
  MovieInstance* base = targetClip();
  if (base == nullptr) return;
  const OwnedText text(m_context.valueToCString(frameValue));
  if (text.get() == nullptr) return;
  int32_t frame = -1;
  MovieInstance* clip = m_context.resolveFrameSpec(text.get(), base, &frame);
  if (clip == nullptr) return;
  // The sum is made in 64 bits because a frame near INT32_MAX plus a bias of up to 65535 would
  // overflow 32 bits; the result is then capped at INT32_MAX.
  const int64_t biased = static_cast<int64_t>(frame) + bias;
  m_context.gotoClipFrame(*clip, biased > INT32_MAX ? INT32_MAX : static_cast<int32_t>(biased));
  // The clip that plays is the one the frame text resolved to, which can differ from the target
  // clip the search began at.
  if ((flags & kPlayAfter) != 0) m_context.playClip(*clip);
}

void ActionRun::opSetTargetByName(Instruction& instruction) {
  const OwnedText path(operandText(instruction));
  // An empty path ends the override. A text that could not be allocated counts as empty too, so it
  // has the same effect.
  if (path.isEmpty()) {
    m_frame->setTargetActive = false;
    m_frame->setTarget = nullptr;
    return;
  }
  // The path is resolved from the record's own target, not from the override in force, so
  // successive set-target actions do not build on each other.
  MovieInstance* recordTarget = m_record->target();
  // The override is marked active even if the path resolves to nothing. Active with a null clip is
  // thus a different state from no override at all, and code reading setTarget has to check the
  // flag as well.
  m_frame->setTargetActive = true;
  m_frame->setTarget = recordTarget != nullptr ? m_context.resolveTargetChecked(recordTarget, path.get(), 1) : nullptr;
}

void ActionRun::opSetTargetFromStack(Instruction& instruction) {
  (void)instruction;
  const OwnedText path(m_context.valueToCString(pop()));
  if (path.isEmpty()) {
    m_frame->setTargetActive = false;
    m_frame->setTarget = nullptr;
    return;
  }
  MovieInstance* recordTarget = m_record->target();
  m_frame->setTargetActive = true;
  m_frame->setTarget =
      recordTarget != nullptr ? m_context.resolveTargetPastRootLock(recordTarget, path.get()) : nullptr;
}

void ActionRun::opTargetPath(Instruction& instruction) {
  (void)instruction;
  const ScriptValue value = pop().unwrapped();
  // The record is tested first, so a value that is no clip reference is not passed to clipOfValue
  // and yields undefined.
  MovieInstance* clip = value.clipReferenceRecord() != nullptr ? m_context.clipOfValue(value) : nullptr;
  if (clip == nullptr) {
    push(ScriptValue::undefined());
    return;
  }
  const OwnedText path(m_context.targetPathOf(*clip, '.', TargetPathCache::kUse));
  if (path.get() == nullptr) {
    push(ScriptValue::undefined());
    return;
  }
  // The string is made for the version of the clip, not for the version of the running action.
  push(ScriptStringRef::fromText(m_context.atoms(), path.get(), m_context.clipVersion(*clip)).asStringValue());
}

void ActionRun::opCallFrame(Instruction& instruction) {
  (void)instruction;
  // The depth is tested before the pop, so an abort at the limit leaves the frame value on the
  // stack.
  if (m_state.frameCount() >= m_context.recursionLimit()) {
    m_context.setScriptAbort();
    return;
  }
  const ScriptValue frameValue = pop();
  MovieInstance* base = targetClip();
  if (base == nullptr) return;
  int32_t frame = -1;
  MovieInstance* clip = nullptr;
  {
    // The inner block frees the text as soon as the frame is resolved, before the queue and the
    // call frame are made.
    const OwnedText text(m_context.valueToCString(frameValue));
    if (text.get() != nullptr) clip = m_context.resolveFrameSpec(text.get(), base, &frame);
  }
  if (clip == nullptr) return;
  auto* queue = new ActionQueue();
  if (queue == nullptr) return;
  // A frame without actions (or not loaded yet) gives nothing to run; the
  // action goes on as if it had run.
  if (m_context.queueFrameActions(*clip, frame, *queue) != TimelineOpcodeHost::FrameActions::kRead ||
      queue->isEmpty()) {
    delete queue;
    return;
  }
  // With kOwned the new call frame takes charge of the queue. If no frame could be made, the queue
  // still belongs to this method, which deletes it below.
  CallFrame* called = CallFrame::create(m_context, queue, CallFrame::QueueOwnership::kOwned);
  if (called == nullptr) {
    delete queue;
    return;
  }
  // The called actions run next as a subroutine; this action resumes after
  // the opcode when their frame ends (the loop moves the record on).
  m_state.pushCallFrame(called);
  m_framePushed = true;
}
