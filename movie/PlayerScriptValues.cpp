// Player's answers to the opcodes: type names, instance tests through
// prototypes and interfaces, steps of numbers, and the script time check.
#include "movie/Player.h"
#include "runtime/ActionInterpreterRun.h"
#include "runtime/InterpreterState.h"
#include "runtime/ScriptObject.h"

ScriptValue Player::typeNameOf(ScriptValue value) {
  if (m_interpreterState == nullptr) return ScriptValue::undefined();
  const InterpreterState::Names& names = m_interpreterState->names();
  switch (value.typeCode()) {
    case ValueType::kInteger:
    case ValueType::kDouble: return names.typeNumber;
    case ValueType::kBoolean: return names.typeBoolean;
    case ValueType::kString:
    case ValueType::kAtom: return names.typeString;
    // Buttons and text fields are objects to scripts.
    case ValueType::kClipReference: return isClipOfObjectKind(value) ? names.typeObject : names.typeClip;
    case ValueType::kNull: return names.typeNull;
    case ValueType::kUndefined: return names.typeUndefined;
    case ValueType::kObject: return objectOfValue(value)->isCallable() ? names.typeFunction : names.typeObject;
  }
  return names.typeObject;
}

bool Player::instanceOf(ScriptValue value, ScriptValue classValue) {
  if (m_interpreterState == nullptr) return false;
  InterpreterState& state = *m_interpreterState;
  ScriptObject* object = objectOfValue(value);
  ScriptObject* classObject = objectOfValue(classValue);
  ScriptValue prototypeValue;
  if (object == nullptr || classObject == nullptr ||
      !readMember(state, classObject, state.names().prototypeName, runningVersion(), ResolveHandler::kSkipped,
                  &prototypeValue, nullptr)) {
    return false;
  }
  ScriptObject* prototype = objectOfValue(prototypeValue);
  if (prototype == nullptr) return false;
  int32_t steps = 0;
  for (ScriptObject* link = object->prototypeOf(); link != nullptr; link = link->prototypeOf()) {
    if (++steps > kMaxPrototypeLinks) {
      setScriptAbort();
      return false;
    }
    if (link == prototype) return true;
    for (int32_t index = 0; index < link->interfaceCount(); ++index) {
      // Each interface, then the first interface of each one in turn.
      for (ScriptObject* face = link->interfaceAt(index); face != nullptr; face = face->interfaceAt(0)) {
        if (face == prototype) return true;
        if (++steps > kMaxPrototypeLinks) {
          setScriptAbort();
          return false;
        }
      }
    }
  }
  return false;
}

ScriptValue Player::addToNumber(ScriptValue value, int32_t delta) {
  value = value.unwrapped();
  // A small integer stays one unless the step leaves its range; it then
  // becomes a double.
  if (value.tag() == ValueTag::kInteger) {
    const int32_t stepped = value.smallIntegerValue() + delta;
    if (ScriptValue::fitsSmallInteger(stepped)) return ScriptValue::smallInteger(stepped);
    return numberValue(stepped);
  }
  return numberValue(toNumber(value) + delta);
}

void Player::checkScriptTimeLimit() {
  if (m_interpreterState == nullptr) return;
  InterpreterState& state = *m_interpreterState;
  if (state.noTimeLimit || scriptAborted()) return;
  const int32_t elapsed = state.maskedTickCount() - state.runStart;
  const int32_t limit = state.hostScriptTimeout != 0 ? state.hostScriptTimeout : timeLimit();
  if (elapsed <= limit) return;
  // The host says whether the long run may go on; the run's clock starts
  // again when it may.
  state.hostQuestion = true;
  const int answer = state.host().askStopScript();
  state.hostQuestion = false;
  if (answer != 0) {
    setScriptAbort();
  } else {
    state.runStart = state.maskedTickCount();
  }
}
