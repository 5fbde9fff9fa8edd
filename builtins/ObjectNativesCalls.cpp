// ObjectNativesCalls: the base object class's methods that call into
// script (call, apply, broadcasting) and the class alias registration.
#include "builtins/BuiltinNames.h"
#include "builtins/ElementWalk.h"
#include "builtins/NativeCallArguments.h"
#include "builtins/HostedNatives.h"
#include "builtins/NativeHost.h"
#include "builtins/ObjectNatives.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/EngineArray.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomMap.h"
#include "runtime/text/AtomTable.h"

namespace {

// The most arguments apply passes on from an array. The interpreter's
// calls take their arguments from the value stack, which a script cannot
// fill beyond this many in one call either; a longer array (its length
// can be set to anything) is cut here rather than read element by element
// into memory without bound.
constexpr int32_t kMaxAppliedArguments = 65536;

// Values kept reachable, as a root range, for as long as the call that
// uses them runs. Like the value stack's, they hold no references of their
// own: the range is scanned, so the array may move them when it grows.
class RootedValues {
 public:
  RootedValues() = default;
  ~RootedValues() { m_root.unregister(); }
  RootedValues(const RootedValues&) = delete;
  RootedValues& operator=(const RootedValues&) = delete;

  [[nodiscard]] bool add(ScriptValue value) {
    if (!m_values.append(value)) return false;
    m_root.setRange(m_values.begin(), m_values.size() * sizeof(ScriptValue));
    return true;
  }
  const ScriptValue* data() const { return m_values.begin(); }
  int32_t count() const { return static_cast<int32_t>(m_values.size()); }
  ScriptValue at(int32_t index) const { return m_values[static_cast<size_t>(index)]; }

 private:
  EngineArray<ScriptValue> m_values;
  GcRoot m_root;
};

ScriptObject* objectOf(ScriptContext& player, ScriptValue value) {
  ScriptValue converted;
  if (!player.toObjectValue(value, &converted) || !converted.isObject()) return nullptr;
  return static_cast<ScriptObject*>(converted.countedObject());
}

}  // namespace

void callThisFunction(NativeCall& call, ObjectMethod method) {
  ScriptContext& player = *call.player;
  ScriptObject* function = nativeThis(call);
  if (function == nullptr || !function->isCallable()) return;
  InterpreterState* state = player.ensureInterpreterState();
  if (state == nullptr) return;
  ScriptObject* self = call.argumentCount >= 1 ? objectOf(player, call.arguments[0]) : nullptr;
  if (self == nullptr) self = state->globalObject();
  if (self == nullptr) return;
  if (!player.isSameDomainAsNode(self, ScriptContext::kValueAccessLevel)) {
    call.result.setUndefined();
    return;
  }
  RootedValues arguments;
  if (!arguments.add(ScriptValue::fromPointer(function, ValueTag::kObject)) ||
      !arguments.add(ScriptValue::fromPointer(self, ValueTag::kObject))) {
    return;
  }
  if (method == ObjectMethod::kCall) {
    for (int32_t index = 1; index < call.argumentCount; ++index) {
      if (!arguments.add(call.arguments[index])) return;
    }
  } else if (ScriptObject* array = call.argumentCount >= 2 ? objectOf(player, call.arguments[1]) : nullptr) {
    int32_t length = array->lengthValue();
    if (length > kMaxAppliedArguments) length = kMaxAppliedArguments;
    for (int32_t index = 0; index < length; ++index) {
      ScriptValue element;
      array->getElement(index, &element);
      if (!arguments.add(element)) return;
    }
  }
  ScriptValue result;
  (void)player.callFunction(arguments.at(0), self, arguments.data() + 2, arguments.count() - 2, &result);
  call.result = result;
}

