// WideStringBuilder: the growable, always zero-terminated 16-bit buffer
// behind string building.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

class ScriptString;

// Units are an allocMemory array, zero-filled whenever it is allocated; the
// growth rule keeps at least one 0 unit after the text, so the units are
// always zero-terminated. Growth doubles the capacity (appendUnit) or adds
// twice the capacity to the appended count (append).
//
// When memory for growth cannot be had the append fails and the text is
// unchanged; the builder stays valid.
class WideStringBuilder : public EngineObject {
 public:
  // The caller gives a capacity of 1 or more.
  explicit WideStringBuilder(int32_t capacity);
  ~WideStringBuilder();
  WideStringBuilder(const WideStringBuilder&) = delete;
  WideStringBuilder& operator=(const WideStringBuilder&) = delete;

  // A new zero-filled array of n units holding the current text (n must
  // exceed the length); false (nothing changed) when it cannot be had.
  [[nodiscard]] bool reserve(int32_t n);
  [[nodiscard]] bool appendUnit(char16_t unit);
  [[nodiscard]] bool append(const char16_t* units, int32_t n);
  // Flattens the string and appends its units.
  [[nodiscard]] bool appendScriptString(ScriptString& string);

  // The zero-terminated text (null only when no array could ever be had).
  const char16_t* units() const { return m_units; }
  int32_t length() const { return m_length; }
  int32_t capacity() const { return m_capacity; }

 private:
  // The larger of the growth rule's capacity and the least that holds
  // needed units and a terminator (which also covers a builder whose first
  // array could not be had).
  [[nodiscard]] bool growFor(int64_t ruleCapacity, int64_t needed);

  char16_t* m_units = nullptr;  // m_capacity units from allocMemory
  int32_t m_capacity = 0;       // units
  int32_t m_length = 0;         // units before the terminator
};
