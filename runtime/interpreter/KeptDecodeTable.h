// KeptDecodeTable: a function body's decoded instructions, kept with the
// function from one call to the next.
#pragma once

#include <cstdint>

#include "runtime/interpreter/InlineDecodeTable.h"
#include "runtime/memory/Memory.h"

// What a body's entries were decoded against besides its bytes, which are
// the function's own copy and never change while it lives. A run whose
// context differs in any field empties the table before it decodes. A
// pool's entries never change once it is built, and the function holds
// the pool of its table's context, so that no other pool can take its
// address while the entries push what it held.
struct KeptDecodeContext {
  const void* pool = nullptr;  //!< the frame's constant pool, which pool entry items resolve against
  uint64_t key = kNone;        //!< see keyOf

  // The register file in use, by which stores and register items are
  // bounded, and the two versions, the key of a pushed text's atom. The
  // frame's version and the register count fit 16 bits (both come from
  // bytes).
  static uint64_t keyOf(int32_t registerCount, int movieVersion, int runningVersion) {
    return static_cast<uint64_t>(static_cast<uint16_t>(registerCount)) |
           static_cast<uint64_t>(static_cast<uint16_t>(movieVersion)) << 16 |
           static_cast<uint64_t>(static_cast<uint32_t>(runningVersion)) << 32;
  }
  static constexpr uint64_t kNone = ~uint64_t{0};  //!< no run's key: a register count is below 256

  bool operator==(const KeptDecodeContext& other) const { return pool == other.pool && key == other.key; }
  bool operator!=(const KeptDecodeContext& other) const { return !(*this == other); }
};

// One block: the entries, then the slot of each position of the body. A
// position's slot is given when its instruction first decodes and holds
// until the table empties; slot 0 is the entry of every undecoded
// position, whose case decodes it. The entries are as many as the body's
// instructions read one after another from its start, with some spare for
// code that jumps into an operand; a position met when they are used up
// is run by the full cycle.
class KeptDecodeTable : public EngineObject {
 public:
  // Bodies of more instructions than this keep nothing (64 bytes an entry).
  static constexpr int32_t kMaxInstructions = 1024;
  static constexpr int32_t kSpareEntries = 4;

  // The table of the body's first end bytes (end above 0); null when the
  // body has too many instructions or memory fails. The body lives as
  // long as the table.
  [[nodiscard]] static KeptDecodeTable* create(const uint8_t* body, int32_t end);
  ~KeptDecodeTable();
  KeptDecodeTable(const KeptDecodeTable&) = delete;
  KeptDecodeTable& operator=(const KeptDecodeTable&) = delete;

  const uint8_t* body() const { return m_body; }
  int32_t end() const { return m_end; }
  int32_t capacity() const { return m_capacity; }
  const KeptDecodeContext& context() const { return m_context; }
  // Forgets every entry; the next ones decode in context.
  void empty(const KeptDecodeContext& context);
  InlineDecodedInstruction* entries() { return m_entries; }
  const uint16_t* slots() const { return m_slots; }
  // The entry to decode the instruction at position (below end) into: its
  // own, or a new one; null when every entry is taken.
  InlineDecodedInstruction* entryToDecode(int32_t position, int32_t* slot) {
    int32_t given = m_slots[position];
    if (given == 0) {
      if (m_used == m_capacity) return nullptr;
      given = ++m_used;
      m_slots[position] = static_cast<uint16_t>(given);
    }
    *slot = given;
    return &m_entries[given];
  }

 private:
  KeptDecodeTable() = default;

  InlineDecodedInstruction* m_entries = nullptr;  //!< m_capacity + 1, the first the undecoded one
  uint16_t* m_slots = nullptr;                    //!< m_end
  const uint8_t* m_body = nullptr;
  int32_t m_end = 0;
  int32_t m_capacity = 0;
  int32_t m_used = 0;
  KeptDecodeContext m_context;
};
