// Player: the listener broadcasts: a method called on an object that every
// security domain's global object may hold.
#include <cstring>

#include "builtins/RootedValues.h"
#include "player/Player.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// Longest part of a dotted path; the player's own paths are far shorter.
constexpr size_t kMaxPathPart = 63;

}  // namespace

bool Player::callOnDomainGlobals(const char* objectPath, const char* method, const ScriptValue* arguments,
                                 int32_t count) {
  if (objectPath == nullptr || method == nullptr || interpreterState() == nullptr) return false;
  bool called = false;
  // A call may make the globals of another domain: the table is read
  // afresh each round, and globals made meanwhile are told too.
  for (int32_t index = 0; index < m_globals.count && !scriptAborted(); ++index) {
    ScriptObject* global = m_globals.objects[index];
    // The path is read as the domain's own code would read it.
    SecurityScope scope(this, global->securityContext());
    LocalRoots<1> held;
    ScriptObject* holder = global;
    const char* part = objectPath;
    while (holder != nullptr && *part != 0) {
      const char* dot = std::strchr(part, '.');
      const size_t length = dot != nullptr ? static_cast<size_t>(dot - part) : std::strlen(part);
      if (length == 0 || length > kMaxPathPart) {
        holder = nullptr;
        break;
      }
      char name[kMaxPathPart + 1];
      std::memcpy(name, part, length);
      name[length] = 0;
      ScriptValue member;
      if (!getMemberByCString(holder, name, &member)) member = ScriptValue::undefined();
      held.set(0, member);
      holder = held.get(0).isObject() ? static_cast<ScriptObject*>(held.get(0).countedObject()) : nullptr;
      part = dot != nullptr ? dot + 1 : part + length;
    }
    if (holder == nullptr || holder == global) continue;
    callNotifyMethod(*holder, method, arguments, count);
    called = true;
  }
  return called;
}
