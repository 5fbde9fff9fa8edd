// ScriptObject: putting and deleting properties, making room for slots,
// the prototype link and element moves.
#include <cassert>

#include "runtime/context/ScriptContext.h"
#include "runtime/text/AtomMap.h"
#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/values/NumberText.h"
#include "runtime/objects/PropertyIndexTable.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"
#include "runtime/objects/WatchRecord.h"

namespace {

// Block kind of slot arrays (bookkeeping only); as in ScriptObject.cpp.
constexpr uint32_t kSlotArrayKind = 8;

// The cast checks nothing, so the value must already be known to hold a string; the callers here
// test for an atom or a string key first, or have found a slot by that name.
ScriptString* atomStringOf(ScriptValue name) { return static_cast<ScriptString*>(name.unwrapped().objectPointer()); }

// Gate for put and appendNewSlot: a number, an undefined name, a null pointer or the empty string
// is refused here, so the code behind it can read the name's units freely.
bool isNonEmptyAtom(ScriptValue name) {
  name = name.unwrapped();
  return name.isAtom() && name.objectPointer() != nullptr && atomStringOf(name)->length() > 0;
}

// The first two units of a name (0 past its end).
char16_t unitAt(ScriptString* string, int32_t index) {
  ScriptString::Units units = string->units();
  // A one-unit name such as "o" gives 0 for index 1, so the two-unit prefix test in deleteProperty
  // fails for it without reading past the end.
  return index < units.length ? units.units[index] : u'\0';
}

}  // namespace

// The running context decides whether names match by case; an object without a context falls back
// to exact matching.
NameComparison ScriptObject::putComparison() const {
  const ScriptContext* owner = scriptContext();
  return owner != nullptr ? owner->activeNameComparison() : NameComparison::kExact;
}

// One matching rule serves the object itself, the prototypes walked by findInheritedAccessor and
// the second lookup in runWatchAndSetter, so all three agree on which slot a name means.
PropertySlot* ScriptObject::findOwnSlotForPut(ScriptValue name) {
  return putComparison() == NameComparison::kExact ? findSlotExact(name) : findSlot(name, NameComparison::kIgnoreCase);
}

bool ScriptObject::clipVanished() const {
  // Only a clip's script face can lose its clip during a callback; the
  // clip-reference test joins this when clips have script faces.
  return false;
}

// ---------------------------------------------------------------------------
// put
// ---------------------------------------------------------------------------

PropertySlot* ScriptObject::put(ScriptValue name, ScriptValue value, uint32_t flags) {
  name = name.unwrapped();
  if (!isNonEmptyAtom(name)) return nullptr;
  ScriptContext* owner = scriptContext();
  if (owner != nullptr && !owner->isSameDomainAsNode(this, 1)) return nullptr;
  // Runs before the lookup below, so a change it makes to the array's slots cannot leave put
  // holding an outdated slot pointer.
  if (m_kind == ObjectKind::kArray) keepArrayLength(name, value);

  ScriptValue incoming = value.unwrapped();
  bool inherited = false;
  bool isNew = false;
  WatchRecord* inheritedRecord = nullptr;
  // The object whose slot array contains the slot: this one, or the prototype on which an
  // inherited accessor was found.
  ScriptObject* holder = this;
  PropertySlot* slot = findOwnSlotForPut(name);
  if (slot != nullptr) {
    if (slot->isReadOnly() && (flags & kPutOverrideReadOnly) == 0) return nullptr;
  } else {
    // The name is new here, so there is no read-only slot to override, and the bit must not reach
    // appendSlot, which takes the low 16 bits of flags as attributes.
    flags &= ~uint32_t{kPutOverrideReadOnly};
    if ((flags & kPutNoInheritedSetter) == 0) {
      // Asked before anything is appended: when a prototype has an accessor for the name, this
      // object gets no slot of its own.
      slot = findInheritedAccessor(name, &inheritedRecord, &holder);
      if (slot != nullptr) inherited = true;
    }
    if (slot == nullptr) {
      // appendSlot writes at m_count without a bounds check, so room must be made first; a failure
      // leaves the object without the new property.
      if (!makeRoom()) return nullptr;
      slot = appendSlot(name, flags);
      if (slot == nullptr) return nullptr;
      isNew = true;
    }
  }
  // This can hold for a slot appended a moment ago too, because appendSlot marks it when the watch
  // map already has a record for the name.
  if (slot->hasWatchRecord()) {
    // The watch callback may replace incoming, and the callbacks may move slots, so the old slot
    // pointer is given up for the returned one. Null ends the put with nothing stored here.
    slot = runWatchAndSetter(slot, holder, name, &incoming, isNew, &inherited, inheritedRecord);
    if (slot == nullptr) return nullptr;
  }
  clearVersionBits(*slot, flags);
  // For an inherited accessor the slot belongs to the prototype and the setter has already been
  // offered the value; storing here would change the prototype for every object that shares it.
  if (!inherited) {
    storeSlotValue(*slot, incoming);
    slot->removeAttributes(kAttributeHiddenFrom6);
  }
  applyNameEffects(*slot, name);
  // A clip's variable that a text field shows is recorded for the field.
  if (owner != nullptr) slot = owner->noteClipVariableStored(*this, slot, name);
  return slot;
}

