// Script strings: construction, lazy concatenation, flattening and substrings.
#include "runtime/text/ScriptString.h"

#include <cassert>
#include <cstring>

#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

// Unit arrays are leaves (never scanned: they hold no pointers); the kind
// is the one every unit array uses, so they all come from one kind of block.
constexpr uint32_t kUnitArrayFlags = 0;
constexpr uint32_t kUnitArrayKind = 3;

// The text a string that cannot be read stands for.
constexpr char16_t kNoUnits[1] = {0};

// A collected array of count + 1 units whose last unit is 0, or null.
char16_t* allocateUnitArray(Collector& collector, int32_t count) {
  void* block = collector.allocateArray(static_cast<size_t>(count) + 1, sizeof(char16_t), kUnitArrayFlags,
                                        kUnitArrayKind);
  if (block == nullptr) return nullptr;
  char16_t* units = static_cast<char16_t*>(block);
  units[count] = 0;
  return units;
}

}  // namespace

// Table pointer, four pointer fields, the length, the cached integer and two
// bytes: 56 bytes, one small collector block.
static_assert(sizeof(ScriptString) <= 56, "a script string stays within 56 bytes");
static_assert(alignof(ScriptString) >= 8, "string addresses leave the three tag bits free");

// ---- Construction ------------------------------------------------------------

bool ScriptString::initUnits(Collector& collector, const char16_t* units, int32_t count) {
  char16_t* array = allocateUnitArray(collector, count);
  if (array == nullptr) return false;
  if (count > 0) std::memcpy(array, units, static_cast<size_t>(count) * sizeof(char16_t));
  m_units = array;
  m_length = count;
  return true;
}

ScriptString* ScriptString::create(Collector& collector, const char16_t* units, int32_t count, TextForm form) {
  if (count < 0 || count > kMaxLength || (units == nullptr && count > 0)) return nullptr;
  ScriptString* string = new (collector) ScriptString();
  if (string == nullptr) return nullptr;
  string->m_form = form;
  if (!string->initUnits(collector, units, count)) {
    delete string;
    return nullptr;
  }
  return string;
}

ScriptString* ScriptString::createConcatenation(ScriptString& left, ScriptString& right) {
  if (left.m_length > kMaxLength - right.m_length) return nullptr;
  // The right part is flat before the node shares its units, so the
  // flattening walk only ever follows left links.
  if (!right.flatten()) return nullptr;
  ScriptString* node = new (static_cast<const GcObject&>(left)) ScriptString();
  if (node == nullptr) return nullptr;
  node->m_form = left.m_form;
  node->m_length = left.m_length + right.m_length;
  node->m_left = &left;
  node->m_units = right.m_units.get();
  return node;
}

ScriptString* ScriptString::createUnfilled(ScriptString& source, int32_t count, char16_t** units) {
  ScriptString* string = new (static_cast<const GcObject&>(source)) ScriptString();
  if (string == nullptr) return nullptr;
  char16_t* array = allocateUnitArray(string->collector(), count);
  if (array == nullptr) {
    delete string;
    return nullptr;
  }
  string->m_form = source.m_form;
  string->m_units = array;
  string->m_length = count;
  *units = array;
  return string;
}

ScriptString* ScriptString::createSubstring(ScriptString& source, int32_t start, int32_t count) {
  assert(start >= 0 && count >= 0 && start <= source.m_length - count);
  Units view = source.units();
  if (view.length != source.m_length) return nullptr;  // the source could not be flattened
  char16_t* units = nullptr;
  ScriptString* string = createUnfilled(source, count, &units);
  if (string == nullptr) return nullptr;
  std::memcpy(units, view.units + start, static_cast<size_t>(count) * sizeof(char16_t));
  return string;
}

ScriptString::~ScriptString() { freeMemory(m_cachedUtf8); }

// ---- Flattening ----------------------------------------------------------------

bool ScriptString::flatten() {
  if (m_left.get() == nullptr) return true;
  char16_t* array = allocateUnitArray(collector(), m_length);
  if (array == nullptr) return false;
  // Each node of the chain contributes its own units (its right part) at
  // the offset its left part's length gives; the flat string at the end of
  // the chain fills offset 0. A loop, not recursion: chains of a million
  // appends are ordinary.
  const ScriptString* node = this;
  while (const ScriptString* left = node->m_left.get()) {
    int32_t rightLength = node->m_length - left->m_length;
    std::memcpy(array + left->m_length, node->m_units.get(), static_cast<size_t>(rightLength) * sizeof(char16_t));
    node = left;
  }
  std::memcpy(array, node->m_units.get(), static_cast<size_t>(node->m_length) * sizeof(char16_t));
  m_units = array;
  m_left = nullptr;
  return true;
}

ScriptString::Units ScriptString::units() {
  if (!flatten()) return {kNoUnits, 0};
  return {m_units.get(), m_length};
}

bool ScriptString::findPathCharacter() {
  bool found = false;
  for (const char16_t* unit = units().units; *unit != 0; ++unit) {
    if (*unit == u'/' || *unit == u':' || *unit == u'.') {
      found = true;
      break;
    }
  }
  // A string that could not be flattened read as the empty text: it is
  // asked again next time.
  if (!isPendingConcatenation()) m_pathMark = found ? PathMark::kPresent : PathMark::kAbsent;
  return found;
}

// ---- ScriptStringRef: new strings from old ones ----------------------------------

ScriptStringRef ScriptStringRef::initEmpty(AtomTable& atoms) { return ScriptStringRef(atoms.emptyString()); }

ScriptStringRef ScriptStringRef::fromWide(AtomTable& atoms, const char16_t* units, int movieVersion) {
  int32_t count = 0;
  if (units != nullptr) {
    while (units[count] != 0 && count < ScriptString::kMaxLength) ++count;
  }
  if (count == 0) return initEmpty(atoms);
  ScriptString* string = ScriptString::create(atoms.collector(), units, count, textFormForVersion(movieVersion));
  return string != nullptr ? ScriptStringRef(*string) : initEmpty(atoms);
}

ScriptStringRef ScriptStringRef::append(AtomTable& atoms, ScriptStringRef right) const {
  if (right.isEmpty()) return *this;
  if (isEmpty()) return right;
  ScriptString* node = ScriptString::createConcatenation(*m_string, *right);
  return node != nullptr ? ScriptStringRef(*node) : initEmpty(atoms);
}

ScriptStringRef ScriptStringRef::extractRange(AtomTable& atoms, int32_t start, int32_t end) const {
  int32_t length = m_string->length();
  if (start < 0) start = 0;
  if (end == -1 || end > length) end = length;
  if (length == 0 || start >= length || start >= end) return initEmpty(atoms);
  ScriptString* string = ScriptString::createSubstring(*m_string, start, end - start);
  return string != nullptr ? ScriptStringRef(*string) : initEmpty(atoms);
}
