// ActionInterpreter's calls: finding and calling native and script
// functions, setting up a function's frame, the call opcodes and the
// define-function opcodes.
#include <cassert>
#include <cstring>

#include "runtime/interpreter/ActionInterpreterParts.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionOpcodeList.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/KeptDecodeTable.h"
#include "runtime/text/AtomTable.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/values/Numeric.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/context/SecurityScope.h"

namespace {

constexpr uint32_t kAttributesHidden = kAttributeDontEnum | kAttributeDontDelete;                  // 3
constexpr uint32_t kAttributesConstructor = kAttributeDontEnum | kAttributeHiddenFrom6;             // 257
constexpr uint32_t kAttributesSuperConstructor = kAttributeDontEnum | kAttributeHiddenBelow6;        // 129
// The version of code whose function has no defining movie and no running frame.
constexpr int kDefaultFunctionVersion = 8;

// Pops count arguments into a rooted array (the first popped is argument 0).
// Calls with few arguments, nearly all of them, keep them in the list
// itself and allocate nothing.
class ArgumentList {
 public:
  // Arguments held without an allocation: covers ordinary calls.
  static constexpr int32_t kInlineCount = 8;

  ArgumentList(InterpreterState& state, int32_t count) {
    if (count > kInlineCount) {
      m_values = static_cast<ScriptValue*>(allocMemory(sizeof(ScriptValue) * static_cast<size_t>(count)));
    } else if (count > 0) {
      m_values = m_inline;
    }
    m_count = m_values != nullptr ? count : 0;
    for (int32_t index = 0; index < count; ++index) {
      const ScriptValue value = state.pop();
      if (index < m_count) m_values[index] = value;
    }
    m_root.setRange(m_values, sizeof(ScriptValue) * static_cast<size_t>(m_count));
  }
  ~ArgumentList() {
    m_root.unregister();
    if (m_values != m_inline) freeMemory(m_values);
  }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;
  int32_t count() const { return m_count; }
  const ScriptValue* values() const { return m_values; }
  ScriptValue at(int32_t index) const { return index < m_count ? m_values[index] : ScriptValue::undefined(); }

 private:
  ScriptValue m_inline[kInlineCount];
  ScriptValue* m_values = nullptr;
  int32_t m_count = 0;
  GcRoot m_root;
};

// The arguments of a script call, read where they wait on the value stack
// (argument 0 on top): the stack is a root, so they need no root of their
// own while the frame is bound. They leave the stack when the list goes.
// An argument that is not there (the stack was shorter than the count, or
// a nested run cut it) reads as undefined.
class StackArguments {
 public:
  StackArguments(InterpreterState& state, int32_t count) : m_stack(state.valueStack()), m_count(count) {
    const int32_t top = m_stack.top();
    m_present = count < top ? count : top;
    if (m_present < 0) m_present = 0;
    m_base = top - m_present;
  }
  ~StackArguments() {
    while (m_stack.top() > m_base) (void)m_stack.pop();
  }
  StackArguments(const StackArguments&) = delete;
  StackArguments& operator=(const StackArguments&) = delete;
  int32_t count() const { return m_count; }
  ScriptValue at(int32_t index) const {
    if (index < 0 || index >= m_present) return ScriptValue::undefined();
    const int32_t position = m_base + m_present - 1 - index;
    return position < m_stack.top() ? m_stack.itemAt(position) : ScriptValue::undefined();
  }