// Does no search, so the caller must know the name is absent, or the object ends up with two slots
// for it. Watches, setters and name effects are not run either.
PropertySlot* ScriptObject::appendNewSlot(ScriptValue name, ScriptValue value) {
  name = name.unwrapped();
  if (!isNonEmptyAtom(name) || !makeRoom()) return nullptr;
  PropertySlot* slot = appendSlot(name, 0);
  if (slot != nullptr) storeSlotValue(*slot, value.unwrapped());
  return slot;
}

// A put from an older script makes the property visible to it again, except for bits the caller
// asks for in flags. With flags 0, version 5 clears all three bits, versions 6 and 7 clear only
// the below-8 bit, and version 8 clears none.
void ScriptObject::clearVersionBits(PropertySlot& slot, uint32_t flags) {
  const ScriptContext* owner = scriptContext();
  const int version = owner != nullptr ? owner->runningVersion() : 8;
  uint32_t cleared = 0;
  if (version < 6) {
    if ((flags & kAttributeHiddenBelow6) == 0) cleared |= kAttributeHiddenBelow6;
    if ((flags & kAttributeHiddenBelow7) == 0) cleared |= kAttributeHiddenBelow7;
  }
  if (version < 8 && (flags & kAttributeHiddenBelow8) == 0) cleared |= kAttributeHiddenBelow8;
  if (cleared != 0) slot.removeAttributes(cleared);
}

// An accessor defined on a prototype receives puts of names the object
// does not hold itself.
PropertySlot* ScriptObject::findInheritedAccessor(ScriptValue name, WatchRecord** record, ScriptObject** holder) {
  // The walk starts above the object itself, since put has already searched its own slots. When
  // nothing is found, record and holder keep the values put gave them.
  ScriptObject* prototype = prototypeOf();
  // Most objects written to have no prototype: the version is read only
  // for a chain to walk.
  if (prototype == nullptr) return nullptr;
  ScriptContext* owner = scriptContext();
  const int version = owner != nullptr ? owner->runningVersion() : 8;
  for (int32_t links = 0; prototype != nullptr; ++links) {
    // Prototype links can form a loop, which would otherwise keep this walk going forever;
    // reaching the limit aborts the script instead.
    if (links >= kMaxPrototypeLinks) {
      if (owner != nullptr) owner->setScriptAbort();
      return nullptr;
    }
    if (prototype->hasFlag(kFlagHasAccessors)) {
      PropertySlot* slot = prototype->findOwnSlotForPut(name);
      WatchRecord* found = slot != nullptr ? prototype->findWatchRecord(name) : nullptr;
      // A record without a getter, such as a plain watch, does not take over the put, and neither
      // does an accessor hidden below 8 when the version is lower. In both cases the walk goes on
      // to the next prototype.
      if (found != nullptr && !found->getter().isUndefined() && (!slot->isHiddenBelow8() || version >= 8)) {
        *record = found;
        *holder = prototype;
        return slot;
      }
    }
    prototype = prototype->prototypeOf();
  }
  return nullptr;
}

