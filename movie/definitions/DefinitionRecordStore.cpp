// DefinitionRecordStore: slabs of definition records and the slots given back.
#include "movie/definitions/DefinitionRecordStore.h"

#include <cstddef>

// take() calls this once no freed slot or unused slot in m_current remains; slot 0 goes straight
// to it, so `used` starts at 1.
void* DefinitionRecordStore::takeFromNewSlab() {
  const int32_t capacity = m_nextCapacity;
  void* block = allocMemory(sizeof(Slab) + static_cast<size_t>(capacity) * sizeof(DefinitionRecord));
  if (block == nullptr) return nullptr;
  Slab* slab = static_cast<Slab*>(block);
  slab->next = m_current;
  slab->capacity = capacity;
  slab->used = 1;
  m_current = slab;
  // Capacities run 8, 16, 32, 64, 128, then stay at 128.
  if (m_nextCapacity < kLargestSlabRecords) m_nextCapacity *= 2;
  return slab->slot(0);
}

void DefinitionRecordStore::give(DefinitionRecord* record) {
  record->~DefinitionRecord();
#ifdef ENGINE_SANITIZE
  // Never used again: any later access to the removed record is reported.
  poisonMemory(record, sizeof(DefinitionRecord));
#else
  // The link overwrites the ended record's first bytes, so the destructor has to run before this.
  void* slot = record;
  *static_cast<void**>(slot) = m_freeSlots;
  m_freeSlots = slot;
#endif
}

// Runs no record destructors: DefinitionTable::clear releases what the contents own beforehand.
void DefinitionRecordStore::releaseAll() {
  while (m_current != nullptr) {
    Slab* next = m_current->next;
    unpoisonMemory(m_current, sizeof(Slab) + static_cast<size_t>(m_current->capacity) * sizeof(DefinitionRecord));
    freeMemory(m_current);
    m_current = next;
  }
  // The free slots lay inside the slabs just freed.
  m_freeSlots = nullptr;
  m_nextCapacity = kFirstSlabRecords;
}
