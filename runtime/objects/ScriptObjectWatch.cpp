// ScriptObject: watch callbacks, getter/setter records and the clip-event handler mask.
#include <cassert>

#include "runtime/context/ScriptContext.h"
#include "runtime/text/AtomMap.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"
#include "runtime/objects/WatchRecord.h"

namespace {

// Keeps one WatchRecord per name in an object's watch map, where a watch callback and a
// getter/setter pair share the record. watch and addGetterSetter make the map on first use and
// mark the property's slot as watched; unwatch and removeAccessorRecord drop record and mark once
// the other half is unused too. callWatch runs the callback while a value is being stored and lets
// its result replace that value. The last two methods combine event-handler bits along the
// prototype chain, under the same link limit as the old-value search in callWatch.
bool isNonEmptyAtom(ScriptValue name) {
  name = name.unwrapped();
  return name.isAtom() && name.objectPointer() != nullptr &&
         static_cast<ScriptString*>(name.objectPointer())->length() > 0;
}

}  // namespace

// Matches the name by putComparison(), so the running rules for puts decide which record belongs
// to a spelling. Null means no map or no record.
WatchRecord* ScriptObject::findWatchRecord(ScriptValue name) {
  const AtomMap* map = m_extra.get()->watchMap.get();
  void* record = nullptr;
  if (map == nullptr || !map->find(name, putComparison(), &record)) return nullptr;
  return static_cast<WatchRecord*>(record);
}

void ScriptObject::callWatch(WatchRecord* record, const PropertySlot& slot, ScriptValue* value,
                             OldValueLookup oldValueLookup) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr || record == nullptr || record->isBlocked()) return;
  if (owner->toCallable(record->callback()) == nullptr) return;
  const ScriptValue name = slot.keyValue();
  ScriptValue oldValue = slot.value().unwrapped();
  // The prototypes are searched only when the own value is undefined and the caller asked for it.
  // The first prototype that has the slot ends the search, even if its value is undefined too.
  if (oldValueLookup == OldValueLookup::kInherited && oldValue.isUndefined()) {
    ScriptObject* prototype = prototypeOf();
    for (int32_t links = 0; prototype != nullptr; ++links) {
      if (links >= kMaxPrototypeLinks) {
        owner->setScriptAbort();
        break;
      }
      if (PropertySlot* inherited = prototype->findOwnSlotForPut(name)) {
        oldValue = inherited->value().unwrapped();
        break;
      }
      prototype = prototype->prototypeOf();
    }
  }
  // The arguments, in call order: the name, the old value, the incoming
  // value and the user data.
  const ScriptValue arguments[4] = {name, oldValue, *value, record->userData()};
  // The version is read once, so that enter and leave touch the same guard even if the callback
  // changes the running version. The slot is not read after the call, because a callback may put
  // properties and so move the slots.
  const int version = owner->runningVersion();
  record->enter(version);
  ScriptValue result;
  const bool ran = owner->callFunction(record->callback(), this, arguments, 4, &result);
  record->leave(version);
  // What the callback returned is what gets stored (a callback that could
  // not run leaves the incoming value).
  if (ran) *value = result;
}

bool ScriptObject::watch(ScriptValue name, ScriptValue callback, ScriptValue userData, NameComparison match) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr || !isNonEmptyAtom(name) || owner->toCallable(callback) == nullptr) return false;
  AtomMap* map = m_extra.get()->watchMap.get();
  if (map == nullptr) {
    map = AtomMap::newWatchMap(collector());
    if (map == nullptr) return false;
    setWatchMap(map);
    // Reading the map back shows whether the object really took it; without this check a record
    // could go into a map that the object does not hold.
    if (m_extra.get()->watchMap.get() != map) return false;
  }
  void* found = nullptr;
  if (map->find(name, match, &found)) {
    // A second watch on the name replaces callback and user data in place and leaves an accessor
    // pair in the record untouched.
    static_cast<WatchRecord*>(found)->setWatch(callback, userData);
  } else {
    WatchRecord* record = WatchRecord::create(collector(), callback, userData);
    if (record == nullptr || !map->insert(name, record, match)) return false;
  }
  // A name without a property yet gets its record but no mark here, and the watch still succeeds.
  if (PropertySlot* slot = findPropertyNamed(name)) (void)slot->addAttributes(collector(), kAttributeWatched);
  return true;
}

