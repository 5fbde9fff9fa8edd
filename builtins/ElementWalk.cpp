// ElementWalk: the next existing element of a sparse array-like object.
#include "builtins/ElementWalk.h"

#include "runtime/context/ScriptContext.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ScriptString.h"

int32_t nextElementPosition(ScriptContext& player, ScriptObject& object, int32_t from, int32_t length) {
  if (from >= length) return length;
  if (static_cast<int64_t>(length) - from <= static_cast<int64_t>(object.slotCount())) return from;
  int32_t next = length;
  PropertyIterator slots(&object, PropertyIterator::Direction::kForward);
  while (PropertySlot* slot = slots.next()) {
    ScriptString* key = slot->keyAtom();
    if (!key->hasCachedInteger()) continue;
    const int32_t index = key->cachedInteger();
    if (index < from || index >= next) continue;
    // Only the canonical text of an index names an element ("01" does not).
    if (AtomTable::atomString(player.internIndex(index)) != key) continue;
    next = index;
  }
  return next;
}
