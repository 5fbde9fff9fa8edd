// ActionInterpreter's display-property opcodes: a clip's display property
// by path and index, read and set.
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/memory/Memory.h"
#include "runtime/values/Numeric.h"

// Pops an index and a clip path, resolves the path from the target clip, and reads or writes that
// display property, consuming all operands even when no clip is found.
void ActionRun::opGetDisplayProperty(Instruction& instruction) {
  (void)instruction;
  const int32_t index = truncToInt32(popNumber());
  MovieInstance* clip = clipOfPathValue(m_context, targetClip(), pop());
  ScriptValue value = ScriptValue::undefined();
  if (clip != nullptr) (void)m_context.getDisplayProperty(*clip, index, &value);
  push(value);
}

void ActionRun::opSetDisplayProperty(Instruction& instruction) {
  (void)instruction;
  const ScriptValue value = pop();
  // The index loses its fraction, so 6.9 selects property 6.
  const int32_t index = truncToInt32(popNumber());
  MovieInstance* clip = clipOfPathValue(m_context, targetClip(), pop());
  if (clip != nullptr) m_context.setDisplayProperty(*clip, index, value);
}
