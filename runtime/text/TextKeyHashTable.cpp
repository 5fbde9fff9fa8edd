// The text-keyed hash table and the case-blind text hash.
#include "runtime/text/TextKeyHashTable.h"

#include "runtime/text/CText.h"

uint32_t hashTextNoCase(const char* text) {
  uint32_t hash = 0;
  if (text == nullptr) return 0;
  const uint8_t* upperFold = upperFoldTable();
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    uint32_t c = *p;
    hash = (hash << 4) ^ (hash >> 28) ^ c ^ upperFold[c];
  }
  return hash;
}

TextKeyHashTable::TextKeyHashTable(int32_t bucketCount, uint8_t keyFlags, uint8_t flags)
    : HashTable(bucketCount, flags), m_keyFlags(keyFlags) {}

TextKeyHashTable::~TextKeyHashTable() {
  // The base destructor clears with the base operations, which would leak
  // owned keys; clearing here still runs this table's freeEntry.
  clear();
}

uint32_t TextKeyHashTable::hashKey(Word key) const {
  return hashTextNoCase(reinterpret_cast<const char*>(key));
}

bool TextKeyHashTable::keysEqual(Word storedKey, Word probeKey) const {
  return namesEqual(reinterpret_cast<const char*>(storedKey), reinterpret_cast<const char*>(probeKey),
                    (m_keyFlags & kKeysExact) != 0);
}

void TextKeyHashTable::freeEntry(Word key, Word) {
  if ((m_keyFlags & kOwnsKeys) != 0) freeMemory(reinterpret_cast<void*>(key));
}
