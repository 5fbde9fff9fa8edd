// A hash table keyed by zero-terminated byte texts, compared exactly or
// without regard to letter case.
#pragma once

#include <cstdint>

#include "runtime/text/HashTable.h"

// Hash of a byte text that ignores letter case: every byte is hashed in its
// upper-case form (c XOR upperFoldTable()[c]), so texts that differ only in
// case hash alike. Unsigned 32-bit arithmetic; a null text hashes as the
// empty one (and equals no key).
uint32_t hashTextNoCase(const char* text);

// A HashTable whose keys are C texts. Every key hashes through
// hashTextNoCase, so one hash serves both comparisons; the key flags choose
// whether keys compare exactly and whether the table owns (and frees) them.
// Values are never freed by the table.
//
// An owning table takes over each key passed to insert: the key must be an
// allocMemory block, and when it replaces an entry the entry's old key is
// freed, so the caller passes a fresh key, never the stored one.
class TextKeyHashTable : public HashTable {
 public:
  // Key flag bits.
  static constexpr uint8_t kKeysExact = 0x01;  // set: bytes compare exactly; clear: without case
  static constexpr uint8_t kOwnsKeys = 0x02;   // set: keys are freed when their entry leaves

  TextKeyHashTable(int32_t bucketCount, uint8_t keyFlags, uint8_t flags = 0);

  // Clears with this table's operations, so owned keys are freed.
  ~TextKeyHashTable() override;

  [[nodiscard]] bool find(const char* key, Word* value) const {
    return HashTable::find(reinterpret_cast<Word>(key), value);
  }
  [[nodiscard]] bool insert(const char* key, Word value) {
    return HashTable::insert(reinterpret_cast<Word>(key), value);
  }
  [[nodiscard]] bool remove(const char* key) { return HashTable::remove(reinterpret_cast<Word>(key)); }

  uint8_t keyFlags() const { return m_keyFlags; }

 protected:
  uint32_t hashKey(Word key) const override;
  bool keysEqual(Word storedKey, Word probeKey) const override;
  void freeEntry(Word key, Word value) override;

 private:
  uint8_t m_keyFlags;
};
