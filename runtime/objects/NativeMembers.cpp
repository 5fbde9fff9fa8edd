// Native members: the extra record's setters, native functions and
// getter/setter properties, the object factories and the native call path.
#include "runtime/objects/NativeMembers.h"

#include <cstring>
#include <new>

#include "runtime/context/ScriptContext.h"
#include "runtime/text/AtomMap.h"
#include "runtime/text/CText.h"
#include "runtime/memory/Collector.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ScriptObjectExtra.h"

namespace {

// Allocation flags and kind of private extra records (scanned).
constexpr uint32_t kExtraFlags = 3;
constexpr uint32_t kExtraKind = 4;
constexpr uint32_t kInterfaceListKind = 10;

}  // namespace

// Returns the one record that all objects without private extras share, so a reader can follow the
// extra pointer without first asking whether the object has its own. The lambda runs on the first
// call only, and its result, null included, is what every later call returns.
ScriptObjectExtra* ScriptObjectExtra::sharedEmpty() {
  // Made once and never freed or written: every object starts with it.
  static ScriptObjectExtra* const empty = [] {
    void* storage = allocMemory(sizeof(ScriptObjectExtra));
    if (storage == nullptr) return static_cast<ScriptObjectExtra*>(nullptr);
    std::memset(storage, 0, sizeof(ScriptObjectExtra));
    auto* record = static_cast<ScriptObjectExtra*>(storage);
    // Zeroed bytes serve as the default for the remaining fields, so only those whose default is
    // not zero are set below.
    record->traversalMark = -1;
    record->wrappedBindingTag.storeUncounted(ScriptValue::undefined());
    record->aliasName.storeUncounted(ScriptValue::undefined());
    return record;
  }();
  return empty;
}

// ---------------------------------------------------------------------------
// The extra record
// ---------------------------------------------------------------------------

bool ScriptObject::makeExtraPrivate() {
  if (m_extra.get() != ScriptObjectExtra::sharedEmpty()) return true;
  void* storage = collector().allocate(sizeof(ScriptObjectExtra), kExtraFlags, kExtraKind);
  if (storage == nullptr) return false;
  auto* record = static_cast<ScriptObjectExtra*>(storage);
  record->initialiseEmpty();
  m_extra = record;
  return true;
}

// The setters below share this pattern: compare first, then make the record private, then write.
// Storing a value that is already there costs no allocation; setting -1 on a new object, for
// example, matches the shared record and returns at once. When no private record can be had, the
// call changes nothing.
void ScriptObject::setTraversalMark(int32_t mark) {
  if (m_extra.get()->traversalMark == mark || !makeExtraPrivate()) return;
  m_extra.get()->traversalMark = mark;
}

void ScriptObject::setSoundPosition(int32_t position) {
  if (m_kind != ObjectKind::kSound) return;
  // Relaxed order makes each load and store of the position indivisible but orders no other memory
  // around it.
  if (m_extra.get()->soundPosition.load(std::memory_order_relaxed) == position || !makeExtraPrivate()) return;
  m_extra.get()->soundPosition.store(position, std::memory_order_relaxed);
}

void ScriptObject::setWatchMap(AtomMap* map) {
  if (m_extra.get()->watchMap.get() == map || !makeExtraPrivate()) return;
  m_extra.get()->watchMap = map;
}

void ScriptObject::setWrappedBindingTag(ScriptValue value) {
  // The flag is raised before the equality test, so it is set even when the tag itself needs no
  // store. Nothing here lowers it again when the tag goes back to undefined.
  if (!value.unwrapped().isUndefined()) setFlag(kFlagHasLookupHooks);
  // Both sides are compared unwrapped, so a value that differs from the stored one only in its
  // wrapping counts as equal and is not stored.
  if (m_extra.get()->wrappedBindingTag.value().unwrapped() == value.unwrapped() || !makeExtraPrivate()) return;
  m_extra.get()->wrappedBindingTag.store(value);
}

void ScriptObject::setClipReferenceRecord(void* record) {
  if (m_extra.get()->clipReference.get() == record || !makeExtraPrivate()) return;
  m_extra.get()->clipReference = record;
}

void ScriptObject::setWeakReferenceRecord(void* record) {
  if (m_extra.get()->weakReference.get() == record || !makeExtraPrivate()) return;
  m_extra.get()->weakReference = record;
}

// The record owns a private copy of the text, so the caller keeps ownership of what it passes. The
// test compares addresses, not characters: equal text at another address is copied again, while
// passing the record's own pointer back returns before that text would be freed. Null drops the
// copy.
void ScriptObject::setOwnedText(const char* text) {
  if (m_extra.get()->ownedText == text || !makeExtraPrivate()) return;
  ScriptObjectExtra* extra = m_extra.get();
  freeMemory(extra->ownedText);
  extra->ownedText = text != nullptr ? duplicateText(text) : nullptr;
}

void ScriptObject::setNativeHook(NativeHookFunction hook) {
  if (m_extra.get()->nativeHook == hook || !makeExtraPrivate()) return;
  m_extra.get()->nativeHook = hook;
}

