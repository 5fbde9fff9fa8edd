// Player's messages handed to an object's dispatch method, and the index of
// display-property names.
#include "player/Player.h"
#include "net/SecurityContext.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/text/AtomMap.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/objects/ScriptObject.h"

// Hands a message to an object by calling its dispatch method on the interpreter's value stack,
// and reports whether the method answered true. The C-string form only interns its message and
// takes the same route, so both share the privacy check and the stack clean-up. The
// display-property lookup stands apart: it reads a map in the player's roots and runs no script.
bool Player::callWithArguments(ScriptObject& object, ScriptValue message, const ScriptValue* arguments,
                               int32_t count, PrivacyCheck check) {
  // While the privacy panel is up, a checked call reaches only objects with a privileged context;
  // an object without a context is refused too.
  if (check == PrivacyCheck::kCheck && m_privacyPanelShown) {
    const SecurityContext* context = object.securityContext();
    if (context == nullptr || !context->isPrivileged()) return false;
  }
  if (interpreterState() == nullptr || scriptAborted() || count < 0) return false;
  InterpreterState& state = *interpreterState();
  // Later exits cut the stack back to this height, so neither a failed push nor leftover values
  // reach the caller.
  const int32_t base = state.valueStack().top();
  // The call takes its arguments first on top: the message, then the
  // given arguments in order.
  for (int32_t index = count - 1; index >= 0; --index) {
    if (!state.push(arguments[index])) {
      state.cutValueStack(base);
      return false;
    }
  }
  if (!state.push(message)) {
    state.cutValueStack(base);
    return false;
  }
  CallRequest request;
  request.object = &object;
  request.name = intern(ReservedNames::kDispatchMethodName);
  // The message counts as an argument: with count 2, three values were pushed.
  request.argumentCount = count + 1;
  request.clip = object.attachedClip();
  request.clipObject = request.clip != nullptr ? &object : nullptr;
  ActionInterpreter::callAndRun(state, request);
  // A call that left nothing above base reads as undefined. Only a Boolean true gives true; a
  // number 1 gives false.
  const ScriptValue result = state.valueStack().top() > base ? state.pop() : ScriptValue::undefined();
  state.cutValueStack(base);
  return result.isBoolean() && result.booleanValue();
}

bool Player::callWithArgumentsByCString(ScriptObject& object, const char* message, const ScriptValue* arguments,
                                        int32_t count, PrivacyCheck check) {
  return callWithArguments(object, intern(message), arguments, count, check);
}

int32_t Player::displayPropertyIndexOfName(ScriptValue name) const {
  name = name.unwrapped();
  if (!name.isAtom() || m_roots.propertyIndex == nullptr) return -1;
  // Every property name starts with '_': other names need no lookup.
  const char16_t* units = name.stringChars();
  if (units == nullptr || units[0] != u'_') return -1;
  void* entry = nullptr;
  if (!m_roots.propertyIndex->find(name, activeNameComparison(), &entry)) return -1;
  // The entry pointer itself carries the index plus one: a stored 1 gives 0, and -1 means no
  // match.
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(entry)) - 1;
}
