// The fill stacks of the coverage runs: interning the lists of visible fills in reused chunks.
#include "render/FillStackStore.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "runtime/memory/Memory.h"

namespace {

// The flags are compared too: they come from the fills' kinds, which their
// owner may change between two recordings.
inline bool sameStack(const FillStack& a, const FillStack& b) {
  return a.hash == b.hash && a.count == b.count && a.nonSolid == b.nonSolid && a.translucent == b.translucent &&
         a.needsBackground == b.needsBackground && a.complete == b.complete && a.overflowed == 0 && b.overflowed == 0 &&
         sameFills(a.fills, b.fills, a.count);
}

}  // namespace

uint32_t FillStackStore::hashOf(const FillStack& stack) {
  uint32_t hash = 0;
  for (int32_t i = 0; i < stack.count; ++i) hash ^= fillHash(stack.fills[i]);
  return hash;
}

FillStack* FillStackStore::candidate() {
  if (m_current != nullptr && m_used < kStacksPerChunk) return &m_current->stacks[m_used];
  Chunk* next = m_current != nullptr ? m_current->next : m_first;
  if (next == nullptr) {
    void* block = allocMemory(sizeof(Chunk));
    if (block == nullptr) return nullptr;
    next = new (block) Chunk;
    next->next = nullptr;
    if (m_current != nullptr)
      m_current->next = next;
    else
      m_first = next;
  }
  m_current = next;
  m_used = 0;
  ++m_chunkIndex;
  return &next->stacks[0];
}

FillStack* FillStackStore::intern(FillStack& candidate) {
  if (candidate.overflowed == 0) {
    FillStack* const stored = find(candidate.hash, [&](const FillStack& other) { return sameStack(other, candidate); });
    if (stored != nullptr) return stored;
  }
  return store(candidate);
}

FillStack* FillStackStore::store(FillStack& candidate) {
  FillStack*& slot = m_slots[candidate.hash & (kHashSlots - 1)];
  // The candidate is the free stack of the current chunk: taking it stores it.
  ++m_used;
  candidate.composedForms = 0;
  candidate.spanRule = kSpanRuleUnknown;
  candidate.nextTransition = 0;
  candidate.replacedTransition = 0;
  std::memset(candidate.toggled, 0, sizeof candidate.toggled);
  candidate.chain = slot;
  slot = &candidate;
  return &candidate;
}

void FillStackStore::keepTransition(const FillStack& from, const FillNode* fill, FillStack* to) {
  if (m_transitions == nullptr) {
    void* block = allocZeroedMemory(sizeof(KeptTransition) * kTransitionSlots);
    // Without the table the stacks' own transitions serve alone.
    if (block == nullptr) return;
    m_transitions = static_cast<KeptTransition*>(block);
  }
  m_transitions[transitionSlot(from, fill)] = KeptTransition{&from, fill, to, m_generation};
}

void FillStackStore::reset() {
  if (m_current == nullptr) return;
  // The kept transitions of the stacks forgotten now are of an older
  // generation; the count wraps after 2^32 resets, when the table is cleared.
  if (++m_generation == 0) {
    m_generation = 1;
    if (m_transitions != nullptr) std::memset(m_transitions, 0, sizeof(KeptTransition) * kTransitionSlots);
  }
  // Only the slots the row's stacks went into need clearing.
  for (Chunk* chunk = m_first; chunk != nullptr; chunk = chunk->next) {
    const int32_t used = chunk == m_current ? m_used : kStacksPerChunk;
    for (int32_t i = 0; i < used; ++i) m_slots[chunk->stacks[i].hash & (kHashSlots - 1)] = nullptr;
    if (chunk == m_current) break;
  }
  m_current = nullptr;
  m_used = 0;
  m_chunkIndex = -1;
  std::memset(m_alone, 0, sizeof m_alone);
}

void FillStackStore::release() {
  for (Chunk* chunk = m_first; chunk != nullptr;) {
    Chunk* next = chunk->next;
    freeMemory(chunk);
    chunk = next;
  }
  m_first = m_current = nullptr;
  freeMemory(m_transitions);
  m_transitions = nullptr;
  m_used = 0;
  m_chunkIndex = -1;
  std::memset(m_slots, 0, sizeof m_slots);
  std::memset(m_alone, 0, sizeof m_alone);
}
