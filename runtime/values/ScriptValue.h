// ScriptValue: the tagged word that carries every script value, its type tests and constructors.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class AtomTable;
class ByteString;
class ClipReferenceRecord;
class Collector;
class CountedObject;
class IndirectCell;
class MovieInstance;
class ScriptContext;
class ScriptObject;
class ScriptStringRef;
enum class NameComparison : uint8_t;

// One pointer-sized word; the low three bits are the tag.
//
//    63                                                  3   2   0
//   +-----------------------------------------------------+-------+
//   |                      payload                        |  tag  |
//   +-----------------------------------------------------+-------+
//
//   tag 0  small integer      v << 3, v a 29-bit signed integer; the word is
//                             sign-extended, so each value has one word
//   tag 1  number             address of an 8-byte collected double cell | 1
//   tag 2  special            low 5 bits are the subtype, bit 5 the truth:
//                               0b00010 =  2 undefined
//                               0b01010 = 10 null
//                               0b10010 = 18 false,  0b110010 = 50 true
//   tag 3  clip reference     address of a clip's reference record | 3
//   tag 4  plain string       ScriptString address | 4
//   tag 5  atom               interned ScriptString address | 5
//   tag 6  counted object     CountedObject (script object) address | 6
//   tag 7  indirect cell      IndirectCell address | 7
//
// Every address a value carries is aligned on 8 bytes, which keeps the tag
// bits free. A reader looks through an indirect cell first (unwrapped), so
// a cell never changes what a value is; cells never hold cells.
//
// Numbers are always made by numberValue, so an integral number in the
// 29-bit range has exactly one word and -0 becomes the integer 0: equal
// small integers compare equal by word.

enum class ValueTag : uint8_t {
  kInteger = 0,
  kDouble = 1,
  kSpecial = 2,
  kClipReference = 3,
  kString = 4,
  kAtom = 5,
  kObject = 6,
  kIndirectCell = 7,
};

// The type code: the tag, except that specials give their 5-bit subtype.
enum class ValueType : uint8_t {
  kInteger = 0,
  kDouble = 1,
  kUndefined = 2,
  kClipReference = 3,
  kString = 4,
  kAtom = 5,
  kObject = 6,
  kNull = 10,
  kBoolean = 18,
};

// Offset of the value word inside an IndirectCell: after the table pointer,
// the count word (padded to 8 bytes) and the atom tag. IndirectCell.h
// checks it; it lives here so that every reader can unwrap inline.
inline constexpr size_t kIndirectCellValueOffset = 24;

class ScriptValue {
 public:
  static constexpr uintptr_t kTagMask = 7;
  static constexpr unsigned kTagBits = 3;
  static constexpr uintptr_t kSpecialSubtypeMask = 0x1F;
  static constexpr uintptr_t kTruthBit = 0x20;
  static constexpr uintptr_t kUndefinedWord = 2;
  static constexpr uintptr_t kNullWord = 10;
  static constexpr uintptr_t kFalseWord = 18;
  static constexpr uintptr_t kTrueWord = kFalseWord | kTruthBit;
  static constexpr int32_t kSmallIntegerMin = -(1 << 28);     // -268,435,456
  static constexpr int32_t kSmallIntegerMax = (1 << 28) - 1;  //  268,435,455

  // A new value is undefined.
  constexpr ScriptValue() = default;

  static constexpr ScriptValue fromWord(uintptr_t word) { return ScriptValue(word); }
  static constexpr ScriptValue undefined() { return ScriptValue(kUndefinedWord); }
  static constexpr ScriptValue null() { return ScriptValue(kNullWord); }
  static constexpr ScriptValue boolean(bool truth) { return ScriptValue(truth ? kTrueWord : kFalseWord); }

