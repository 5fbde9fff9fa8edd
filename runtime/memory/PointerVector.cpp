// PointerVector: growth by its fixed step rule, insertion and removal by index.
#include "runtime/memory/PointerVector.h"

#include <cassert>
#include <cstring>

namespace {
// The capacity a new vector asks for. Growth ignores the request and takes
// one step, so this yields the first step's capacity of 8.
constexpr int32_t kInitialReserve = 16;
}  // namespace

PointerVector::PointerVector() { (void)reserve(kInitialReserve); }

PointerVector::~PointerVector() { clear(); }

int32_t PointerVector::nextCapacity(int32_t capacity) {
  assert(capacity >= 0);
  // Widening to 64 bits keeps capacity * 7 from overflowing. From 16: 112 >> 2 is 28, plus 8 is
  // 36, and clearing the low three bits leaves 32.
  const int64_t grown = ((static_cast<int64_t>(capacity) * 7) >> 2) + 8;
  const int64_t rounded = grown & ~int64_t{7};
  if (rounded > INT32_MAX) return -1;
  return static_cast<int32_t>(rounded);
}

bool PointerVector::reserve(int32_t minimumCapacity) {
  if (m_capacity >= minimumCapacity) return true;
  // One step is enough for insertAt, which asks for room for just one item more than it holds, and
  // a step always adds at least one.
  const int32_t newCapacity = nextCapacity(m_capacity);
  if (newCapacity < 0) return false;
  void** newItems = static_cast<void**>(allocMemory(static_cast<size_t>(newCapacity) * sizeof(void*)));
  if (newItems == nullptr) return false;
  // An empty vector may have a null m_items, which memcpy must not be given even for zero bytes.
  if (m_count > 0) std::memcpy(newItems, m_items, static_cast<size_t>(m_count) * sizeof(void*));
  freeMemory(m_items);
  m_items = newItems;
  m_capacity = newCapacity;
  return true;
}

bool PointerVector::insertAt(int32_t index, void* pointer) {
  if (index < 0 || index > m_count) return false;
  // The INT32_MAX test comes first because m_count + 1 would overflow there.
  if (m_count == INT32_MAX || !reserve(m_count + 1)) return false;
  // The ranges overlap, hence memmove. With 5 items, inserting at 2 shifts 3 pointers up;
  // appending shifts none.
  std::memmove(m_items + index + 1, m_items + index, static_cast<size_t>(m_count - index) * sizeof(void*));
  m_items[index] = pointer;
  ++m_count;
  return true;
}

int32_t PointerVector::append(void* pointer) {
  const int32_t index = m_count;
  return insertAt(index, pointer) ? index : -1;
}

void* PointerVector::at(int32_t index) const {
  if (index < 0 || index >= m_count) return nullptr;
  return m_items[index];
}

void* PointerVector::removeAt(int32_t index) {
  if (index < 0 || index >= m_count) return nullptr;
  void* removed = m_items[index];
  std::memmove(m_items + index, m_items + index + 1, static_cast<size_t>(m_count - index - 1) * sizeof(void*));
  --m_count;
  return removed;
}

// The vector stays usable afterwards: the next insert grows it from 0 to 8 again.
void PointerVector::clear() {
  freeMemory(m_items);
  m_items = nullptr;
  m_capacity = 0;
  m_count = 0;
}
