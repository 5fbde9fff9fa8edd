// InlineDecodeTable: the instructions that one run of the inline loop has
// decoded, by position, so that a loop's body is decoded once per run.
#pragma once

#include <cstdint>

// One decoded instruction. Its operands are read, bounded and resolved
// against the run's register count, constant pool and texts once; the
// loop's case for it then runs on these fields alone.
struct InlineDecodedInstruction {
  static constexpr int32_t kMaxItems = 3;  //!< push lists up to three items decode; longer ones run undecoded
  // The compare's folding of the instructions after it.
  static constexpr uint8_t kFoldedBranch = 1;  //!< a branch-if-true follows (through nots): no value is pushed
  static constexpr uint8_t kInverted = 2;      //!< an odd number of nots lies between
  // A fused arithmetic's: the push after it would fuse too once the
  // running function keeps the atom of its text (see retries).
  static constexpr uint8_t kWordsPending = 4;
  // A fused arithmetic and push of a call's words: the call opcode (which
  // opcode then holds) follows them, and its case runs next without a
  // dispatch of its own.
  static constexpr uint8_t kCallFollows = 8;
  // A compare of a variable with a constant: the instructions after the
  // branch push the variable and return it (the return at groupNext), and
  // run from this entry when the branch is not taken.
  static constexpr uint8_t kReturnsWhenNotTaken = 16;
  static constexpr uint8_t kMaxRetries = 8;
  union {
    uint64_t key = 0;  //!< the state's table: the run's epoch in the high half, the position in the low one; 0 for none
    // A kept table's entry, found by its position's slot, has no key: a
    // sum or difference of a variable and a constant (the constant forms)
    // keeps there what it adds to the variable's word, the constant's word
    // or its negation.
    int64_t step;
  };
  const void* label = nullptr;  //!< the loop's case that runs it
  uintptr_t items[kMaxItems] = {};  //!< push: per item, a register number or the value word pushed
  int32_t next = 0;    //!< the position after it, and after the instructions folded into it
  int32_t target = 0;  //!< branches: the position taken; stores, and fused sums and steps: the register; sums: the register of a following store-and-pop, or -1; a fused push of a call's words: the count's word
  int32_t fusedEnd = 0;  //!< a fused push: the position after the last instruction fused into it
  // A push and the push right after it, which the fused cases run as one
  // group: its items follow the first push's in items.
  int32_t groupNext = 0;  //!< the position after the group's pushes; kReturnsWhenNotTaken: the return's
  uint8_t opcode = 0;
  uint8_t count = 0;          //!< push: items
  uint8_t registerItems = 0;  //!< push: bit n set when item n reads a register
  uint8_t flags = 0;          //!< compare: kFoldedBranch, kInverted, kReturnsWhenNotTaken; fused arithmetic: kWordsPending, kCallFollows
  uint8_t fusedOpcode = 0;    //!< a fused push: the sum, step or compare that follows it
  uint8_t groupCount = 0;     //!< the items of the group's pushes
  uint8_t localSlot = 0;      //!< a push of a name that a variable read takes: the local object's slot it held
  // kWordsPending: the runs that found the text still not kept, up to
  // kMaxRetries. It also pads the entry to 64 bytes, so that its index
  // scales by a shift.
  uint8_t retries = 0;
};
static_assert(sizeof(InlineDecodedInstruction) == 64, "an entry is 64 bytes");

// Direct-mapped by position: a loop body of up to kEntryCount bytes stays
// whole in the table, and a longer one decodes again only the instructions
// whose positions meet. Each run of the loop takes a new epoch, so that
// nothing one run decoded (an atom, a pool entry, a register count, the
// code of a record since freed) reaches the next.
struct InlineDecodeTable {
  // The measured loops' bodies take 45 to 60 bytes; the table is 4 KB.
  static constexpr int32_t kEntryCount = 64;
  static_assert((kEntryCount & (kEntryCount - 1)) == 0, "positions are masked");
  InlineDecodedInstruction entries[kEntryCount];
  uint32_t epoch = 1;  //!< never 0, so that no key of a run is the empty key

  // The key base of a new run; when the epoch count wraps, the table empties.
  uint64_t beginRun() {
    if (++epoch == 0) {
      for (InlineDecodedInstruction& entry : entries) entry.key = 0;
      epoch = 1;
    }
    return currentRun();
  }
  uint64_t currentRun() const { return static_cast<uint64_t>(epoch) << 32; }
};
