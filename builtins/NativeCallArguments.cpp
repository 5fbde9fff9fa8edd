// NativeCallArguments: argument, this and result access for native hooks.
#include "builtins/NativeCallArguments.h"

// Reads a native call's record and writes its result, so that a missing argument or a wrong this
// object comes back as undefined or null.
ScriptValue nativeArgument(const NativeCall& call, int32_t index) {
  if (index < 0 || index >= call.argumentCount || call.arguments == nullptr) return ScriptValue::undefined();
  return call.arguments[index];
}

ScriptObject* nativeThis(const NativeCall& call) { return call.thisObject; }

ScriptObject* nativeThisOfKind(const NativeCall& call, ObjectKind kind) {
  // Null is tested before the kind is read, so callers need one null check for both cases.
  return call.thisObject != nullptr && call.thisObject->kind() == kind ? call.thisObject : nullptr;
}

void setNativeResult(NativeCall& call, ScriptValue value) { call.result = value; }
