// ActionInterpreter's timeline opcodes: frames, play and stop, quality and
// sounds, labels, wait-for-frame, the set-target override, target paths and
// calls of another frame's actions.
#include <cstdint>

#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/context/ScriptContext.h"

namespace {

uint32_t readUnsigned16(const uint8_t* bytes) { return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

void ActionRun::opTimelineStep(Instruction& instruction) { (void)instruction; }
void ActionRun::opToggleQuality(Instruction& instruction) { (void)instruction; }
void ActionRun::opStopSounds(Instruction& instruction) { (void)instruction; }
void ActionRun::opGotoFrame(Instruction& instruction) { (void)instruction; }
void ActionRun::opGotoLabel(Instruction& instruction) { (void)instruction; }
void ActionRun::opSetTargetByName(Instruction& instruction) { (void)instruction; }
void ActionRun::opSetTargetFromStack(Instruction& instruction) { (void)instruction; }
void ActionRun::opGotoFrameFromStack(Instruction& instruction) { (void)instruction; }
void ActionRun::opCallFrame(Instruction& instruction) { (void)instruction; }
void ActionRun::opTargetPath(Instruction& instruction) { (void)instruction; }

void ActionRun::opWaitForFrame(Instruction& instruction) {
  if (instruction.length < 3) return;
  const int32_t frame = static_cast<int32_t>(readUnsigned16(instruction.operand));
  if (m_state.host().framesLoaded(*m_record) < frame) m_skipCount = instruction.operand[2];
}

void ActionRun::opWaitForFrameFromStack(Instruction& instruction) {
  // Frame references resolve against the target clip; without one
  // nothing is skipped, and clips are not reached from here yet.
  (void)instruction;
  (void)pop();
}