 private:
  ValueStack& m_stack;
  int32_t m_count = 0;
  int32_t m_present = 0;
  int32_t m_base = 0;
};

void dropArguments(InterpreterState& state, int32_t count) {
  for (int32_t index = 0; index < count; ++index) (void)state.pop();
}

ScriptValue objectValue(ScriptObject* object) {
  ScriptValue value;
  value.setObject(object);
  return value;
}

// Whether ScriptValue::setObject gives the object the object tag as it is:
// an object of this player, of no clip and under the running security
// context, as nearly every this and target of a call is, needs neither the
// conversion's page lookup nor its domain test.
[[gnu::always_inline]] inline bool takesObjectTag(InterpreterState& state, ScriptObject* object) {
  if (object == nullptr) return false;
  // The guard's test comes last, where the usual object never reaches it.
  ScriptContext& player = state.context();
  return (object->securityContext() == player.currentSecurityContext() && object->scriptContext() == &player &&
          object->attachedClip() == nullptr) ||
         state.disabledGuard == InterpreterState::DisabledGuard::kObjectTagTest;
}

// objectValue for the values a call binds.
ScriptValue callObjectValue(InterpreterState& state, ScriptObject* object) {
  return takesObjectTag(state, object) ? ScriptValue::fromPointer(object, ValueTag::kObject) : objectValue(object);
}

// The real object behind a super object.
ScriptObject* realObjectOfProxy(ScriptObject* object);
inline ScriptObject* realObject(ScriptObject* object) {
  return object == nullptr || object->proxyTarget() == nullptr ? object : realObjectOfProxy(object);
}
ScriptObject* realObjectOfProxy(ScriptObject* object) {
  for (int32_t links = 0; object != nullptr && object->proxyTarget() != nullptr && links <= kMaxPrototypeLinks;
       ++links) {
    object = object->proxyTarget();
  }
  return object;
}

int runningVersion(InterpreterState& state) {
  CallFrame* top = state.topFrame();
  return top != nullptr ? top->version : state.context().runningVersion();
}

// The function that the running function's body last found under name
// (ScriptFunction::rememberedLookupOf), read from the remembered slot when
// nothing the walk would meet can have changed: the frame's chain is its
// front link and the saved chain, no marked entry took a key, hook or
// context since (the collector's stamp), and the lookup's clip, security
// context and version are the remembered ones. The front link's object
// (the frame's local object) is read as the walk would read it. False
// sends the lookup the usual way.
// The answer comes back by value, so that a hit's value and holder stay in
// machine registers: holder null for a miss.
struct RememberedRead {
  ScriptValue value;
  ScriptObject* holder = nullptr;
};
[[gnu::always_inline]] inline RememberedRead readRememberedFunction(InterpreterState& state, CallFrame* frame,
                                                                    ScriptObject* clipObject, ScriptValue name,
                                                                    int version) {
  if (frame == nullptr) return {};
  // A frame's function is a script function's, set up by a call, or none.
  ScriptObject* functionObject = frame->function.get();
  if (functionObject == nullptr) return {};
  // A call's frame is a function's: never a legacy one.
  assert(functionObject->hasFlag(ScriptObject::kFlagScriptFunction) && frame->kind != FrameKind::kTimeline &&
         frame->legacy == 0);
  const auto& function = *static_cast<const ScriptFunction*>(functionObject);
  const ScriptFunction::RememberedLookup* remembered = function.rememberedLookupOf(name);
  if (remembered == nullptr) return {};
  const ScriptFunction::RememberedLookup& lookup = *remembered;
  const ScopeLink* head = frame->chainAsIs();
  ScriptContext& player = state.context();
  if (head == nullptr || head->next() != function.scopeChain() || lookup.clipObject != clipObject || lookup.version != version ||
      lookup.security != player.currentSecurityContext()) {
    return {};
  }
  if (lookup.stamp != player.collector().scopeEntryStamp() &&
      state.disabledGuard != InterpreterState::DisabledGuard::kRememberedLookupStamp) {
    return {};
  }
  // The remembered name is an atom, held as its tagged word.
  const uintptr_t atom = name.word() & ~ScriptValue::kTagMask;
  // A frame in the slot form answers its parameters' names from its slots:
  // the memo, which never holds a parameter's name (mayNameParameter), is
  // the function's whose parameters the frame's slots hold.
  assert(!frame->hasSlotLocals() ||
         (frame->slotLocalKeys() == function.namedParameterKeys() && frame->slotLocalPosition(atom) < 0));
  // With an object in front, the saved chain's first entry counts as the
  // walk's second, which the lookup's clip may stand in for.
  ScriptObject* front = nullptr;
  if (!head->plainObject(&front) || (front != nullptr) != lookup.frontHeld) return {};
  if (front != nullptr) {
    // The walk's first entry (the frame's local object, or a with
    // block's object when the chain had no room for the frame's link): a
    // plain object of the running context that holds no slot of the name
    // (none of its keys is the name's atom), as the walk would miss it.
    if (front->flags() != 0 || front->index() != nullptr || front->scriptContext() != &player ||
        (lookup.security != nullptr && lookup.security != front->securityContext())) {
      return {};
    }
    const PropertySlot* slots = front->slots();
    for (uint32_t index = 0; index < front->slotCount(); ++index) {
      if (slots[index].hasKey(reinterpret_cast<const ScriptString*>(atom))) return {};
    }
  }
  ScriptObject* found = lookup.holder;
  if (lookup.position >= found->slotCount()) return {};
  const PropertySlot& slot = found->slots()[lookup.position];
  // An unboxed key word is the atom's address with attribute bits 0-1.
  if ((slot.keyWord() & ~uintptr_t{kInlineAttributeMask}) != atom) return {};
  const ScriptValue held = slot.value();
  return {held.tag() == ValueTag::kIndirectCell ? held.unwrapped() : held, found};
}

struct FoundFunction {
  ScriptObject* function = nullptr;
  ScriptObject* thisObject = nullptr;
  bool superCall = false;
  int32_t holderDepth = 0;
};

// Step one of a call: the function and this.
[[gnu::always_inline]] inline FoundFunction findFunction(InterpreterState& state, const CallRequest& request, int version) {
  ScriptContext& player = state.context();
  FoundFunction found;
  ScriptValue value;
  const bool callsObject =
      request.name.isUndefined() || request.name == player.atoms().emptyAtom();
  if (!request.function.isUndefined()) {
    value = request.function;
    found.thisObject = request.object;
  } else if (callsObject) {
    value = objectValue(request.object);
  } else if (request.object != nullptr) {
    (void)readMethod(state, request.object, request.name, version, &value, &found.holderDepth);
    found.thisObject = request.object;
  } else {
    // The walk's value and holder come back through variables of their
    // own: a remembered hit's then stay in machine registers.
    CallFrame* frame = state.topFrame();
    const RememberedRead remembered = readRememberedFunction(state, frame, request.clipObject, request.name, version);
    if (remembered.holder != nullptr) {
      value = remembered.value;
      found.thisObject = remembered.holder;
    } else {
      ScriptValue looked;
      ScriptObject* holder = nullptr;
      if (lookUpVariable(state, frame, request.clipObject, request.name, version, &looked, &holder)) {
        rememberFunctionLookup(state, frame, request.clipObject, request.name, version, holder);
      }
      value = looked;
      found.thisObject = holder;
    }
  }
  // A plain object value (what a lookup mostly finds) needs no conversion.
  found.function = value.isObject() ? static_cast<ScriptObject*>(value.countedObject()) : objectOfValue(value);
  // A super object called as a function calls the superclass constructor.
  if (found.function != nullptr && found.function->proxyTarget() != nullptr) {
    ScriptObject* target = found.function->proxyTarget();
    ScriptObject* lookIn = target->proxyTarget() != nullptr ? target : target->prototypeOf();
    ScriptValue constructor;
    if (lookUpProperty(player, lookIn, state.names().superConstructorName, version, &constructor, nullptr) &&
        constructor.isObject()) {
      found.thisObject = found.function;
      found.function = objectOfValue(constructor);
      found.superCall = true;
    }
  }
  return found;
}

// The new object of a constructor call, linked to the function's prototype.
ScriptObject* constructThis(InterpreterState& state, ScriptObject& function, int version) {
  ScriptContext& player = state.context();
  ScriptObject* object = player.newScriptObject(ScriptObject::kMinimumCapacity);
  if (object == nullptr) return nullptr;
  ScriptValue prototype;
  if (lookUpProperty(player, &function, state.names().prototypeName, version, &prototype, nullptr)) {
    (void)object->setPrototypeLink(prototype, 0);
  }
  if (version < 7) (void)object->put(state.names().constructorName, objectValue(&function), kAttributesConstructor);
  (void)object->put(state.names().superConstructorName, objectValue(&function), kAttributesSuperConstructor);
  return object;
}

// Builds the local object of every frame on the list that keeps its
// parameters in slots (CallFrame::bindSlotLocals): a native may look at any
// frame's variables, by name or through the frame list.
// Each build counts itself off; the count ends at 0 either way.
[[gnu::noinline]] void buildEverySlotLocals(InterpreterState& state) {
  for (CallFrame* frame = state.topFrame(); frame != nullptr; frame = frame->next.get()) {
    if (frame->hasSlotLocals()) (void)frame->buildSlotLocals();
  }
  state.slotLocalFrames = 0;
}

// The request comes as the fields it needs, so that a request of the call
// opcode's own never leaves its function (see callFunctionInline).
void callNative(InterpreterState& state, int32_t argumentCount, MovieInstance* clip, bool construct,
                ScriptObject& function, ScriptObject* thisObject, bool constructorFlag) {
  if (state.slotLocalFrames > 0 && state.disabledGuard != InterpreterState::DisabledGuard::kSlotLocalsBuild) {
    buildEverySlotLocals(state);
  }
  ArgumentList arguments(state, argumentCount);
  NativeCall call{&state.context(), clip, arguments.count(), arguments.values(), constructorFlag,
                  ScriptValue::undefined(), realObject(thisObject), function.extra().nativeData};
  // This (a new object of a constructor call often has no other holder)
  // waits on the value stack, a root, while the native may collect.
  const bool thisHeld = thisObject != nullptr && state.push(objectValue(thisObject));
  {
    // The native runs under its function's security context.
    SecurityScope scope(&state.context(), function.securityContext());
    state.context().enterInterpreter();
    function.extra().nativeHook(call);
    state.context().leaveInterpreter();
  }
  if (thisHeld) (void)state.pop();
  // A constructor may give another object as the one the call made (the
  // object class's constructor gives its argument as an object).
  ScriptObject* made = call.thisObject != realObject(thisObject) ? call.thisObject : thisObject;
  (void)state.push(construct ? objectValue(made) : call.result);
}

}  // namespace

// ---------------------------------------------------------------------------
// Script function frames
// ---------------------------------------------------------------------------

namespace {

// The local object's accessor under the arguments name: the arguments
// object is made only when the function reads it.
void giveArgumentsAccessor(InterpreterState& state, ScriptObject& local) {
  ScriptObject* getter = state.argumentsGetter();
  ScriptObject* setter = state.argumentsSetter();
  if (getter == nullptr || setter == nullptr) return;
  (void)local.addGetterSetter(state.names().argumentsName, objectValue(getter), objectValue(setter),
                              kAttributesHidden);
}

}  // namespace

