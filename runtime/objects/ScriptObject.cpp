// ScriptObject: construction, slot lookup, slot stores, iteration, clearing and finalisation.
#include "runtime/objects/ScriptObject.h"

#include <cassert>

#include "runtime/context/ScriptContext.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/text/AtomMap.h"
#include "runtime/memory/Collector.h"
#include "runtime/values/IndirectCell.h"
#include "runtime/objects/PropertyIndexTable.h"
#include "runtime/text/ScriptString.h"

namespace {

// Block kind of slot arrays (bookkeeping only).
constexpr uint32_t kSlotArrayKind = 8;

// Unwraps a binding-tag cell first, so a tagged and an untagged name give the same pointer.
// Lookups compare these pointers, not the characters.
const ScriptString* atomStringOf(ScriptValue name) {
  return static_cast<const ScriptString*>(name.unwrapped().objectPointer());
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

ScriptObject* ScriptObject::create(Collector& collector, uint32_t capacity) {
  ScriptObject* object = new (collector) ScriptObject(capacity);
  return object;
}

// Two allocations here can fail without failing the object itself: callers still get an object,
// and later code has to test m_slots and m_index for null.
ScriptObject::ScriptObject(uint32_t capacity) {
  m_proxyTarget.store(ScriptValue::undefined());
  m_prototypeCache.store(ScriptValue::undefined());
  // A request for 2 slots gets 4. A request for 8 stays 8 and, by the kIndexedCapacity test below,
  // gets an index at once.
  m_capacity = capacity < kMinimumCapacity ? kMinimumCapacity : capacity;
  // A failed slot array leaves the object without slots: every put fails.
  void* block = collector().allocateArray(m_capacity, sizeof(PropertySlot), kAllocationScanned, kSlotArrayKind);
  m_slots = static_cast<PropertySlot*>(block);
  // Zero capacity also skips the index below, ends every loop bounded by m_capacity at once and
  // makes the m_lastHit test of the lookups fail.
  if (block == nullptr) m_capacity = 0;
  m_lastHit = 0;
  // A failed index leaves the object with linear lookups.
  if (m_capacity >= kIndexedCapacity) m_index = PropertyIndexTable::create(collector(), m_capacity);
  // Starting on the shared record means readers of m_extra need no null test. It must not be
  // written through, so teardown compares against it before changing anything.
  m_extra = ScriptObjectExtra::sharedEmpty();
  // Later revision: objects made for movies of version 8 or below are
  // counted from the start instead of waiting on the zero-count list.
  if (isLaterRevision() && isListed()) {
    ScriptContext* owner = scriptContext();
    const SecurityContext* context = owner != nullptr ? owner->currentSecurityContext() : nullptr;
    if (context != nullptr && owner->securityContextVersion(*context) <= 8) collector().removeFromZeroCountList(this);
  }
}

// finalize clears what it releases, the native finalizer included, so a second run finds nothing
// left to do.
ScriptObject::~ScriptObject() { finalize(); }

bool ScriptObject::holdsNativeHook() const { return m_extra.get()->nativeHook != nullptr; }

void ScriptObject::noteScopeEntryChange() { collector().advanceScopeEntryStamp(); }

// A null object leaves the flag as it was. On a scope entry, setFlag also advances the stamp the
// first time the flag is set.
void ScriptObject::setProxyTarget(ScriptObject* object) {
  if (object != nullptr) setFlag(kFlagHasLookupHooks);
  ScriptValue value;
  value.setObject(object);
  m_proxyTarget.store(value);
}

// ---------------------------------------------------------------------------
// Lookup
// ---------------------------------------------------------------------------

bool ScriptObject::accessAllowed() const {
  const ScriptContext* owner = scriptContext();
  if (owner == nullptr) return true;
  const SecurityContext* current = owner->currentSecurityContext();
  if (current == nullptr) return true;
  // This is the override context when one is set. Cheap identity and owner tests come first; only
  // a real difference of context goes on to canScriptAccess.
  const SecurityContext* own = securityContext();
  if (current == own || owner->sameSecurityOwner(current, own)) return true;
  return owner->canScriptAccess(this, 1);
}

// Walks positions below m_count in slot order, and the first match wins. When case is ignored,
// identity and text are both tried on one slot before the next: with "Foo" at 0 and "foo" at 1, a
// search for "foo" returns position 0.
PropertySlot* ScriptObject::scanSlots(ScriptValue name, NameComparison match) const {
  PropertySlot* slots = m_slots.get();
  const ScriptString* wanted = atomStringOf(name);
  if (match == NameComparison::kExact) {
    // Keeps a null name from matching a slot that has no key.
    if (wanted == nullptr) return nullptr;
    for (uint32_t position = 0; position < m_count; ++position) {
      if (slots[position].hasKey(wanted)) return &slots[position];
    }
    return nullptr;
  }
  for (uint32_t position = 0; position < m_count; ++position) {
    const ScriptString* key = slots[position].keyAtom();
    // Deleted slots stay in the array until compaction, so gaps are stepped over here.
    if (key == nullptr) continue;
    if (key == wanted) return &slots[position];
    if (match == NameComparison::kIgnoreCase && atomsEqual(slots[position].keyValue(), name, match)) {
      return &slots[position];
    }
  }
  return nullptr;
}

PropertySlot* ScriptObject::findSlot(ScriptValue name, NameComparison match) {
  name = name.unwrapped();
  if (!name.isString() || m_slots.get() == nullptr) return nullptr;
  // A refused access gives the same null as a missing property; callers cannot tell the two apart.
  if (!accessAllowed()) return nullptr;
  PropertySlot* slots = m_slots.get();
  // The remembered hit is tested by identity in both modes.
  if (m_lastHit < m_capacity && slots[m_lastHit].hasKey(atomStringOf(name))) return &slots[m_lastHit];
  if (PropertyIndexTable* index = m_index.get()) {
    int32_t position = 0;
    // The position is used only when find reports success.
    return index->find(slots, name, &position, match) ? &slots[position] : nullptr;
  }
  return scanSlots(name, match);
}

PropertySlot* ScriptObject::findSlotExact(ScriptValue name) {
  name = name.unwrapped();
  if (!name.isString() || m_slots.get() == nullptr) return nullptr;
  PropertySlot* slots = m_slots.get();
  // A remembered position may be out of date after a delete or compaction, so the key is compared
  // again each time, and the bound covers an array that has shrunk or was never allocated.
  if (m_lastHit < m_capacity && slots[m_lastHit].hasKey(atomStringOf(name))) return &slots[m_lastHit];
  PropertySlot* found = nullptr;
  if (PropertyIndexTable* index = m_index.get()) {
    int32_t position = 0;
    if (index->find(slots, name, &position, NameComparison::kExact)) found = &slots[position];
  } else {
    found = scanSlots(name, NameComparison::kExact);
  }
  // Only a hit is remembered; a miss keeps the earlier position, which the key test above still
  // guards.
  if (found != nullptr) m_lastHit = static_cast<uint32_t>(positionOf(found));
  return found;
}

PropertySlot* ScriptObject::findPropertyNamed(ScriptValue name) {
  ScriptContext* owner = scriptContext();
  // Without a script context there is no active comparison to ask for, so names must match
  // exactly.
  return findSlot(name, owner != nullptr ? owner->activeNameComparison() : NameComparison::kExact);
}

PropertySlot* ScriptObject::findPropertyByCString(const char* text) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return nullptr;
  return findSlot(owner->intern(text), owner->activeNameComparison());
}

PropertySlot* ScriptObject::findSlotByCStringNoCase(const char* text) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return nullptr;
  // Ignores case whatever comparison is active in the context.
  return findSlot(owner->intern(text), NameComparison::kIgnoreCase);
}

