// NativeCallArguments: how the native hooks of built-in classes read the call record.
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/values/ScriptValue.h"

// The argument at index, undefined at or beyond the call's count: script
// may pass fewer arguments than a native reads.
ScriptValue nativeArgument(const NativeCall& call, int32_t index);

// The object a native works on: the call's this object, or null.
ScriptObject* nativeThis(const NativeCall& call);

// The call's this object when its kind is the class's, or null.
ScriptObject* nativeThisOfKind(const NativeCall& call, ObjectKind kind);

// Leaves value as the call's result.
void setNativeResult(NativeCall& call, ScriptValue value);
