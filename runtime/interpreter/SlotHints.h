// SlotHints: where the interpreter's plain reads last found each name on
// an object, so that repeated reads of one name skip the lookup.
#pragma once

#include <cstdint>

#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"

// Slot positions by the name's atom address. A hint is used only once its
// slot shows the name: names match exactly then, and an object holds a name
// in one slot at most (a put finds the slot of its name before it appends
// one), so a slot that shows the name is the one the lookup would find.
struct SlotHints {
  static constexpr uint32_t kCount = 64;
  static_assert((kCount & (kCount - 1)) == 0, "the hint index is masked");

  // The slot of name on object under comparison, or null. The caller has
  // made sure that the lookup's access test passes (the running context is
  // the object's own, or none).
  PropertySlot* find(ScriptObject& object, ScriptValue name, NameComparison comparison) {
    if (comparison != NameComparison::kExact || name.tag() != ValueTag::kAtom) {
      return object.findSlot(name, comparison);
    }
    const auto* atom = static_cast<const ScriptString*>(name.objectPointer());
    uint32_t& hint = positions[(reinterpret_cast<uintptr_t>(atom) >> 4) & (kCount - 1)];
    PropertySlot* slots = object.slots();
    if (slots != nullptr && hint < object.slotCapacity() && slots[hint].hasKey(atom)) return &slots[hint];
    if (slots != nullptr && object.index() == nullptr) {
      // Without an index the lookup scans the positions in use, as here.
      for (uint32_t position = 0; position < object.slotCount(); ++position) {
        if (!slots[position].hasKey(atom)) continue;
        hint = position;
        return &slots[position];
      }
      return nullptr;
    }
    PropertySlot* slot = object.findSlot(name, comparison);
    if (slot != nullptr) hint = static_cast<uint32_t>(object.positionOf(slot));
    return slot;
  }

  uint32_t positions[kCount] = {};
};
