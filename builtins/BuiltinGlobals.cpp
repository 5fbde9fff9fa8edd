// BuiltinGlobals: the built-in classes a new global object receives.
#include "builtins/BuiltinGlobals.h"

#include "builtins/BuiltinMovieData.h"
#include "builtins/BuiltinNames.h"
#include "builtins/NativeFunctions.h"
#include "builtins/ObjectNatives.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// Puts a new native function into global; false when it could not be made.
bool putNative(ScriptContext& context, ScriptObject& global, const char* name, uint32_t classId, intptr_t number,
               NativePrototype prototype, uint32_t attributes) {
  ScriptValue function;
  createNativeFunction(context, classId, number, prototype, &function);
  if (!function.isObject()) return false;
  return global.putByCString(name, function, attributes) != nullptr;
}

ScriptObject* globalMember(ScriptContext& context, ScriptObject& global, const char* name) {
  PropertySlot* slot = global.findPropertyByCString(name);
  return slot != nullptr ? context.toCallable(slot->value()) : nullptr;
}

}  // namespace

bool installNativeClasses(ScriptContext& context, ScriptObject& global) {
  InterpreterState* state = context.ensureInterpreterState();
  if (state == nullptr) return false;
  // The object class first, then the function class: neither can be linked
  // to the other until both exist, so a second pass links them.
  if (!putNative(context, global, BuiltinNames::kObjectClassName, kObjectClassId,
                 static_cast<intptr_t>(ObjectMethod::kConstructor), NativePrototype::kWith, 0) ||
      !putNative(context, global, BuiltinNames::kFunctionClassName, kObjectClassId,
                 static_cast<intptr_t>(ObjectMethod::kConstructor), NativePrototype::kWith, kAttributeHiddenBelow6)) {
    return false;
  }
  // Each function object was made before the function class existed.
  for (const char* name : {BuiltinNames::kObjectClassName, BuiltinNames::kFunctionClassName}) {
    ScriptObject* classObject = globalMember(context, global, name);
    if (classObject == nullptr) return false;
    makeInstanceOf(*state, classObject, state->names().functionClassName,
                   PrototypeLinkVisibility::kHiddenBelowVersion6);
  }
  return putNative(context, global, BuiltinNames::kMakeFunctionName, kFunctionMakerClassId, 0, NativePrototype::kNone,
                   0) &&
         putNative(context, global, BuiltinNames::kMakeConstructorName, kFunctionMakerClassId, 1,
                   NativePrototype::kNone, kAttributeHiddenBelow6);
}

BuiltinMovieBytes builtinMovieBytes() {
  return BuiltinMovieBytes{builtinMovieCompressed, builtinMovieCompressedSize, builtinMovieInflatedSize};
}

void finishNativeClasses(ScriptContext& context, ScriptObject& global) {
  ScriptObject* arrayClass = globalMember(context, global, BuiltinNames::kArrayClassName);
  if (arrayClass == nullptr) return;
  PropertySlot* slot = arrayClass->findPropertyByCString(ReservedNames::kPrototypeName);
  if (slot != nullptr && slot->value().isObject()) {
    context.setArrayPrototype(static_cast<ScriptObject*>(slot->value().countedObject()));
  }
}