namespace {

// The super object of a call: one wrap of real for the method's own level,
// one more for each link that the method was found above this; null when
// memory fails.
ScriptObject* makeSuperObject(ScriptContext& player, ScriptObject* real, int32_t holderDepth) {
  ScriptObject* superObject = real;
  for (int32_t wrap = 0; wrap <= holderDepth && superObject != nullptr; ++wrap) {
    ScriptObject* wrapper = player.newScriptObject(ScriptObject::kMinimumCapacity);
    if (wrapper != nullptr) wrapper->setProxyTarget(superObject);
    superObject = wrapper;
  }
  return superObject;
}

// Stores the this and super entries that the frame's local object is owed.
void giveDeferredLocals(InterpreterState& state, CallFrame& frame) {
  const uint8_t owed = frame.deferredLocals;
  frame.deferredLocals = 0;
  state.pendingLocalFrames -= 1;
  ScriptObject* local = frame.localObjectIfAny();
  if (local == nullptr) return;
  if ((owed & CallFrame::kDeferredThis) != 0) {
    (void)local->put(state.names().thisName, frame.deferredThisValue(), kAttributesHidden);
  }
  if ((owed & CallFrame::kDeferredSuper) != 0) {
    ScriptObject* superObject = makeSuperObject(state.context(), frame.deferredThisObject(), frame.deferredSuperDepth);
    if (superObject != nullptr) (void)local->put(state.names().superName, objectValue(superObject), kAttributesHidden);
  }
}

// The frame on top, when it is still owed entries: lookups by name meet no
// other frame's local object (a lookup reads the running frame's chain, and
// a chain that a function saves had its entries given when it was saved).
void giveTopFrameDeferredLocals(InterpreterState& state) {
  CallFrame* top = state.topFrame();
  if (top != nullptr && top->deferredLocals != 0) giveDeferredLocals(state, *top);
}

// Whether name is the reserved name under comparison. An exact comparison
// of a word that is not a cell is the word test alone.
bool isNameOf(ScriptValue name, ScriptValue reserved, NameComparison comparison) {
  if (name == reserved) return true;
  if (comparison == NameComparison::kExact && name.unwrapped() == name) return false;
  return atomsEqual(name, reserved, comparison);
}

}  // namespace

void giveOwedLocalEntries(InterpreterState& state, ScriptValue name, int version) {
  const NameComparison comparison = nameComparisonForVersion(version);
  if (state.isPlainLookupName(name, comparison)) return;
  const InterpreterState::Names& names = state.names();
  // A prototype link stored into the local object would let inherited
  // accessors see the object as their this, and receive the entries' own
  // stores: the entries go first. Any name that may be the link's (in any
  // case form) starts with '_'.
  const bool localEntry = isNameOf(name, names.thisName, comparison) || isNameOf(name, names.superName, comparison) ||
                          mayBePrototypeLinkName(name);
  const bool argumentsEntry = isNameOf(name, names.argumentsName, comparison);
  if (!localEntry && !argumentsEntry) {
    if (name.tag() == ValueTag::kAtom) state.notePlainLookupName(name, comparison);
    return;
  }
  if (localEntry && state.pendingLocalFrames > 0) giveTopFrameDeferredLocals(state);
  if (!argumentsEntry || state.pendingArgumentsFrames <= 0) return;
  // Every frame still owed its accessor gets it now, before the lookup
  // that could see its local object.
  for (CallFrame* frame = state.topFrame(); frame != nullptr; frame = frame->next.get()) {
    if (!frame->argumentsAccessorPending) continue;
    frame->argumentsAccessorPending = false;
    state.pendingArgumentsFrames -= 1;
    if (ScriptObject* local = frame->localObjectIfAny()) giveArgumentsAccessor(state, *local);
  }
}

namespace {

// The frame whose local object is local, or null.
CallFrame* frameOfLocalObject(InterpreterState& state, const ScriptObject* local) {
  for (CallFrame* frame = state.topFrame(); frame != nullptr && local != nullptr; frame = frame->next.get()) {
    // A frame in the slot form has no local object yet.
    if (frame->localObjectAsIs() == local) return frame;
  }
  return nullptr;
}

}  // namespace

ScriptObject* ActionInterpreter::buildArgumentsObject(InterpreterState& state, CallFrame& frame) {
  ScriptContext& player = state.context();
  ScriptObject* array = player.newArray(static_cast<uint32_t>(frame.argumentCount));
  if (array == nullptr) return nullptr;
  for (int32_t index = 0; index < frame.argumentCount; ++index) {
    (void)array->pushElement(frame.argumentValues()[index].value(), 0);
  }
  (void)array->put(state.names().calleeName, objectValue(frame.function.get()), kAttributesHidden);
  CallFrame* below = frame.next.get();
  ScriptObject* caller = below != nullptr ? below->function.get() : nullptr;
  (void)array->put(state.names().callerName, caller != nullptr ? objectValue(caller) : ScriptValue::null(),
                   kAttributesHidden);
  return array;
}

void ActionInterpreter::readArgumentsHook(NativeCall& call) {
  InterpreterState& state = *reinterpret_cast<InterpreterState*>(call.methodIndex);
  CallFrame* frame = frameOfLocalObject(state, call.thisObject);
  if (frame == nullptr) return;
  if (frame->argumentsObject().isUndefined()) {
    ScriptObject* made = buildArgumentsObject(state, *frame);
    if (made == nullptr) return;
    frame->setArgumentsObject(objectValue(made));
  }
  call.result = frame->argumentsObject();
}

void ActionInterpreter::writeArgumentsHook(NativeCall& call) {
  InterpreterState& state = *reinterpret_cast<InterpreterState*>(call.methodIndex);
  CallFrame* frame = frameOfLocalObject(state, call.thisObject);
  if (frame != nullptr && call.argumentCount > 0) frame->setArgumentsObject(call.arguments[0]);
}