  static constexpr bool fitsSmallInteger(int32_t value) {
    return value >= kSmallIntegerMin && value <= kSmallIntegerMax;
  }
  // The caller has checked fitsSmallInteger. The shift is done on the
  // sign-extended 64-bit value, so negative integers keep one word.
  static constexpr ScriptValue smallInteger(int32_t value) {
    assert(fitsSmallInteger(value));
    return ScriptValue(static_cast<uintptr_t>(static_cast<intptr_t>(value) * 8));
  }
  // A pointer-bearing value; the address must be aligned on 8 bytes.
  static ScriptValue fromPointer(const void* address, ValueTag tag) {
    const uintptr_t word = reinterpret_cast<uintptr_t>(address);
    assert((word & kTagMask) == 0 && "value addresses are aligned on 8 bytes");
    assert(tag != ValueTag::kInteger && tag != ValueTag::kSpecial);
    return ScriptValue(word | static_cast<uintptr_t>(tag));
  }

  constexpr uintptr_t word() const { return m_word; }
  constexpr ValueTag tag() const { return static_cast<ValueTag>(m_word & kTagMask); }

  // The value itself, looked up through an indirect cell.
  ScriptValue unwrapped() const {
    if (tag() != ValueTag::kIndirectCell) return *this;
    ScriptValue inner;
    std::memcpy(&inner, reinterpret_cast<const void*>((m_word & ~kTagMask) + kIndirectCellValueOffset), sizeof inner);
    assert(inner.tag() != ValueTag::kIndirectCell && "cells never hold cells");
    return inner;
  }

  // ---- Type tests (each looks through an indirect cell) ----

  ValueType typeCode() const {
    const ScriptValue value = unwrapped();
    if (value.tag() == ValueTag::kSpecial) return static_cast<ValueType>(value.m_word & kSpecialSubtypeMask);
    return static_cast<ValueType>(value.tag());
  }
  bool isNumber() const {
    const ValueTag t = unwrapped().tag();
    return t == ValueTag::kInteger || t == ValueTag::kDouble;
  }
  bool isObject() const { return unwrapped().tag() == ValueTag::kObject; }
  bool isAtom() const { return unwrapped().tag() == ValueTag::kAtom; }
  bool isString() const {
    const ValueTag t = unwrapped().tag();
    return t == ValueTag::kString || t == ValueTag::kAtom;
  }
  bool isNull() const { return unwrapped().m_word == kNullWord; }
  bool isUndefined() const { return unwrapped().m_word == kUndefinedWord; }
  bool isNullOrUndefined() const {
    const uintptr_t word = unwrapped().m_word;
    return word == kNullWord || word == kUndefinedWord;
  }
  bool isBoolean() const { return typeCode() == ValueType::kBoolean; }
  // An atom whose text is not empty.
  bool isNonEmptyAtom() const;

  // True when the word (not unwrapped) carries an address: every tag but
  // small integers and specials, with a non-null address part. Only such
  // words concern the write barrier.
  constexpr bool carriesPointer() const {
    return tag() != ValueTag::kInteger && tag() != ValueTag::kSpecial && (m_word & ~kTagMask) != 0;
  }
  // True when the word itself (not unwrapped) is counted in the later
  // revision: a script object or an indirect cell with a non-null address.
  constexpr bool isCountedWord() const {
    return (tag() == ValueTag::kObject || tag() == ValueTag::kIndirectCell) && (m_word & ~kTagMask) != 0;
  }

  // ---- Accessors (the caller has tested the type) ----

