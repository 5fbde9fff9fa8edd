// ActionInterpreter's clip opcodes: duplicating and removing clips, and
// dragging.
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"

void ActionRun::opDuplicateClip(Instruction& instruction) {
  (void)instruction;
  const int32_t depth = popInteger();
  const ScriptValue name = toAtom(pop());
  const ScriptValue pathValue = pop();
  if (depth < 0) return;
  // Atoms are held weakly: the name's is a root while the path is read and
  // the copy placed, either of which may collect.
  GcRoot nameRoot;
  nameRoot.setRange(&name, sizeof name);
  MovieInstance* source = clipOfPathValue(m_context, targetClip(), pathValue);
  if (source != nullptr) (void)m_context.cloneClipNode(*source, name, depth, nullptr);
}

void ActionRun::opRemoveClip(Instruction& instruction) {
  (void)instruction;
  MovieInstance* clip = clipOfPathValue(m_context, targetClip(), pop());
  if (clip != nullptr) m_context.removeScriptClip(*clip);
}

void ActionRun::opBeginDrag(Instruction& instruction) {
  (void)instruction;
  const ScriptValue pathValue = pop();
  const int32_t lockCentre = popInteger();
  const int32_t constrained = popInteger();
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  if (constrained == 1) {
    bottom = popInteger();
    right = popInteger();
    top = popInteger();
    left = popInteger();
  }
  MovieInstance* clip = clipOfPathValue(m_context, targetClip(), pathValue);
  if (clip != nullptr) m_context.beginNodeDrag(clip, lockCentre, constrained, left, top, right, bottom);
}

void ActionRun::opEndDrag(Instruction& instruction) {
  (void)instruction;
  m_context.endNodeDrag();
}