namespace {

// Whether the parameters kept by name may go into the local object without
// the general put: the object is empty, plain and under the running
// context, with no prototype link, accessor, watch or clip (which a put
// would search, call or tell), and no store of the names does more than
// fill its slot (ScriptFunction::hasAppendableParameterNames).
bool canAppendParameters(InterpreterState& state, ScriptFunction& function, ScriptObject* local) {
  if (local == nullptr) return false;
  if (state.disabledGuard == InterpreterState::DisabledGuard::kParameterAppend) return true;
  return function.hasAppendableParameterNames() && local->slotCount() == 0 && local->kind() == ObjectKind::kPlain &&
         local->flags() == 0 && local->attachedClip() == nullptr && local->extra().watchMap.get() == nullptr &&
         local->securityContext() == state.context().currentSecurityContext();
}

// Whether a kept local object's keys are exactly the slots that appending
// the function's parameters by name would make, in order (the values are
// undefined already), so that the binding may store just the values; the
// object passes canAppendParameters' tests but for holding these slots.
// The function keeps those slots' key words from its definition
// (ScriptFunction::namedParameterKeys).
[[gnu::always_inline]] inline bool keptKeysServe(InterpreterState& state, ScriptFunction& function,
                                                 ScriptObject& local) {
  const uintptr_t* keys = function.namedParameterKeys();
  const uint32_t count = local.slotCount();
  if (keys == nullptr || count != static_cast<uint32_t>(function.namedParameterCount()) ||
      local.kind() != ObjectKind::kPlain || local.flags() != 0 || local.attachedClip() != nullptr ||
      local.extra().watchMap.get() != nullptr || local.securityContext() != state.context().currentSecurityContext()) {
    return false;
  }
  if (state.disabledGuard == InterpreterState::DisabledGuard::kKeptParameterKeys) return true;
  const PropertySlot* slots = local.slots();
  for (uint32_t position = 0; position < count; ++position) {
    if (slots[position].keyWord() != keys[position]) return false;
  }
  return true;
}

// bindFrame for a frame without a local object whose function takes no
// arguments array, no super and no value preloaded into a register
// (ScriptFunction::kStepRegistersOnly): the binding comes down to moving
// the parameters that sit in registers from the value stack (a parameter
// kept by name has nowhere to go), and the arguments leave the stack as
// they go. Nothing here allocates, so a value needs no root between its
// place on the stack and its register. An argument the stack does not
// hold reads as undefined.
[[gnu::always_inline]] inline void bindRegisterParameters(InterpreterState& state, CallFrame& frame,
                                                          ScriptFunction& function, int32_t argumentCount) {
  ValueStack& stack = state.valueStack();
  const int32_t bound = function.parameterCount() < argumentCount ? function.parameterCount() : argumentCount;
  for (int32_t index = 0; index < argumentCount; ++index) {
    const ScriptValue value = stack.pop();
    if (index >= bound) continue;
    const int32_t registerNumber = function.parameterRegister(index);
    if (registerNumber != 0 && registerNumber < frame.registerCount) frame.setRegister(registerNumber, value);
  }
}

// The parameters, this, super and the registers of a new function frame,
// whose local object is local (null for none). The local object's this and
// super entries wait until something could see them (see
// giveDeferredLocals), unless a parameter's name would show the order of
// the stores.
void bindFrame(InterpreterState& state, CallFrame& frame, ScriptFunction& function, ScriptObject* local,
               ScriptObject* thisObject, ScriptObject* targetObject, int32_t holderDepth,
               const StackArguments& arguments, bool keysKept) {
  ScriptContext& player = state.context();
  const InterpreterState::Names& names = state.names();
  // What the definition settles for every call (ScriptFunction::CallStep).
  const uint32_t steps = function.callSteps();
  const uint32_t flags = function.isVersion2() ? function.definitionFlags() : 0;
  const bool deferEntries = local != nullptr && (steps & ScriptFunction::kStepDeferEntries) != 0;
  const bool thisInLocal = local != nullptr && (steps & ScriptFunction::kStepThisInLocal) != 0;
  const bool superWanted = (steps & ScriptFunction::kStepSuperWanted) != 0;
  // A function that takes neither this nor super needs neither value.
  ScriptObject* real = (steps & ScriptFunction::kStepThisWanted) != 0 ? realObject(thisObject) : nullptr;
  const ScriptValue thisValue = real != nullptr ? callObjectValue(state, real) : ScriptValue::undefined();
  const bool superInLocal = (steps & ScriptFunction::kStepSuperInLocal) != 0 && real != nullptr && local != nullptr;
  if (deferEntries && (thisInLocal || superInLocal)) {
    frame.deferredLocals = static_cast<uint8_t>((thisInLocal ? CallFrame::kDeferredThis : 0) |
                                                (superInLocal ? CallFrame::kDeferredSuper : 0));
    frame.deferredSuperDepth = holderDepth;
    frame.setDeferredThis(real, thisValue);
    state.pendingLocalFrames += 1;
  }
  // A kept local object's keys serve a binding that puts nothing before
  // its parameters and would append exactly them; any other binding finds
  // the object empty.
  const bool storeKept = keysKept && !(thisInLocal && !deferEntries) && keptKeysServe(state, function, *local);
  if (keysKept && !storeKept) local->clearPropertiesForReuse();
  if (thisInLocal && !deferEntries) (void)local->put(names.thisName, thisValue, kAttributesHidden);
  if ((steps & ScriptFunction::kStepArgumentsArray) != 0 && frame.makeArgumentArray(arguments.count())) {
    for (int32_t index = 0; index < frame.argumentCount; ++index) {
      frame.argumentValues()[index].store(arguments.at(index));
    }
    if ((flags & kFunctionArgumentsInRegister) == 0 && local != nullptr) {
      frame.argumentsAccessorPending = true;
      state.pendingArgumentsFrames += 1;
    }
  }
  const bool appendParameters = !storeKept && canAppendParameters(state, function, local);
  // An appendable name is none that a lookup would first give a frame its
  // owed entries for (see ScriptFunction::hasAppendableParameterNames).
  const bool preparesLookups = (steps & ScriptFunction::kStepPreparesLookups) != 0 &&
                               state.disabledGuard != InterpreterState::DisabledGuard::kParameterLookupPreparation;
  int32_t parameterCount = function.parameterCount();
  if (storeKept && !preparesLookups && function.namedParameterCount() == parameterCount) {
    // Every parameter is kept by name, in the kept slots' order: the loop
    // below comes down to the value stores.
    for (int32_t index = 0; index < parameterCount; ++index) {
      local->storeSlotValue(local->slots()[index], arguments.at(index));
    }
    parameterCount = 0;
  }
  uint32_t keptPosition = 0;
  for (int32_t index = 0; index < parameterCount; ++index) {
    // The plain form's parameters have no register.
    const int32_t registerNumber = function.parameterRegister(index);
    const bool inRegister = registerNumber != 0;
    if (index >= arguments.count() && inRegister) continue;
    const ScriptValue value = arguments.at(index);
    if (inRegister) {
      if (registerNumber < frame.registerCount) frame.setRegister(registerNumber, value);
    } else if (local != nullptr) {
      const ScriptValue name = function.parameterName(index);
      if (preparesLookups) prepareArgumentsLookup(state, name, frame.version);
      if (storeKept) {
        local->storeSlotValue(local->slots()[keptPosition++], value);
      } else if (!appendParameters || local->appendNewSlot(name, value) == nullptr) {
        (void)local->put(name, value, 0);
      }
    }
  }
  ScriptValue superValue;
  if (superWanted && real != nullptr && !(superInLocal && deferEntries)) {
    ScriptObject* superObject = makeSuperObject(player, real, holderDepth);
    if (superObject != nullptr) {
      superValue = objectValue(superObject);
      if ((flags & kFunctionSuperInRegister) == 0 && local != nullptr) {
        (void)local->put(names.superName, superValue, kAttributesHidden);
      }
    }
  }
  if ((steps & ScriptFunction::kStepRegisterPreloads) == 0) return;
  // Registers from 1, in flag order, each when its flag is set.
  int32_t next = 1;
  auto assign = [&frame, &next](ScriptValue value) {
    if (next < frame.registerCount) frame.setRegister(next, value);
    next += 1;
  };
  if ((flags & kFunctionThisInRegister) != 0) assign(thisValue);
  if ((flags & kFunctionArgumentsInRegister) != 0) {
    assign(objectValue(ActionInterpreter::buildArgumentsObject(state, frame)));
  }
  if ((flags & kFunctionSuperInRegister) != 0) assign(superValue);
  // The root and parent clips are what the frame target's clip answers to
  // the root and parent names; a register stays undefined when it has none.
  auto clipName = [&state, &player, targetObject, &frame](ScriptValue name) {
    ScriptValue value;
    if (targetObject == nullptr ||
        !player.readClipSpecialMember(state, *targetObject, name, frame.version, MemberAccess::kAllowed, &value)) {
      return ScriptValue::undefined();
    }
    return value;
  };
  if ((flags & kFunctionRootInRegister) != 0) assign(clipName(player.rootName()));
  if ((flags & kFunctionParentInRegister) != 0) assign(clipName(player.parentName()));
  if ((flags & kFunctionGlobalInRegister) != 0) assign(objectValue(state.globalObject()));
}

// The this and super entries of a call whose parameters reserve no name:
// both wait for the local object (super when wanted, as no register takes
// it); steps are the function's call steps.
[[gnu::always_inline]] inline void deferThisAndSuper(InterpreterState& state, CallFrame& frame, uint32_t steps,
                                                     ScriptObject* thisObject, int32_t holderDepth) {
  ScriptObject* real = (steps & ScriptFunction::kStepThisWanted) != 0 ? realObject(thisObject) : nullptr;
  const bool thisInLocal = (steps & ScriptFunction::kStepThisInLocal) != 0;
  const bool superInLocal = (steps & ScriptFunction::kStepSuperInLocal) != 0 && real != nullptr;
  if (thisInLocal || superInLocal) {
    frame.deferredLocals = static_cast<uint8_t>((thisInLocal ? CallFrame::kDeferredThis : 0) |
                                                (superInLocal ? CallFrame::kDeferredSuper : 0));
    frame.deferredSuperDepth = holderDepth;
    // callObjectValue, the usual object taking its tag as it is in line.
    ScriptValue thisValue;
    if (real != nullptr) {
      thisValue = takesObjectTag(state, real) ? ScriptValue::fromPointer(real, ValueTag::kObject) : objectValue(real);
    }
    frame.setDeferredThis(real, thisValue);
    state.pendingLocalFrames += 1;
  }
}

// bindFrame for a function of ScriptFunction::kStepKeptNamesOnly whose
// kept local object holds its parameters' keys (keptKeysServe): what is
// left of bindFrame then is the deferred this and super entries, the
// arguments array and the parameters' values, stored in their kept slots
// in order. False, with nothing done, when the keys do not serve.
[[gnu::noinline]] bool bindKeptParameterValues(InterpreterState& state, CallFrame& frame, ScriptFunction& function,
                                               ScriptObject& local, ScriptObject* thisObject, int32_t holderDepth,
                                               int32_t argumentCount) {
  if (!keptKeysServe(state, function, local)) return false;
  const uint32_t steps = function.callSteps();
  deferThisAndSuper(state, frame, steps, thisObject, holderDepth);
  StackArguments arguments(state, argumentCount);
  int32_t kept = 0;
  if ((steps & ScriptFunction::kStepArgumentsArray) != 0 && frame.makeArgumentArray(arguments.count())) {
    kept = frame.argumentCount;
    // No register takes the arguments object: the local object is owed it.
    frame.argumentsAccessorPending = true;
    state.pendingArgumentsFrames += 1;
  }
  // Each argument is read once for the arguments array and its parameter's
  // kept slot; the arguments stay on the stack until all are stored.
  ValueSlot* argumentValues = frame.argumentValues();
  PropertySlot* slots = local.slots();
  // The object holds a kept slot for every parameter (keptKeysServe
  // counted them); the stores stay within its slots whatever the count.
  const int32_t slotCount = static_cast<int32_t>(local.slotCount());
  const int32_t parameterCount = function.parameterCount() < slotCount ? function.parameterCount() : slotCount;
  const int32_t count = kept > parameterCount ? kept : parameterCount;
  for (int32_t index = 0; index < count; ++index) {
    const ScriptValue value = arguments.at(index);
    if (index < kept) argumentValues[index].store(value);
    if (index < parameterCount) local.storeSlotValue(slots[index], value);
  }
  return true;
}

// bindFrame with the call's arguments where they wait on the value stack,
// which they leave once bound.
[[gnu::noinline]] void bindFrameInFull(InterpreterState& state, CallFrame& frame, ScriptFunction& function,
                                       ScriptObject* local, ScriptObject* thisObject, ScriptObject* targetObject,
                                       int32_t holderDepth, int32_t argumentCount, bool keysKept) {
  StackArguments arguments(state, argumentCount);
  bindFrame(state, frame, function, local, thisObject, targetObject, holderDepth, arguments, keysKept);
}

// The binding of a call that does not bind into registers alone: the
// short one of kept parameter keys where it serves, else the full one.
// Out of line: the set-up of a call that binds into registers alone keeps
// fewer values at hand without it; and the two bindings keep theirs apart.
[[gnu::noinline]] void bindFrameFromStack(InterpreterState& state, CallFrame& frame, ScriptFunction& function,
                                          ScriptObject* local, ScriptObject* thisObject, ScriptObject* targetObject,
                                          int32_t holderDepth, int32_t argumentCount, bool keysKept) {
  if (keysKept && ((function.callSteps() & ScriptFunction::kStepKeptNamesOnly) != 0 ||
                   state.disabledGuard == InterpreterState::DisabledGuard::kKeptNamesBindingShape) &&
      bindKeptParameterValues(state, frame, function, *local, thisObject, holderDepth, argumentCount)) {
    return;
  }
  bindFrameInFull(state, frame, function, local, thisObject, targetObject, holderDepth, argumentCount, keysKept);
}

// Whether the call takes the slot form (see CallFrame::bindSlotLocals): the
// function's empty front link heads the saved chain (which then has room
// for the local object's link when it is built) and the argument array that
// holds the parameters' values has room for the call's arguments. A test
// that turns off the kept keys' check wants the binding that check guards.
// The link is the function's empty front link, read once by the caller.
[[gnu::always_inline]] inline bool takesSlotLocals(InterpreterState& state, CallFrame& frame,
                                                   ScriptFunction& function, const ScopeLink* front,
                                                   int32_t argumentCount) {
  if (state.disabledGuard == InterpreterState::DisabledGuard::kKeptParameterKeys || front == nullptr ||
      front->next() != function.scopeChain() || !frame.makeArgumentArray(argumentCount)) {
    return false;
  }
  ScriptContext& player = state.context();
  frame.bindSlotLocals(function.namedParameterKeys(), function.parameterCount(), player.currentSecurityContext(),
                       player.currentOverrideContext());
  state.slotLocalFrames += 1;
  return true;
}

// The binding of the slot form: the deferred this and super entries and
// the arguments array, which holds the parameters' values until the local
// object is built (bindKeptParameterValues without the object's stores).
[[gnu::always_inline]] inline void bindSlotArguments(InterpreterState& state, CallFrame& frame,
                                                     ScriptFunction& function, ScriptObject* thisObject,
                                                     int32_t holderDepth, int32_t argumentCount) {
  const uint32_t steps = function.callSteps();
  deferThisAndSuper(state, frame, steps, thisObject, holderDepth);
  if ((steps & ScriptFunction::kStepArgumentsArray) != 0) {
    frame.argumentsAccessorPending = true;
    state.pendingArgumentsFrames += 1;
  }
  // takesSlotLocals made the array for the call's count; the values leave
  // the stack once all are stored (as StackArguments takes them, the last
  // pushed first, undefined for those the stack does not hold), their
  // places reset to undefined.
  ValueStack& stack = state.valueStack();
  const int32_t top = stack.top();
  int32_t present = argumentCount < top ? argumentCount : top;
  if (present < 0) present = 0;
  ScriptValue* items = stack.items();
  ValueSlot* argumentValues = frame.argumentValues();
  for (int32_t index = 0; index < frame.argumentCount; ++index) {
    argumentValues[index].store(index < present ? items[top - 1 - index] : ScriptValue::undefined());
  }
  for (int32_t index = top - present; index < top; ++index) items[index] = ScriptValue::undefined();
  stack.setTop(top - present);
}

// The slot form's set-up of a call (version 6 on, as the decision is made
// from 7): its chain, the function's empty front link in front of the
// saved chain, and its binding; false, with the frame as it was, when the
// call does not take the slot form.
[[gnu::noinline]] bool bindSlotFrameInFull(InterpreterState& state, CallFrame& frame, ScriptFunction& function,
                                           ScriptObject* thisObject, int32_t holderDepth, int32_t argumentCount) {
  ScopeLink* front = function.emptyFrontLink(state.context().collector());
  if (!takesSlotLocals(state, frame, function, front, argumentCount)) return false;
  frame.storeChain(front);
  bindSlotArguments(state, frame, function, thisObject, holderDepth, argumentCount);
  return true;
}

// bindSlotFrameInFull for the usual call, made on a kept frame that last
// ran the slot form of the same function: its front link is the chain the
// frame holds, its argument storage has room, the stack holds every
// argument and none needs counting, and the deferred this is the frame's
// own object or none, under the object tag. Every case it does not take
// goes to bindSlotFrameInFull before anything is stored (an argument that
// needs counting, after the plain words before it, which the full binding
// stores again), so that this path calls nothing. Inline in the call's
// set-up, where it keeps the caller's values at hand; the full binding is
// out of line, so that the other set-ups keep fewer values at hand.
[[gnu::always_inline]] inline bool bindSlotFrame(InterpreterState& state, CallFrame& frame, ScriptFunction& function,
                                     ScriptObject* thisObject, int32_t holderDepth, int32_t argumentCount) {
  const ScopeLink* front = function.madeEmptyFrontLink();
  ValueStack& stack = state.valueStack();
  const int32_t top = stack.top();
  const bool keptFields = state.disabledGuard == InterpreterState::DisabledGuard::kSlotFrameKeptFields;
  if (front == nullptr || (frame.chainAsIs() != front && !keptFields) || front->next() != function.scopeChain() ||
      state.disabledGuard == InterpreterState::DisabledGuard::kKeptParameterKeys ||
      !frame.argumentStorageHolds(argumentCount) || top < argumentCount) {
    return bindSlotFrameInFull(state, frame, function, thisObject, holderDepth, argumentCount);
  }
  // deferThisAndSuper where the this object is no proxy and takes the
  // object tag, and the kept frame's deferred this object is it already.
  const uint32_t steps = function.callSteps();
  ScriptObject* real = (steps & ScriptFunction::kStepThisWanted) != 0 ? thisObject : nullptr;
  const bool thisInLocal = (steps & ScriptFunction::kStepThisInLocal) != 0;
  const bool superInLocal = (steps & ScriptFunction::kStepSuperInLocal) != 0 && real != nullptr;
  const bool owesEntries = thisInLocal || superInLocal;
  if (owesEntries && ((real != nullptr && (real->proxyTarget() != nullptr || !takesObjectTag(state, real))) ||
                      (!frame.keepsDeferredThisObject(real) && !keptFields))) {
    return bindSlotFrameInFull(state, frame, function, thisObject, holderDepth, argumentCount);
  }
  // The arguments as bindSlotArguments takes them, the last pushed first.
  ScriptValue* items = stack.items() + top;
  ValueSlot* argumentValues = frame.argumentValues();
  for (int32_t index = 0; index < argumentCount; ++index) {
    if (!argumentValues[index].storeWithoutCounting(items[-1 - index])) {
      return bindSlotFrameInFull(state, frame, function, thisObject, holderDepth, argumentCount);
    }
  }
  frame.argumentCount = argumentCount;
  for (int32_t index = 1; index <= argumentCount; ++index) items[-index] = ScriptValue::undefined();
  stack.setTop(top - argumentCount);
  ScriptContext& player = state.context();
  frame.bindSlotLocals(function.namedParameterKeys(), function.parameterCount(), player.currentSecurityContext(),
                       player.currentOverrideContext());
  state.slotLocalFrames += 1;
  if (owesEntries) {
    frame.deferredLocals = static_cast<uint8_t>((thisInLocal ? CallFrame::kDeferredThis : 0) |
                                                (superInLocal ? CallFrame::kDeferredSuper : 0));
    frame.deferredSuperDepth = holderDepth;
    frame.setKeptDeferredThis(real, ScriptValue::fromPointer(real, ValueTag::kObject));
    state.pendingLocalFrames += 1;
  }
  if ((steps & ScriptFunction::kStepArgumentsArray) != 0) {
    frame.argumentsAccessorPending = true;
    state.pendingArgumentsFrames += 1;
  }
  return true;
}

struct FrameTarget {
  MovieInstance* clip = nullptr;
  ScriptObject* object = nullptr;
};

// The clip a function's frame runs for: from version 6 the first clip on
// the chain the function saved, so that a function keeps to the timeline
// that defined it; else, and below 6 when the call has none, the call's.
// Clip references as this join with the clip model.
[[gnu::always_inline]] inline FrameTarget frameTargetOf(InterpreterState& state, const CallRequest& request, ScriptFunction& function,
                          int version) {
  FrameTarget target{request.clip, request.clipObject};
  if (version < 6 && target.object != nullptr) return target;
  // A chain that can give no clip (most functions of plain objects' code)
  // needs no walk.
  if (function.chainHoldsNoClip() || state.disabledGuard == InterpreterState::DisabledGuard::kChainWithoutClip) {
    return target;
  }
  for (ScopeLink* link = function.scopeChain(); link != nullptr; link = link->next()) {
    ScriptObject* object = link->object();
    if (object != nullptr && object->attachedClip() != nullptr) return FrameTarget{object->attachedClip(), object};
  }
  return target;
}

// Pushes the frame of a script function call; null when nothing was called.
[[gnu::always_inline]] inline CallFrame* pushFunctionFrame(InterpreterState& state, const CallRequest& request, ScriptFunction& function,
                       ScriptObject* thisObject, int32_t holderDepth) {
  ScriptContext& player = state.context();
  // A function called before under the version its definition fixes is
  // ready for this call.
  int version = function.preparedVersion();
  if (version == 0) {
    // A readable header was read from a definition copy, which stays.
    if (!function.hasReadableHeader()) return nullptr;
    version = function.definingVersion();
    if (version == 0) version = runningVersion(state);
    if (version == 0) version = kDefaultFunctionVersion;
    if (!function.prepareParameters(player, version)) return nullptr;
  }
  CallFrame* frame = state.newCallFrame();
  if (frame == nullptr) return nullptr;
  ActionRecord* record = &frame->callRecord();
  // A kept frame mostly ran this same function last (see resetForReuse).
  storeChangedField<ScriptObject>(frame->function, &function);
  storeChangedField(frame->constantPool, function.constantPool());
  frame->mayHaveLocalObject = function.mayHaveLocalObject();
  frame->version = static_cast<uint8_t>(version);
  frame->kind = request.construct ? FrameKind::kConstructor : FrameKind::kFunction;
  if (function.isVersion2() && !frame->makeRegisterFile(function.registerCount())) {
    delete frame;
    return nullptr;
  }
  state.pushFunctionCallFrame(frame);
  const FrameTarget target = frameTargetOf(state, request, function, version);
  bool keysKept = false;
  // A frame that may have no local object has none: a new frame holds
  // none, and a kept one's reset parked or released it.
  assert(frame->localObjectAsIs() == nullptr);
  // A body that cannot see its local object keeps its parameters in slots
  // (CallFrame::bindSlotLocals), from version 7, where the decision is made.
  // Only a frame that may have a local object asks (register functions
  // mostly may not).
  bool bound = false;
  ScriptObject* local = nullptr;
  if (frame->mayHaveLocalObject) {
    bound = (function.callSteps() & ScriptFunction::kStepSlotLocals) != 0 &&
            bindSlotFrame(state, *frame, function, thisObject, holderDepth, request.argumentCount);
    if (!bound) local = frame->localScopeObjectForBinding(&keysKept);
  }
  if (!bound) {
    Collector& collector = player.collector();
    if (version >= 6) {
      // Without a local object the link in front holds nothing; every call
      // of the function can share one.
      frame->storeChain(local != nullptr ? frame->makeLocalLink(collector, local, function.scopeChain())
                                         : function.emptyFrontLink(collector));
    } else {
      ScopeLink* chain = ScopeLink::make(collector, state.globalObject(), nullptr, 0, 0);
      if (target.object != nullptr) chain = ScopeLink::make(collector, target.object, chain, 0, 0);
      frame->setChain(ScopeLink::make(collector, local, chain, 0, 0));
    }
    if (local == nullptr && (function.callSteps() & ScriptFunction::kStepRegistersOnly) != 0) {
      bindRegisterParameters(state, *frame, function, request.argumentCount);
    } else {
      bindFrameFromStack(state, *frame, function, local, thisObject, target.object, holderDepth,
                         request.argumentCount, keysKept);
    }
  }
  record->setFunctionCode(function.bodyCode(), function.bodyLength(), function.codeSize());
  // A kept frame's record mostly holds this call's target object already.
  if (record->targetObjectValue() != ScriptValue::fromPointer(target.object, ValueTag::kObject) ||
      !takesObjectTag(state, target.object)) {
    record->setTargetObjectIfChanged(target.object);
  }
  // A kept frame's record mostly holds this call's clip too (see
  // CallFrame::resetForReuse): the store, barrier and all, is skipped then.
  if (record->target() != target.clip) record->setTarget(target.clip);
  record->setVersion(version);
  if (record->securityContext() != function.securityContext()) record->setSecurityContext(function.securityContext());
  if (request.construct) (void)state.push(objectValue(thisObject));
  return frame;
}

}  // namespace