  // The integer of a small integer.
  int32_t smallIntegerValue() const {
    const ScriptValue value = unwrapped();
    assert(value.tag() == ValueTag::kInteger);
    return static_cast<int32_t>(static_cast<intptr_t>(value.m_word) >> kTagBits);
  }
  // The truth of a boolean.
  bool booleanValue() const { return (unwrapped().m_word & kTruthBit) != 0; }
  // The double of a number: the small integer, or the double in its cell.
  double numberValue() const {
    const ScriptValue value = unwrapped();
    if (value.tag() == ValueTag::kInteger) return static_cast<double>(value.smallIntegerValue());
    assert(value.tag() == ValueTag::kDouble);
    double number;
    std::memcpy(&number, reinterpret_cast<const void*>(value.m_word & ~kTagMask), sizeof number);
    return number;
  }
  // The word with its tag cleared, looked up through a cell.
  void* objectPointer() const { return reinterpret_cast<void*>(unwrapped().m_word & ~kTagMask); }
  // The object of a value of type 6.
  CountedObject* countedObject() const {
    assert(isObject());
    return static_cast<CountedObject*>(objectPointer());
  }
  // The cell of a word with tag 7 (not unwrapped); null for any other word.
  IndirectCell* indirectCell() const {
    if (tag() != ValueTag::kIndirectCell) return nullptr;
    return reinterpret_cast<IndirectCell*>(m_word & ~kTagMask);
  }
  // The atom tag of an indirect cell; undefined for any other value.
  ScriptValue cellTag() const;
  // The reference record of a clip reference (tag 3, looked up through a
  // cell); null for any other value.
  ClipReferenceRecord* clipReferenceRecord() const {
    const ScriptValue value = unwrapped();
    if (value.tag() != ValueTag::kClipReference) return nullptr;
    return reinterpret_cast<ClipReferenceRecord*>(value.m_word & ~kTagMask);
  }

  // The string of a string value (tag 4 or 5, looked up through a cell).
  ScriptStringRef stringRef() const;
  // The zero-terminated units of a string value, flattened first.
  const char16_t* stringChars() const;
  // A new allocMemory byte text of a string value (ScriptString::toMultibyte:
  // the system code page for a pre-version-6 string, else UTF-8); for a word
  // of 7 or less, which carries no pointer (undefined among them), a new
  // empty text. Null for the empty string, and when memory fails.
  [[nodiscard]] char* stringToMultibyte() const;
  // The same with the string's UTF-8 text (ScriptString::toUtf8).
  [[nodiscard]] char* stringToUtf8() const;

  // Name equality of two atom values by the comparison of a movie version
  // (the free function atomsEqual of ScriptStringRef.h).
  static bool atomsEqual(ScriptValue a, ScriptValue b, NameComparison comparison);

  // ---- Constructors: they write this slot without looking at what it held ----

  void setNumber(Collector& collector, double number);
  void initNumber(Collector& collector, double number) { setNumber(collector, number); }
  void setInteger(Collector& collector, int32_t integer);
  void initInteger(Collector& collector, int32_t integer) { setInteger(collector, integer); }
  void setBoolean(bool truth) { m_word = truth ? kTrueWord : kFalseWord; }
  // Undefined for a null object, and for one whose collector's owning
  // player refuses it (ScriptContext::isSameDomainAsNode); else the object with
  // tag 6. No reference is added here.
  void setObject(CountedObject* object);
  // setObject of a new plain object with no slots (ScriptContext::newScriptObject),
  // or of a new array of length 0 (ScriptContext::newArray); a failed allocation
  // stores undefined.
  void setNewObject(ScriptContext& player);
  void setNewArray(ScriptContext& player);
  // A plain store of undefined that releases nothing.
  void setUndefined() { m_word = kUndefinedWord; }
  // The string with tag 4 (an atom's string too: the value is then a plain
  // string).
  void setString(ScriptStringRef string);
  // A new plain string of the byte text (double-byte text below movie
  // version 6, UTF-8 from 6); an unset byte string gives the empty string.
  void setStringFromByteString(AtomTable& atoms, const ByteString& text, int movieVersion);
  // A new plain string of a C text by movie version. A null text gives the
  // empty string from movie version 6; at 5 or less nothing is stored and
  // the slot keeps the value it had.
  void setText(AtomTable& atoms, const char* text, int movieVersion);

  // ---- Slot operations for slots outside collected memory ----
  // (locals, registers, root ranges). Slots inside collected objects are
  // ValueSlots, whose stores add the write barrier. In the base revision a
  // slot holds a reference on the object of a type-6 value, also when that
  // object sits inside an indirect cell; in the later revision a slot holds
  // a reference on the word itself (the object or the cell). A reference is
  // counted for the slot's own address, so a slot outside collected memory
  // holds it from outside and keeps the object a root of its collector.

