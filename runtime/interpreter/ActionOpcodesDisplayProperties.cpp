// ActionInterpreter's display-property opcodes: a clip's display property
// by path and index, read and set.
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/memory/Memory.h"
#include "runtime/values/Numeric.h"

namespace {

// The access level at which a path names another clip: the level of the
// set-target override's paths.
constexpr int kPathAccessLevel = 1;

// The clip a popped path names from the instruction's target clip: the
// target clip itself for the empty path; null without a target clip or
// when the path names no clip the code may reach.
MovieInstance* clipOfPath(ScriptContext& context, MovieInstance* target, ScriptValue path) {
  if (target == nullptr) return nullptr;
  char* text = context.valueToCString(path);
  MovieInstance* clip = text[0] == '\0' ? target : context.resolveTargetChecked(target, text, kPathAccessLevel);
  freeMemory(text);
  return clip;
}

}  // namespace

void ActionRun::opGetDisplayProperty(Instruction& instruction) {
  (void)instruction;
  const int32_t index = truncToInt32(popNumber());
  MovieInstance* clip = clipOfPath(m_context, targetClip(), pop());
  ScriptValue value = ScriptValue::undefined();
  if (clip != nullptr) (void)m_context.getDisplayProperty(*clip, index, &value);
  push(value);
}

void ActionRun::opSetDisplayProperty(Instruction& instruction) {
  (void)instruction;
  const ScriptValue value = pop();
  const int32_t index = truncToInt32(popNumber());
  MovieInstance* clip = clipOfPath(m_context, targetClip(), pop());
  if (clip != nullptr) m_context.setDisplayProperty(*clip, index, value);
}
