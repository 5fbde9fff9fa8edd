// ActionInterpreter's clip opcodes: duplicating and removing clips, and
// dragging.
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/context/ScriptContext.h"

void ActionRun::opDuplicateClip(Instruction& instruction) { (void)instruction; }
void ActionRun::opRemoveClip(Instruction& instruction) { (void)instruction; }
void ActionRun::opBeginDrag(Instruction& instruction) { (void)instruction; }
void ActionRun::opEndDrag(Instruction& instruction) { (void)instruction; }
