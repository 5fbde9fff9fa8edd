// ScriptObject: the constructor slot and prototype link of a new object, appended without put's searches.
#include "runtime/context/ScriptContext.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

bool isNonEmptyAtom(ScriptValue name) {
  return name.isAtom() && name.objectPointer() != nullptr &&
         static_cast<ScriptString*>(name.objectPointer())->length() > 0;
}

}  // namespace

bool ScriptObject::appendNewClassLinks(ScriptValue constructorName, ScriptValue classValue, uint32_t constructorFlags,
                                       ScriptValue prototypeValue, uint32_t prototypeFlags) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return false;
  constructorName = constructorName.unwrapped();
  const ScriptValue prototypeName = owner->prototypeName().unwrapped();
  // What would make either put search, call out or refuse: a slot to find
  // or to overwrite, a watch, an array's length, a clip's variables, or an
  // access test that may ask the host.
  const SecurityContext* current = owner->currentSecurityContext();
  const SecurityContext* own = securityContext();
  const bool ownContext = current == own || (current != nullptr && own != nullptr && owner->sameSecurityOwner(current, own));
  if (m_count != 0 || m_slots.get() == nullptr || m_capacity < 2 || m_extra.get()->watchMap.get() != nullptr ||
      m_kind == ObjectKind::kArray || attachedClip() != nullptr || !ownContext || !isNonEmptyAtom(constructorName) ||
      !isNonEmptyAtom(prototypeName) || atomsEqual(constructorName, prototypeName, NameComparison::kIgnoreCase)) {
    return false;
  }
  PropertySlot* constructor = appendSlot(constructorName, constructorFlags);
  storeSlotValue(*constructor, classValue.unwrapped());
  constructor->removeAttributes(kAttributeHiddenFrom6);
  applyNameEffects(*constructor, constructorName);
  PropertySlot* link =
      appendSlot(prototypeName, kAttributeDontEnum | kAttributeDontDelete | (prototypeFlags & 0xFF));
  storeSlotValue(*link, prototypeValue.unwrapped());
  link->removeAttributes(kAttributeHiddenFrom6);
  applyNameEffects(*link, prototypeName);
  return true;
}
