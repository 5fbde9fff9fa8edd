// BuiltinGlobals: the built-in classes a new global object receives.
#include "builtins/BuiltinGlobals.h"

#include "builtins/BuiltinMovieData.h"
#include "builtins/BuiltinNames.h"
#include "builtins/NativeFunctions.h"
#include "builtins/ObjectNatives.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// The links between a class and its instances: not enumerated, not deletable.
constexpr uint32_t kClassLinkAttributes = kAttributeDontEnum | kAttributeDontDelete;

ScriptObject* objectIn(ScriptValue value) {
  return value.isObject() ? static_cast<ScriptObject*>(value.countedObject()) : nullptr;
}

ScriptObject* globalMember(ScriptObject& global, const char* name) {
  PropertySlot* slot = global.findPropertyByCString(name);
  return slot != nullptr ? objectIn(slot->value()) : nullptr;
}

ScriptObject* prototypeMember(ScriptObject& classObject) {
  PropertySlot* slot = classObject.findPropertyByCString(ReservedNames::kPrototypeName);
  return slot != nullptr ? objectIn(slot->value()) : nullptr;
}

// Makes a new native function and puts it into global; null when it could
// not be made.
ScriptObject* putNative(ScriptContext& context, ScriptObject& global, const char* name, uint32_t classId,
                        intptr_t number, NativePrototype prototype, uint32_t attributes) {
  ScriptValue function;
  createNativeFunction(context, classId, number, prototype, &function);
  if (!function.isObject() || global.putByCString(name, function, attributes) == nullptr) return nullptr;
  return objectIn(function);
}

// Makes a function an instance of the function class of this global object:
// the interpreter links new objects to the classes of the running code's
// global object, which need not be the one being filled, and the first
// two functions exist before the function class does.
void linkToFunctionClass(InterpreterState& state, ScriptObject& function, ScriptObject& functionClass,
                         ScriptObject& functionPrototype) {
  ScriptValue classValue;
  classValue.setObject(&functionClass);
  ScriptValue prototypeValue;
  prototypeValue.setObject(&functionPrototype);
  (void)function.put(state.names().constructorName, classValue, kClassLinkAttributes);
  (void)function.setPrototypeLink(prototypeValue, kAttributeHiddenBelow6);
}

}  // namespace

bool installNativeClasses(ScriptContext& context, ScriptObject& global) {
  InterpreterState* state = context.ensureInterpreterState();
  if (state == nullptr) return false;
  const intptr_t constructor = static_cast<intptr_t>(ObjectMethod::kConstructor);
  ScriptObject* objectClass = putNative(context, global, BuiltinNames::kObjectClassName, kObjectClassId, constructor,
                                        NativePrototype::kWith, 0);
  ScriptObject* functionClass = putNative(context, global, BuiltinNames::kFunctionClassName, kObjectClassId,
                                          constructor, NativePrototype::kWith, kAttributeHiddenBelow6);
  ScriptObject* objectPrototype = objectClass != nullptr ? prototypeMember(*objectClass) : nullptr;
  ScriptObject* functionPrototype = functionClass != nullptr ? prototypeMember(*functionClass) : nullptr;
  if (objectPrototype == nullptr || functionPrototype == nullptr) return false;
  // The object class's prototype ends every chain; the function class's
  // prototype is an object.
  ScriptValue objectPrototypeValue;
  objectPrototypeValue.setObject(objectPrototype);
  (void)functionPrototype->setPrototypeLink(objectPrototypeValue, 0);
  ScriptObject* makeFunction = putNative(context, global, BuiltinNames::kMakeFunctionName, kFunctionMakerClassId, 0,
                                         NativePrototype::kNone, 0);
  ScriptObject* makeConstructor = putNative(context, global, BuiltinNames::kMakeConstructorName,
                                            kFunctionMakerClassId, 1, NativePrototype::kNone, kAttributeHiddenBelow6);
  for (ScriptObject* function : {objectClass, functionClass, makeFunction, makeConstructor}) {
    if (function != nullptr) linkToFunctionClass(*state, *function, *functionClass, *functionPrototype);
  }
  return makeFunction != nullptr && makeConstructor != nullptr;
}

BuiltinMovieBytes builtinMovieBytes() {
  return BuiltinMovieBytes{builtinMovieCompressed, builtinMovieCompressedSize, builtinMovieInflatedSize,
                           builtinMovieInflated};
}

void finishNativeClasses(ScriptContext& context, ScriptObject& global) {
  ScriptObject* arrayClass = globalMember(global, BuiltinNames::kArrayClassName);
  if (ScriptObject* prototype = arrayClass != nullptr ? prototypeMember(*arrayClass) : nullptr) {
    context.setArrayPrototype(prototype);
  }
}