namespace {

// ActionInterpreter::callFunction, inline into the call-function opcode:
// there the request is the opcode's own, made on the spot, so its tests of
// the fields that opcode never sets (a function value, an object) fold away.
// The frame of a script function's call that it pushed, else null.
[[gnu::always_inline]] inline CallFrame* callFunctionInline(InterpreterState& state, const CallRequest& request) {
  ScriptContext& player = state.context();
  if (player.scriptAborted()) return nullptr;
  const int version = runningVersion(state);
  FoundFunction found = findFunction(state, request, version);
  const int32_t depthLimit = player.recursionLimit();
  if (state.frameCount() >= depthLimit || player.interpreterDepth() >= depthLimit) {
    player.setScriptAbort();
    found.function = nullptr;
  }
  if (found.function == nullptr) {
    dropArguments(state, request.argumentCount);
    (void)state.push(ScriptValue::undefined());
    return nullptr;
  }
  // A function found on the running frame's local object is called with
  // that object as its this: from here on script can see it as a value.
  // A frame that may have no local object has none (see pushFunctionFrame).
  if (found.thisObject != nullptr) {
    CallFrame* top = state.topFrame();
    assert(top == nullptr || top->mayHaveLocalObject || top->localObjectAsIs() == nullptr);
    // A frame in the slot form has no local object to be found on.
    if (top != nullptr && top->mayHaveLocalObject && top->localObjectAsIs() == found.thisObject) {
      top->noteLocalObjectSeen();
      if (top->deferredLocals != 0) giveDeferredLocals(state, *top);
    }
  }
  ScriptObject* thisObject = found.thisObject;
  if (request.construct && request.function.isUndefined() && !found.superCall) {
    thisObject = constructThis(state, *found.function, version);
  }
  if (found.function->extra().nativeHook != nullptr) {
    callNative(state, request.argumentCount, request.clip, request.construct, *found.function, thisObject,
               request.construct || found.superCall);
    return nullptr;
  }
  // asScriptFunction's test, less the native hook already looked at.
  ScriptObject* script = found.function->hasFlag(ScriptObject::kFlagScriptFunction) ? found.function : nullptr;
  if (script != nullptr) {
    if (CallFrame* frame =
            pushFunctionFrame(state, request, *static_cast<ScriptFunction*>(script), thisObject, found.holderDepth)) {
      return frame;
    }
  }
  dropArguments(state, request.argumentCount);
  (void)state.push(ScriptValue::undefined());
  return nullptr;
}

}  // namespace

