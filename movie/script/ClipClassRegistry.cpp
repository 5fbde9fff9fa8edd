// ClipClassRegistry: the per-context tables of registered clip classes.
#include "movie/script/ClipClassRegistry.h"

#include <cstring>

#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomMap.h"

namespace {

// Keeps a small array that pairs each security context with its own name-to-constructor map and is
// searched from the front. Registering goes through ensureTable, which appends a map on a
// context's first use, while lookups and removals go through tableOf and create nothing. The array
// is also the range m_root scans, so growing or freeing it has to stay in step with that root.
constexpr uint32_t kTableCapacity = 16;

}  // namespace

ClipClassRegistry::~ClipClassRegistry() { clear(); }

void ClipClassRegistry::clear() {
  // The root lets go of the range first, so it never covers freed memory.
  m_root.unregister();
  freeMemory(m_tables);
  m_tables = nullptr;
  m_count = 0;
  m_capacity = 0;
}

AtomMap* ClipClassRegistry::tableOf(const SecurityContext* context) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_tables[i].context == context) return m_tables[i].classes;
  }
  return nullptr;
}

AtomMap* ClipClassRegistry::ensureTable(Collector& collector, const SecurityContext* context) {
  if (AtomMap* table = tableOf(context)) return table;
  if (m_count == m_capacity) {
    // Capacity runs 4, 8, 16: a fifth context moves four entries into an array of eight.
    const int32_t capacity = m_capacity == 0 ? 4 : m_capacity * 2;
    auto* tables = static_cast<Table*>(allocMemory(sizeof(Table) * static_cast<size_t>(capacity)));
    if (tables == nullptr) return nullptr;
    if (m_count > 0) std::memcpy(tables, m_tables, sizeof(Table) * static_cast<size_t>(m_count));
    // The new range is scanned before the old one goes, so no table is
    // ever unreachable.
    Table* old = m_tables;
    m_tables = tables;
    m_capacity = capacity;
    m_root.setRange(m_tables, sizeof(Table) * static_cast<size_t>(m_capacity));
    freeMemory(old);
  }
  AtomMap* table = AtomMap::create(collector, kTableCapacity, AtomMap::Variant::kCounted);
  if (table == nullptr) return nullptr;
  // The entry is counted only once its map exists, so a failed create leaves m_count unchanged and
  // keeps the grown array.
  m_tables[m_count] = Table{context, table};
  ++m_count;
  return table;
}

bool ClipClassRegistry::registerClass(Collector& collector, const SecurityContext* context, ScriptValue name, ScriptObject* constructor,
                                      NameComparison match) {
  if (!name.isAtom()) return false;
  if (constructor == nullptr) {
    // Removal succeeds even when the context has no table or the name was not registered.
    if (AtomMap* table = tableOf(context)) (void)table->removeReleasing(name, match);
    return true;
  }
  AtomMap* table = ensureTable(collector, context);
  return table != nullptr && table->insertRetained(name, constructor, match);
}

ScriptObject* ClipClassRegistry::find(const SecurityContext* context, ScriptValue name, NameComparison match) const {
  AtomMap* table = tableOf(context);
  void* value = nullptr;
  if (table == nullptr || !name.isAtom() || !table->find(name, match, &value)) return nullptr;
  return static_cast<ScriptObject*>(value);
}