// The watch runs first and may change the value; the setter then receives the changed value; last,
// the slot is located again. The watch comes from this object's records, while the setter may come
// from the prototype's record passed in.
PropertySlot* ScriptObject::runWatchAndSetter(PropertySlot* slot, ScriptObject* holder, ScriptValue name,
                                              ScriptValue* value, bool isNew, bool* inherited,
                                              WatchRecord* record) {
  ScriptContext* owner = scriptContext();
  WatchRecord* ownRecord = findWatchRecord(name);
  // For a property of its own, watch and setter live in the same record. For an inherited one the
  // passed record is kept, and ownRecord may still be a watch set on this object.
  if (!*inherited) record = ownRecord;
  // Script below version 8 that writes to an accessor hidden from it replaces the accessor with
  // plain data, so both functions are dropped before the setter test and put stores the value.
  if (slot->isHiddenBelow8() && owner != nullptr && owner->runningVersion() < 8 && record != nullptr) {
    record->setAccessors(ScriptValue::undefined(), ScriptValue::undefined());
    slot->removeAttributes(kAttributeWatched);
    *inherited = false;
  }
  // The slot's place is remembered, not its address: callbacks may grow,
  // compact or delete the holder's properties.
  const PropertySlot* arrayBefore = holder->m_slots.get();
  const int32_t position = holder->positionOf(slot);
  // Read after the attribute removal above: the key word also carries attribute bits, so an
  // earlier reading could differ and look like a moved slot.
  const uintptr_t keyBefore = slot->keyWord();
  if (ownRecord != nullptr) {
    // A slot appended by this same put still holds undefined, so the old value reported to the
    // watch is looked up as an inherited one instead.
    callWatch(ownRecord, *slot, value, isNew ? OldValueLookup::kInherited : OldValueLookup::kOwnSlot);
    if (clipVanished()) return nullptr;
  }
  // A blocked record skips the call, and the put carries on with the slot as it stands. A setter
  // that is not callable is passed over in the same way.
  if (record != nullptr && !record->isBlocked() && owner != nullptr && owner->toCallable(record->setter()) != nullptr) {
    if (!callSetter(record, *value)) return nullptr;
  }
  // The capacity test must come before the array is indexed. Example: a callback deletes the slot
  // at position 2 and a compaction follows; the slot once at 5 is now at 4, the key at 5 no longer
  // matches, and the name is searched again. If the property itself was deleted, that search finds
  // nothing and put returns null.
  if (holder->m_slots.get() != arrayBefore || static_cast<uint32_t>(position) >= holder->m_capacity ||
      holder->m_slots.get()[position].keyWord() != keyBefore) {
    return holder->findOwnSlotForPut(name);
  }
  return &holder->m_slots.get()[position];
}

// The caller must have checked that a context exists. The setter runs with this object as its
// receiver even when the record belongs to a prototype, and its return value is discarded.
bool ScriptObject::callSetter(WatchRecord* record, ScriptValue value) {
  ScriptContext* owner = scriptContext();
  // Read once, so that leave gets the same version as enter even if the running version changes
  // during the call.
  const int version = owner->runningVersion();
  record->enter(version);
  ScriptValue result;
  const ScriptValue argument = value;
  (void)owner->callFunction(record->setter(), this, &argument, 1, &result);
  record->leave(version);
  result.clear();
  return !clipVanished();
}