bool ScriptObject::unwatch(ScriptValue name) {
  AtomMap* map = m_extra.get()->watchMap.get();
  if (map == nullptr || !isNonEmptyAtom(name)) return false;
  void* found = nullptr;
  if (!map->find(name, putComparison(), &found)) return false;
  auto* record = static_cast<WatchRecord*>(found);
  if (!record->getter().isUndefined()) {
    // The record also serves a getter: the watch goes, the accessor and
    // its mark stay.
    record->setWatch(ScriptValue::undefined(), ScriptValue::undefined());
    return true;
  }
  if (PropertySlot* slot = findPropertyNamed(name)) slot->removeAttributes(kAttributeWatched);
  (void)map->remove(name, putComparison());
  return true;
}

bool ScriptObject::addGetterSetter(ScriptValue name, ScriptValue getter, ScriptValue setter, uint32_t flags) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr || !isNonEmptyAtom(name) || owner->toCallable(getter) == nullptr) return false;
  // Null is the one setter accepted without being callable; the getter has no such exception.
  if (!setter.isNull() && owner->toCallable(setter) == nullptr) return false;
  PropertySlot* slot = findPropertyNamed(name);
  if (slot == nullptr) {
    slot = put(name, ScriptValue::undefined(), kPutNoInheritedSetter);
    if (slot == nullptr) return false;
  }
  (void)slot->addAttributes(collector(), flags | kAttributeWatched);
  AtomMap* map = m_extra.get()->watchMap.get();
  if (map == nullptr) {
    map = AtomMap::newWatchMap(collector());
    if (map == nullptr) return false;
    setWatchMap(map);
    if (m_extra.get()->watchMap.get() != map) return false;
  }
  void* found = nullptr;
  WatchRecord* record = nullptr;
  if (map->find(name, putComparison(), &found)) {
    record = static_cast<WatchRecord*>(found);
  } else {
    // The undefined callback is what later lets clearAccessors report that nothing else uses the
    // record.
    record = WatchRecord::create(collector(), ScriptValue::undefined(), ScriptValue::undefined());
    if (record == nullptr || !map->insert(name, record, putComparison())) return false;
  }
  record->setAccessors(getter, setter);
  setFlag(kFlagHasAccessors);
  return true;
}

bool ScriptObject::defineStandardAccessor() {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return false;
  // The property is put first, so addGetterSetter finds a slot; with flags 0 it adds just the
  // watched mark.
  if (put(owner->accessorName(), ScriptValue::undefined(), 0) == nullptr) return false;
  ScriptValue getter;
  ScriptValue setter;
  getter.setObject(owner->accessorGetter());
  setter.setObject(owner->accessorSetter());
  return addGetterSetter(owner->accessorName(), getter, setter, 0);
}

void ScriptObject::removeAccessorRecord(ScriptValue name) {
  AtomMap* map = m_extra.get()->watchMap.get();
  void* found = nullptr;
  if (map == nullptr || !map->find(name, putComparison(), &found)) return;
  // The getter and setter are gone after this call either way; a remaining callback keeps the
  // record and the slot's mark.
  if (!static_cast<WatchRecord*>(found)->clearAccessors()) return;
  if (PropertySlot* slot = findPropertyNamed(name)) slot->removeAttributes(kAttributeWatched);
  (void)map->remove(name, putComparison());
}

// ---------------------------------------------------------------------------
// Clip-event handler mask
// ---------------------------------------------------------------------------

uint32_t ScriptObject::computeEventHandlerMask() {
  // A clip's face takes the clip's movie version and definition kind into
  // account; those join this when clips have script faces.
  ScriptContext* owner = scriptContext();
  uint32_t mask = m_eventMask;
  ScriptObject* prototype = prototypeOf();
  for (int32_t links = 0; prototype != nullptr; ++links) {
    // Ends a looped chain as well as a very long one. The bits gathered so far are still returned:
    // own 1 and a prototype's 4 give 5.
    if (links >= kMaxPrototypeLinks) {
      if (owner != nullptr) owner->setScriptAbort();
      break;
    }
    mask |= prototype->m_eventMask;
    prototype = prototype->prototypeOf();
  }
  return mask;
}

uint32_t ScriptObject::eventHandlerMask() {
  ScriptContext* owner = scriptContext();
  // Without a context, or with its handlers flag off, inherited bits are left out and no prototype
  // is visited.
  return owner != nullptr && owner->handlersFlag() ? computeEventHandlerMask() : m_eventMask;
}
