// The fill stacks of the coverage runs: each distinct list of visible fills is stored once and shared by the runs that record it.
#pragma once

#include <cstdint>

struct FillNode;

inline constexpr int kCoverageListEntries = 24;  // 12 are used for movies up to version 7

// A colour sum of the coverage resolution: per-lane sums of composed
// colours in the lane layout of Pixel64 (16 bits a lane), as two words,
// blue | green << 16 and red | alpha << 16. Up to 16 samples of 0..255 fit
// a lane.
struct CoverageSum {
  uint32_t low = 0;
  uint32_t high = 0;
};

// The arithmetic that composed a cached colour: the scalar and the SSE2
// forms agree on valid pixels only, so each keeps its own.
enum class ComposeForm : uint8_t { kScalar = 0, kVector = 1 };

// How a list's fills compose onto a span, once known.
enum ListSpanRule : uint8_t { kSpanRuleUnknown = 0, kSpanRulePlainOver = 1, kSpanRuleOther = 2 };

// Transitions a stack remembers; the lists next to a list along a pixel
// row are few.
inline constexpr int kStackTransitions = 4;

// The fills visible over one interval of one sub-row, top-most first; the
// last entry is the first opaque fill or the bottom of the stack. The flags
// are those the run that records the list takes on.
struct FillStack {
  FillStack* chain = nullptr;  // next stored stack of the same hash slot
  uint32_t hash = 0;           // of the count and the entries
  uint8_t count = 0;
  uint8_t nonSolid = 0;         // some fill is not of kind 0
  uint8_t translucent = 0;      // some fill is not opaque
  uint8_t needsBackground = 0;  // a non-opaque glyph fill or a fill with a layer stack
  // More fills were visible than the list holds, so the last slot was
  // written several times: such a list never equals one recorded before.
  uint8_t overflowed = 0;
  uint8_t composedForms = 0;    // bit per ComposeForm: composed[form] is valid; the colours' validity bits above them (CoverageRun.h)
  // The list holds the whole active list it came from (no fill hidden,
  // below an opaque one or beyond the last slot), so that the list after
  // one fill goes in or out follows from this one and that fill alone.
  uint8_t complete = 0;
  uint8_t nextTransition = 0;   // the transition slot the next one replaces
  // A transition was replaced in the slots and went to the store's table:
  // until then the slots hold every transition the stack has.
  uint8_t replacedTransition = 0;
  // Whether every fill composes onto a span by the plain over rule of its
  // colour (solid, blend mode 0 or 1, no layers): 0 not known yet, then
  // ListSpanRule.
  uint8_t spanRule = 0;
  // The list composed alone, bottom entry first, for a list of solid fills
  // (whose colours do not vary along the row); beside the flags, so that
  // resolving a run reads one cache line of each stack.
  CoverageSum composed[2];
  // The stacks that followed this complete one when a fill went in or out
  // of its active list, remembered so that the next sub-rows, which mostly
  // cross the same edges in the same order, need not collect them again.
  FillNode* toggled[kStackTransitions] = {};
  FillStack* after[kStackTransitions] = {};
  FillNode* fills[kCoverageListEntries];
};