void ScriptObject::setNativeFinalizer(NativeFinalizer finalizer) {
  if (m_extra.get()->nativeFinalizer == finalizer || !makeExtraPrivate()) return;
  m_extra.get()->nativeFinalizer = finalizer;
}

void ScriptObject::setAliasName(ScriptValue name) {
  if (m_extra.get()->aliasName.value().unwrapped() == name.unwrapped() || !makeExtraPrivate()) return;
  m_extra.get()->aliasName.store(name.unwrapped());
}

void ScriptObject::setNativeData(intptr_t data) {
  if (m_extra.get()->nativeData == data || !makeExtraPrivate()) return;
  m_extra.get()->nativeData = data;
}

// Hands out the address of a field, through which the caller may write. The record therefore has
// to be private first, or the write would reach every object on the shared one. Null means that no
// private record could be had.
void** ScriptObject::extendedAttributes() {
  if (!makeExtraPrivate()) return nullptr;
  return &m_extra.get()->sharedDataBindings;
}

// The list can be set once: a later call, or one with no values, is ignored. If the list's own
// allocation fails, the field stays null and another call may try again.
void ScriptObject::setInterfaceList(const ScriptValue* values, int32_t count) {
  if (count <= 0 || m_extra.get()->interfaceList.get() != nullptr || !makeExtraPrivate()) return;
  // The values follow the header in the same block, so a count of 3 asks for the offset of values
  // plus three slots.
  const size_t bytes = offsetof(InterfaceList, values) + static_cast<size_t>(count) * sizeof(ValueSlot);
  void* storage = collector().allocate(bytes, kAllocationScanned, kInterfaceListKind);
  if (storage == nullptr) return;
  auto* list = static_cast<InterfaceList*>(storage);
  list->count = count;
  for (int32_t index = 0; index < count; ++index) list->values[index].store(values[index]);
  // Attached only after the count and all values are in place, so the readers below find either no
  // list or a full one.
  m_extra.get()->interfaceList = list;
}

int32_t ScriptObject::interfaceCount() const {
  const InterfaceList* list = m_extra.get()->interfaceList.get();
  return list != nullptr ? list->count : 0;
}

// Null stands for three cases: no list, an index outside 0 to count - 1, and an entry that is not
// an object.
ScriptObject* ScriptObject::interfaceAt(int32_t index) const {
  const InterfaceList* list = m_extra.get()->interfaceList.get();
  if (list == nullptr || index < 0 || index >= list->count) return nullptr;
  const ScriptValue value = list->values[index].value();
  return value.isObject() ? static_cast<ScriptObject*>(value.countedObject()) : nullptr;
}

ScriptObject* ScriptObject::asScriptFunction() {
  // A function object with a native hook also yields null, so the flag alone does not tell the two
  // sorts of function apart.
  return hasFlag(kFlagScriptFunction) && m_extra.get()->nativeHook == nullptr ? this : nullptr;
}

// ---------------------------------------------------------------------------
// Native members
// ---------------------------------------------------------------------------

bool ScriptObject::defineNativePropertyByAtom(ScriptValue name, NativeHookFunction hook, intptr_t getterNumber,
                                              intptr_t setterNumber, uint32_t flags) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return false;
  ScriptObject* getter = owner->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* setter = owner->newScriptObject(ScriptObject::kMinimumCapacity);
  if (getter == nullptr || setter == nullptr) return false;
  getter->setNativeHook(hook);
  getter->setNativeData(getterNumber);
  setter->setNativeHook(hook);
  setter->setNativeData(setterNumber);
  ScriptValue getterValue;
  ScriptValue setterValue;
  getterValue.setObject(getter);
  setterValue.setObject(setter);
  return addGetterSetter(name, getterValue, setterValue, flags);
}

bool ScriptObject::defineNativeProperty(const char* nameText, NativeHookFunction hook, intptr_t getterNumber,
                                        intptr_t setterNumber, uint32_t flags) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return false;
  return defineNativePropertyByAtom(owner->intern(nameText), hook, getterNumber, setterNumber, flags);
}

// Defines the properties on this object's prototype, not on the object, so objects with the same
// prototype share them. The flag on the prototype makes a second registration return false.
bool ScriptObject::registerNativeProperties(const char* names, NativeHookFunction hook, intptr_t firstNumber) {
  ScriptContext* owner = scriptContext();
  ScriptObject* target = prototypeOf();
  if (owner == nullptr || target == nullptr || target->hasFlag(kFlagNativePropertiesRegistered)) return false;
  intptr_t number = firstNumber;
  // The names lie end to end, each closed by a zero byte, and an empty name ends the list. With
  // "x\0y\0" and a first number of 10, x gets 10 and 11 and y gets 12 and 13; the literal's own
  // terminator supplies the empty name.
  for (const char* name = names; *name != '\0'; name += std::strlen(name) + 1) {
    (void)target->defineNativePropertyByAtom(owner->intern(name), hook, number, number + 1, 0);
    number += 2;
  }
  target->setFlag(kFlagNativePropertiesRegistered);
  return true;
}