bool ActionInterpreter::callFunction(InterpreterState& state, const CallRequest& request) {
  return callFunctionInline(state, request) != nullptr;
}

// ---------------------------------------------------------------------------
// Call opcodes
// ---------------------------------------------------------------------------

void ActionRun::afterCall(bool framePushed) {
  // A frame callFunction pushed is the top one, a call frame that holds
  // the body's record, above the frame that made the call (a reused frame
  // holds it only when its reset checked its queue).
  if (framePushed) {
    m_framePushed = true;
    m_functionFramePushed = m_state.disabledGuard != InterpreterState::DisabledGuard::kReusedFrameRecord;
  }
}

namespace {

// An argument count from the stack, cut to the values that are there: a
// larger count cannot come from a compiler and would pop nothing but
// undefined values.
int32_t argumentCountFrom(InterpreterState& state, double count) {
  const int32_t available = state.valueStack().top();
  if (!(count > 0)) return 0;
  return count > available ? available : truncToInt32(count);
}

}  // namespace

// The call-function opcode's request: the name and the argument count off
// the stack, the target's clip and object.
[[gnu::always_inline]] inline void ActionRun::popCallByName(CallRequest* request) {
  // The two pops at once where the stack holds both values (it nearly
  // always does), each place left undefined as a pop leaves it.
  ValueStack& stack = m_context.valueStack();
  ScriptValue name;
  ScriptValue count;
  int32_t top = stack.top();
  if (top >= 2) {
    ScriptValue* items = stack.items();
    name = items[top - 1];
    count = items[top - 2];
    items[top - 1] = ScriptValue::undefined();
    items[top - 2] = ScriptValue::undefined();
    top -= 2;
    stack.setTop(top);
  } else {
    name = stack.pop();
    count = stack.pop();
    top = 0;
  }
  // Both stay alive among the recent pops through the conversions, which
  // may collect; a small integer count holds nothing to keep alive.
  m_recentPops[m_recentPopNext++ & (kRecentPopCount - 1)] = name;
  if (count.tag() != ValueTag::kInteger) m_recentPops[m_recentPopNext++ & (kRecentPopCount - 1)] = count;
  // The name is mostly an atom pushed from the code, and the count a small
  // integer: both are taken as they are, as the conversions would give them.
  request->name = name.tag() == ValueTag::kAtom ? name : toAtom(name);
  // The stack's top stays where the pops left it until a conversion runs.
  if (count.tag() == ValueTag::kInteger) {
    const int32_t wanted = count.smallIntegerValue();
    request->argumentCount = wanted <= 0 ? 0 : wanted > top ? top : wanted;
  } else {
    request->argumentCount = argumentCountFrom(m_state, m_context.toNumber(count));
  }
  request->clip = targetClip();
  request->clipObject = targetObject();
}