// Must follow storeSlotValue, because the effects of the prototype and resolver names depend on
// the value now in the slot.
void ScriptObject::applyNameEffects(PropertySlot& slot, ScriptValue name) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return;
  // Only names starting "on" or "_" have effects; the units are read once.
  const ScriptString::Units units = atomStringOf(name)->units();
  const char16_t first = units.length > 0 ? units.units[0] : u'\0';
  if (first == u'o' && units.length > 1 && units.units[1] == u'n') {
    const int32_t index = owner->clipEventIndexForName(name);
    // The mask has 32 bits, so an index outside 0 to 31 has no place in it. Index 3, for example,
    // sets bit value 8; deleteProperty clears the same bit when the handler is deleted.
    if (index >= 0 && index < 32) {
      owner->setHandlersFlag();
      m_eventMask |= 1u << index;
    }
    return;
  }
  if (first != u'_') return;
  const ScriptValue stored = slot.value();
  if (atomsEqual(name, owner->prototypeName(), putComparison())) {
    if (stored.isObject()) {
      m_prototypeCache.store(stored.unwrapped());
      // The walk serves only to set the context's flag, so it is skipped once the flag is set. It
      // looks for event handlers already present on the new prototype chain, and the link limit
      // ends it on a looped chain.
      if (!owner->handlersFlag()) {
        ScriptObject* cache = prototypeCache();
        for (int32_t links = 0; cache != nullptr && links < kMaxPrototypeLinks; ++links) {
          if (cache->m_eventMask != 0) {
            owner->setHandlersFlag();
            break;
          }
          cache = cache->prototypeCache();
        }
      }
    } else {
      // A link that is not an object ends the chain, so the cached prototype must go as well.
      m_prototypeCache.clear();
    }
  }
  if (atomsEqual(name, owner->resolverName(), putComparison()) && stored.isObject()) setFlag(kFlagHasResolverObject);
}

// ---------------------------------------------------------------------------
// Room for slots
// ---------------------------------------------------------------------------

bool ScriptObject::makeRoom() {
  PropertySlot* slots = m_slots.get();
  if (slots == nullptr) return false;
  // m_count is the next append position, not the number of properties: deletions leave gaps below
  // it, and those are looked for only once the array has been used to its end.
  if (m_count < m_capacity) return true;
  uint32_t live = 0;
  for (uint32_t position = 0; position < m_capacity; ++position) {
    if (!slots[position].isEmpty()) live += 1;
  }
  const uint32_t oldCapacity = m_capacity;
  // Below three quarters full the array is compacted, otherwise doubled. With capacity 8, 5 live
  // slots give 20 < 24 and are compacted; 6 give 24 < 24, which is false, so the array grows to
  // 16.
  if (live * 4 < m_capacity * 3) {
    // Enough empty positions: close the gaps in place, keeping the order.
    uint32_t target = 0;
    for (uint32_t position = 0; position < m_capacity; ++position) {
      if (slots[position].isEmpty()) continue;
      if (target != position) slots[target].moveFrom(slots[position]);
      target += 1;
    }
    for (uint32_t position = target; position < m_capacity; ++position) {
      // Positions with no key word and no pointer in their value need no clearing; the rest are
      // emptied so that appends find clean places past the live slots.
      if (slots[position].keyWord() == 0 && !slots[position].value().carriesPointer()) continue;
      slots[position].clear(collector());
    }
  } else {
    // Doubling beyond half the 32-bit range would wrap. Either failure returns before any slot has
    // moved, so the object stays usable as it was.
    if (m_capacity > UINT32_MAX / 2 || !moveSlotsTo(m_capacity * 2)) return false;
  }
  m_count = live;
  m_lastHit = 0;
  // With no gaps the slots kept their positions, and the index, which records positions, is still
  // right. Otherwise it must be rebuilt, after m_count has been set, because rebuildIndex scans up
  // to that count.
  if (m_index.get() != nullptr && live != oldCapacity) rebuildIndex();
  return true;
}

// Moves the live slots, in order and without gaps, to a new array. newCapacity must be at least
// their number, as the copy loop does not check it. The caller must then set m_count and m_lastHit
// and rebuild the index where positions changed.
bool ScriptObject::moveSlotsTo(uint32_t newCapacity) {
  PropertySlot* slots = m_slots.get();
  void* block = collector().allocateArray(newCapacity, sizeof(PropertySlot), kAllocationScanned, kSlotArrayKind);
  if (block == nullptr) return false;
  auto* grown = static_cast<PropertySlot*>(block);
  uint32_t target = 0;
  for (uint32_t position = 0; position < m_capacity; ++position) {
    if (slots[position].isEmpty()) continue;
    grown[target++].moveFrom(slots[position]);
  }
  // Empty positions of the old array may still hold an undefined word
  // only; the array itself goes back now.
  m_slots = grown;
  m_capacity = newCapacity;
  // The old array is released at once, so a PropertySlot pointer taken before the move is invalid
  // after it.
  collector().freeBlock(slots);
  return true;
}

