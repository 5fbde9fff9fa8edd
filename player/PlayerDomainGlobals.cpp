// Player: one method call on the same listener object of every domain's globals.
#include <cstring>

#include "net/SecurityContext.h"
#include "player/Player.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// Longest segment of a dotted path; longer ones name nothing.
constexpr size_t kMaxSegment = 64;

}  // namespace

bool Player::callOnDomainGlobals(const char* objectPath, const char* method, const ScriptValue* arguments,
                                 int32_t count, PrivacyCheck check) {
  if (objectPath == nullptr || method == nullptr || count < 0) return false;
  bool handled = false;
  // A call may build another domain's globals, which grows the table:
  // every round reads it anew, and domains added meanwhile are called too.
  for (int32_t index = 0; index < m_globals.count; ++index) {
    if (interpreterState() == nullptr || scriptAborted()) break;
    ScriptObject* global = m_globals.objects[index];
    SecurityContext* context = global->securityContext();
    if (check == PrivacyCheck::kCheck && m_privacyPanelShown && (context == nullptr || !context->isPrivileged())) {
      continue;
    }
    SecurityScope scope(this, context);
    ScriptObject* target = global;
    for (const char* segment = objectPath; target != nullptr && *segment != '\0';) {
      const char* dot = std::strchr(segment, '.');
      const size_t length = dot != nullptr ? static_cast<size_t>(dot - segment) : std::strlen(segment);
      char name[kMaxSegment + 1];
      if (length == 0 || length > kMaxSegment) {
        target = nullptr;
        break;
      }
      std::memcpy(name, segment, length);
      name[length] = '\0';
      ScriptValue member;
      target = getMemberByCString(target, name, &member) ? objectOfValue(member) : nullptr;
      segment += length + (dot != nullptr ? 1 : 0);
    }
    if (target == nullptr) continue;
    ScriptValue found;
    if (!getMemberByCString(target, method, &found) || objectOfValue(found) == nullptr) continue;
    InterpreterState& state = *interpreterState();
    const int32_t base = state.valueStack().top();
    bool pushed = true;
    // The call takes its first argument on top.
    for (int32_t at = count - 1; at >= 0 && pushed; --at) pushed = pushValue(arguments[at]);
    if (!pushed) {
      state.cutValueStack(base);
      continue;
    }
    CallRequest request;
    request.object = target;
    request.name = intern(method);
    request.argumentCount = count;
    request.clip = target->attachedClip();
    request.clipObject = request.clip != nullptr ? target : nullptr;
    ActionInterpreter::callAndRun(state, request);
    const ScriptValue result = state.valueStack().top() > base ? state.pop() : ScriptValue::undefined();
    state.cutValueStack(base);
    if (valueToBoolean(result)) handled = true;
  }
  return handled;
}
