// SharedDataObject: change tracking of persistent shared data objects.
#include "net/SharedDataObject.h"

#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

// The classes of values whose changes are told apart: a number is a number
// whether it is held inline or in a cell, a text whether it is an atom or not.
enum class ValueClass : uint8_t { kUndefined, kNull, kBoolean, kNumber, kText, kObject, kClip, kOther };

ValueClass classOf(ScriptValue value) {
  switch (value.typeCode()) {
    case ValueType::kUndefined: return ValueClass::kUndefined;
    case ValueType::kNull: return ValueClass::kNull;
    case ValueType::kBoolean: return ValueClass::kBoolean;
    case ValueType::kInteger:
    case ValueType::kDouble: return ValueClass::kNumber;
    case ValueType::kString:
    case ValueType::kAtom: return ValueClass::kText;
    case ValueType::kObject: return ValueClass::kObject;
    case ValueType::kClipReference: return ValueClass::kClip;
  }
  return ValueClass::kOther;
}

}  // namespace

bool SharedDataObject::isTrackedSharedValue(const ScriptObject& object) {
  return static_cast<uint8_t>(object.kind()) == kKind;
}

bool SharedDataObject::valueChanges(bool present, ScriptValue old, ScriptValue value) {
  if (!present) return true;
  old = old.unwrapped();
  value = value.unwrapped();
  const ValueClass kind = classOf(old);
  if (kind != classOf(value)) return true;
  switch (kind) {
    case ValueClass::kUndefined:
    case ValueClass::kNull: return false;
    case ValueClass::kBoolean: return old.booleanValue() != value.booleanValue();
    // NaN over NaN is a change: the two are not equal numbers.
    case ValueClass::kNumber: return !(old.numberValue() == value.numberValue());
    case ValueClass::kText: return !ScriptStringRef::equals(old.stringRef(), value.stringRef());
    case ValueClass::kObject: return old.countedObject() != value.countedObject();
    case ValueClass::kClip: return old.clipReferenceRecord() != value.clipReferenceRecord();
    case ValueClass::kOther: return !(old == value);
  }
  return true;
}

void SharedDataObject::onPropertyChanged(Collector& collector, ScriptObject& object, ScriptValue name) {
  if (PropertySlot* slot = object.findSlotExact(name)) (void)slot->markChanged(collector);
}

bool SharedDataObject::onPropertyDeleted(ScriptObject& object, ScriptValue name) { return object.deleteProperty(name); }

namespace {

class SharedDataStoreObserver final : public MemberStoreObserver {
 public:
  bool tracksObject(const ScriptObject& object) const override { return SharedDataObject::isTrackedSharedValue(object); }
  bool valueChanges(bool present, ScriptValue old, ScriptValue value) const override {
    return SharedDataObject::valueChanges(present, old, value);
  }
  void memberChanged(Collector& collector, ScriptObject& object, ScriptValue name) override {
    SharedDataObject::onPropertyChanged(collector, object, name);
  }
  bool deleteMember(ScriptObject& object, ScriptValue name) override {
    return SharedDataObject::onPropertyDeleted(object, name);
  }
};

}  // namespace

MemberStoreObserver& SharedDataObject::storeObserver() {
  // Stateless: one serves every player.
  static SharedDataStoreObserver observer;
  return observer;
}
