// ExportTable: a movie's definitions by export name.
#include "movie/timeline/ExportTable.h"

#include <cstring>

// Keeps definition pointers as integer words in a text-keyed hash table, so filing and lookup cast
// between the two and the records are never freed here. Bulk removal finds entries by value but
// drops them by key.
bool ExportTable::file(const char* name, DefinitionRecord* definition) {
  if (name == nullptr || definition == nullptr) return false;
  const size_t length = std::strlen(name) + 1;
  char* key = static_cast<char*>(allocMemory(length));
  if (key == nullptr) return false;
  std::memcpy(key, name, length);
  // The key becomes the table's only when the insert succeeds, so a failure frees it here.
  if (!m_names.insert(key, reinterpret_cast<HashTable::Word>(definition))) {
    freeMemory(key);
    return false;
  }
  return true;
}

DefinitionRecord* ExportTable::find(const char* name) const {
  HashTable::Word value = 0;
  if (name == nullptr || !m_names.find(name, &value)) return nullptr;
  return reinterpret_cast<DefinitionRecord*>(value);
}

void ExportTable::removeIf(bool (*matches)(const DefinitionRecord* definition, const void* context),
                           const void* context) {
  // Each pass drops one entry and rescans from bucket 0, so no node pointer is used after the
  // table changes; two matches take three passes.
  for (;;) {
    const char* key = nullptr;
    for (int32_t b = 0; b < m_names.size() && key == nullptr; ++b) {
      for (HashTable::Node* n = m_names.bucketHead(b); n != nullptr; n = n->next) {
        if (matches(reinterpret_cast<const DefinitionRecord*>(n->value), context)) {
          key = reinterpret_cast<const char*>(n->key);
          break;
        }
      }
    }
    if (key == nullptr) return;
    // The probe must outlive the entry's own key, which the table frees.
    const size_t length = std::strlen(key) + 1;
    char* probe = static_cast<char*>(allocMemory(length));
    if (probe == nullptr) return;
    std::memcpy(probe, key, length);
    const bool removed = m_names.remove(probe);
    freeMemory(probe);
    // An entry still present would be found again on every pass, and the loop would not end.
    if (!removed) return;
  }
}
