// ActionInterpreter's names: atoms of values, property and member reads
// (version-hidden slots, super objects, getters, the resolve handler), the
// scope list and the variable reads, writes and deletes along it, primitive
// wrapping, and calls made for a value.
#include "movie/ActionQueue.h"
#include "movie/ClipReference.h"
#include "movie/MovieInstance.h"
#include "movie/Player.h"
#include "runtime/ActionInterpreterRun.h"
#include "runtime/AtomTable.h"
#include "runtime/ScriptStringRef.h"
#include "runtime/WatchRecord.h"

namespace {

constexpr uint32_t kAttributesHidden = kAttributeDontEnum | kAttributeDontDelete;  // 3

// Whether a slot's version attributes hide it from code of version.
bool hiddenForVersion(const PropertySlot& slot, int version) {
  if (version < 6 && slot.hasAttribute(kAttributeHiddenBelow6)) return true;
  if (version >= 6 && slot.hasAttribute(kAttributeHiddenFrom6)) return true;
  if (version < 7 && slot.hasAttribute(kAttributeHiddenBelow7)) return true;
  return version < 8 && slot.hasAttribute(kAttributeHiddenBelow8);
}

// The slot of name on object itself that code of version sees, or null.
PropertySlot* visibleOwnSlot(ScriptObject& object, ScriptValue name, int version) {
  PropertySlot* slot = object.findSlot(name, nameComparisonForVersion(version));
  return slot != nullptr && !hiddenForVersion(*slot, version) ? slot : nullptr;
}

bool isCallableValue(Player& player, ScriptValue value) { return player.toCallable(value) != nullptr; }

// The getter of an accessor slot, called on self when it is not already
// running; false when the slot has no getter to call (its value stands).
bool callGetter(InterpreterState& state, ScriptObject& holder, ScriptValue name, ScriptObject* self, int version,
                ScriptValue* value) {
  WatchRecord* record = holder.findWatchRecord(name);
  if (record == nullptr || record->isBlocked() || !isCallableValue(state.player(), record->getter())) return false;
  record->enter(version);
  (void)ActionInterpreter::callForValue(state, record->getter(), self, nullptr, 0, value);
  record->leave(version);
  return true;
}

// Members of an object that stands for a clip, found when no own property
// is: the special names, level targets, children by instance name and the
// display properties (which are not available yet).
bool readClipMember(InterpreterState& state, ScriptObject& object, ScriptValue name, int version,
                    ScriptValue* value) {
  return object.attachedClip() != nullptr && readClipSpecialMember(state, object, name, version, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Atoms and property reads
// ---------------------------------------------------------------------------

ScriptObject* objectOfValue(ScriptValue value) {
  value = value.unwrapped();
  if (value.isObject()) return static_cast<ScriptObject*>(value.countedObject());
  // A clip reference names its clip's object while the current code may reach it.
  if (ClipReferenceRecord* record = value.clipReferenceRecord()) return record->resolve(ReferenceAccess::kCheck);
  return nullptr;
}

ScriptValue valueToAtom(Player& player, ScriptValue value, int version) {
  value = value.unwrapped();
  if (value.isAtom()) return value;
  if (value.isString()) return player.atoms().internString(*value.stringRef().get());
  if (value.isNumber()) return player.atoms().internNumber(value.numberValue(), version);
  return player.atoms().internString(*player.valueToScriptString(value).get());
}

bool lookUpProperty(Player& player, ScriptObject* object, ScriptValue name, int version, ScriptValue* value,
                    int32_t* depth) {
  int32_t links = 0;
  for (ScriptObject* holder = object; holder != nullptr; holder = holder->prototypeOf()) {
    if (PropertySlot* slot = visibleOwnSlot(*holder, name, version)) {
      *value = slot->value().unwrapped();
      if (depth != nullptr) *depth = links;
      return true;
    }
    if (++links > kMaxPrototypeLinks) {
      player.setScriptAbort();
      break;
    }
  }
  *value = ScriptValue::undefined();
  return false;
}

bool readMember(InterpreterState& state, ScriptObject* object, ScriptValue name, int version, ResolveHandler resolve,
                ScriptValue* value, int32_t* depth) {
  Player& player = state.player();
  *value = ScriptValue::undefined();
  // A super object wraps its real object once for the method's own level
  // and once more for every prototype link the method was found above its
  // this: its members come from as many links above the real object.
  int32_t wraps = 0;
  ScriptObject* self = object;
  while (self != nullptr && self->proxyTarget() != nullptr && wraps <= kMaxPrototypeLinks) {
    self = self->proxyTarget();
    wraps += 1;
  }
  ScriptObject* holder = self;
  for (int32_t step = 0; step < wraps && holder != nullptr; ++step) holder = holder->prototypeOf();
  ScriptValue resolver;
  for (int32_t links = 0; holder != nullptr; ++links) {
    if (links > kMaxPrototypeLinks) {
      player.setScriptAbort();
      return false;
    }
    if (PropertySlot* slot = visibleOwnSlot(*holder, name, version)) {
      if (depth != nullptr) *depth = wraps + links;
      if (slot->hasWatchRecord() && callGetter(state, *holder, name, self, version, value)) return true;
      *value = slot->value().unwrapped();
      return true;
    }
    if (version >= 5 && readClipMember(state, *holder, name, version, value)) return true;
    if (resolve == ResolveHandler::kAllowed && resolver.isUndefined()) {
      if (PropertySlot* slot = holder->findResolverSlot()) resolver = slot->value().unwrapped();
    }
    holder = holder->prototypeOf();
  }
  // Nothing found: the resolve handler, called on this with the name, gives the value.
  if (!isCallableValue(player, resolver)) return false;
  if (depth != nullptr) *depth = 0;
  (void)ActionInterpreter::callForValue(state, resolver, self, &name, 1, value);
  return true;
}

bool ActionInterpreter::callForValue(InterpreterState& state, ScriptValue function, ScriptObject* thisObject,
                                     const ScriptValue* arguments, int32_t argumentCount, ScriptValue* result) {
  *result = ScriptValue::undefined();
  const int32_t base = state.valueStack().top();
  // Arguments go on the stack last first, so that the first is on top.
  for (int32_t index = argumentCount - 1; index >= 0; --index) {
    if (!state.push(arguments[index])) {
      state.cutValueStack(base);
      return false;
    }
  }
  CallRequest request;
  request.object = thisObject;
  request.function = function;
  request.argumentCount = argumentCount;
  callAndRun(state, request);
  // A call whose frame could not run (script stopped) leaves no result.
  if (state.valueStack().top() > base) *result = state.pop();
  state.cutValueStack(base);
  return !state.player().scriptAborted();
}

// ---------------------------------------------------------------------------
// Primitive wrapping
// ---------------------------------------------------------------------------

ScriptObject* wrapPrimitive(InterpreterState& state, ScriptValue value) {
  value = value.unwrapped();
  if (ScriptObject* object = objectOfValue(value)) return object;
  const InterpreterState::Names& names = state.names();
  ScriptValue className;
  if (value.isNumber()) {
    className = names.numberClassName;
  } else if (value.isString()) {
    className = names.stringClassName;
  } else if (value.typeCode() == ValueType::kBoolean) {
    className = names.booleanClassName;
  } else {
    // Undefined and null have no object; clip references get theirs from the clip model.
    return nullptr;
  }
  ScriptObject* global = state.globalObject();
  if (global == nullptr || state.player().scriptAborted()) return nullptr;
  // The class is called on the global object as a constructor with the value.
  const int32_t base = state.valueStack().top();
  if (!state.push(value)) return nullptr;
  CallRequest request;
  request.object = global;
  request.name = className;
  request.argumentCount = 1;
  request.construct = true;
  ActionInterpreter::callAndRun(state, request);
  ScriptObject* wrapper = state.valueStack().top() > base ? objectOfValue(state.pop()) : nullptr;
  state.cutValueStack(base);
  return wrapper;
}

// ---------------------------------------------------------------------------
// The scope list and variables
// ---------------------------------------------------------------------------

int32_t scopeList(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject,
                  ScriptObject* (&entries)[ScopeLink::kMaxScopeLinks]) {
  int32_t count = 0;
  if (frame != nullptr && frame->legacy != 0) {
    if (clipObject != nullptr) entries[count++] = clipObject;
    return count;
  }
  ScopeLink* chain = frame != nullptr ? frame->scopeChain.get() : nullptr;
  if (chain == nullptr) {
    if (clipObject != nullptr) entries[count++] = clipObject;
    if (ScriptObject* global = state.globalObject()) entries[count++] = global;
    return count;
  }
  // A link whose object went away is skipped.
  for (ScopeLink* link = chain; link != nullptr && count < ScopeLink::kMaxScopeLinks; link = link->next()) {
    if (ScriptObject* object = link->object()) entries[count++] = object;
  }
  // The entry before the last is the timeline's target clip: a lookup made
  // for another clip (a set-target override) looks there instead. The
  // hidden global clip is excepted once clips exist.
  if (count >= 3 && clipObject != nullptr) entries[count - 2] = clipObject;
  return count;
}

bool lookUpVariable(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject, ScriptValue name,
                    int version, ScriptValue* value, ScriptObject** holder, VariableAccess access) {
  Player& player = state.player();
  *value = ScriptValue::undefined();
  prepareArgumentsLookup(state, name, version);
  // Slash paths and path:name pairs resolve through clips before the scope
  // entries are read by name.
  ScriptObject* entries[ScopeLink::kMaxScopeLinks];
  int32_t count = scopeList(state, frame, clipObject, entries);
  if (access == VariableAccess::kRestricted) {
    // Entries that the running code may not reach are left out.
    int32_t kept = 0;
    for (int32_t index = 0; index < count; ++index) {
      if (player.isSameDomainAsNode(entries[index], 0)) entries[kept++] = entries[index];
    }
    count = kept;
  }
  bool isPath = false;
  if (lookUpPathVariable(state, entries, count, clipObject, name, version, value, holder, &isPath)) return true;
  if (isPath) {
    *value = ScriptValue::undefined();
    return false;
  }
  for (int32_t index = 0; index < count; ++index) {
    if (readMember(state, entries[index], name, version, ResolveHandler::kSkipped, value, nullptr)) {
      if (holder != nullptr) *holder = entries[index];
      return true;
    }
    if (player.scriptAborted()) break;
  }
  *value = ScriptValue::undefined();
  return false;
}

namespace {

// Whether a prototype of object that holds accessors has a setter for name.
bool inheritsSetter(Player& player, ScriptObject& object, ScriptValue name, int version) {
  int32_t links = 0;
  for (ScriptObject* link = object.prototypeOf(); link != nullptr; link = link->prototypeOf()) {
    if (++links > kMaxPrototypeLinks) {
      player.setScriptAbort();
      return false;
    }
    if (!link->hasFlag(ScriptObject::kFlagHasAccessors)) continue;
    PropertySlot* slot = visibleOwnSlot(*link, name, version);
    if (slot == nullptr || !slot->hasWatchRecord()) continue;
    WatchRecord* record = link->findWatchRecord(name);
    if (record != nullptr && isCallableValue(player, record->setter())) return true;
  }
  return false;
}

// Whether code of version may store into a scope entry: the entry runs
// under the current security context or one of the same owner; code and
// entry both come from movies below version 6; or the access test allows it.
bool mayWriteTo(Player& player, const ScriptObject& entry, int version) {
  if (player.isSameDomainAsNode(&entry, 1)) return true;
  const MovieInstance* clip = entry.attachedClip();
  return version < 6 && (clip == nullptr || clip->version() < 6);
}

}  // namespace

void assignVariable(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject, ScriptValue name,
                    int version, ScriptValue value) {
  Player& player = state.player();
  prepareArgumentsLookup(state, name, version);
  ScriptObject* entries[ScopeLink::kMaxScopeLinks];
  const int32_t count = scopeList(state, frame, clipObject, entries);
  if (assignPathVariable(state, entries, count, name, version, value)) return;
  // New variables go to the entry before the global object (the target
  // clip, also inside functions); an entry nearer the front takes the store
  // when it has the variable itself or inherits a setter for it. The access
  // test, bound text fields and display properties join with the clips.
  for (int32_t index = 0; index < count; ++index) {
    ScriptObject& entry = *entries[index];
    if (!mayWriteTo(player, entry, version)) continue;
    if (index >= count - 2 || visibleOwnSlot(entry, name, version) != nullptr ||
        inheritsSetter(player, entry, name, version)) {
      (void)entry.put(name, value, 0);
      return;
    }
    if (player.scriptAborted()) return;
  }
}

bool deleteVariable(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject, ScriptValue name,
                    int version) {
  prepareArgumentsLookup(state, name, version);
  ScriptObject* entries[ScopeLink::kMaxScopeLinks];
  const int32_t count = scopeList(state, frame, clipObject, entries);
  for (int32_t index = 0; index < count; ++index) {
    if (visibleOwnSlot(*entries[index], name, version) != nullptr) return entries[index]->deleteProperty(name);
  }
  return false;
}

void makeInstanceOf(InterpreterState& state, ScriptObject* object, ScriptValue className, bool hidden) {
  Player& player = state.player();
  ScriptValue classValue;
  ScriptObject* global = state.globalObject();
  if (object == nullptr || global == nullptr) return;
  if (!lookUpProperty(player, global, className, 6, &classValue, nullptr)) return;
  ScriptObject* classObject = objectOfValue(classValue);
  ScriptValue prototype;
  if (classObject == nullptr ||
      !lookUpProperty(player, classObject, state.names().prototypeName, 6, &prototype, nullptr) ||
      !prototype.isObject()) {
    return;
  }
  (void)object->put(state.names().constructorName, classValue, kAttributesHidden);
  (void)object->setPrototypeLink(prototype, hidden ? kAttributeHiddenBelow6 : 0);
}