bool ScriptObject::reserveSlots(uint32_t additional) {
  PropertySlot* slots = m_slots.get();
  if (slots == nullptr) return false;
  // Only places from m_count on count as free here; gaps do not. With capacity 8 and count 6, a
  // request for 2 returns at once, while a request for 4 with 5 live slots moves them to an array
  // of 9.
  if (additional <= m_capacity - m_count) return true;
  uint32_t live = 0;
  for (uint32_t position = 0; position < m_count; ++position) {
    if (!slots[position].isEmpty()) live += 1;
  }
  if (additional > UINT32_MAX - live) return false;
  if (!moveSlotsTo(live + additional)) return false;
  m_count = live;
  m_lastHit = 0;
  // An index sized for the new capacity, as a new object of that capacity
  // gets, so that the appends do not grow it step by step. The slots have
  // moved, so an index kept is rebuilt.
  PropertyIndexTable* index = nullptr;
  if (m_count + additional >= kIndexedCapacity) {
    // A quarter more entries than slots keeps the full table under the
    // load at which adding grows it.
    const uint64_t entries = uint64_t{m_capacity} + m_capacity / 4 + 1;
    // The sum is made in 64 bits so that it cannot wrap before this test. A capacity of 16 asks
    // for 16 + 4 + 1 = 21 entries.
    if (entries <= UINT32_MAX / 2) index = PropertyIndexTable::create(collector(), static_cast<uint32_t>(entries));
  }
  // If no new table was made, an existing one is kept and refilled below, since its positions are
  // out of date.
  if (index != nullptr) m_index = index;
  if (m_index.get() != nullptr) rebuildIndex();
  return true;
}

// Needs an existing index and an m_count that already matches the slot array; empty positions
// below the count are left out.
void ScriptObject::rebuildIndex() {
  PropertyIndexTable* index = m_index.get();
  index->clearEntries();
  for (uint32_t position = 0; position < m_count; ++position) {
    if (!m_slots.get()[position].isEmpty()) index->add(m_slots.get(), static_cast<int32_t>(position), NameComparison::kExact);
  }
}

// The caller guarantees a slot array with a free place at m_count and a name not yet present. The
// returned pointer holds until the slots next move.
PropertySlot* ScriptObject::appendSlot(ScriptValue name, uint32_t flags) {
  // A new key may hide a name that a remembered lookup found further on.
  if (hasFlag(kFlagScopeEntry)) noteScopeEntryChange();
  PropertySlot& slot = m_slots.get()[m_count];
  slot.valueSlot().clear();
  setKeyWithBarrier(slot, name);
  // Every key enters the slots here, so an object that never took a key
  // starting with '_' (in any case form) cannot hold the prototype link.
  const ScriptValue key = name.unwrapped();
  ScriptString* text = key.isString() ? atomStringOf(key) : nullptr;
  const ScriptString::Units units = text != nullptr ? text->units() : ScriptString::Units{};
  // The flag leans to the cautious side: an empty or non-string key sets it too, which costs
  // prototypeOf a lookup, whereas a missing flag would make it overlook a real link.
  if (units.length == 0 || units.units[0] == u'_') setFlag(kFlagMayHavePrototypeSlot);
  (void)slot.addAttributes(collector(), flags & 0xFFFF);
  const int32_t position = static_cast<int32_t>(m_count);
  if (PropertyIndexTable* index = m_index.get()) {
    index->add(m_slots.get(), position, NameComparison::kExact);
  } else if (m_count >= kIndexedCapacity) {
    // The ninth slot: from here on the object is indexed.
    PropertyIndexTable* created = PropertyIndexTable::create(collector(), PropertyIndexTable::kInitialSize);
    m_index = created;
    // Without a table the object stays unindexed and correct; the next append finds m_index still
    // null and tries again.
    if (created != nullptr) {
      // Runs to the capacity because m_count has not been raised yet; a loop up to the count would
      // leave the slot just written out of the index.
      for (uint32_t other = 0; other < m_capacity; ++other) {
        if (!m_slots.get()[other].isEmpty()) created->add(m_slots.get(), static_cast<int32_t>(other), NameComparison::kExact);
      }
    }
  }
  m_count += 1;
  const AtomMap* map = m_extra.get()->watchMap.get();
  void* record = nullptr;
  // Marks the slot when a watch was registered under the name before the property existed, so that
  // put sees it on this very store.
  if (map != nullptr && map->find(name, putComparison(), &record)) (void)slot.addAttributes(collector(), kAttributeWatched);
  return &slot;
}

