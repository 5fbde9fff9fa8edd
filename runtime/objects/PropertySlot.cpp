// PropertySlot: key words, attribute blocks and slot clearing.
#include "runtime/objects/PropertySlot.h"

#include <cassert>
#include <cstring>

#include "runtime/memory/Collector.h"
#include "runtime/text/ScriptString.h"

namespace {

// Block kind of attribute blocks (bookkeeping only).
constexpr uint32_t kAttributeBlockKind = 6;

}  // namespace

ScriptValue PropertySlot::keyValue() const {
  ScriptString* atom = keyAtom();
  return atom == nullptr ? ScriptValue::undefined() : ScriptValue::fromPointer(atom, ValueTag::kAtom);
}

// Every nonzero key word goes through here, since it holds a pointer that the collector must learn
// of while marking.
void PropertySlot::storeKeyWord(uintptr_t word) {
  void* asPointer = reinterpret_cast<void*>(word);
  storePointerWithBarrier(&m_key, asPointer);
}

// Moves the atom into a new block and lets the key word point at that block. With the atom at
// 0x1000 and both inline bits set, the word is 0x1003; a block at 0x2000 turns it into 0x2007. An
// empty slot gets a block with a null atom and so stays empty.
bool PropertySlot::boxKey(Collector& collector) {
  if (isBoxed()) return true;
  void* storage = collector.allocate(sizeof(PropertyAttributeBlock), kAllocationScanned, kAttributeBlockKind);
  if (storage == nullptr) return false;
  auto* block = static_cast<PropertyAttributeBlock*>(storage);
  storePointerWithBarrier(&block->atom, reinterpret_cast<void*>(m_key & ~kKeyBitsMask));
  block->flagByte = 0;
  block->attributes = 0;
  // Stored last, when the block is complete, because from here on keyAtom() and attributes() read
  // through it.
  storeKeyWord(reinterpret_cast<uintptr_t>(block) | (m_key & kInlineAttributeMask) | kBoxedBit);
  return true;
}

// Only the low 16 bits count. They are split by place: 0x803 puts 0x3 into the key word and 0x800
// into the block. The inline part is stored first, so it remains set even when boxing then fails
// and the result is false.
bool PropertySlot::addAttributes(Collector& collector, uint32_t bits) {
  const uint16_t low16 = static_cast<uint16_t>(bits);
  if (low16 == 0) return true;
  if ((low16 & kInlineAttributeMask) != 0) storeKeyWord(m_key | (low16 & kInlineAttributeMask));
  const uint16_t high = static_cast<uint16_t>(low16 & ~kInlineAttributeMask);
  if (high == 0) return true;
  if (!boxKey(collector)) return false;
  attributeBlock()->attributes = static_cast<uint16_t>(attributeBlock()->attributes | high);
  return true;
}

// Needs no collector because it never allocates or unboxes: a block whose attributes all become 0
// stays in use.
void PropertySlot::removeAttributes(uint32_t bits) {
  const uintptr_t inlineBits = bits & kInlineAttributeMask;
  if ((m_key & inlineBits) != 0) storeKeyWord(m_key & ~inlineBits);
  if (isBoxed()) attributeBlock()->attributes = static_cast<uint16_t>(attributeBlock()->attributes & ~bits);
}

bool PropertySlot::setFlagByte(Collector& collector, uint8_t value) {
  // An unboxed slot already reads as flag byte 0, so storing 0 needs no block.
  if (value == 0 && !isBoxed()) return true;
  if (!boxKey(collector)) return false;
  attributeBlock()->flagByte = value;
  return true;
}

void PropertySlot::setKey(ScriptValue name) {
  // A block the slot had stays for the collector: the slot array is its
  // only holder, and the next collection reclaims it.
  storeKeyWord(reinterpret_cast<uintptr_t>(name.unwrapped().objectPointer()));
}

void PropertySlot::assignTextRefWithBarrier(AtomTable& atoms, const char* const* textRef, int movieVersion) {
  assignTextWithBarrier(atoms, textRef != nullptr ? *textRef : nullptr, movieVersion);
}

void PropertySlot::assignScriptStringWithBarrier(ScriptStringRef string) {
  ScriptValue made;
  made.setString(string);
  m_value.store(made);
}

void PropertySlot::assignTextWithBarrier(AtomTable& atoms, const char* text, int movieVersion) {
  ScriptValue made;
  made.setText(atoms, text, movieVersion);
  m_value.store(made);
}

void PropertySlot::assignNumberWithBarrier(Collector& collector, double number) {
  m_value.store(numberValue(collector, number));
}

void PropertySlot::assignObjectWithBarrier(CountedObject* object) {
  ScriptValue made;
  if (object != nullptr) made.setObject(object);
  m_value.store(made);
}

void PropertySlot::clear(Collector& collector) {
  m_value.clear();
  // The block is found through the key word, so it has to be freed before the key becomes 0.
  if (PropertyAttributeBlock* block = attributeBlock()) collector.freeBlock(block);
  m_key = 0;
}

void PropertySlot::clearForTeardown(Collector& collector) {
  m_value.clearSlot();
  if (PropertyAttributeBlock* block = attributeBlock()) collector.freeBlock(block);
  m_key = 0;
}

// Hands over the value and key without touching reference counts or copying a block. Whatever
// block this slot had is not freed here.
void PropertySlot::moveFrom(PropertySlot& source) {
  m_value.storeUncounted(source.m_value.value());
  storeKeyWord(source.m_key);
  source.m_value.storeUncounted(ScriptValue::undefined());
  // With key 0 the source no longer leads to the block, so clearing it later cannot free what this
  // slot now uses.
  source.m_key = 0;
}
