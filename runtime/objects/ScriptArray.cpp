// Arrays: length upkeep, element push, pop and shift, and the array factories.
#include "runtime/objects/ScriptArray.h"

#include <algorithm>

#include "runtime/context/ScriptContext.h"
#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/EngineArray.h"
#include "runtime/values/Numeric.h"
#include "runtime/values/NumberText.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"
#include "runtime/objects/WatchRecord.h"

namespace {

using IndexList = EngineArray<int32_t>;

// The integer a length slot holds: a small integer directly, another
// number truncated toward zero, anything else 0.
int32_t storedLength(ScriptValue value) {
  value = value.unwrapped();
  if (value.tag() == ValueTag::kInteger) return value.smallIntegerValue();
  if (value.isNumber()) return truncToInt32(value.numberValue());
  return 0;
}

}  // namespace

// The element positions in [first, end) that exist on the object, in
// increasing order: the index-named slots, each checked against the
// canonical name of its integer. False when the list cannot grow: the
// caller then stops the script, as the operation cannot be finished.
[[nodiscard]] static bool existingElements(ScriptObject& object, ScriptContext& player, int64_t first, int64_t end,
                                           IndexList& found) {
  PropertyIterator iterator(&object, PropertyIterator::Direction::kForward);
  while (PropertySlot* slot = iterator.next()) {
    ScriptString* key = slot->keyAtom();
    if (!key->hasCachedInteger()) continue;
    const int32_t index = key->cachedInteger();
    if (index < first || index >= end) continue;
    if (AtomTable::atomString(player.internIndex(index)) != key) continue;
    if (!found.append(index)) return false;
  }
  std::sort(found.begin(), found.end());
  return true;
}

// A sparse shift moves only the elements that exist. Where the element by
// element walk would copy a missing element over an existing one (storing
// undefined), the existing one is deleted instead: the position reads as
// undefined either way, and no property is made for every missing index.
static void dropDestinationsWithoutSource(ScriptObject& object, ScriptContext& player, const IndexList& existing,
                                          int32_t count) {
  for (int32_t index : existing) {
    const int64_t source = static_cast<int64_t>(index) - count;
    if (source < 0 || source >= INT32_MAX) continue;
    if (!std::binary_search(existing.begin(), existing.end(), static_cast<int32_t>(source))) {
      (void)object.deleteProperty(player.internIndex(index));
    }
  }
}

void ScriptObject::deleteElementRange(int32_t first, int32_t end) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr || first >= end) return;
  const int64_t width = static_cast<int64_t>(end) - first;
  if (width <= static_cast<int64_t>(m_count)) {
    for (int32_t index = first; index < end; ++index) (void)deleteProperty(owner->internIndex(index));
    return;
  }
  IndexList existing;
  if (!existingElements(*this, *owner, first, end, existing)) {
    owner->setScriptAbort();
    return;
  }
  for (int32_t index : existing) (void)deleteProperty(owner->internIndex(index));
}

void ScriptObject::setLength(int32_t length, LengthCreation creation) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return;
  const ScriptValue lengthName = owner->lengthName();
  PropertySlot* slot = findSlot(lengthName, owner->activeNameComparison());
  if (slot == nullptr) {
    if (creation != LengthCreation::kCreate) return;
    slot = put(lengthName, owner->numberValue(length), kAttributeDontEnum | kAttributeDontDelete);
    if (slot == nullptr) return;
  }
  const int32_t old = storedLength(slot->value());
  // The length's watch sees the old and the new length; what it returns
  // is not used here.
  if (WatchRecord* record = findWatchRecord(lengthName)) {
    ScriptValue proposed = owner->numberValue(length);
    callWatch(record, *slot, &proposed, OldValueLookup::kOwnSlot);
  }
  if (length == old) return;
  if (m_kind == ObjectKind::kArray && length < old) deleteElementRange(std::max(length, 0), old);
  // The callbacks and deletions may have moved the slot.
  slot = findSlot(lengthName, owner->activeNameComparison());
  if (slot != nullptr) storeSlotValue(*slot, owner->numberValue(length));
}

