// ClipClassRegistry: the classes registered for the export names of clip definitions, one table per security context.
#pragma once

#include <cstdint>

#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"
#include "runtime/text/ScriptString.h"
#include "runtime/values/ScriptValue.h"

class AtomMap;
class Collector;
class ScriptObject;
class SecurityContext;

// A placed sprite whose definition is exported under a registered name is
// constructed as an instance of the registered class. Each security
// context keeps its own names, so two movies of different domains never
// see each other's classes. The tables are collected maps reached through
// a root range over this registry; a registered constructor holds one
// reference from its table's entry.
class ClipClassRegistry {
 public:
  ClipClassRegistry() = default;
  ~ClipClassRegistry();
  ClipClassRegistry(const ClipClassRegistry&) = delete;
  ClipClassRegistry& operator=(const ClipClassRegistry&) = delete;

  // Registers constructor under name (an atom) for context, its table made
  // from collector on first use; a null
  // constructor removes the name. False when memory fails.
  [[nodiscard]] bool registerClass(Collector& collector, const SecurityContext* context, ScriptValue name, ScriptObject* constructor,
                                   NameComparison match);
  // The table of context (name to constructor, counted), made from
  // collector on first use; null when memory fails.
  [[nodiscard]] AtomMap* tableFor(Collector& collector, const SecurityContext* context) {
    return ensureTable(collector, context);
  }
  // The constructor registered under name for context, or null.
  ScriptObject* find(const SecurityContext* context, ScriptValue name, NameComparison match) const;
  // The registry lets go of its tables (they are collected memory, which
  // the collector frees): the player calls it before its last collection.
  void clear();

 private:
  struct Table {
    const SecurityContext* context;
    AtomMap* classes;
  };
  AtomMap* tableOf(const SecurityContext* context) const;
  [[nodiscard]] AtomMap* ensureTable(Collector& collector, const SecurityContext* context);

  Table* m_tables = nullptr;  //!< allocMemory array; scanned as a root range
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  GcRoot m_root;
};