  // Releases the object of a type-6 value (looked up through a cell); the
  // caller has checked the type. The slot keeps its word.
  void releaseObject();
  // Releases what the slot holds a reference on, then stores undefined.
  void clear() {
    if (!mayBeCounted()) {
      m_word = kUndefinedWord;
      return;
    }
    clearCounting();
  }
  void assignNumber(Collector& collector, double number);
  void assignInteger(Collector& collector, int32_t integer);
  void assignBoolean(bool truth);
  void assignNull();
  // Clears, then the string with tag 4.
  void assignString(ScriptStringRef string);
  // Clears, then a new plain string of the text by movie version; a null
  // text leaves undefined at movie version 5 or less and stores the empty
  // string from 6.
  void assignText(AtomTable& atoms, const char* text, int movieVersion);
  // Clears, then a new plain string of the byte text by movie version.
  void assignStringFromByteString(AtomTable& atoms, const ByteString& text, int movieVersion);
  // Clears, then stores the object with a reference added; a null object,
  // or one that setObject refuses, leaves undefined.
  void assignObject(CountedObject* object);
  // Makes a new plain object with no slots, or a new array of length 0,
  // then as assignObject (a failed allocation leaves undefined).
  void assignNewObject(ScriptContext& player);
  void assignNewArray(ScriptContext& player);
  // Starts the slot from source as if it held undefined before: a counted
  // value gets a reference. In the base revision an object inside a cell
  // is stored unwrapped (the cell's tag is dropped); other cells stay cells.
  void initFrom(ScriptValue source);
  // Nothing when source is this slot; otherwise this slot takes source as
  // initFrom does and gives up what it held.
  void assign(const ScriptValue& source) {
    // Neither revision counts a word whose tag is not 6 or 7, so when
    // neither word is one the assignment is a plain copy.
    if (!source.mayBeCounted() && !mayBeCounted()) {
      m_word = source.m_word;
      return;
    }
    assignCounting(source);
  }

  // The later revision's counting on the word itself. releaseCounted drops
  // the reference on a tag-6 object or a tag-7 cell (never on the value
  // inside the cell) and stores undefined; it is clear under its later
  // name, and in the base revision it does what clear does there.
  void releaseCounted();
  // Releases the old word, stores the new one and adds a reference to it
  // when it is counted; nothing when both words are the same.
  void assignCounted(ScriptValue value);

  // Attaches an atom tag to the slot's value by wrapping it in a new
  // indirect cell; a tag that is not an atom unwraps a cell the slot holds;
  // otherwise nothing changes. False only when no cell could be had (the
  // slot is unchanged).
  [[nodiscard]] bool attachTag(Collector& collector, ScriptValue atom);

  // Word identity (not script equality): small integers and specials
  // compare by value, everything else by address.
  friend constexpr bool operator==(ScriptValue a, ScriptValue b) { return a.m_word == b.m_word; }

 private:
  friend class ValueSlot;

  // Whether a retagging slot gives up the reference it held on its old value.
  enum class FormerReference : uint8_t { kKept, kReleased };

  explicit constexpr ScriptValue(uintptr_t word) : m_word(word) {}

  // True for the tags 6 and 7 (a script object or an indirect cell), the
  // only words that either revision's counting ever touches.
  constexpr bool mayBeCounted() const { return (m_word & 6) == 6; }
  // The counting halves of clear and assign, for words that may be counted.
  void clearCounting();
  void assignCounting(const ScriptValue& source);

  // The word a slot at holder stores when it takes source, with the
  // reference that the slot then holds already added (see the slot
  // operations above). A holder inside collected memory makes the reference
  // internal (CountedObject::addReferenceFrom).
  static ScriptValue retainedCopy(ScriptValue source, const void* holder);
  // Gives up the reference that a slot at holder holding held has.
  static void releaseHeld(ScriptValue held, const void* holder);
  // A slot at holder starts or stops holding word with references that its
  // caller settled: only the internal tally of what word holds moves.
  static void noteHeldAt(ScriptValue word, const void* holder);
  static void noteDroppedAt(ScriptValue word, const void* holder);
  // The word this slot holds after attaching tag, with counts adjusted for
  // the new word; false when no cell could be had (nothing changed).
  [[nodiscard]] bool retaggedWord(Collector& collector, ScriptValue atom, FormerReference former,
                                  ScriptValue* result) const;