void ScriptObject::keepArrayLength(ScriptValue name, ScriptValue value) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return;
  ScriptString* text = static_cast<ScriptString*>(name.objectPointer());
  if (text->hasCachedInteger()) {
    const int32_t index = text->cachedInteger();
    if (index < INT32_MAX && lengthValue() <= index) setLength(index + 1, LengthCreation::kCreate);
    return;
  }
  if (atomsEqual(name, owner->lengthName(), putComparison())) {
    setLength(owner->toInteger(value), LengthCreation::kExisting);
    return;
  }
  if (owner->runningVersion() >= 7) return;
  ScriptString::Units units = text->units();
  int32_t leading = 0;
  if (!parseInt32RadixWide({units.units, static_cast<size_t>(units.length)}, &leading, 10, ParseExtent::kPrefix)) return;
  if (leading < INT32_MAX && lengthValue() <= leading) setLength(leading + 1, LengthCreation::kCreate);
}

PropertySlot* ScriptObject::pushElement(ScriptValue value, uint32_t flags) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return nullptr;
  const int32_t length = lengthValue();
  PropertySlot* slot = put(owner->internIndex(length), value, flags);
  if (m_kind != ObjectKind::kArray && length < INT32_MAX) setLength(length + 1, LengthCreation::kCreate);
  return m_kind == ObjectKind::kArray ? slot : nullptr;
}

void ScriptObject::popElement(ScriptValue* out) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr) return;
  if (findSlot(owner->lengthName(), owner->activeNameComparison()) == nullptr) return;
  const int32_t length = lengthValue();
  if (length == 0 || length == INT32_MIN) return;
  const ScriptValue name = owner->internIndex(length - 1);
  if (PropertySlot* slot = findSlot(name, owner->activeNameComparison())) {
    out->assign(slot->value().unwrapped());
    (void)deleteProperty(name);
  }
  if (m_kind == ObjectKind::kArray) setLength(length - 1, LengthCreation::kCreate);
}

void ScriptObject::shiftElements(int32_t count) {
  ScriptContext* owner = scriptContext();
  if (owner == nullptr || !accessAllowed()) return;
  if (findSlot(owner->lengthName(), owner->activeNameComparison()) == nullptr) return;
  const int32_t length = lengthValue();
  if (length == 0 || count == 0) return;
  const int64_t wanted = static_cast<int64_t>(length) + count;
  // Shifts whose result does not fit a length, or whose fill would make
  // more properties than the bound allows, are refused.
  if (wanted > INT32_MAX || (count > 0 && count > kMaxShiftFill)) return;
  int32_t newLength = static_cast<int32_t>(wanted);
  const bool sparse = length > 0 && static_cast<int64_t>(length) > static_cast<int64_t>(m_count);
  if (count < 0) {
    if (sparse) {
      IndexList existing;
      if (!existingElements(*this, *owner, 0, length, existing)) {
        owner->setScriptAbort();
        return;
      }
      dropDestinationsWithoutSource(*this, *owner, existing, count);
      for (int32_t index : existing) {
        if (index >= -static_cast<int64_t>(count)) moveElement(index, index + count);
      }
    } else {
      for (int64_t index = -static_cast<int64_t>(count); index < length; ++index) {
        moveElement(static_cast<int32_t>(index), static_cast<int32_t>(index + count));
      }
    }
    newLength = std::max(newLength, 0);
  } else {
    if (sparse) {
      IndexList existing;
      if (!existingElements(*this, *owner, 0, length, existing)) {
        owner->setScriptAbort();
        return;
      }
      dropDestinationsWithoutSource(*this, *owner, existing, count);
      for (size_t position = existing.size(); position-- > 0;) {
        moveElement(existing[position], existing[position] + count);
      }
    } else {
      for (int32_t index = length - 1; index >= 0; --index) moveElement(index, index + count);
    }
    for (int32_t index = 0; index < count; ++index) {
      const ScriptValue name = owner->internIndex(index);
      (void)deleteProperty(name);
      (void)put(name, ScriptValue::undefined(), 0);
    }
  }
  if (m_kind == ObjectKind::kArray) setLength(newLength, LengthCreation::kCreate);
}