namespace {

// Calls method on listener with the broadcast's arguments (all after the
// method name); true when a listener object was there to call.
bool callListener(NativeCall& call, InterpreterState& state, ScriptValue listenerValue, ScriptValue method) {
  ScriptContext& player = *call.player;
  ScriptObject* listener = objectOf(player, listenerValue);
  if (listener == nullptr) return false;
  ScriptValue function;
  if (readMethod(state, listener, method, player.runningVersion(), &function, nullptr) && function.isObject()) {
    ScriptValue ignored;
    (void)player.callFunction(function, listener,
                              call.argumentCount > 1 ? call.arguments + 1 : nullptr,
                              call.argumentCount > 1 ? call.argumentCount - 1 : 0, &ignored);
  }
  return true;
}

}  // namespace

void broadcastToListeners(NativeCall& call) {
  ScriptContext& player = *call.player;
  ScriptObject* object = nativeThis(call);
  InterpreterState* state = player.ensureInterpreterState();
  if (object == nullptr || state == nullptr) return;
  ScriptValue listenersValue;
  if (!readMember(*state, object, player.intern(BuiltinNames::kListenersName), player.runningVersion(),
                  ResolveHandler::kSkipped, &listenersValue, nullptr)) {
    return;
  }
  ScriptObject* listeners = objectOf(player, listenersValue);
  if (listeners == nullptr || call.argumentCount < 1) return;
  const ScriptValue method = player.toAtom(call.arguments[0]);
  if (!method.isAtom()) return;
  RootedValues held;
  if (!held.add(listenersValue) || !held.add(method)) return;
  bool called = false;
  if (player.runningVersion() < 7) {
    // Older movies see the array as it changes: the length is read again
    // after every listener.
    for (int32_t index = nextElementPosition(player, *listeners, 0, listeners->lengthValue());
         index < listeners->lengthValue() && !player.scriptAborted();
         index = nextElementPosition(player, *listeners, index + 1, listeners->lengthValue())) {
      ScriptValue element;
      listeners->getElement(index, &element);
      if (callListener(call, *state, element, method)) called = true;
    }
  } else {
    // The listeners of the moment: additions and removals made while they
    // run do not change who is called.
    RootedValues snapshot;
    const int32_t length = listeners->lengthValue();
    for (int32_t index = nextElementPosition(player, *listeners, 0, length); index < length;
         index = nextElementPosition(player, *listeners, index + 1, length)) {
      ScriptValue element;
      listeners->getElement(index, &element);
      if (!snapshot.add(element)) return;
    }
    for (int32_t index = 0; index < snapshot.count() && !player.scriptAborted(); ++index) {
      if (callListener(call, *state, snapshot.at(index), method)) called = true;
    }
  }
  if (called) call.result.setBoolean(true);
}

void registerClassAlias(NativeCall& call) { registerClassAliasWith(call, nativeHostOf(*call.player)); }

void registerClassAliasWith(NativeCall& call, NativeHost* host) {
  ScriptContext& player = *call.player;
  call.result.setBoolean(false);
  if (call.argumentCount < 2) return;
  const ScriptValue constructorValue = call.arguments[1];
  ScriptObject* constructor = constructorValue.isNullOrUndefined() ? nullptr : objectOf(player, constructorValue);
  if (!constructorValue.isNullOrUndefined() && (constructor == nullptr || !constructor->isCallable())) return;
  AtomMap* table = host != nullptr ? host->classAliasTable() : nullptr;
  if (table == nullptr) return;
  char* text = player.valueToCString(call.arguments[0]);
  const ScriptValue name = player.intern(text);
  freeMemory(text);
  const NameComparison match = player.activeNameComparison();
  void* old = nullptr;
  if (table->find(name, match, &old)) {
    // The old constructor forgets the name, unless it has been registered
    // under another name since: that registration still stands.
    auto* oldConstructor = dynamic_cast<ScriptObject*>(static_cast<CountedObject*>(old));
    if (oldConstructor != nullptr && atomsEqual(oldConstructor->aliasName(), name, match)) {
      oldConstructor->setAliasName(ScriptValue::undefined());
    }
    (void)table->removeReleasing(name, match);
  }
  if (constructor != nullptr && table->insertRetained(name, constructor, match)) constructor->setAliasName(name);
  call.result.setBoolean(true);
}
