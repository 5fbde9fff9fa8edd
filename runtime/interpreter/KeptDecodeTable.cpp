// KeptDecodeTable: the block of a body's kept entries and position slots.
#include "runtime/interpreter/KeptDecodeTable.h"

#include <cstring>
#include <new>

#include "runtime/interpreter/ActionOpcodeList.h"

namespace {

// The instructions of the body read one after another from its start: an
// operand's length field cut off by the end ends the count.
int32_t instructionCount(const uint8_t* body, int32_t end) {
  int32_t count = 0;
  for (int32_t position = 0; position < end;) {
    const uint8_t opcode = body[position];
    position += 1;
    count += 1;
    if (opcode >= kFirstOpcodeWithOperands) {
      if (position + 2 > end) break;
      // Length is little-endian, so an opcode at 0 followed by bytes 03 00 moves position to 1 + 2
      // + 3 = 6. An operand running past end simply stops the loop, its instruction already
      // counted.
      position += 2 + (body[position] | (body[position + 1] << 8));
    }
  }
  return count;
}

}  // namespace

KeptDecodeTable* KeptDecodeTable::create(const uint8_t* body, int32_t end) {
  if (body == nullptr || end <= 0 || end > UINT16_MAX) return nullptr;
  const int32_t instructions = instructionCount(body, end);
  if (instructions > kMaxInstructions) return nullptr;
  auto* table = new KeptDecodeTable();
  if (table == nullptr) return nullptr;
  table->m_capacity = instructions + kSpareEntries;
  // One entry more than the capacity, since entry 0 stands for undecoded positions: 10
  // instructions give capacity 14 and 15 entries.
  const size_t entryBytes = static_cast<size_t>(table->m_capacity + 1) * sizeof(InlineDecodedInstruction);
  const size_t slotBytes = static_cast<size_t>(end) * sizeof(uint16_t);
  void* block = allocMemory(entryBytes + slotBytes);
  if (block == nullptr) {
    delete table;
    return nullptr;
  }
  table->m_entries = static_cast<InlineDecodedInstruction*>(block);
  for (int32_t index = 0; index <= table->m_capacity; ++index) new (&table->m_entries[index]) InlineDecodedInstruction();
  // Entries come first in the block, so the slots behind them need only the weaker alignment of
  // uint16_t.
  table->m_slots = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(block) + entryBytes);
  std::memset(table->m_slots, 0, slotBytes);
  table->m_body = body;
  table->m_end = end;
  // m_context keeps its default key, which no run has, so the first run's context always differs.
  return table;
}

// The slots share the entries' block, so this one call releases both.
KeptDecodeTable::~KeptDecodeTable() { freeMemory(m_entries); }

void KeptDecodeTable::empty(const KeptDecodeContext& context) {
  // Old entries stay in memory but no slot leads to them; entryToDecode hands them out again from
  // 1.
  std::memset(m_slots, 0, static_cast<size_t>(m_end) * sizeof(uint16_t));
  m_used = 0;
  m_context = context;
}
