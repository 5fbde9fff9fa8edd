// ActionInterpreter's display-property opcodes: a clip's display property
// by path and index, read and set.
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/context/ScriptContext.h"

void ActionRun::opGetDisplayProperty(Instruction& instruction) { (void)instruction; }
void ActionRun::opSetDisplayProperty(Instruction& instruction) { (void)instruction; }
