// Comparing and searching script strings, and name equality of atoms.
#include "runtime/text/ScriptString.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/text/ScriptStringRef.h"
#include "runtime/text/TextEncoding.h"

namespace {

bool holdsNonAsciiUnit(const char16_t* units) {
  for (; *units != 0; ++units) {
    if (*units >= 128) return true;
  }
  return false;
}

// The shared last step of both comparisons: texts of different forms are
// unequal once either holds a unit that the two forms read differently.
int32_t compareUnitsOfForms(const char16_t* a, TextForm aForm, const char16_t* b, TextForm bForm) {
  if (aForm != bForm && (holdsNonAsciiUnit(a) || holdsNonAsciiUnit(b))) return 1;
  return compareUtf16(a, b);
}

}  // namespace

int32_t ScriptString::compare(ScriptString& left, ScriptString& right) {
  if (&left == &right) return 0;
  // The empty string sorts after every non-empty string.
  if (left.isEmpty()) return right.isEmpty() ? 0 : 1;
  if (right.isEmpty()) return -1;
  Units a = left.units();
  Units b = right.units();
  return compareUnitsOfForms(a.units, left.m_form, b.units, right.m_form);
}

int32_t ScriptString::compareWide(ScriptString& string, const char16_t* units, TextForm form) {
  Units own = string.units();
  if (units == own.units) return 0;
  if (units == nullptr) return -1;
  if (own.length == 0) return units[0] != 0 ? 1 : 0;
  if (units[0] == 0) return -1;
  return compareUnitsOfForms(own.units, string.m_form, units, form);
}

double ScriptStringRef::unitValueAt(int32_t index) const {
  if (index < 0) return std::numeric_limits<double>::quiet_NaN();
  ScriptString::Units view = m_string->units();
  if (index >= view.length) return m_string->isPreVersion6() ? 0.0 : std::numeric_limits<double>::quiet_NaN();
  return view.units[index];
}

bool ScriptStringRef::matchesText(const char* text) const {
  if (text == nullptr) return false;
  ScriptString::Units view = m_string->units();
  for (int32_t i = 0; text[i] != 0; ++i) {
    // Bytes are taken as signed, so a byte of 128 or more never matches.
    if (i >= view.length || static_cast<int32_t>(static_cast<signed char>(text[i])) != view.units[i]) return false;
  }
  return true;
}

int32_t ScriptStringRef::offsetOfUnit(char16_t unit, int32_t start) const {
  ScriptString::Units view = m_string->units();
  if (start < 0) start = 0;
  for (int32_t i = start; i < view.length; ++i) {
    if (view.units[i] == unit) return i == view.length - 1 ? -1 : i - start;
  }
  return -1;
}

bool ScriptStringRef::regionEquals(int32_t start, int32_t end, ScriptStringRef other) const {
  ScriptString::Units view = m_string->units();
  // The range is cut to the string, so no unit outside it is ever read.
  if (start < 0) start = 0;
  if (end == -1 || end > view.length) end = view.length;
  if (view.length == 0 || start == end || start >= view.length) return other.isEmpty();
  int32_t count = end - start;
  if (count != other.length()) return false;
  if (m_string->isPreVersion6() || other->isPreVersion6()) {
    ScriptString* range = count > 0 ? ScriptString::createSubstring(*m_string, start, count) : nullptr;
    return range != nullptr && ScriptString::compare(*range, *other) == 0;
  }
  ScriptString::Units otherView = other->units();
  if (otherView.length != count) return false;
  return std::memcmp(view.units + start, otherView.units, static_cast<size_t>(count) * sizeof(char16_t)) == 0;
}

bool atomsEqual(ScriptValue a, ScriptValue b, NameComparison comparison) {
  a = a.unwrapped();
  b = b.unwrapped();
  if (a == b) return true;
  if (comparison == NameComparison::kExact || !a.isString() || !b.isString()) return false;
  ScriptString* aKey = static_cast<ScriptString*>(a.objectPointer())->foldedKey();
  ScriptString* bKey = static_cast<ScriptString*>(b.objectPointer())->foldedKey();
  // A string without a key (not interned) equals only itself.
  return aKey != nullptr && aKey == bKey;
}
