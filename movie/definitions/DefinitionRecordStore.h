// DefinitionRecordStore: the storage of one table's definition records,
// taken from the engine allocator in slabs of many records.
#pragma once

#include <cstdint>

#include "movie/definitions/DefinitionRecord.h"

// A movie files its definitions one after another and drops them all
// together when it goes, so a record costs one slot of a slab rather than
// an allocation and a free of its own. Slabs grow from kFirstSlabRecords to
// kLargestSlabRecords records, so that a movie of a few definitions holds
// little. A slot given back before the end is used again by the next
// record; in the sanitizer build it stays poisoned instead, so that a use
// of a removed record is reported as the engine allocator reports a use of
// a freed block.
class DefinitionRecordStore {
 public:
  // A slab of 8 records fits in one small block.
  static constexpr int32_t kFirstSlabRecords = 8;
  // 128 records take five pages; larger slabs would only save allocations
  // that already cost little beside the records' own work.
  static constexpr int32_t kLargestSlabRecords = 128;

  DefinitionRecordStore() = default;
  ~DefinitionRecordStore() { releaseAll(); }
  DefinitionRecordStore(const DefinitionRecordStore&) = delete;
  DefinitionRecordStore& operator=(const DefinitionRecordStore&) = delete;

  // A new record with its initial values, or null when no slab can be had.
  [[nodiscard]] DefinitionRecord* take() {
    void* slot = m_freeSlots;
    if (slot != nullptr) {
      m_freeSlots = *static_cast<void**>(slot);
    } else if (m_current != nullptr && m_current->used < m_current->capacity) {
      slot = m_current->slot(m_current->used++);
    } else {
      slot = takeFromNewSlab();
      if (slot == nullptr) return nullptr;
    }
    return new (slot) DefinitionRecord;
  }
  // Ends the record, whose contents own nothing any more, and keeps its slot.
  void give(DefinitionRecord* record);
  // Frees every slab; every record taken is gone with them.
  void releaseAll();

 private:
  struct Slab {
    Slab* next;
    int32_t capacity;  // records
    int32_t used;      // slots handed out, from the first
    DefinitionRecord* slot(int32_t index) { return reinterpret_cast<DefinitionRecord*>(this + 1) + index; }
  };
  static_assert(sizeof(Slab) % alignof(DefinitionRecord) == 0);

  void* takeFromNewSlab();

  Slab* m_current = nullptr;     // newest slab, head of the list of all of them
  void* m_freeSlots = nullptr;   // slots given back, each holding the next
  int32_t m_nextCapacity = kFirstSlabRecords;
};
