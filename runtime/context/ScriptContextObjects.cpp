// ScriptContext's object factories and calls: plain objects, arrays and
// value arrays made under the current security context, native methods,
// and calls of native functions.
#include <algorithm>

#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/ScriptArray.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"

// ---------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------

ScriptObject* ScriptContext::newScriptObject(uint32_t capacity) {
  ScriptObject* object = ScriptObject::create(collector(), capacity);
  if (object == nullptr) return nullptr;
  object->setSecurityContext(m_currentContext);
  object->setOverrideContext(m_overrideContext);
  return object;
}

ScriptObject* ScriptContext::newArray(uint32_t count) {
  // The count is a size hint that may come from a script; a larger array
  // grows by doubling as elements arrive.
  const uint32_t capacity = std::min(count, kMaxInitialArrayCapacity - 3) + 3;
  ScriptObject* array = newScriptObject(capacity);
  if (array == nullptr) return nullptr;
  array->setKind(ObjectKind::kArray);
  array->setLength(0, ScriptObject::LengthCreation::kCreate);
  // The link to the global array class; none before the globals exist.
  if (ScriptObject* prototype = arrayPrototype()) {
    ScriptValue link;
    link.setObject(prototype);
    (void)array->setPrototypeLink(link, 0);
  }
  return array;
}

ScriptValue* ScriptContext::newValueArray(uint32_t count) {
  void* block = collector().allocateArray(count == 0 ? 1 : count, sizeof(ScriptValue), kAllocationScanned, 9);
  if (block == nullptr) return nullptr;
  auto* values = static_cast<ScriptValue*>(block);
  for (uint32_t index = 0; index < count; ++index) values[index].setUndefined();
  return values;
}

PropertySlot* ScriptContext::defineNativeMethod(ScriptObject& object, const char* nameText, NativeHook hook, intptr_t number) {
  ScriptObject* function = newScriptObject(ScriptObject::kMinimumCapacity);
  if (function == nullptr) return nullptr;
  function->setNativeHook(hook);
  function->setNativeData(number);
  ScriptValue value;
  value.setObject(function);
  return object.putByCString(nameText, value, 0);
}

// ---------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------

ScriptObject* ScriptContext::toCallable(ScriptValue value) const {
  value = value.unwrapped();
  if (!value.isObject()) return nullptr;
  auto* object = static_cast<ScriptObject*>(value.countedObject());
  return object->isCallable() ? object : nullptr;
}

bool ScriptContext::callFunction(ScriptValue function, ScriptObject* thisObject, const ScriptValue* arguments,
                          int32_t argumentCount, ScriptValue* result) {
  result->setUndefined();
  ScriptObject* callee = toCallable(function);
  if (callee == nullptr) return false;
  const NativeHookFunction hook = callee->extra().nativeHook;
  // Bytecode functions run to their end in a nested interpreter run.
  if (hook == nullptr) return callScriptFunction(function, thisObject, arguments, argumentCount, result);
  if (interpreterDepth() >= kMaxRunNesting) {
    setScriptAbort();
    return false;
  }
  ScriptObject* self = thisObject;
  for (int32_t links = 0; self != nullptr && self->proxyTarget() != nullptr && links < kMaxRunNesting; ++links) {
    self = self->proxyTarget();
  }
  NativeCall call{this, nullptr, argumentCount, arguments, false, ScriptValue::undefined(), self,
                  callee->extra().nativeData};
  enterInterpreter();
  hook(call);
  leaveInterpreter();
  *result = call.result;
  return true;
}

bool ScriptContext::callMethod(ScriptObject& object, ScriptValue methodName, ScriptValue* result) {
  result->setUndefined();
  if (scriptAborted()) return false;
  // The method is found as every call by name finds it: by a member read,
  // so that getters, the resolve handler, clip members and the version's
  // hidden attributes apply; a bytecode method runs to its end.
  InterpreterState* state = ensureInterpreterState();
  if (state == nullptr) return false;
  // The object stays reachable while the call may collect: the caller
  // often holds it in nothing but locals.
  ScriptValue held;
  held.setObject(&object);
  GcRoot root;
  root.setRange(&held, sizeof held);
  const int32_t base = state->valueStack().top();
  CallRequest request;
  request.object = &object;
  request.name = methodName;
  ActionInterpreter::callAndRun(*state, request);
  if (state->valueStack().top() > base) *result = state->pop();
  state->cutValueStack(base);
  root.unregister();
  return !scriptAborted();
}
