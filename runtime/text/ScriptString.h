// ScriptString: the collected, immutable 16-bit text of scripts, with lazy
// concatenation, cached conversions and the folded-case key of atoms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"

class AtomTable;
class Collector;

// Whether a string was made for a movie below version 6: its units then
// hold characters of the system's double-byte code page (lead * 256 + trail,
// or a single byte) instead of UTF-16.
enum class TextForm : uint8_t { kUtf16, kPreVersion6 };

// The form of text a movie of the given version makes.
inline constexpr TextForm textFormForVersion(int movieVersion) {
  return movieVersion < 6 ? TextForm::kPreVersion6 : TextForm::kUtf16;
}

// A script string. Its units are a collected array of length + 1 units that
// ends with a 0 unit; unit arrays never change once filled, so strings may
// share them.
//
// Concatenation is lazy: a pending node keeps its left part and shares the
// right part's units (the right part is flattened when the node is made).
// Pending nodes thus form a chain down the left links; the first reader that
// needs the units flattens the chain into one new array, which replaces the
// node's units, and clears the node's left link. The other strings of the
// chain keep their own units.
//
//   "ab" + "cd" + "ef":
//
//     node (length 6) --left--> node (length 4) --left--> flat (length 2)
//     units "ef\0"              units "cd\0"              units "ab\0"
//     (those of "ef")           (those of "cd")
//
//   Reading the first node copies "ab", "cd" and "ef" into one new array
//   "abcdef\0", which becomes that node's units; its left link is cleared,
//   and the middle node is left as it was.
//
// Every field that points at collected memory is a GcField, so each store
// runs the write barrier. Strings are allocated by the factories below; a
// failed allocation gives null there, never a half-built string.
class ScriptString : public GcObject {
 public:
  // The longest string: a concatenation past it is refused instead of
  // wrapping the 32-bit length. It leaves room for the terminating unit.
  static constexpr int32_t kMaxLength = (1 << 30) - 1;

  // The units of a flat string and their count (a read view).
  struct Units {
    const char16_t* units;  // zero-terminated
    int32_t length;         // units before the terminator
  };

  // A new flat string holding a copy of count units (and a 0 unit), or null
  // when the collector gives no storage or count is out of range.
  [[nodiscard]] static ScriptString* create(Collector& collector, const char16_t* units, int32_t count,
                                            TextForm form);
  // A pending concatenation of two strings, allocated near left; the right
  // part is flattened first. Null when storage cannot be had, when the right
  // part cannot be flattened or when the result would pass kMaxLength.
  [[nodiscard]] static ScriptString* createConcatenation(ScriptString& left, ScriptString& right);
  // A new flat string of count units from start of the (flattened) source,
  // allocated near it; the caller has cut the range to the source. Null on
  // failure.
  [[nodiscard]] static ScriptString* createSubstring(ScriptString& source, int32_t start, int32_t count);

  // Which case a case-mapped copy takes.
  enum class CaseMapping : uint8_t { kUpper, kLower };
  // A new flat copy of the source with its units case-mapped, allocated near
  // it: units up to 127 through the byte fold tables, and from the first
  // unit above 127 on, the rest through the 16-bit case tables. Null on
  // failure.
  [[nodiscard]] static ScriptString* createCaseMapped(ScriptString& source, CaseMapping mapping);

  // Frees the cached byte text.
  ~ScriptString() override;

  int32_t length() const { return m_length; }
  bool isEmpty() const { return m_length == 0; }
  bool isPreVersion6() const { return m_form == TextForm::kPreVersion6; }
  TextForm form() const { return m_form; }
  // A concatenation is pending (the units are the right part's only).
  bool isPendingConcatenation() const { return m_left.get() != nullptr; }

  // Joins a pending concatenation chain into one array of the full length.
  // Nothing for a flat string. False (the string unchanged) when the array
  // cannot be had.
  [[nodiscard]] bool flatten();
  // Flattens, then the zero-terminated units. A string that cannot be
  // flattened reads as the empty text.
  const char16_t* chars() { return units().units; }
  // Flattens, then the units with their count; {empty text, 0} when the
  // string cannot be flattened.
  Units units();

  // A new allocMemory byte text, or null for an empty string: a
  // pre-version-6 string in the system code page, any other as a copy of
  // its UTF-8 text (converted once, then cached).
  [[nodiscard]] char* toMultibyte();
  // A new allocMemory UTF-8 copy through the same cache; null for an empty
  // string.
  [[nodiscard]] char* toUtf8();

  // Three-way comparison: 0 for the same object; the empty string sorts
  // after every non-empty string; strings of different forms that hold a
  // unit of 128 or more are unequal (1); otherwise the difference of the
  // first differing units.
  static int32_t compare(ScriptString& left, ScriptString& right);
  // The same rules against a zero-terminated unit array of the given form
  // (its own units give 0; a null array gives -1).
  static int32_t compareWide(ScriptString& string, const char16_t* units, TextForm form);

  // The folded-case key: null until computeFoldedKey ran; then this string
  // itself, or the interned lower-case twin.
  ScriptString* foldedKey() const { return m_foldedKey.get(); }
  // Sets the key: this string when it is lower-case ASCII already, else the
  // lower-case copy interned in atoms (whose own key is itself). When no
  // twin can be made the key is this string, so the name still compares
  // exactly.
  void computeFoldedKey(AtomTable& atoms);

  // Whether the units before the first 0 unit hold '/', ':' or '.', the
  // characters that may make a name a target path. A string's text never
  // changes, so a flat string keeps the answer: variable lookups ask it of
  // the same few names over and over.
  bool hasPathCharacter() {
    if (m_pathMark == PathMark::kUnknown) return findPathCharacter();
    return m_pathMark == PathMark::kPresent;
  }

  // The integer that the text spells, set by the atom table for numeric
  // atoms.
  bool hasCachedInteger() const { return m_hasCachedInteger; }
  int32_t cachedInteger() const { return m_cachedInteger; }
  void setCachedInteger(int32_t value) {
    m_cachedInteger = value;
    m_hasCachedInteger = true;
  }

 private:
  ScriptString() = default;
  [[nodiscard]] bool initUnits(Collector& collector, const char16_t* units, int32_t count);
  // An uninitialised string of count units near source: the units are the
  // caller's to fill before the string is used. Null on failure.
  static ScriptString* createUnfilled(ScriptString& source, int32_t count, char16_t** units);
  [[nodiscard]] bool ensureUtf8Cache();
  void setFoldedKey(ScriptString* key) { m_foldedKey = key; }
  // hasPathCharacter's scan; the answer is kept once the string is flat.
  bool findPathCharacter();
  enum class PathMark : uint8_t { kUnknown, kAbsent, kPresent };

  GcField<ScriptString> m_left;        // pending concatenation's left part, null when flat
  char* m_cachedUtf8 = nullptr;        // allocMemory UTF-8 copy of the units, filled on first use
  GcField<ScriptString> m_foldedKey;   // null until computed
  GcField<const char16_t> m_units;     // collected array of m_length + 1 units (or the right part's)
  int32_t m_length = 0;                // units
  int32_t m_cachedInteger = 0;         // valid when m_hasCachedInteger
  bool m_hasCachedInteger = false;
  TextForm m_form = TextForm::kUtf16;
  PathMark m_pathMark = PathMark::kUnknown;
};
