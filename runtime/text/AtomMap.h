// AtomMap: the small open-addressed map from an atom to one pointer-sized value.
#pragma once

#include <cstdint>

#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/values/ScriptValue.h"

class Collector;
class CountedObject;

// These three run on every probe of every property lookup, so they are inline.

// The folded-case key of an atom (the atom itself when it has none).
inline const ScriptString* foldedKeyOf(const ScriptString* atom) {
  const ScriptString* folded = atom->foldedKey();
  return folded != nullptr ? folded : atom;
}
// The hash of an atom shared by AtomMap and PropertyIndexTable: the address
// of the atom's folded-case twin shifted right by three (the low bits of a
// collected address carry no information), masked to the capacity. Hashing
// the folded key lets one entry serve exact and case-blind lookups.
inline uint32_t atomHashPosition(const ScriptString* atom, uint32_t mask) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(foldedKeyOf(atom)) >> 3) & mask;
}
// Whether two atom strings name the same thing under match: the same
// string, or (ignoring case) both real strings with the same folded key.
bool atomKeysMatchIgnoringCase(const ScriptString* a, const ScriptString* b);
inline bool atomKeysMatch(const ScriptString* a, const ScriptString* b, NameComparison match) {
  if (a == b) return true;
  if (match == NameComparison::kExact) return false;
  return atomKeysMatchIgnoringCase(a, b);
}
// The first probe step; each later step is one larger, so probing visits
// every entry of a power-of-two table.
inline constexpr uint32_t kFirstAtomProbeStep = 7;

// Entries (each 16 bytes, in a collected scanned array):
//
//   key   0 empty (never used since the last rebuild), 1 deleted, else the
//         atom's ScriptString address
//   value a pointer, stored with the write barrier
//
// Probing stops only at an empty entry, so a deleted entry is never reused;
// the load test counts deleted entries as used, which keeps one empty entry
// in every table, and the next rebuild drops them.
//
// Three variants share the layout: the plain map, the watch map (records of
// watches and accessors, made by newWatchMap) and the counted map, whose
// values are counted objects that hold one reference while they are stored;
// the reference is held by the entry's value word, inside collected memory.
class AtomMap : public GcObject {
 public:
  enum class Variant : uint8_t { kPlain, kWatch, kCounted };
  struct Entry {
    uintptr_t key;
    void* value;
  };
  static constexpr uintptr_t kEmptyKey = 0;
  static constexpr uintptr_t kDeletedKey = 1;
  static constexpr uint32_t kWatchMapCapacity = 16;

  // A map of at least capacity entries (a power of two, at least 2); null
  // when the collector has no room for the map. A map whose entry array
  // could not be had has no entries and refuses every insert.
  [[nodiscard]] static AtomMap* create(Collector& collector, uint32_t capacity, Variant variant = Variant::kPlain);
  [[nodiscard]] static AtomMap* newWatchMap(Collector& collector) {
    return create(collector, kWatchMapCapacity, Variant::kWatch);
  }
  // Gives the entry array back (the values are not released: a counted map
  // is emptied with clearReleasing by its owner first).
  ~AtomMap() override;

  // The entry where key is, or the empty entry where it would go. Keys are
  // atom values (a cell is looked through).
  uint32_t probe(ScriptValue key, NameComparison match) const;
  // True and *value set when key is present.
  [[nodiscard]] bool find(ScriptValue key, NameComparison match, void** value) const;
  // Inserts or replaces; false only when the map has no entry array.
  bool insert(ScriptValue key, void* value, NameComparison match);
  // Counted variant: releases the old value of key, adds a reference to
  // object (a count at its pin value pins instead) and inserts it.
  bool insertRetained(ScriptValue key, CountedObject* object, NameComparison match);
  // Marks key's entry deleted; false when absent.
  bool remove(ScriptValue key, NameComparison match);
  // Counted variant: drops one reference of the stored object, then removes.
  bool removeReleasing(ScriptValue key, NameComparison match);
  // Every entry empty and the count 0; the deleted count keeps its value.
  void clear();
  // Counted variant: releases every live value, then clears.
  void clearReleasing();

  Variant variant() const { return m_variant; }
  uint32_t capacity() const { return m_capacity; }
  uint32_t count() const { return m_count; }
  uint32_t deletedCount() const { return m_deleted; }
  const Entry* entries() const { return m_entries.get(); }

 private:
  friend class AtomMapCursor;
  AtomMap(Variant variant) : m_variant(variant) {}
  [[nodiscard]] bool allocateEntries(uint32_t capacity);
  // insert that also gives the entry's position.
  bool insertAt(ScriptValue key, void* value, NameComparison match, uint32_t* position);
  void rebuild(NameComparison match);
  void storeEntry(uint32_t position, const ScriptString* key, void* value);

  GcField<Entry> m_entries;  //!< collected array of m_capacity entries; null when it could not be had
  uint32_t m_capacity = 0;   //!< entries, a power of two
  uint32_t m_count = 0;      //!< entries that left the empty state (live and deleted)
  uint32_t m_deleted = 0;    //!< entries marked deleted since the last rebuild
  Variant m_variant;
};

// Walks the live values of a map in entry order.
class AtomMapCursor {
 public:
  explicit AtomMapCursor(const AtomMap& map) : m_map(map) {}
  // The next live entry's value, or null at the end.
  void* next();
  // The key of the entry that next returned last.
  const ScriptString* lastKey() const { return m_lastKey; }

 private:
  uint32_t m_position = 0;
  const AtomMap& m_map;
  const ScriptString* m_lastKey = nullptr;
};