PropertySlot* ScriptObject::findResolverSlot() {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return nullptr;
  return findSlot(owner->resolverName(), owner->activeNameComparison());
}

// ---------------------------------------------------------------------------
// Slot stores
// ---------------------------------------------------------------------------

void ScriptObject::storeTaggedSlotValue(PropertySlot& slot, ScriptValue value) {
  if (slot.value().indirectCell() == nullptr) {
    // Unwrapping drops the cell the value came in, so another slot's binding tag is not carried
    // over.
    slot.valueSlot().store(value.unwrapped());
    return;
  }
  // Read before the store, which replaces the cell that holds the tag.
  const ScriptValue tag = slot.value().cellTag();
  // The slot's store releases the old value, retains the new one and runs
  // the barrier for the slot array.
  slot.valueSlot().store(value.unwrapped());
  (void)setBindingTag(slot, tag);
}

bool ScriptObject::setBindingTag(PropertySlot& slot, ScriptValue tag) {
  // Removing a tag from a slot without a cell is already done, so it counts as success.
  if (!tag.isAtom() && slot.value().indirectCell() == nullptr) return true;
  return slot.valueSlot().attachTagInObject(collector(), tag);
}

// ---------------------------------------------------------------------------
// Iteration
// ---------------------------------------------------------------------------