// Entries 0..count-1 of two lists are the same fills. The lists are short,
// so a loop does better than a library call.
inline bool sameFills(FillNode* const* a, FillNode* const* b, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The stacks the runs of the pixel rows record, interned by content so that
// equal lists are mostly one record. Stacks come from chunks that are kept
// from row to row; the owner resets the store only between pixel rows,
// when no run refers to a stack.
class FillStackStore {
 public:
  FillStackStore() { m_emptyList.complete = 1; }
  ~FillStackStore() { release(); }
  FillStackStore(const FillStackStore&) = delete;
  FillStackStore& operator=(const FillStackStore&) = delete;

  // Where the next candidate is collected: the free stack that intern takes
  // when the candidate is new, so that a new stack is never copied. Null
  // when no chunk can be had.
  [[nodiscard]] FillStack* candidate();
  // The stored stack equal to the candidate (collected in candidate(), its
  // hash set), or the candidate itself, stored now, when there is none; an
  // overflowed candidate is always stored anew.
  [[nodiscard]] FillStack* intern(FillStack& candidate);
  // The stored stack of this hash for which `same` holds, or null; and the
  // storing of a new candidate (one no stored stack equals).
  template <class Same>
  FillStack* find(uint32_t hash, const Same& same) const {
    for (FillStack* stored = m_slots[hash & (kHashSlots - 1)]; stored != nullptr; stored = stored->chain)
      if (same(*stored)) return stored;
    return nullptr;
  }
  FillStack* store(FillStack& candidate);
  // Forgets the stored stacks; the chunks are kept.
  void reset();
  // Forgets the stored stacks when they fill more than `chunks` chunks.
  void resetWhenAbove(int32_t chunks) {
    if (m_chunkIndex >= chunks) reset();
  }
  // Frees the chunks.
  void release();

  // The list of no fills: complete and empty, never stored nor recorded.
  // Its transitions are the lists of one fill, kept by fill: the fills that
  // start a list again along a row are many.
  FillStack* emptyList() { return &m_emptyList; }

  // The stack that followed `from` when `fill` went in or out, or null.
  // The few a stack keeps are looked at first; the table of the store
  // holds those they no longer keep.
  FillStack* transition(const FillStack& from, const FillNode* fill) const {
    if (&from == &m_emptyList) {
      const AloneList& alone = m_alone[aloneSlot(fill)];
      if (alone.fill == fill) return alone.stack;
    } else {
      for (int32_t i = 0; i < kStackTransitions; ++i)
        if (from.toggled[i] == fill) return from.after[i];
      // Most stacks have few transitions, and the table has none of theirs.
      if (from.replacedTransition == 0) return nullptr;
    }
    return keptTransition(from, fill);
  }
  void rememberTransition(FillStack& from, FillNode* fill, FillStack* to) {
    if (&from == &m_emptyList) {
      keepTransition(from, fill, to);
      m_alone[aloneSlot(fill)] = AloneList{fill, to};
      return;
    }
    const int32_t slot = from.nextTransition;
    // The one replaced goes to the table.
    if (from.toggled[slot] != nullptr) {
      keepTransition(from, from.toggled[slot], from.after[slot]);
      from.replacedTransition = 1;
    }
    from.toggled[slot] = fill;
    from.after[slot] = to;
    from.nextTransition = static_cast<uint8_t>((slot + 1) % kStackTransitions);
  }

  // The hash of a candidate's entries: the exclusive or of a hash of each,
  // so that the hash of a list one fill more or less follows from the
  // list's own (the fills of a list are distinct, and their order is the
  // fills' depth order, so the set of fills is the list).
  static uint32_t fillHash(const FillNode* fill) {
    // Fills are records of at least 64 bytes, so the low bits of their
    // addresses carry nothing.
    return static_cast<uint32_t>(((reinterpret_cast<uintptr_t>(fill) >> 4) * 0x9E3779B97F4A7C15ull) >> 32);
  }
  static uint32_t hashOf(const FillStack& stack);

 private:
  // About 40 KB a chunk.
  static constexpr int32_t kStacksPerChunk = 128;
  // Slots of the hash table; a power of two.
  static constexpr int32_t kHashSlots = 1024;
  struct Chunk {
    Chunk* next;
    FillStack stacks[kStacksPerChunk];
  };

  // The stored lists of one fill, by a hash of the fill's address.
  static constexpr int32_t kAloneSlots = 256;
  struct AloneList {
    const FillNode* fill;
    FillStack* stack;
  };
  static int32_t aloneSlot(const FillNode* fill) {
    return static_cast<int32_t>(((reinterpret_cast<uintptr_t>(fill) >> 4) * 0x9E3779B97F4A7C15ull) >> 56);
  }

  // The transitions of the stored stacks that their slots no longer hold,
  // and those of the empty list, by a hash of the stack and the fill: a
  // stack keeps only a few, and the lists along a row that a large shape's
  // list goes to are many. An entry of an earlier generation (from
  // before the last reset) is empty, so that a reset need not clear them.
  static constexpr int32_t kTransitionSlots = 4096;  // a power of two
  struct KeptTransition {
    const FillStack* from;
    const FillNode* fill;
    FillStack* to;
    uint32_t generation;
  };
  static uint32_t transitionSlot(const FillStack& from, const FillNode* fill) {
    const uint64_t key = (reinterpret_cast<uintptr_t>(&from) >> 3) ^ ((reinterpret_cast<uintptr_t>(fill) >> 4) << 20);
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 52);
  }
  static_assert(kTransitionSlots == 1 << 12, "the slot is the hash's top 12 bits");
  FillStack* keptTransition(const FillStack& from, const FillNode* fill) const {
    if (m_transitions == nullptr) return nullptr;
    const KeptTransition& kept = m_transitions[transitionSlot(from, fill)];
    return kept.from == &from && kept.fill == fill && kept.generation == m_generation ? kept.to : nullptr;
  }
  void keepTransition(const FillStack& from, const FillNode* fill, FillStack* to);

  Chunk* m_first = nullptr;
  Chunk* m_current = nullptr;   // the chunk stacks are taken from; null before the first
  int32_t m_used = 0;           // stacks taken from m_current
  int32_t m_chunkIndex = -1;    // of m_current, counted from m_first
  FillStack* m_slots[kHashSlots] = {};
  AloneList m_alone[kAloneSlots] = {};
  FillStack m_emptyList;
  KeptTransition* m_transitions = nullptr;  // kTransitionSlots entries, made on the first transition
  uint32_t m_generation = 1;                // of the stored stacks; entries of 0 are never taken
};