// ---------------------------------------------------------------------------
// Convenience puts
// ---------------------------------------------------------------------------

PropertySlot* ScriptObject::putByCString(const char* nameText, ScriptValue value, uint32_t flags) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return nullptr;
  return put(owner->intern(nameText), value, flags);
}

bool ScriptObject::putString(ScriptValue name, const char* text) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return false;
  // Held in a local so that the string reference lasts until put has returned.
  const ScriptStringRef string = ScriptStringRef::fromText(owner->atoms(), text, owner->runningVersion());
  return put(name, string.asStringValue(), 0) != nullptr;
}

bool ScriptObject::putStringByCString(const char* nameText, const char* text) {
  ScriptContext* owner = scriptContext();
  return owner != nullptr && putString(owner->intern(nameText), text);
}

bool ScriptObject::putNumberByCString(const char* nameText, double number) {
  ScriptContext* owner = scriptContext();
  return owner != nullptr && putByCString(nameText, owner->numberValue(number), 0) != nullptr;
}

bool ScriptObject::putBooleanByCString(const char* nameText, bool flag) {
  return putByCString(nameText, ScriptValue::boolean(flag), 0) != nullptr;
}

PropertySlot* ScriptObject::setPrototypeLink(ScriptValue value, uint32_t flags) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return nullptr;
  // The mask keeps bits above the low eight, put options among them if they lie there, from
  // reaching put. Going through put also refreshes the cached prototype in applyNameEffects.
  return put(owner->prototypeName(), value, kAttributeDontEnum | kAttributeDontDelete | (flags & 0xFF));
}

// ---------------------------------------------------------------------------
// delete
// ---------------------------------------------------------------------------

bool ScriptObject::deleteProperty(ScriptValue name) {
  name = name.unwrapped();
  PropertySlot* slot = findPropertyNamed(name);
  // False covers both a missing name and a protected slot; in neither case is anything changed.
  if (slot == nullptr || slot->isNotDeletable()) return false;
  // The slot's own key is what the index holds, whatever case name has.
  const ScriptValue key = slot->keyValue();
  // Done while the slot still has its key, since the index is given the slot array and the key to
  // find the entry.
  if (PropertyIndexTable* index = m_index.get()) (void)index->remove(m_slots.get(), key, NameComparison::kExact);
  // This and the binding tag are read now because the clear below wipes the value they come from.
  // The position then stays as a gap, with m_count unchanged, until makeRoom or a move closes it.
  const bool heldObject = slot->value().isObject();
  const ScriptValue bindingTag = slot->value().cellTag();
  slot->clear(collector());
  ScriptContext* owner = scriptContext();
  if (owner != nullptr) {
    owner->noteClipVariableDeleted(*this, name, bindingTag);
    ScriptString* text = atomStringOf(name);
    if (unitAt(text, 0) == u'o' && unitAt(text, 1) == u'n') {
      const int32_t eventIndex = owner->clipEventIndexForName(name);
      if (eventIndex >= 0 && eventIndex < 32) m_eventMask &= ~(1u << eventIndex);
    }
    if (heldObject && atomsEqual(name, owner->resolverName(), putComparison())) clearFlag(kFlagHasResolverObject);
  }
  removeAccessorRecord(name);
  return true;
}

// ---------------------------------------------------------------------------
// Prototypes and elements
// ---------------------------------------------------------------------------

