// ArrayElements: index-named property access for the array natives.
#include "builtins/ArrayElements.h"

#include "runtime/context/ScriptContext.h"
#include "runtime/objects/ScriptObject.h"

// Treats array elements as properties named by an interned index, so a gap is a property that does
// not exist. The natives use walkableRange before visiting a span, because a length can far exceed
// the slots present.
bool walkableRange(const ScriptObject& object, int64_t width) {
  // With 10 slots, 1,048,586 positions are still accepted and one more is refused.
  return width <= static_cast<int64_t>(object.slotCount()) + kSparseWalkAllowance;
}

ScriptValue readElement(ScriptContext& player, ScriptObject& object, int32_t index) {
  PropertySlot* slot = object.findSlot(player.internIndex(index), player.activeNameComparison());
  return slot != nullptr ? slot->value().unwrapped() : ScriptValue::undefined();
}

void writeElement(ScriptContext& player, ScriptObject& object, int32_t index, ScriptValue value) {
  (void)object.put(player.internIndex(index), value, 0);
}

ScriptObject* arrayOfValue(ScriptValue value) {
  value = value.unwrapped();
  if (!value.isObject()) return nullptr;
  auto* object = static_cast<ScriptObject*>(value.countedObject());
  return object->kind() == ObjectKind::kArray ? object : nullptr;
}

int32_t elementCount(ScriptObject& object) {
  const int32_t length = object.lengthValue();
  return length < 0 ? 0 : length;
}

void noteTrackedElement(ScriptContext& player, ScriptObject& object, int32_t index) {
  MemberStoreObserver* observer = player.memberStoreObserver();
  // Leaving here spares interning the index when nothing observes this object.
  if (observer == nullptr || !observer->tracksObject(object)) return;
  observer->memberChanged(player.collector(), object, player.internIndex(index));
}
