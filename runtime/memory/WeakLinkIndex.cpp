// The block-start table of weak links: probing, growth and shrinking.
#include "runtime/memory/WeakLinkIndex.h"

#include <cassert>
#include <cstring>

#include "runtime/memory/Memory.h"

namespace {
// The table grows past half full and shrinks below an eighth, so a run of
// insertions and removals around one size does not resize back and forth.
constexpr size_t kMinimumCapacity = 16;
}  // namespace

// Block starts are 16-byte aligned; the multiply spreads the remaining bits
// and the top bits pick the slot.
size_t WeakLinkIndex::home(uintptr_t key) const {
  uint64_t mixed = static_cast<uint64_t>(key >> 4) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(mixed >> m_shift);
}

size_t WeakLinkIndex::slotOf(uintptr_t key) const {
  if (m_count == 0) return m_capacity;
  size_t mask = m_capacity - 1;
  for (size_t at = home(key);; at = (at + 1) & mask) {
    if (m_slots[at].key == key) return at;
    if (m_slots[at].key == 0) return m_capacity;
  }
}

uintptr_t WeakLinkIndex::find(uintptr_t key) const {
  size_t at = slotOf(key);
  return at == m_capacity ? 0 : m_slots[at].value;
}

bool WeakLinkIndex::put(uintptr_t key, uintptr_t value) {
  assert(key != 0 && value != 0);
  size_t at = slotOf(key);
  if (at != m_capacity) {
    m_slots[at].value = value;
    return true;
  }
  if ((m_count + 1) * 2 > m_capacity) {
    size_t capacity = m_capacity == 0 ? kMinimumCapacity : m_capacity * 2;
    if (capacity < m_capacity || !resize(capacity)) return false;
  }
  size_t mask = m_capacity - 1;
  at = home(key);
  while (m_slots[at].key != 0) at = (at + 1) & mask;
  m_slots[at] = Slot{key, value};
  m_count += 1;
  return true;
}

void WeakLinkIndex::remove(uintptr_t key) {
  size_t hole = slotOf(key);
  if (hole == m_capacity) return;
  // Backward shift: every later entry of the probe run whose home does not
  // lie cyclically in (hole, at] moves into the hole, so lookups never need
  // tombstones.
  size_t mask = m_capacity - 1;
  for (size_t at = (hole + 1) & mask; m_slots[at].key != 0; at = (at + 1) & mask) {
    size_t wanted = home(m_slots[at].key);
    if (((at - wanted) & mask) >= ((at - hole) & mask)) {
      m_slots[hole] = m_slots[at];
      hole = at;
    }
  }
  m_slots[hole] = Slot{0, 0};
  m_count -= 1;
  if (m_count == 0) {
    release();
  } else if (m_capacity > kMinimumCapacity && m_count * 8 < m_capacity) {
    (void)resize(m_capacity / 2);
  }
}

void WeakLinkIndex::release() {
  freeMemory(m_slots);
  m_slots = nullptr;
  m_capacity = m_count = 0;
  m_shift = 0;
}

bool WeakLinkIndex::resize(size_t capacity) {
  if (capacity > SIZE_MAX / sizeof(Slot)) return false;
  auto* slots = static_cast<Slot*>(allocMemory(capacity * sizeof(Slot)));
  if (slots == nullptr) return false;
  std::memset(slots, 0, capacity * sizeof(Slot));
  Slot* old = m_slots;
  size_t oldCapacity = m_capacity;
  m_slots = slots;
  m_capacity = capacity;
  m_shift = 64;
  for (size_t bits = capacity; bits > 1; bits >>= 1) m_shift -= 1;
  size_t mask = capacity - 1;
  for (size_t i = 0; i < oldCapacity; ++i) {
    if (old[i].key == 0) continue;
    size_t at = home(old[i].key);
    while (m_slots[at].key != 0) at = (at + 1) & mask;
    m_slots[at] = old[i];
  }
  freeMemory(old);
  return true;
}
