// AtomMap: probing, inserting, removing, rebuilding and the counted variant.
#include "runtime/text/AtomMap.h"

#include <cassert>

#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/values/MathLibrary.h"
#include "runtime/text/ScriptString.h"

namespace {

// Block kind of entry arrays (bookkeeping only).
constexpr uint32_t kEntryArrayKind = 5;

const ScriptString* keyString(ScriptValue key) {
  return static_cast<const ScriptString*>(key.unwrapped().objectPointer());
}

}  // namespace

bool atomKeysMatchIgnoringCase(const ScriptString* a, const ScriptString* b) {
  if (a == b) return true;
  if (reinterpret_cast<uintptr_t>(a) <= AtomMap::kDeletedKey || reinterpret_cast<uintptr_t>(b) <= AtomMap::kDeletedKey) {
    return false;
  }
  return foldedKeyOf(a) == foldedKeyOf(b);
}

AtomMap* AtomMap::create(Collector& collector, uint32_t capacity, Variant variant) {
  AtomMap* map = new (collector) AtomMap(variant);
  if (map == nullptr) return nullptr;
  (void)map->allocateEntries(nextPowerOfTwo(capacity));
  return map;
}

AtomMap::~AtomMap() {
  if (m_entries.get() != nullptr) collector().freeBlock(m_entries.get());
  m_entries = nullptr;
}

bool AtomMap::allocateEntries(uint32_t capacity) {
  m_capacity = 0;
  if (capacity < 2) return false;
  void* block = collector().allocateArray(capacity, sizeof(Entry), kAllocationScanned, kEntryArrayKind);
  m_entries = static_cast<Entry*>(block);
  if (block == nullptr) return false;
  m_capacity = capacity;
  return true;
}

uint32_t AtomMap::probe(ScriptValue key, NameComparison match) const {
  assert(m_capacity != 0);
  const ScriptString* wanted = keyString(key);
  const uint32_t mask = m_capacity - 1;
  uint32_t position = atomHashPosition(wanted, mask);
  uint32_t step = kFirstAtomProbeStep;
  const Entry* entries = m_entries.get();
  for (;;) {
    const uintptr_t entryKey = entries[position].key;
    if (entryKey == kEmptyKey) return position;
    if (entryKey != kDeletedKey && atomKeysMatch(reinterpret_cast<const ScriptString*>(entryKey), wanted, match)) {
      return position;
    }
    position = (position + step) & mask;
    step += 1;
  }
}

bool AtomMap::find(ScriptValue key, NameComparison match, void** value) const {
  if (m_capacity == 0) return false;
  const Entry& entry = m_entries.get()[probe(key, match)];
  if (entry.key == kEmptyKey) return false;
  *value = entry.value;
  return true;
}

void AtomMap::storeEntry(uint32_t position, const ScriptString* key, void* value) {
  Entry& entry = m_entries.get()[position];
  storePointerWithBarrier(&entry.key, const_cast<ScriptString*>(key));
  storePointerWithBarrier(&entry.value, value);
}

bool AtomMap::insert(ScriptValue key, void* value, NameComparison match) {
  uint32_t position;
  return insertAt(key, value, match, &position);
}

bool AtomMap::insertAt(ScriptValue key, void* value, NameComparison match, uint32_t* position) {
  if (m_capacity == 0) return false;
  if (m_count * 5 + 5 >= m_capacity * 4) rebuild(match);
  *position = probe(key, match);
  if (m_entries.get()[*position].key == kEmptyKey) {
    // A failed rebuild must not take the last empty entry: probes end only there.
    if (m_count + 1 >= m_capacity) return false;
    m_count += 1;
  }
  storeEntry(*position, keyString(key), value);
  return true;
}

void AtomMap::rebuild(NameComparison match) {
  // More than four deleted marks: keeping the capacity and dropping the
  // marks frees enough room.
  const uint32_t newCapacity = m_deleted > 4 ? m_capacity : m_capacity * 2;
  Entry* old = m_entries.get();
  const uint32_t oldCapacity = m_capacity;
  void* block = collector().allocateArray(newCapacity, sizeof(Entry), kAllocationScanned, kEntryArrayKind);
  // Without a new array the map keeps its entries; the insert then goes
  // into the old one, which always keeps an empty entry.
  if (block == nullptr) return;
  m_entries = static_cast<Entry*>(block);
  m_capacity = newCapacity;
  m_count = 0;
  m_deleted = 0;
  for (uint32_t position = 0; position < oldCapacity; ++position) {
    if (old[position].key <= kDeletedKey) continue;
    const ScriptValue key = ScriptValue::fromPointer(reinterpret_cast<void*>(old[position].key), ValueTag::kAtom);
    const uint32_t target = probe(key, match);
    if (m_entries.get()[target].key == kEmptyKey) m_count += 1;
    storeEntry(target, reinterpret_cast<const ScriptString*>(old[position].key), old[position].value);
  }
  collector().freeBlock(old);
}

bool AtomMap::remove(ScriptValue key, NameComparison match) {
  if (m_capacity == 0) return false;
  Entry& entry = m_entries.get()[probe(key, match)];
  if (entry.key == kEmptyKey) return false;
  entry.key = kDeletedKey;  // no pointer stored: no barrier needed
  entry.value = nullptr;
  m_deleted += 1;
  return true;
}

// The counted variant's references are held by the value words of the
// entry array, which is scanned collected memory: each is counted for its
// entry word (CountedObject::addReferenceFrom), so a reference from a map
// of the object's own collector is internal. An object that only such maps
// hold is found by marking through the map, not kept as a root, and a
// cycle through a map dies with its last outside holder. A rebuild moves
// the words within the same collector's memory, which leaves every
// reference internal as it was.

bool AtomMap::insertRetained(ScriptValue key, CountedObject* object, NameComparison match) {
  assert(m_variant == Variant::kCounted);
  (void)removeReleasing(key, match);
  uint32_t position;
  if (!insertAt(key, object, match, &position)) return false;
  // Nothing runs between the store and the reference that could collect.
  if (object != nullptr) object->addReferenceFrom(&m_entries.get()[position].value);
  return true;
}

bool AtomMap::removeReleasing(ScriptValue key, NameComparison match) {
  if (m_capacity == 0) return false;
  Entry& entry = m_entries.get()[probe(key, match)];
  if (entry.key == kEmptyKey) return false;
  if (entry.value != nullptr) static_cast<CountedObject*>(entry.value)->releaseFrom(&entry.value);
  return remove(key, match);
}

void AtomMap::clear() {
  for (uint32_t position = 0; position < m_capacity; ++position) {
    m_entries.get()[position].key = kEmptyKey;
    m_entries.get()[position].value = nullptr;
  }
  m_count = 0;
}

void AtomMap::clearReleasing() {
  for (uint32_t position = 0; position < m_capacity; ++position) {
    const Entry& entry = m_entries.get()[position];
    if (entry.key > kDeletedKey && entry.value != nullptr) {
      static_cast<CountedObject*>(entry.value)->releaseFrom(&entry.value);
    }
  }
  clear();
}

void* AtomMapCursor::next() {
  const AtomMap::Entry* entries = m_map.m_entries.get();
  while (m_position < m_map.m_capacity) {
    const AtomMap::Entry& entry = entries[m_position++];
    if (entry.key <= AtomMap::kDeletedKey) continue;
    m_lastKey = reinterpret_cast<const ScriptString*>(entry.key);
    return entry.value;
  }
  return nullptr;
}
