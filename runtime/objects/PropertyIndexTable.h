// PropertyIndexTable: the hashed index from a property name to its slot position.
#pragma once

#include <cstdint>

#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/values/ScriptValue.h"

class Collector;
class PropertySlot;

// Entries are 32-bit: -1 empty, -2 deleted, else a position in the owning
// object's slot vector. The table does not point back at its object: each
// operation is given the slot vector, and compares the key atom of the slot
// an entry names. Hashing and probing are those of AtomMap (folded key of
// the atom, steps 7, 8, 9, ...), so one table serves both name modes.
class PropertyIndexTable : public GcObject {
 public:
  static constexpr int32_t kEmpty = -1;
  static constexpr int32_t kDeleted = -2;
  // The size an index starts with when an object outgrows the linear scan.
  static constexpr uint32_t kInitialSize = 16;

  // A table of at least size entries (a power of two, at least 2), all
  // empty; null when the collector has no room.
  [[nodiscard]] static PropertyIndexTable* create(Collector& collector, uint32_t size);
  ~PropertyIndexTable() override;

  // The entry where name is, or the empty entry where it would go.
  uint32_t probe(const PropertySlot* slots, ScriptValue name, NameComparison match) const;
  // Indexes slot position (its key is the name). Grows first when the load
  // test asks for it.
  void add(const PropertySlot* slots, int32_t position, NameComparison match);
  // Marks name's entry deleted; false when not found.
  bool remove(const PropertySlot* slots, ScriptValue name, NameComparison match);
  // True and *position set when name is indexed.
  [[nodiscard]] bool find(const PropertySlot* slots, ScriptValue name, int32_t* position, NameComparison match) const;
  // Rebuilds into twice the size (the same size when five or more entries
  // are deleted), dropping the deleted marks.
  void grow(const PropertySlot* slots);
  // Every entry empty, used and deleted 0 (clearing an object).
  void clearEntries();

  uint32_t size() const { return m_size; }
  uint32_t used() const { return m_used; }
  uint32_t deletedCount() const { return m_deleted; }
  int32_t entryAt(uint32_t index) const { return m_entries.get()[index]; }

 private:
  PropertyIndexTable() = default;
  [[nodiscard]] bool allocateEntries(uint32_t size);

  GcField<int32_t> m_entries;  //!< collected leaf array of m_size entries
  uint32_t m_size = 0;         //!< a power of two; 0 when the array could not be had
  uint32_t m_used = 0;         //!< entries that left the empty state (live and deleted)
  uint32_t m_deleted = 0;      //!< entries marked deleted since the last rebuild
};