PropertyIterator::PropertyIterator(const ScriptObject* object, Direction direction) {
  if (object == nullptr || object->m_slots.get() == nullptr) {
    // Equal index and end make next return null at once.
    m_index = m_end = -1;
    m_step = 1;
    m_slots = nullptr;
    return;
  }
  // The array and its range are taken once. If a put moves the slots to a new array during the
  // walk, the iterator does not follow.
  m_slots = object->m_slots.get();
  const int32_t capacity = static_cast<int32_t>(object->m_capacity);
  if (direction == Direction::kForward) {
    m_index = 0;
    m_end = capacity;
    m_step = 1;
  } else {
    // With capacity 4 this starts at 3 and visits 3, 2, 1, 0, stopping at -1.
    m_index = capacity - 1;
    m_end = -1;
    m_step = -1;
  }
}

PropertySlot* PropertyIterator::next() {
  while (m_index != m_end) {
    PropertySlot* slot = &m_slots[m_index];
    // Steps before the test, so the next call resumes after the slot returned.
    m_index += m_step;
    if (!slot->isEmpty()) return slot;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Clearing and finalisation
// ---------------------------------------------------------------------------

void ScriptObject::clearProperties() {
  // The index maps names to positions that are about to be emptied, so its entries go too.
  if (PropertyIndexTable* index = m_index.get()) index->clearEntries();
  if (PropertySlot* slots = m_slots.get()) {
    for (uint32_t position = 0; position < m_capacity; ++position) slots[position].clear(collector());
  }
  m_proxyTarget.clear();
  m_prototypeCache.clear();
  ScriptObjectExtra* extra = m_extra.get();
  if (extra != ScriptObjectExtra::sharedEmpty()) {
    if (InterfaceList* list = extra->interfaceList.get()) {
      for (int32_t entry = 0; entry < list->count; ++entry) list->values[entry].clear();
      // The link is dropped before the block is freed, so the record never points at freed memory.
      extra->interfaceList = nullptr;
      collector().freeBlock(list);
    }
    // Shared-data bindings are freed by shared data, which does not exist
    // yet; until then no object holds any.
    assert(extra->sharedDataBindings == nullptr);
    if (AtomMap* map = extra->watchMap.get()) {
      extra->watchMap = nullptr;
      delete map;
    }
  }
  // With no slots left, no handler bits can hold. Flags and security contexts are kept.
  m_eventMask = 0;
}

void ScriptObject::finalize() {
  ScriptObjectExtra* extra = m_extra.get();
  if (extra != nullptr && extra != ScriptObjectExtra::sharedEmpty()) {
    if (extra->nativeFinalizer != nullptr) {
      const NativeFinalizer finalizer = extra->nativeFinalizer;
      // Cleared before the call, so the finalizer cannot run twice even if finalize is entered
      // again.
      extra->nativeFinalizer = nullptr;
      // The finalizer runs under the object's own context and may still read its slots, which is
      // why contexts and slots are dropped only afterwards.
      SecurityScope scope(scriptContext(), securityContext());
      finalizer(*this, extra->nativeData);
    }
    // The clip-reference records are collected objects of their own: the
    // collector finalises them; here the links to them are dropped.
    extra->clipReference = nullptr;
    extra->weakReference = nullptr;
    freeMemory(extra->ownedText);
    extra->ownedText = nullptr;
    extra->wrappedBindingTag.clearSlot();
    extra->aliasName.clearSlot();
  }
  m_securityContext = nullptr;
  m_overrideContext = nullptr;
  if (PropertySlot* slots = m_slots.get()) {
    // The capacity bound matters as well as the count, as nothing may be touched beyond the
    // allocated slots.
    for (uint32_t position = 0; position < m_count && position < m_capacity; ++position) {
      slots[position].valueSlot().clearSlot();
    }
    m_slots = nullptr;
    collector().freeBlock(slots);
  }
  // With these at zero and m_slots null, any later lookup finds nothing.
  m_capacity = 0;
  m_count = 0;
  m_lastHit = 0;
  // The index and the watch map are collected objects that only this
  // object reaches; they may be dying in the same collection, so they are
  // left to the collector rather than deleted here.
  m_index = nullptr;
  m_prototypeCache.clearSlot();
  m_proxyTarget.clearSlot();
}
