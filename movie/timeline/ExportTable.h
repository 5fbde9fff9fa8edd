// ExportTable: a movie's definitions by export name, names compared without
// regard to letter case.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"
#include "runtime/text/TextKeyHashTable.h"

struct DefinitionRecord;
class MovieInstance;

// The table owns its keys; the definitions belong to their movies.
class ExportTable : public EngineObject {
 public:
  static constexpr int32_t kInitialBuckets = 15;

  ExportTable() : m_names(kInitialBuckets, TextKeyHashTable::kOwnsKeys) {}
  ExportTable(const ExportTable&) = delete;
  ExportTable& operator=(const ExportTable&) = delete;

  // Files the definition under a copy of the name; a later entry of the
  // same name replaces the earlier one. False when memory fails.
  [[nodiscard]] bool file(const char* name, DefinitionRecord* definition);
  // The definition filed under the name, or null.
  DefinitionRecord* find(const char* name) const;
  // Drops every entry whose definition the predicate names.
  void removeIf(bool (*matches)(const DefinitionRecord* definition, const void* context), const void* context);
  void clear() { (void)m_names.clear(); }
  int32_t count() const { return m_names.count(); }

 private:
  TextKeyHashTable m_names;
};
