// The active edges' x order: growing and freeing its arrays, searching and sorting them.
#include "render/ActiveEdgeOrder.h"

#include <emmintrin.h>

#include "runtime/memory/Memory.h"

bool ActiveEdgeOrder::grow(int32_t count) {
  int32_t capacity = m_capacity > 0 ? m_capacity : 256;
  while (capacity < count) {
    if (capacity > INT32_MAX / 2 / static_cast<int32_t>(sizeof(OrderedEdge))) return false;
    capacity *= 2;
  }
  const size_t entries = static_cast<size_t>(capacity);
  auto* order = static_cast<int32_t*>(allocMemory(2 * sizeof(int32_t) * entries));
  // The records start on a cache line, so that each lies on one line: the
  // block holds the slack to the first line boundary in it.
  void* recordBlock = allocMemory((sizeof(OrderedEdge) + sizeof(int32_t)) * entries + kRecordAlignSlack);
  if (order == nullptr || recordBlock == nullptr) {
    freeMemory(order);
    freeMemory(recordBlock);
    return false;
  }
  const uintptr_t blockStart = reinterpret_cast<uintptr_t>(recordBlock);
  auto* records = reinterpret_cast<OrderedEdge*>((blockStart + alignof(OrderedEdge) - 1) & ~uintptr_t{alignof(OrderedEdge) - 1});
  int32_t* slots = order + capacity;
  auto* freeSlots = reinterpret_cast<int32_t*>(records + capacity);
  if (m_count > 0) {
    std::memcpy(order, m_xs, sizeof(int32_t) * static_cast<size_t>(m_count));
    std::memcpy(slots, m_slots, sizeof(int32_t) * static_cast<size_t>(m_count));
  }
  if (m_slotsUsed > 0) std::memcpy(records, m_records, sizeof(OrderedEdge) * static_cast<size_t>(m_slotsUsed));
  if (m_freeCount > 0) std::memcpy(freeSlots, m_freeSlots, sizeof(int32_t) * static_cast<size_t>(m_freeCount));
  freeMemory(m_xs);
  freeMemory(m_recordBlock);
  m_xs = order;
  m_slots = slots;
  m_recordBlock = recordBlock;
  m_records = records;
  m_freeSlots = freeSlots;
  m_capacity = capacity;
  return true;
}

void ActiveEdgeOrder::release() {
  freeMemory(m_xs);
  freeMemory(m_recordBlock);
  m_xs = nullptr;
  m_slots = nullptr;
  m_recordBlock = nullptr;
  m_records = nullptr;
  m_freeSlots = nullptr;
  m_count = 0;
  m_capacity = 0;
  m_freeCount = 0;
  m_slotsUsed = 0;
  m_valid = false;
}

// The searches and the sort test blocks of entries at once, four lanes a
// compare, without a branch within a block: most entries are passed.
namespace {

constexpr int32_t kBlock = 16;

inline __m128i load4(const int32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Bit k: entry at + k is above x.
inline uint32_t aboveBits(const int32_t* at, __m128i x) {
  const uint32_t low = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(load4(at), x))));
  const uint32_t high = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(load4(at + 4), x))));
  return low | high << 4;
}

// Bit k: entry at + k has an x below the entry before it (at >= 1).
inline uint32_t outOfOrderBits(const int32_t* xs, int32_t at) {
  uint32_t bits = 0;
  for (int32_t k = 0; k < kBlock; k += 4) {
    const __m128i below = _mm_cmpgt_epi32(load4(xs + at + k - 1), load4(xs + at + k));
    bits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(below))) << k;
  }
  return bits;
}

// Whether some entry of the block from `at` on is below the one before it.
inline bool blockOutOfOrder(const int32_t* xs, int32_t at) {
  __m128i below = _mm_setzero_si128();
  for (int32_t k = 0; k < kBlock; k += 4)
    below = _mm_or_si128(below, _mm_cmpgt_epi32(load4(xs + at + k - 1), load4(xs + at + k)));
  return _mm_movemask_epi8(below) != 0;
}

// Bit k: entry at + k is above x, for the 16 entries from `at` on.
inline uint32_t aboveBits16(const int32_t* at, __m128i x) {
  const __m128i low = _mm_packs_epi32(_mm_cmpgt_epi32(load4(at), x), _mm_cmpgt_epi32(load4(at + 4), x));
  const __m128i high = _mm_packs_epi32(_mm_cmpgt_epi32(load4(at + 8), x), _mm_cmpgt_epi32(load4(at + 12), x));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

}  // namespace

int32_t ActiveEdgeOrder::firstAbove(int32_t from, int32_t x) const {
  const __m128i lanes = _mm_set1_epi32(x);
  int32_t at = from;
  // The first search of a row starts at the first entry, and most of the
  // entries it passes are passed 16 at a time.
  for (; at + 16 <= m_count; at += 16) {
    const uint32_t bits = aboveBits16(m_xs + at, lanes);
    if (bits != 0) return at + __builtin_ctz(bits);
  }
  for (; at + 8 <= m_count; at += 8) {
    const uint32_t bits = aboveBits(m_xs + at, lanes);
    if (bits != 0) return at + __builtin_ctz(bits);
  }
  while (at < m_count && m_xs[at] <= x) ++at;
  return at;
}

int32_t ActiveEdgeOrder::startOfRunAbove(int32_t before, int32_t x) const {
  const __m128i lanes = _mm_set1_epi32(x);
  int32_t at = before;
  for (; at >= 8; at -= 8) {
    const uint32_t notAbove = ~aboveBits(m_xs + at - 8, lanes) & 0xFFu;
    // The entry after the last one not above x.
    if (notAbove != 0) return at - 8 + (32 - __builtin_clz(notAbove));
  }
  while (at > 0 && m_xs[at - 1] > x) --at;
  return at;
}

void ActiveEdgeOrder::sort() {
  // The arrays and the count as locals: the moves' stores of int32_t could
  // otherwise be this object's own fields, which would be read again after
  // each of them.
  int32_t* const xs = m_xs;
  int32_t* const slots = m_slots;
  const int32_t count = m_count;
  // Entry j moves back to just after the last entry before it not above
  // its x (xs[j - 1] is above it); most move one place.
  auto moveBack = [xs, slots](int32_t j) {
    const int32_t x = xs[j];
    const int32_t slot = slots[j];
    int32_t to = j;
    do {
      xs[to] = xs[to - 1];
      slots[to] = slots[to - 1];
      --to;
    } while (to > 0 && xs[to - 1] > x);
    xs[to] = x;
    slots[to] = slot;
  };
  int32_t i = 1;
  for (; i + kBlock <= count; i += kBlock) {
    if (!blockOutOfOrder(xs, i)) continue;
    uint32_t bits = outOfOrderBits(xs, i);
    while (bits != 0) {
      const int32_t k = __builtin_ctz(bits);
      bits &= bits - 1;
      const int32_t j = i + k;
      moveBack(j);
      // The entry after the moved one now follows the entry that went up
      // into its place; the entries after that one are as they were.
      if (k + 1 < kBlock) {
        const uint32_t next = 1u << (k + 1);
        bits = xs[j] > xs[j + 1] ? bits | next : bits & ~next;
      }
    }
  }
  for (; i < count; ++i)
    if (xs[i - 1] > xs[i]) moveBack(i);
}
