// ScriptStringRef: the one-word, never-null holder through which script
// strings are passed, and the string operations that make new strings.
#pragma once

#include <cassert>
#include <cstdint>

#include "runtime/text/ScriptString.h"
#include "runtime/values/ScriptValue.h"

class AtomTable;

// How two names compare: without regard to letter case (movies below
// version 7) or exactly (from version 7).
enum class NameComparison : uint8_t { kIgnoreCase, kExact };

inline constexpr NameComparison nameComparisonForVersion(int movieVersion) {
  return movieVersion >= 7 ? NameComparison::kExact : NameComparison::kIgnoreCase;
}

// A ScriptString pointer that is never null: the empty text is the shared
// empty string of the atom table. The holder itself does no counting and no
// barrier; stored inside collected memory a string goes into a GcField.
//
// Operations that make a new string take the AtomTable, which gives the
// collector and the shared empty string. When the collector cannot give
// storage for a new string they return the empty string: no caller tests
// for a missing string, and the empty text is always a valid one.
class ScriptStringRef {
 public:
  explicit ScriptStringRef(ScriptString& string) : m_string(&string) {}
  static ScriptStringRef fromPointer(ScriptString* string) {
    assert(string != nullptr && "a string reference is never null");
    return ScriptStringRef(*string);
  }

  // ---- Construction ----

  // The shared empty string.
  static ScriptStringRef initEmpty(AtomTable& atoms);
  // A new string from a byte text of a movie version: double-byte text
  // below 6, UTF-8 from 6. A null or empty text gives the empty string.
  static ScriptStringRef fromText(AtomTable& atoms, const char* text, int movieVersion);
  // A new string of zero-terminated units (the empty string for none).
  static ScriptStringRef fromWide(AtomTable& atoms, const char16_t* units, int movieVersion);

  ScriptString* get() const { return m_string; }
  ScriptString* operator->() const { return m_string; }
  ScriptString& operator*() const { return *m_string; }
  int32_t length() const { return m_string->length(); }
  bool isEmpty() const { return m_string->isEmpty(); }
  const char16_t* chars() const { return m_string->chars(); }

  // The string as a value: tag 4 (plain string) or tag 5 (for an atom).
  ScriptValue asStringValue() const { return ScriptValue::fromPointer(m_string, ValueTag::kString); }

  // ---- Reading ----

  // The unit at index as a double. At or past the length: 0 for a
  // pre-version-6 string, NaN otherwise; NaN for a negative index.
  double unitValueAt(int32_t index) const;
  // Whether the string begins with the whole byte text (each byte, taken as
  // a signed value, compared with a unit).
  bool matchesText(const char* text) const;
  // Position of the first occurrence of unit at or after start, counted
  // from start; -1 when there is none, and also when that occurrence is the
  // string's last unit.
  int32_t offsetOfUnit(char16_t unit, int32_t start) const;

  // ---- Comparing ----

  static int32_t compare(ScriptStringRef a, ScriptStringRef b) { return ScriptString::compare(*a, *b); }
  static bool equals(ScriptStringRef a, ScriptStringRef b) { return compare(a, b) == 0; }
  // Whether units start..end - 1 (end -1: to the end) equal other.
  bool regionEquals(int32_t start, int32_t end, ScriptStringRef other) const;

  // ---- New strings from old ones ----

  // This string followed by right: an empty right keeps this string, an
  // empty left gives right, otherwise a new pending concatenation.
  ScriptStringRef append(AtomTable& atoms, ScriptStringRef right) const;
  // Units start..end - 1 (end -1: to the end), cut to the string; the empty
  // string for an empty range.
  ScriptStringRef extractRange(AtomTable& atoms, int32_t start, int32_t end) const;
  // Case-mapped flat copies; an empty string is returned as it is.
  ScriptStringRef upperCased(AtomTable& atoms) const;
  ScriptStringRef lowerCased(AtomTable& atoms) const;

  friend bool operator==(ScriptStringRef a, ScriptStringRef b) { return a.m_string == b.m_string; }

 private:
  ScriptString* m_string;
};
static_assert(sizeof(ScriptStringRef) == sizeof(void*), "a string reference is one word");

// Name equality of two atom values (indirect cells looked through): the
// same word is equal; with kExact nothing else is; without regard to case
// two atoms are equal when their folded-case keys are the same string.
bool atomsEqual(ScriptValue a, ScriptValue b, NameComparison comparison);