void ActionRun::opCallFunction(Instruction& instruction) {
  CallRequest request;
  popCallByName(&request);
  // The new-object opcode takes the general call; the plain call's set-up
  // is inline, with the constructor's steps left out.
  // The constructor's call takes a copy: the plain call's request never
  // leaves this function, so its fields may stay in machine registers.
  if (instruction.opcode == ActionOpcode::kNewObject) {
    CallRequest construct = request;
    construct.construct = true;
    afterCall(ActionInterpreter::callFunction(m_state, construct));
    return;
  }
  afterCall(callFunctionInline(m_state, request) != nullptr);
}

// The loop's questions before it goes on in the callee's part (see
// CallStep::kKeptPart), asked of the frame just set up, which the call has
// at hand: a function's frame, with no try block (a reset or new frame has
// none), running its function's body from the start under the frame's
// version (startInlinePart made it the running one), with the function's
// pool and register file. The kept table then serves when it ends where
// the part does and its context is the one of such a call's frame
// (ScriptFunction::keptCallVersion).
static_assert(ScriptFunction::kRunRegisterCount == ActionRun::kLocalRegisterCount, "a frame without a file uses the run's");
[[gnu::always_inline]] inline bool ActionRun::calleeKeptTableServes(const CallFrame& callee) {
  InterpreterState& state = m_state;
  const auto& function = *static_cast<const ScriptFunction*>(callee.function.get());
  const KeptDecodeTable* kept = function.keptDecodeTable();
  if (kept == nullptr) return false;
  assert(callee.kind != FrameKind::kTimeline && callee.tryRecords.get() == nullptr);
  assert(m_context.runningVersion() == m_version && m_version == callee.version);
  assert(callee.constantPool.get() == function.constantPool());
  assert(callee.registerCount == (function.isVersion2() ? function.registerCount() : 0));
  const ScopeLink* chain = callee.chainAsIs();
  if (m_context.scriptAborted() || state.unwindState != 0 || (chain != nullptr && !chain->isPermanent()) ||
      m_code != kept->body() || kept->end() != m_end) {
    return false;
  }
  // readyKeptTable serves no table under any disabled guard.
  if (state.disabledGuard != InterpreterState::DisabledGuard::kNone) {
    return state.disabledGuard == InterpreterState::DisabledGuard::kCalleeKeptContext;
  }
  return function.keptCallVersion() == m_version;
}