  uintptr_t m_word = kUndefinedWord;
};

static_assert(sizeof(ScriptValue) == sizeof(void*), "a value is one pointer-sized word");
static_assert(alignof(ScriptValue) == alignof(void*));
static_assert(std::is_trivially_copyable_v<ScriptValue>, "values are copied as plain words");
static_assert(ScriptValue::kTrueWord == 50 && ScriptValue::kFalseWord == 18);
static_assert((ScriptValue::kUndefinedWord & ScriptValue::kTagMask) == 2 &&
              (ScriptValue::kNullWord & ScriptValue::kTagMask) == 2 &&
              (ScriptValue::kFalseWord & ScriptValue::kTagMask) == 2 && (ScriptValue::kTrueWord & ScriptValue::kTagMask) == 2);
static_assert((ScriptValue::kTrueWord & ScriptValue::kSpecialSubtypeMask) == 18, "the truth bit lies above the subtype");
static_assert(ScriptValue::smallInteger(-1).word() == static_cast<uintptr_t>(-8), "small integers are sign-extended");
static_assert(ScriptValue::smallInteger(ScriptValue::kSmallIntegerMax).word() == 0x7FFFFFF8u);
static_assert(ScriptValue::smallInteger(0).word() == 0 && ScriptValue::smallInteger(0).tag() == ValueTag::kInteger);
static_assert(static_cast<uint8_t>(ValueType::kBoolean) == (ScriptValue::kFalseWord & ScriptValue::kSpecialSubtypeMask));
static_assert(static_cast<uint8_t>(ValueType::kNull) == ScriptValue::kNullWord);
static_assert(static_cast<uint8_t>(ValueType::kUndefined) == ScriptValue::kUndefinedWord);

// The number value of a double: an integral double from -268,435,456 to
// 268,435,455 becomes a small integer (-0 becomes 0); everything else (NaN,
// the infinities, fractions, larger integers) gets an immutable 8-byte
// double cell from the collector. When the collector cannot give a cell the
// result is undefined: no caller tests for a failed number, and undefined
// is a valid value that scripts cannot mistake for a pointer.
[[nodiscard]] ScriptValue numberValue(Collector& collector, double number);

// ---- Event-kind predicates shared by the clip-event dispatch and the interpreter ----

// Clip-event handler indexes are 0..16 and 18; 17 is not a handler index.
constexpr bool isClipEventIndex(int32_t index) { return (index >= 0 && index <= 16) || index == 18; }

// Queued events of kinds 19 and 20 call their handler with one argument,
// the clip's own script object; every other kind runs without arguments.
constexpr bool isArgumentEventKind(int32_t kind) { return kind == 19 || kind == 20; }

// The frame labels of the three button-like states a clip's timeline may
// carry; the clip-event dispatch goes to the label's frame when it exists.
inline constexpr const char* kUpStateLabel = "stateUp";
inline constexpr const char* kOverStateLabel = "stateOver";
inline constexpr const char* kDownStateLabel = "stateDown";

// Whether event type 16 (a release outside) counts as pressed.
enum class ReleaseOutside : uint8_t { kReleased, kPressed };

// The state label an event type sends a clip's timeline to, or null:
// types 10 and 15 the up state; 11 and 13, and 16 when released, the over
// state; 12 and 14, and 16 when pressed, the down state.
constexpr const char* eventTypeGroupRecord(int32_t eventType, ReleaseOutside flag) {
  switch (eventType) {
    case 10:
    case 15:
      return kUpStateLabel;
    case 11:
    case 13:
      return kOverStateLabel;
    case 12:
    case 14:
      return kDownStateLabel;
    case 16:
      return flag == ReleaseOutside::kPressed ? kDownStateLabel : kOverStateLabel;
    default:
      return nullptr;
  }
}
