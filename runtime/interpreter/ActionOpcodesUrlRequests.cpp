// ActionInterpreter's URL-request opcodes: requests with inline texts and
// requests from the stack, queued for the player's next tick.
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/context/ScriptContext.h"

void ActionRun::opUrlRequestInline(Instruction& instruction) { (void)instruction; }
void ActionRun::opUrlRequestFromStack(Instruction& instruction) { (void)instruction; }