ScriptObject* ScriptObject::prototypeOf() {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return nullptr;
  // Without such a key the lookup below can only miss; the access test it
  // would make still runs, since the host may be asked in it.
  if (!hasFlag(kFlagMayHavePrototypeSlot)) {
    if (m_slots.get() != nullptr) (void)accessAllowed();
    return nullptr;
  }
  PropertySlot* slot = findSlot(owner->prototypeName(), owner->activeNameComparison());
  if (slot == nullptr || !slot->value().isObject()) return nullptr;
  auto* prototype = static_cast<ScriptObject*>(slot->value().countedObject());
  const int version = owner->runningVersion();
  if (!slot->hasAttribute(kVersionHiddenMask) || version >= 8) return prototype;
  // Version 5 and lower lose the link if any version bit is set, version 6 tests only the below-7
  // bit, and version 7 only the below-8 bit. A link marked below 8 alone is thus followed by
  // version 6 but not by version 7.
  if (version <= 5) return nullptr;
  if (version == 6 && slot->isHiddenBelow7()) return nullptr;
  if (version == 7 && slot->isHiddenBelow8()) return nullptr;
  return prototype;
}

int32_t ScriptObject::lengthValue() {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return 0;
  PropertySlot* slot = findSlot(owner->lengthName(), owner->activeNameComparison());
  return slot == nullptr ? 0 : owner->toInteger(slot->value());
}

void ScriptObject::getElement(int32_t index, ScriptValue* out) {
  ScriptContext* owner = scriptContext();
  // Leaves out untouched for an index outside the length and for a hole in the array, so the
  // caller must set it beforehand.
  if (owner == nullptr || index < 0 || index >= lengthValue()) return;
  PropertySlot* slot = findSlot(owner->internIndex(index), owner->activeNameComparison());
  if (slot != nullptr) *out = slot->value().unwrapped();
}

// Deleting first makes the put append, so the element moves to the end of the enumeration order.
// If the element cannot be deleted, the put writes to the slot already there.
void ScriptObject::replaceElement(int32_t index, ScriptValue value) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return;
  const ScriptValue name = owner->internIndex(index);
  (void)deleteProperty(name);
  (void)put(name, value, 0);
}

void ScriptObject::moveElement(int32_t from, int32_t to) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return;
  const ScriptValue fromName = owner->internIndex(from);
  const ScriptValue toName = owner->internIndex(to);
  PropertySlot* source = findSlotExact(fromName);
  // Copied out before the target is touched, because the changes below may move slots and leave
  // source invalid. A missing source moves undefined; the source element itself stays in place.
  const ScriptValue value = source != nullptr ? source->value().unwrapped() : ScriptValue::undefined();
  PropertyIndexTable* index = m_index.get();
  // The short way needs an index to find the target, a free place so that no slot moves, and no
  // clip whose variables would have to be told. Otherwise the plain delete and put below do the
  // work.
  if (index != nullptr && m_count < m_capacity && attachedClip() == nullptr) {
    int32_t position = 0;
    if (index->find(m_slots.get(), toName, &position, putComparison())) {
      PropertySlot* old = &m_slots.get()[position];
      // A protected target, like one not found, goes on to the ordinary put, which applies the
      // read-only test.
      if (!old->isNotDeletable()) {
        if (old->hasWatchRecord()) removeAccessorRecord(toName);
        // Append the moved value under the name, point the index at it,
        // then empty the old slot: the element takes the last place in
        // enumeration order, as a fresh put would give it.
        PropertySlot& fresh = m_slots.get()[m_count];
        fresh.valueSlot().clear();
        setKeyWithBarrier(fresh, old->keyValue());
        storeSlotValue(fresh, value);
        const int32_t freshPosition = static_cast<int32_t>(m_count);
        m_count += 1;
        index->add(m_slots.get(), freshPosition, NameComparison::kExact);
        // Emptied last, since its key was copied to the new slot above. With count 10 and the
        // target at position 3, the element now sits at 10, the count is 11 and position 3 is a
        // gap.
        m_slots.get()[position].clear(collector());
        return;
      }
    }
    (void)put(toName, value, 0);
    return;
  }
  (void)deleteProperty(toName);
  (void)put(toName, value, 0);
}
