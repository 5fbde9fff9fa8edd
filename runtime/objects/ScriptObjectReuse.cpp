// ScriptObject: emptying an object that its owner uses again.
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ScriptObjectExtra.h"

void ScriptObject::clearPropertiesForReuse() {
  if (m_index.get() != nullptr || m_extra.get() != ScriptObjectExtra::sharedEmpty()) {
    clearProperties();
  } else {
    // Positions from the count on are empty already (appends fill from the
    // count, and a compaction empties what lies past it), so without an
    // index or an extra record only the positions in use need clearing.
    PropertySlot* slots = m_slots.get();
    for (uint32_t position = 0; slots != nullptr && position < m_count; ++position) slots[position].clear(collector());
    m_proxyTarget.clear();
    m_prototypeCache.clear();
    m_eventMask = 0;
  }
  // Every position is empty now, so appends may start again from the first
  // one, and lookups scan none.
  m_count = 0;
  m_lastHit = 0;
}

bool ScriptObject::clearValuesForReuse() {
  if (m_index.get() != nullptr || m_extra.get() != ScriptObjectExtra::sharedEmpty()) return false;
  PropertySlot* slots = m_slots.get();
  const uint32_t count = slots != nullptr ? m_count : 0;
  // A plain key is an inline key word with no tag bits (no block, no
  // attributes) that names an atom (an empty slot's word is below 8).
  for (uint32_t position = 0; position < count; ++position) {
    const uintptr_t key = slots[position].keyWord();
    if ((key & PropertySlot::kKeyBitsMask) != 0 || key < 8) return false;
  }
  for (uint32_t position = 0; position < count; ++position) slots[position].valueSlot().clear();
  m_proxyTarget.clear();
  m_prototypeCache.clear();
  m_eventMask = 0;
  m_lastHit = 0;
  return true;
}
