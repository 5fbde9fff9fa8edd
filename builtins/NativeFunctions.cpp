// NativeFunctions: making native function objects and registering members from name lists.
#include "builtins/NativeFunctions.h"

#include <cstring>

#include "builtins/NativeClassTable.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/values/Numeric.h"

namespace {

// The links between a class and its prototype: not enumerated, not deletable.
constexpr uint32_t kClassLinkAttributes = kAttributeDontEnum | kAttributeDontDelete;

// Links object to a global class of the interpreter's names.
void linkToClass(ScriptContext& player, ScriptObject* object, ScriptValue InterpreterState::Names::*className,
                 PrototypeLinkVisibility visibility) {
  InterpreterState* state = player.ensureInterpreterState();
  if (state == nullptr) return;
  makeInstanceOf(*state, object, state->names().*className, visibility);
}

// The attribute a registered name's version prefix gives, with the prefix
// dropped from *name.
uint32_t takeVersionPrefix(const char** name) {
  switch (**name) {
    case '6': ++*name; return kAttributeHiddenBelow6;
    case '7': ++*name; return kAttributeHiddenBelow7;
    case '8': ++*name; return kAttributeHiddenBelow8;
    default: return 0;
  }
}

}  // namespace

void createNativeFunction(ScriptContext& player, uint32_t classId, intptr_t methodNumber, NativePrototype prototype,
                          ScriptValue* out) {
  for (size_t row = 0; row < nativeClassTableSize; ++row) {
    const NativeClassEntry& entry = nativeClassTable[row];
    if (entry.classId != classId) continue;
    ScriptObject* function = player.newScriptObject(ScriptObject::kMinimumCapacity);
    if (function == nullptr) continue;
    out->setObject(function);
    if (prototype == NativePrototype::kWith) {
      if (ScriptObject* object = player.newScriptObject(ScriptObject::kMinimumCapacity)) {
        linkToClass(player, object, &InterpreterState::Names::objectClassName, PrototypeLinkVisibility::kVisible);
        ScriptValue functionValue;
        functionValue.setObject(function);
        ScriptValue prototypeValue;
        prototypeValue.setObject(object);
        if (InterpreterState* state = player.ensureInterpreterState()) {
          (void)object->put(state->names().constructorName, functionValue, kClassLinkAttributes);
          (void)function->put(state->names().prototypeName, prototypeValue, kClassLinkAttributes);
        }
      }
    }
    function->setNativeHook(entry.handler);
    function->setNativeData(methodNumber);
    linkToClass(player, function, &InterpreterState::Names::functionClassName,
                PrototypeLinkVisibility::kHiddenBelowVersion6);
  }
}

void newNativeFunction(NativeCall& call) {
  if (call.argumentCount != 2) return;
  ScriptContext& player = *call.player;
  const int32_t classId = truncToInt32(player.toNumber(call.arguments[0]));
  const int32_t number = truncToInt32(player.toNumber(call.arguments[1]));
  createNativeFunction(player, static_cast<uint32_t>(classId), number,
                       call.methodIndex == 1 ? NativePrototype::kWith : NativePrototype::kNone, &call.result);
}

namespace {

// One name of a list into target: a method, or a getter/setter pair.
void registerName(ScriptContext& player, ScriptObject& target, uint32_t classId, const char* name, uint32_t attributes,
                  intptr_t method, intptr_t* number) {
  if (method == 0) {
    ScriptValue function;
    createNativeFunction(player, classId, *number, NativePrototype::kNone, &function);
    (void)target.putByCString(name, function, attributes);
    *number += 1;
    return;
  }
  ScriptValue getter;
  ScriptValue setter;
  createNativeFunction(player, classId, *number, NativePrototype::kNone, &getter);
  createNativeFunction(player, classId, *number + 1, NativePrototype::kNone, &setter);
  (void)target.addGetterSetter(player.intern(name), getter, setter, attributes);
  *number += 2;
}

}  // namespace

void registerNativeMembers(NativeCall& call) {
  if (call.argumentCount < 3 || (call.methodIndex != 0 && call.methodIndex != 1)) return;
  ScriptContext& player = *call.player;
  ScriptValue targetValue;
  if (!player.toObjectValue(call.arguments[0], &targetValue) || !targetValue.isObject()) return;
  auto* target = static_cast<ScriptObject*>(targetValue.countedObject());
  const uint32_t classId = static_cast<uint32_t>(player.toInteger(call.arguments[1]));
  char* list = player.valueToCString(call.arguments[2]);
  if (list == nullptr) return;
  intptr_t number = call.argumentCount >= 4 ? player.toInteger(call.arguments[3]) : 0;
  // Names end at each comma and at the end of the list; none is trimmed,
  // so two commas in a row, or one at the end, register an empty name.
  char* name = list;
  for (;;) {
    char* comma = std::strchr(name, ',');
    if (comma != nullptr) *comma = '\0';
    const char* plain = name;
    const uint32_t attributes = takeVersionPrefix(&plain);
    registerName(player, *target, classId, plain, attributes, call.methodIndex, &number);
    if (comma == nullptr) break;
    name = comma + 1;
  }
  freeMemory(list);
}
