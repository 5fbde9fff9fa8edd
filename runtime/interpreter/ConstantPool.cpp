// ConstantPool: building a pool from a 0x88 operand and reading its entries.
#include "runtime/interpreter/ConstantPool.h"

#include <cstring>

#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/values/ValueStack.h"

ConstantPool* ConstantPool::build(AtomTable& atoms, const uint8_t* operand, int32_t length, int movieVersion) {
  Collector& collector = atoms.collector();
  ConstantPool* pool = new (collector) ConstantPool();
  if (pool == nullptr) return nullptr;
  if (length < 2) return pool;
  pool->m_count = operand[0] | (operand[1] << 8);
  // Each text takes at least its terminating byte, so no more entries than
  // the operand has bytes left can be set: the array is never larger than
  // the operand, however large the declared count.
  const int32_t room = length - 2;
  const int32_t slots = pool->m_count < room ? pool->m_count : room;
  if (slots == 0) return pool;
  ValueSlot* entries = ValueStack::allocateValueArray(collector, static_cast<size_t>(slots));
  if (entries == nullptr) return pool;
  pool->m_entries = entries;
  pool->m_stored = slots;
  int32_t position = 2;
  for (int32_t index = 0; index < slots; ++index) {
    const void* terminator = std::memchr(operand + position, 0, static_cast<size_t>(length - position));
    if (terminator == nullptr) break;
    const char* text = reinterpret_cast<const char*>(operand + position);
    entries[index].store(atoms.internBytes(text, movieVersion));
    position = static_cast<int32_t>(static_cast<const uint8_t*>(terminator) - operand) + 1;
    if (position >= length) break;
  }
  return pool;
}

bool ConstantPool::entry(int32_t index, ScriptValue* out) const {
  if (index < 0 || index >= m_count) {
    *out = ScriptValue::undefined();
    return false;
  }
  *out = index < m_stored ? m_entries.get()[index].value() : ScriptValue::undefined();
  return true;
}
