// PropertyFlagsNative: setting and clearing attribute bits of an object's own properties.
#include <cstring>

#include "builtins/UtilityNatives.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// The attribute bits a script may change live in the low 16 bits.
constexpr uint32_t kAttributeBits = 0xFFFF;
// The watched bit tells the object model that a watch or accessor record
// exists for the name; a script that set or cleared it would make the
// model look for a record that is not there, or lose one that is.
constexpr uint32_t kModelOwnedBits = kAttributeWatched;

void changeAttributes(ScriptContext& player, PropertySlot& slot, uint32_t set, uint32_t clear) {
  slot.removeAttributes(clear & ~kModelOwnedBits);
  (void)slot.addAttributes(player.collector(), set & ~kModelOwnedBits);
}

}  // namespace

void propertyFlagsNative(NativeCall& call) {
  if (call.argumentCount < 3) return;
  ScriptContext& player = *call.player;
  ScriptValue objectValue;
  if (!player.toObjectValue(call.arguments[0], &objectValue) || !objectValue.isObject()) return;
  auto* object = static_cast<ScriptObject*>(objectValue.countedObject());
  const uint32_t set = static_cast<uint32_t>(player.toInteger(call.arguments[2]));
  const uint32_t clear = call.argumentCount >= 4 ? static_cast<uint32_t>(player.toInteger(call.arguments[3])) : 0;
  if (((set | clear) & kAttributeBits) == 0) {
    object->setLength(0, ScriptObject::LengthCreation::kCreate);
    return;
  }
  if (call.arguments[1].isNull()) {
    PropertyIterator slots(object, PropertyIterator::Direction::kForward);
    while (PropertySlot* slot = slots.next()) changeAttributes(player, *slot, set, clear);
    return;
  }
  char* names = player.valueToCString(call.arguments[1]);
  char* name = names;
  for (;;) {
    char* comma = std::strchr(name, ',');
    if (comma != nullptr) *comma = '\0';
    if (PropertySlot* slot = object->findPropertyByCString(name)) changeAttributes(player, *slot, set, clear);
    if (comma == nullptr) break;
    name = comma + 1;
  }
  freeMemory(names);
}
