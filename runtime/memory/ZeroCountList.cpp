// The later revision's zero-count list: insert, remove and the per-tick flush.
#include "runtime/memory/ZeroCountList.h"

#include <cassert>
#include <cstring>

#include "runtime/memory/CountedObject.h"
#include "runtime/memory/Memory.h"

ZeroCountList::~ZeroCountList() { freeMemory(m_items); }

bool ZeroCountList::grow() {
  // Doubling from 64 entries: a tick of fresh content lists a few hundred.
  uint32_t capacity = m_capacity == 0 ? 64 : m_capacity * 2;
  if (capacity <= m_capacity) return false;
  auto** grown = static_cast<CountedObject**>(allocMemory(size_t{capacity} * sizeof(CountedObject*)));
  if (grown == nullptr) return false;
  if (m_count > 0) std::memcpy(grown, m_items, size_t{m_count} * sizeof(CountedObject*));
  freeMemory(m_items);
  m_items = grown;
  m_capacity = capacity;
  return true;
}

void ZeroCountList::insert(CountedObject* object) {
  if ((object->m_countWord & CountedObject::kListedBit) != 0) return;
  if (m_count == m_capacity && !grow()) return;
  object->m_listPosition = m_count;
  m_items[m_count++] = object;
  object->m_countWord |= CountedObject::kListedBit;
}

void ZeroCountList::remove(CountedObject* object) {
  if ((object->m_countWord & CountedObject::kListedBit) == 0) return;
  uint32_t position = object->m_listPosition;
  assert(position < m_count && m_items[position] == object);
  CountedObject* last = m_items[--m_count];
  m_items[position] = last;
  last->m_listPosition = position;
  object->m_countWord &= ~CountedObject::kListedBit;
  object->m_listPosition = 0;
}

bool ZeroCountList::contains(const CountedObject* object) const {
  if ((object->m_countWord & CountedObject::kListedBit) == 0) return false;
  return object->m_listPosition < m_count && m_items[object->m_listPosition] == object;
}

size_t ZeroCountList::flush() {
  size_t freed = 0;
  // Destructors may release other objects and list them again: each object
  // leaves the list before it is destroyed, and the loop runs until the list
  // stays empty.
  while (m_count > 0) {
    CountedObject* object = m_items[--m_count];
    // A count word of 0: the object is being torn down and is never counted again.
    object->m_countWord = 0;
    object->m_listPosition = 0;
    delete object;
    ++freed;
  }
  return freed;
}
