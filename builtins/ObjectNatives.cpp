// ObjectNatives: the base object class's methods that work on the object itself.
#include "builtins/ObjectNatives.h"

#include "builtins/BuiltinNames.h"
#include "builtins/NativeCallArguments.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"

namespace {

// The own property of a name (argument 0), or null.
PropertySlot* ownProperty(NativeCall& call, ScriptObject& object) {
  if (call.argumentCount < 1) return nullptr;
  // The C text is owned here and needed only for the lookup, so it is freed on the found and the
  // not-found path alike.
  char* name = call.player->valueToCString(call.arguments[0]);
  PropertySlot* slot = object.findPropertyByCString(name);
  freeMemory(name);
  return slot;
}

// Whether object lies on the prototype chain of the argument.
bool isOnPrototypeChain(NativeCall& call, ScriptObject& object) {
  if (call.argumentCount < 1) return false;
  ScriptValue value;
  if (!call.player->toObjectValue(call.arguments[0], &value) || !value.isObject()) return false;
  // The walk starts at the argument's prototype, not at the argument, so an object does not count
  // as its own prototype unless its chain loops back to it.
  auto* current = static_cast<ScriptObject*>(value.countedObject())->prototypeOf();
  for (int32_t links = 0; current != nullptr; ++links) {
    // A looping chain would never reach null. After kMaxPrototypeLinks objects have been compared
    // without a match, the script is aborted and the answer is false.
    if (links >= kMaxPrototypeLinks) {
      call.player->setScriptAbort();
      return false;
    }
    if (current == &object) return true;
    current = current->prototypeOf();
  }
  return false;
}

// Constructor and conversion: a construct call with a value yields that
// value as an object; a plain call converts its argument, or makes a new
// plain object for none, null and undefined.
void constructOrConvert(NativeCall& call) {
  ScriptContext& player = *call.player;
  const bool hasValue = call.argumentCount >= 1 && !call.arguments[0].isNullOrUndefined();
  ScriptValue converted;
  // Kept apart from hasValue because a value can be present and still fail to convert; the plain
  // call below treats that case differently from a missing value.
  const bool convertedObject = hasValue && player.toObjectValue(call.arguments[0], &converted) && converted.isObject();
  if (call.constructorFlag) {
    // The converted object replaces the call's this object, since a construct call hands script
    // that object and not the result. Without a converted value the this object stays as it is.
    if (convertedObject) call.thisObject = static_cast<ScriptObject*>(converted.countedObject());
    return;
  }
  // A present value that did not convert matches neither branch and leaves the result alone; a new
  // object is made just for a missing, null or undefined argument.
  if (convertedObject) {
    call.result = converted;
  } else if (!hasValue) {
    call.result.setNewObject(player);
  }
}

}  // namespace

void objectNatives(NativeCall& call) {
  ScriptContext& player = *call.player;
  const auto method = static_cast<ObjectMethod>(call.methodIndex);
  // The constructor works without a this object.
  if (method == ObjectMethod::kConstructor) return constructOrConvert(call);
  ScriptObject* object = nativeThis(call);
  if (object == nullptr) return;
  switch (method) {
    case ObjectMethod::kWatch: {
      // False is stored first, so the early return for too few arguments already carries its
      // answer; the unwatch and add-property cases do the same.
      call.result.setBoolean(false);
      if (call.argumentCount < 2) return;
      const ScriptValue name = player.toAtom(call.arguments[0]);
      // The third argument is optional: with two, the watch is set with undefined as its user
      // data.
      const ScriptValue userData = nativeArgument(call, 2);
      call.result.setBoolean(object->watch(name, call.arguments[1], userData, player.activeNameComparison()));
      return;
    }
    case ObjectMethod::kUnwatch:
      call.result.setBoolean(false);
      if (call.argumentCount < 1) return;
      call.result.setBoolean(object->unwatch(player.toAtom(call.arguments[0])));
      return;
    case ObjectMethod::kAddProperty: {
      call.result.setBoolean(false);
      // Getter and setter must both be passed, so a call with a name and a getter alone returns
      // false and adds nothing.
      if (call.argumentCount < 3) return;
      const ScriptValue name = player.toAtom(call.arguments[0]);
      if (!name.isAtom()) return;
      call.result.setBoolean(object->addGetterSetter(name, call.arguments[1], call.arguments[2], 0));
      return;
    }
    case ObjectMethod::kValueOf:
      call.result.setObject(object);
      return;
    case ObjectMethod::kToString:
      call.result.setText(player.atoms(),
                          object->isCallable() ? BuiltinNames::kFunctionText : BuiltinNames::kObjectText,
                          player.runningVersion());
      return;
    case ObjectMethod::kHasOwnProperty: {
      PropertySlot* slot = ownProperty(call, *object);
      // An own property carrying kAttributeHiddenFrom6 is reported as absent whatever the running
      // version; the enumerable test further down looks at kAttributeDontEnum instead.
      call.result.setBoolean(slot != nullptr && !slot->hasAttribute(kAttributeHiddenFrom6));
      return;
    }
    case ObjectMethod::kIsPrototypeOf:
      // The this object is the prototype being searched for, and argument 0 is where the chain
      // begins.
      call.result.setBoolean(isOnPrototypeChain(call, *object));
      return;
    case ObjectMethod::kPropertyIsEnumerable: {
      PropertySlot* slot = ownProperty(call, *object);
      call.result.setBoolean(slot != nullptr && !slot->hasAttribute(kAttributeDontEnum));
      return;
    }
    case ObjectMethod::kRegisterClass:
      return registerClassAlias(call);
    case ObjectMethod::kCall:
    case ObjectMethod::kApply:
      // Both cases share one function, which receives the method number to tell them apart.
      return callThisFunction(call, method);
    case ObjectMethod::kBroadcast:
      return broadcastToListeners(call);
    default:
      return;
  }
}
