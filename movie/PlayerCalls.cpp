// Player's calls of bytecode functions: a nested interpreter run for a
// function that native code (stores with setters, watch callbacks,
// conversions through valueOf and toString) asks to call.
#include "movie/Player.h"
#include "runtime/ActionInterpreter.h"
#include "runtime/GcRoot.h"
#include "runtime/InterpreterState.h"
#include "runtime/ScriptObject.h"

bool Player::callScriptFunction(ScriptValue function, ScriptObject* thisObject, const ScriptValue* arguments,
                                int32_t argumentCount, ScriptValue* result) {
  result->setUndefined();
  ScriptObject* callee = toCallable(function);
  if (callee == nullptr || callee->asScriptFunction() == nullptr || m_interpreterState == nullptr) return false;
  if (scriptAborted()) return false;
  // The function and this stay reachable while the run may collect: the
  // caller often holds them in nothing but locals.
  ScriptValue held[2];
  held[0] = function;
  held[1].setObject(thisObject);
  GcRoot root;
  root.setRange(held, sizeof held);
  const bool ran =
      ActionInterpreter::callForValue(*m_interpreterState, function, thisObject, arguments, argumentCount, result);
  root.unregister();
  return ran;
}

int32_t Player::displayPropertyIndexOfName(ScriptValue name) const {
  (void)name;
  return -1;
}
