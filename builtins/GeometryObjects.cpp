// GeometryObjects: constructing the global rectangle and point classes from native code.
#include "builtins/GeometryObjects.h"

#include "builtins/BuiltinNames.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// Constructs the global class of className with the arguments (first
// first), as a construct call does: a new object linked to the class's
// prototype, the class run on it, the object the result.
void construct(NativeCall& call, const char* className, const ScriptValue* arguments, int32_t count) {
  ScriptContext& player = *call.player;
  InterpreterState* state = player.ensureInterpreterState();
  ScriptObject* global = state != nullptr ? state->globalObject() : nullptr;
  if (global == nullptr) return;
  const int version = player.runningVersion();
  ScriptValue classValue;
  if (!lookUpProperty(player, global, player.intern(className), version, &classValue, nullptr)) return;
  ScriptObject* classObject = player.toCallable(classValue);
  if (classObject == nullptr) return;
  ScriptObject* object = player.newScriptObject(ScriptObject::kMinimumCapacity);
  if (object == nullptr) return;
  ScriptValue held;
  held.assignObject(object);
  GcRoot root;
  root.setRange(&held, sizeof held);
  ScriptValue prototype;
  if (lookUpProperty(player, classObject, state->names().prototypeName, version, &prototype, nullptr)) {
    (void)object->setPrototypeLink(prototype, 0);
  }
  (void)object->put(state->names().constructorName, classValue, kAttributeDontEnum | kAttributeDontDelete);
  ScriptValue ignored;
  (void)player.callFunction(classValue, object, arguments, count, &ignored);
  call.result.setObject(object);
  root.unregister();
  held.clear();
}

}  // namespace

void makeRectangleObject(NativeCall& call, int32_t x, int32_t y, int32_t width, int32_t height) {
  const ScriptValue values[] = {call.player->numberValue(x), call.player->numberValue(y),
                                call.player->numberValue(width), call.player->numberValue(height)};
  construct(call, BuiltinNames::kRectangleClassName, values, 4);
}

void makePointObject(NativeCall& call, double x, double y) {
  const ScriptValue values[] = {call.player->numberValue(x), call.player->numberValue(y)};
  construct(call, BuiltinNames::kPointClassName, values, 2);
}
