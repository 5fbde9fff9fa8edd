// ScriptValue: number boxing, string values, constructors and the counted slot operations.
#include "runtime/values/ScriptValue.h"

#include "runtime/context/ScriptContext.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ByteString.h"
#include "runtime/text/CText.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/values/IndirectCell.h"
#include "runtime/values/Numeric.h"
#include "runtime/memory/Revision.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/text/TextEncoding.h"

namespace {

// Double cells are leaves: they hold no pointers and are never scanned.
constexpr size_t kDoubleCellSize = sizeof(double);
constexpr uint32_t kDoubleCellFlags = 0;

CountedObject* objectOfWord(ScriptValue word) {
  return static_cast<CountedObject*>(reinterpret_cast<void*>(word.word() & ~ScriptValue::kTagMask));
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

ScriptValue numberValue(Collector& collector, double number) {
  // The conversion uses the processor's current rounding, and the cut to 29
  // bits is done in 32-bit arithmetic, as the word format requires: a value
  // that does not survive the round trip is not a small integer.
  const int32_t rounded = roundToInt(number);
  const int32_t cut = shiftLeft32(rounded, ScriptValue::kTagBits) >> ScriptValue::kTagBits;
  if (static_cast<double>(cut) == number) return ScriptValue::smallInteger(cut);

  // Double cells are unscanned blocks of the smallest class, which has
  // its own inline allocation path.
  static_assert(kDoubleCellSize <= Collector::kSmallLeafSize && kDoubleCellFlags == 0);
  void* cell = collector.allocateSmallLeaf();
  // No caller can handle a failed number; undefined is a valid value, where
  // a half-made number would be a wild pointer.
  if (cell == nullptr) return ScriptValue::undefined();
  std::memcpy(cell, &number, sizeof number);
  return ScriptValue::fromPointer(cell, ValueTag::kDouble);
}

void ScriptValue::setNumber(Collector& collector, double number) { *this = ::numberValue(collector, number); }

void ScriptValue::setInteger(Collector& collector, int32_t integer) {
  *this = fitsSmallInteger(integer) ? smallInteger(integer) : ::numberValue(collector, static_cast<double>(integer));
}

// ---------------------------------------------------------------------------
// Objects and cells
// ---------------------------------------------------------------------------

void ScriptValue::setObject(CountedObject* object) {
  if (object == nullptr) {
    m_word = kUndefinedWord;
    return;
  }
  // A value never carries an object that the current security context may
  // not reach: the owning player of the object's collector decides.
  // Collectors without a player (tests of the collector alone) check nothing.
  if (const Collector* owner = Collector::owning(object); owner != nullptr && owner->ownerContext() != nullptr) {
    // The object of the running context itself (nearly every value) is
    // reached without the call.
    ScriptContext& player = *owner->ownerContext();
    const SecurityContext* own = static_cast<const ScriptObject*>(object)->securityContext();
    if (own != player.currentSecurityContext() && !player.isSameDomainAsNode(object)) {
      m_word = kUndefinedWord;
      return;
    }
    // Every counted object a player's value holds with the object tag is a
    // ScriptObject. Script code never holds a clip's script face with that
    // tag: the value is the face's clip reference (tag 3) instead.
    auto* scriptObject = static_cast<ScriptObject*>(object);
    if (scriptObject->attachedClip() != nullptr) {
      *this = player.clipReferenceValue(*scriptObject);
      return;
    }
  }
  *this = fromPointer(object, ValueTag::kObject);
}

void ScriptValue::setNewObject(ScriptContext& player) { setObject(player.newScriptObject(0)); }

void ScriptValue::setNewArray(ScriptContext& player) { setObject(player.newArray(0)); }

ScriptValue ScriptValue::cellTag() const {
  const IndirectCell* cell = indirectCell();
  return cell == nullptr ? undefined() : cell->tag();
}

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

bool ScriptValue::isNonEmptyAtom() const {
  const ScriptValue value = unwrapped();
  return value.tag() == ValueTag::kAtom && !AtomTable::atomString(value)->isEmpty();
}

ScriptStringRef ScriptValue::stringRef() const {
  assert(isString());
  return ScriptStringRef::fromPointer(static_cast<ScriptString*>(objectPointer()));
}

const char16_t* ScriptValue::stringChars() const { return stringRef().chars(); }

char* ScriptValue::stringToMultibyte() const {
  const ScriptValue value = unwrapped();
  if (value.m_word <= kTagMask) return duplicateText("");
  return value.stringRef()->toMultibyte();
}

char* ScriptValue::stringToUtf8() const {
  const ScriptValue value = unwrapped();
  if (value.m_word <= kTagMask) return duplicateText("");
  return value.stringRef()->toUtf8();
}

bool ScriptValue::atomsEqual(ScriptValue a, ScriptValue b, NameComparison comparison) {
  return ::atomsEqual(a, b, comparison);
}

void ScriptValue::setString(ScriptStringRef string) { *this = fromPointer(string.get(), ValueTag::kString); }

void ScriptValue::setStringFromByteString(AtomTable& atoms, const ByteString& text, int movieVersion) {
  setString(ScriptStringRef::fromText(atoms, text.text(), movieVersion));
}

void ScriptValue::setText(AtomTable& atoms, const char* text, int movieVersion) {
  if (text == nullptr && movieVersion < kFirstUtf8MovieVersion) return;
  setString(ScriptStringRef::fromText(atoms, text, movieVersion));
}

// The string assignments make the new string before the slot gives up its
// old value: the text may belong to the object that the old value holds the
// last reference on.

void ScriptValue::assignString(ScriptStringRef string) {
  clear();
  setString(string);
}

void ScriptValue::assignText(AtomTable& atoms, const char* text, int movieVersion) {
  ScriptValue made;
  made.setText(atoms, text, movieVersion);
  clear();
  *this = made;
}

void ScriptValue::assignStringFromByteString(AtomTable& atoms, const ByteString& text, int movieVersion) {
  ScriptValue made;
  made.setStringFromByteString(atoms, text, movieVersion);
  clear();
  *this = made;
}

// ---------------------------------------------------------------------------
// Counting
//
// Base revision: a slot holds a reference on the object of a type-6 value,
// looked up through a cell (cells themselves are not counted). Later
// revision: a slot holds a reference on its word itself, a tag-6 object or
// a tag-7 cell, and a cell holds one on its value.
//
// Every reference is counted for a holder address, the word that holds it,
// so that a reference held inside collected memory also moves the object's
// internal tally (CountedObject.h). A slot's own address is its holder; in
// the base revision the reference on an object inside a cell was taken by
// the cell's value word, so the cell is that reference's holder for as long
// as it lasts, whoever holds the cell's word.
// ---------------------------------------------------------------------------

namespace {

// The base revision's holder of the reference that a slot at holder has
// through its word held.
const void* baseReferenceHolder(ScriptValue held, const void* holder) {
  const IndirectCell* cell = held.indirectCell();
  return cell != nullptr ? static_cast<const void*>(cell) : holder;
}

}  // namespace

ScriptValue ScriptValue::retainedCopy(ScriptValue source, const void* holder) {
  if (isLaterRevision()) {
    if (source.isCountedWord()) objectOfWord(source)->addReferenceFrom(holder);
    return source;
  }
  const ScriptValue value = source.unwrapped();
  if (value.tag() != ValueTag::kObject || !value.carriesPointer()) return source;
  objectOfWord(value)->addReferenceFrom(holder);
  return value;
}

void ScriptValue::releaseHeld(ScriptValue held, const void* holder) {
  if (isLaterRevision()) {
    if (held.isCountedWord()) objectOfWord(held)->releaseFrom(holder);
    return;
  }
  const ScriptValue value = held.unwrapped();
  if (value.tag() == ValueTag::kObject && value.carriesPointer()) {
    objectOfWord(value)->releaseFrom(baseReferenceHolder(held, holder));
  }
}

void ScriptValue::noteHeldAt(ScriptValue word, const void* holder) {
  if (isLaterRevision()) {
    if (word.isCountedWord()) objectOfWord(word)->noteHeldAt(holder);
    return;
  }
  // A cell's value word holds its own reference in this revision.
  if (word.tag() == ValueTag::kObject && word.carriesPointer()) objectOfWord(word)->noteHeldAt(holder);
}

void ScriptValue::noteDroppedAt(ScriptValue word, const void* holder) {
  if (isLaterRevision()) {
    if (word.isCountedWord()) objectOfWord(word)->noteDroppedAt(holder);
    return;
  }
  if (word.tag() == ValueTag::kObject && word.carriesPointer()) objectOfWord(word)->noteDroppedAt(holder);
}

void ScriptValue::releaseObject() {
  assert(isObject());
  releaseHeld(*this, this);
}

void ScriptValue::clearCounting() {
  const ScriptValue held = *this;
  m_word = kUndefinedWord;
  releaseHeld(held, this);
}

void ScriptValue::releaseCounted() { clear(); }

void ScriptValue::assignNumber(Collector& collector, double number) {
  const ScriptValue boxed = ::numberValue(collector, number);
  clear();
  *this = boxed;
}

void ScriptValue::assignInteger(Collector& collector, int32_t integer) {
  ScriptValue boxed;
  boxed.setInteger(collector, integer);
  clear();
  *this = boxed;
}

void ScriptValue::assignBoolean(bool truth) {
  clear();
  setBoolean(truth);
}

void ScriptValue::assignNull() {
  clear();
  m_word = kNullWord;
}

void ScriptValue::assignObject(CountedObject* object) {
  // The reference is taken only when the object is really stored as tag 6
  // (a refused or clip-bound object leaves no reference behind), and before
  // the old value is released, so that reassigning an object whose only
  // reference is this slot never lets its count touch zero.
  ScriptValue stored;
  stored.setObject(object);
  if (stored.tag() == ValueTag::kObject) objectOfWord(stored)->addReferenceFrom(this);
  const ScriptValue held = *this;
  *this = stored;
  releaseHeld(held, this);
}

void ScriptValue::assignNewObject(ScriptContext& player) { assignObject(player.newScriptObject(0)); }

void ScriptValue::assignNewArray(ScriptContext& player) { assignObject(player.newArray(0)); }

void ScriptValue::initFrom(ScriptValue source) { *this = retainedCopy(source, this); }

void ScriptValue::assignCounting(const ScriptValue& source) {
  if (&source == this) return;
  // The later revision stores nothing when the words are equal.
  if (isLaterRevision() && source.m_word == m_word) return;
  // The new value is retained before the old one is released, so a value
  // that both slots share never has its count pass through zero.
  const ScriptValue stored = retainedCopy(source, this);
  const ScriptValue held = *this;
  *this = stored;
  releaseHeld(held, this);
}

void ScriptValue::assignCounted(ScriptValue value) { assign(value); }

// ---------------------------------------------------------------------------
// Attaching atom tags
// ---------------------------------------------------------------------------

bool ScriptValue::retaggedWord(Collector& collector, ScriptValue atom, FormerReference former,
                               ScriptValue* result) const {
  // This word's own address is the holder of the references the slot takes
  // and gives up here (for ValueSlot::attachTagInObject the value slot).
  if (atom.tag() == ValueTag::kAtom) {
    IndirectCell* cell = IndirectCell::create(collector);
    if (cell == nullptr) return false;
    cell->setValue(unwrapped());
    cell->setTag(atom);
    *result = fromPointer(cell, ValueTag::kIndirectCell);
    // In the later revision the slot counts the cell it now holds and gives
    // up its reference on what it held before (the cell took its own); a
    // cell nobody counted would be freed by the next zero-count flush.
    if (isLaterRevision()) {
      cell->addReferenceFrom(this);
      releaseHeld(*this, this);
    } else if (former == FormerReference::kReleased) {
      releaseHeld(*this, this);
    }
    return true;
  }
  if (tag() == ValueTag::kIndirectCell) {
    // The slot takes the cell's value; the tag is dropped.
    const ScriptValue value = unwrapped();
    if (isLaterRevision()) {
      *result = retainedCopy(value, this);
      releaseHeld(*this, this);
    } else {
      // The slot's reference on an object inside the cell simply becomes
      // its reference on the object: the count stays, and the reference's
      // holder moves from the cell to this slot.
      *result = value;
      if (value.tag() == ValueTag::kObject && value.carriesPointer()) {
        objectOfWord(value)->noteDroppedAt(indirectCell());
        objectOfWord(value)->noteHeldAt(this);
      }
    }
    return true;
  }
  *result = *this;
  return true;
}

bool ScriptValue::attachTag(Collector& collector, ScriptValue atom) {
  ScriptValue result;
  if (!retaggedWord(collector, atom, FormerReference::kKept, &result)) return false;
  *this = result;
  return true;
}
