// PropertyIndexTable: probing slot keys, adding, removing and growing.
#include "runtime/objects/PropertyIndexTable.h"

#include <cassert>

#include "runtime/text/AtomMap.h"
#include "runtime/memory/Collector.h"
#include "runtime/values/MathLibrary.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/text/ScriptString.h"

namespace {

// Block kind of index arrays (bookkeeping only); they hold no pointers.
constexpr uint32_t kIndexArrayKind = 7;

}  // namespace

PropertyIndexTable* PropertyIndexTable::create(Collector& collector, uint32_t size) {
  PropertyIndexTable* table = new (collector) PropertyIndexTable();
  if (table == nullptr) return nullptr;
  if (!table->allocateEntries(nextPowerOfTwo(size))) {
    delete table;
    return nullptr;
  }
  return table;
}

PropertyIndexTable::~PropertyIndexTable() {
  if (m_entries.get() != nullptr) collector().freeBlock(m_entries.get());
  m_entries = nullptr;
}

bool PropertyIndexTable::allocateEntries(uint32_t size) {
  if (size < 2) return false;
  void* block = collector().allocateArray(size, sizeof(int32_t), 0, kIndexArrayKind);
  if (block == nullptr) return false;
  auto* entries = static_cast<int32_t*>(block);
  for (uint32_t index = 0; index < size; ++index) entries[index] = kEmpty;
  m_entries = entries;
  m_size = size;
  return true;
}

uint32_t PropertyIndexTable::probe(const PropertySlot* slots, ScriptValue name, NameComparison match) const {
  const auto* wanted = static_cast<const ScriptString*>(name.unwrapped().objectPointer());
  const uint32_t mask = m_size - 1;
  uint32_t position = atomHashPosition(wanted, mask);
  uint32_t step = kFirstAtomProbeStep;
  const int32_t* entries = m_entries.get();
  for (;;) {
    const int32_t entry = entries[position];
    if (entry == kEmpty) return position;
    if (entry != kDeleted) {
      const ScriptString* key = slots[entry].keyAtom();
      if (key != nullptr && atomKeysMatch(key, wanted, match)) return position;
    }
    position = (position + step) & mask;
    step += 1;
  }
}

void PropertyIndexTable::add(const PropertySlot* slots, int32_t position, NameComparison match) {
  if (m_used * 5 + 5 >= m_size * 4) grow(slots);
  // When growing failed, an add that would fill the last empty entry is
  // dropped (the name is then found by no lookup) rather than leave a table
  // whose probes never end.
  if (m_used + 1 >= m_size) return;
  const uint32_t entry = probe(slots, slots[position].keyValue(), match);
  if (m_entries.get()[entry] == kEmpty) m_used += 1;
  m_entries.get()[entry] = position;
}

bool PropertyIndexTable::remove(const PropertySlot* slots, ScriptValue name, NameComparison match) {
  const uint32_t entry = probe(slots, name, match);
  if (m_entries.get()[entry] == kEmpty) return false;
  m_entries.get()[entry] = kDeleted;
  m_deleted += 1;
  return true;
}

bool PropertyIndexTable::find(const PropertySlot* slots, ScriptValue name, int32_t* position,
                              NameComparison match) const {
  const int32_t entry = m_entries.get()[probe(slots, name, match)];
  if (entry < 0) return false;
  *position = entry;
  return true;
}

void PropertyIndexTable::grow(const PropertySlot* slots) {
  const uint32_t newSize = m_deleted < 5 ? m_size * 2 : m_size;
  int32_t* old = m_entries.get();
  const uint32_t oldSize = m_size;
  void* block = collector().allocateArray(newSize, sizeof(int32_t), 0, kIndexArrayKind);
  // Without a new array the old one keeps serving: the load test counts
  // deleted entries, so it still holds an empty entry for the next add.
  if (block == nullptr) return;
  auto* entries = static_cast<int32_t*>(block);
  for (uint32_t index = 0; index < newSize; ++index) entries[index] = kEmpty;
  m_entries = entries;
  m_size = newSize;
  m_used = 0;
  m_deleted = 0;
  for (uint32_t index = 0; index < oldSize; ++index) {
    if (old[index] >= 0) add(slots, old[index], NameComparison::kExact);
  }
  collector().freeBlock(old);
}

void PropertyIndexTable::clearEntries() {
  for (uint32_t index = 0; index < m_size; ++index) m_entries.get()[index] = kEmpty;
  m_used = 0;
}
