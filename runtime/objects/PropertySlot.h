// PropertySlot: one property of a script object, its key word and attribute bits.
#pragma once

#include <cstdint>

#include "runtime/text/ScriptStringRef.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/values/ValueSlot.h"

class AtomTable;
class Collector;
class CountedObject;
class ScriptString;

// Attribute bits of a property.
enum PropertyAttribute : uint16_t {
  kAttributeDontEnum = 0x1,        //!< skipped by for-in enumeration
  kAttributeDontDelete = 0x2,      //!< refused by delete
  kAttributeReadOnly = 0x4,        //!< a put without the override flag is refused
  kAttributeHiddenBelow6 = 0x80,   //!< hidden from code below version 6
  kAttributeHiddenFrom6 = 0x100,   //!< hidden from code of version 6 and above
  kAttributeHiddenBelow7 = 0x400,  //!< hidden from code below version 7
  kAttributeWatched = 0x800,       //!< the object holds a watch or accessor record for the name
  kAttributeHiddenBelow8 = 0x1000, //!< hidden from code below version 8
};
inline constexpr uint16_t kInlineAttributeMask = 0x3;
inline constexpr uint16_t kVersionHiddenMask =
    kAttributeHiddenBelow6 | kAttributeHiddenBelow7 | kAttributeHiddenBelow8;

// The attribute block of a slot whose attributes do not fit its key word.
struct PropertyAttributeBlock {
  ScriptString* atom;   //!< the name; null marks an empty slot
  uint8_t flagByte;     //!< bits 0 (changed) and 1 (sent) belong to shared data
  uint8_t reserved;
  uint16_t attributes;  //!< attribute bits above bit 1 (bits 0-1 stay in the key word)
};

// A slot is two words:
//
//   value  a ScriptValue; for a property bound to a text field, an indirect
//          cell whose atom tag is the binding tag
//   key    63 ...                3    2      1      0
//         +----------------------+------+------+------+
//         | atom or block address| boxed| 0x2  | 0x1  |
//         +----------------------+------+------+------+
//
// A key word below 8, or a block whose atom is null, marks an empty slot.
// Slots live in a collected array of their object, so every store of a
// key word runs the write barrier (the tag bits are ignored by it).
class PropertySlot {
 public:
  static constexpr uintptr_t kBoxedBit = 4;
  static constexpr uintptr_t kKeyBitsMask = 7;

  ScriptValue value() const { return m_value.value(); }
  ValueSlot& valueSlot() { return m_value; }
  uintptr_t keyWord() const { return m_key; }

  bool isBoxed() const { return (m_key & kBoxedBit) != 0; }
  PropertyAttributeBlock* attributeBlock() const {
    return isBoxed() ? reinterpret_cast<PropertyAttributeBlock*>(m_key & ~kKeyBitsMask) : nullptr;
  }
  // The name's atom string, or null for an empty slot.
  ScriptString* keyAtom() const {
    if (isBoxed()) return attributeBlock()->atom;
    return m_key < 8 ? nullptr : reinterpret_cast<ScriptString*>(m_key & ~kKeyBitsMask);
  }
  bool isEmpty() const { return keyAtom() == nullptr; }
  // keyAtom() == atom, with one compare for an inline key: the scans of
  // small objects test every slot this way, and most slots they pass hold
  // another inline key. An inline key word is its atom's address with
  // attribute bits 0-1; a boxed word keeps bit 2 set, so it never equals an
  // atom's address (atoms are 8-aligned) and goes on to its block. An empty
  // inline word (below 4) matches a null atom, as keyAtom() does.
  bool hasKey(const ScriptString* atom) const {
    const uintptr_t word = m_key;
    if ((word & ~uintptr_t{kInlineAttributeMask}) == reinterpret_cast<uintptr_t>(atom)) return true;
    return (word & kBoxedBit) != 0 &&
           reinterpret_cast<const PropertyAttributeBlock*>(word & ~kKeyBitsMask)->atom == atom;
  }
  // The key as an atom value, or undefined for an empty slot.
  ScriptValue keyValue() const;

  uint16_t attributes() const {
    const uint16_t inlineBits = static_cast<uint16_t>(m_key & kInlineAttributeMask);
    return isBoxed() ? static_cast<uint16_t>(inlineBits | attributeBlock()->attributes) : inlineBits;
  }
  bool hasAttribute(uint16_t bits) const { return (attributes() & bits) != 0; }
  bool isNotDeletable() const { return hasAttribute(kAttributeDontDelete); }
  bool isReadOnly() const { return hasAttribute(kAttributeReadOnly); }
  bool isHiddenBelow7() const { return hasAttribute(kAttributeHiddenBelow7); }
  bool isHiddenBelow8() const { return hasAttribute(kAttributeHiddenBelow8); }
  bool hasWatchRecord() const { return hasAttribute(kAttributeWatched); }

  // Bits 0-1 go into the key word; any higher bit boxes the key first.
  // False only when a needed block could not be had.
  bool addAttributes(Collector& collector, uint32_t bits);
  void removeAttributes(uint32_t bits);

  uint8_t flagByte() const { return isBoxed() ? attributeBlock()->flagByte : 0; }
  bool setFlagByte(Collector& collector, uint8_t value);
  bool markChanged(Collector& collector) { return setFlagByte(collector, static_cast<uint8_t>(flagByte() | 1)); }
  bool isMarkedChanged() const { return (flagByte() & 1) != 0; }
  bool isMarkedSent() const { return (flagByte() & 2) != 0; }

  // Replaces an inline key by an attribute block; false when none could be
  // had (the slot is unchanged). Nothing for a boxed key.
  [[nodiscard]] bool boxKey(Collector& collector);
  // Stores a name's atom as the key (attribute bits and any block dropped).
  void setKey(ScriptValue name);
  // Takes source's value and key words as they are (the references move
  // with them); source becomes an empty slot {undefined, 0}. Both stores
  // run the barrier, since a move may carry a pointer to a part of the
  // array that the collector has already scanned.
  void moveFrom(PropertySlot& source);
  // Stores of one kind of value made here, for the subsystems that fill
  // properties from outside the interpreter (loaded variables, text
  // fields). Each releases the old value, and the store runs the barrier
  // while the collector is marking. The binding tag of a bound slot is not
  // kept: callers that need it store through ScriptObject::storeSlotValue.
  //
  // A plain string of the text *textRef points at, for a movie version (a
  // null pointer counts as a null text).
  void assignTextRefWithBarrier(AtomTable& atoms, const char* const* textRef, int movieVersion);
  // A plain string reference to an existing script string.
  void assignScriptStringWithBarrier(ScriptStringRef string);
  // A plain string of the text for a movie version; a null text leaves
  // undefined below version 6 and the empty string from 6.
  void assignTextWithBarrier(AtomTable& atoms, const char* text, int movieVersion);
  void assignNumberWithBarrier(Collector& collector, double number);
  // The object, counted by the slot; null stores undefined.
  void assignObjectWithBarrier(CountedObject* object);

  // Releases the value, stores undefined, frees a block, key 0.
  void clear(Collector& collector);
  // The same for teardown: an object value that is dying in the same
  // collection is left alone.
  void clearForTeardown(Collector& collector);

 private:
  void storeKeyWord(uintptr_t word);

  ValueSlot m_value;
  uintptr_t m_key;
};
static_assert(sizeof(PropertySlot) == 2 * sizeof(void*), "a slot is a value word and a key word");
static_assert(sizeof(PropertyAttributeBlock) == 16);