ActionRun::CallStep ActionRun::runCallByName(int32_t position, int32_t* after, InlineStop* stop) {
  InterpreterState& state = m_state;
  // runCallStepInCycle's steps for the opcode, in its order.
  guardStep(position);
  CallRequest request;
  popCallByName(&request);
  CallFrame* callee = callFunctionInline(state, request);
  if (m_record->code() == nullptr) m_recordPurged = true;
  const int32_t next = position + 1;
  state.instructionCounter = static_cast<uint16_t>(state.instructionCounter + 1);
  if (callee == nullptr) {
    // A native call, or a call that called nothing.
    *after = next;
    if (state.instructionCounter == 0) {
      *stop = InlineStop::kTimeCheck;
      return CallStep::kStop;
    }
    if (loopFlagSet() || needsPositionChecks(*m_frame, state)) {
      *stop = InlineStop::kChecksDue;
      return CallStep::kStop;
    }
    return CallStep::kSamePart;
  }
  // The pushed frame's loop flags (afterCall) are set only where the step
  // stops short of the callee's entry, which then falls to the loop.
  if (state.instructionCounter == 0 || m_recordPurged || m_context.scriptAborted()) {
    afterCall(true);
    *after = next;
    *stop = state.instructionCounter == 0 ? InlineStop::kTimeCheck : InlineStop::kChecksDue;
    return CallStep::kStop;
  }
  // The cycle's end: the action resumes after the call opcode.
  m_position = next;
  m_record->advance(next);
  // enterCalleeInline for the frame just set up: the callee's record is
  // its frame's own, alone in its queue, with the body's code (never null)
  // and no special id (a reset or a new record has none).
  ActionRecord& body = callee->callRecord();
  assert(body.hasCode() && body.specialId() == ActionRecord::kNoSpecialId);
  if (state.disabledGuard != InterpreterState::DisabledGuard::kReusedFrameRecord &&
      runsAsRunning(body, m_record->target(), m_record->codeHolder() == ActionRecord::CodeHolder::kFunctionCopy,
                    true)) {
    startInlinePart(*callee, body, PartStart::kCalleeSetUp);
    return calleeKeptTableServes(*callee) ? CallStep::kKeptPart : CallStep::kNewPart;
  }
  // The entry declines (or, under the guard, takes its general steps).
  afterCall(true);
  if (!enterCalleeInline()) {
    if (m_frame != m_entryFrame) m_leftInlineFrames = true;
    *after = next;
    *stop = InlineStop::kLeft;
    return CallStep::kStop;
  }
  return CallStep::kNewPart;
}

void ActionRun::opCallMethod(Instruction& instruction) {
  const ScriptValue name = pop();
  ScriptObject* object = toObject(pop());
  const int32_t count = argumentCountFrom(m_state, popNumber());
  if (object == nullptr) {
    for (int32_t index = 0; index < count; ++index) (void)pop();
    push(ScriptValue::undefined());
    return;
  }
  CallRequest request;
  request.object = object;
  request.name = name.isUndefined() ? ScriptValue::undefined() : toAtom(name);
  request.argumentCount = count;
  // The call belongs to the clip the object stands for, else to the target.
  request.clip = object->attachedClip() != nullptr ? object->attachedClip() : targetClip();
  request.clipObject = object->attachedClip() != nullptr ? object : targetObject();
  request.construct = instruction.opcode == ActionOpcode::kNewMethod;
  afterCall(ActionInterpreter::callFunction(m_state, request));
}

// ---------------------------------------------------------------------------
// Function definitions
// ---------------------------------------------------------------------------

void ActionRun::opDefineFunction(Instruction& instruction) {
  const FunctionDefinitionReader::Form form = instruction.opcode == ActionOpcode::kDefineFunction2
                                                  ? FunctionDefinitionReader::Form::kVersion2
                                                  : FunctionDefinitionReader::Form::kPlain;
  // A name or a parameter that does not end inside the operand, or a code
  // size field cut off, makes the definition unreadable: nothing is defined.
  const int32_t nameLength = boundedTextLength(instruction.operand, 0, instruction.length);
  FunctionDefinitionReader reader;
  if (nameLength < 0 || instruction.length < instruction.declared ||
      !reader.read(instruction.operand + nameLength, instruction.length - nameLength, form)) {
    return;
  }
  // A body longer than the bytes left is cut to them.
  const int32_t left = m_end - instruction.next > 0 ? m_end - instruction.next : 0;
  const int32_t bodyLength = reader.codeSize() < left ? reader.codeSize() : left;
  const uint8_t* definition = instruction.operand + nameLength;
  const int32_t definitionLength = instruction.length - nameLength + bodyLength;
  instruction.next += bodyLength;
  ScriptObject* prototype = m_context.newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptFunction* function = ScriptFunction::create(m_context);
  if (prototype == nullptr || function == nullptr) return;
  makeInstanceOf(m_state, function, m_state.names().functionClassName, PrototypeLinkVisibility::kHiddenBelowVersion6);
  makeInstanceOf(m_state, prototype, m_state.names().objectClassName, PrototypeLinkVisibility::kVisible);
  ScriptValue functionValue;
  functionValue.setObject(function);
  ScriptValue prototypeValue;
  prototypeValue.setObject(prototype);
  (void)prototype->put(m_state.names().constructorName, functionValue, kAttributesHidden);
  (void)function->put(m_state.names().prototypeName, prototypeValue, kAttributesHidden);
  // The new function keeps the frame's chain, and with it the local object,
  // which its calls may then read after this frame is gone.
  if (m_frame->deferredLocals != 0) giveDeferredLocals(m_state, *m_frame);
  m_frame->noteChainSaved();
  const int32_t origin = static_cast<int32_t>(definition - m_code);
  // Extra operand bytes after the code size are skipped: the body starts
  // where the operand ends.
  const int32_t bodyOffset = instruction.length - nameLength;
  if (!function->setDefinition(definition, definitionLength, bodyOffset, origin, m_frame->constantPool.get(),
                               m_record->target(), m_version, m_frame->chain(), form)) {
    return;
  }
  if (nameLength == 1) {
    push(functionValue);
    return;
  }
  const ScriptValue name = m_context.atoms().internBytes(reinterpret_cast<const char*>(instruction.operand), m_version);
  if (m_version >= 6 && m_frame->isFunctionContext() && m_frame->ownsQueue() && m_state.runningStartUpCode == 0) {
    prepareArgumentsLookup(m_state, name, m_version);
    if (ScriptObject* local = m_frame->localObjectIfAny()) (void)local->put(name, functionValue, kAttributeDontDelete);
    return;
  }
  setVariable(name, functionValue);
}
