// Case-mapped copies of script strings and the folded-case key of atoms.
#include "runtime/text/ScriptString.h"

#include <cstring>

#include "runtime/text/AtomTable.h"
#include "runtime/text/CText.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/text/TextEncoding.h"

ScriptString* ScriptString::createCaseMapped(ScriptString& source, CaseMapping mapping) {
  Units view = source.units();
  if (view.length != source.m_length) return nullptr;  // the source could not be flattened
  char16_t* units = nullptr;
  ScriptString* string = createUnfilled(source, view.length, &units);
  if (string == nullptr) return nullptr;
  const uint8_t* fold = mapping == CaseMapping::kUpper ? upperFoldTable() : lowerFoldTable();
  int32_t i = 0;
  for (; i < view.length && view.units[i] <= 127; ++i) {
    char16_t unit = view.units[i];
    units[i] = static_cast<char16_t>(unit ^ fold[unit]);
  }
  if (i < view.length) {
    // The rest, from the first unit above 127, goes through the 16-bit
    // tables; the array is zero-terminated, which ends the mapping.
    std::memcpy(units + i, view.units + i, static_cast<size_t>(view.length - i) * sizeof(char16_t));
    if (mapping == CaseMapping::kUpper) {
      mapUpperCase(units + i);
    } else {
      mapLowerCase(units + i);
    }
  }
  return string;
}

void ScriptString::computeFoldedKey(AtomTable& atoms) {
  Units view = units();
  const uint8_t* lowerFold = lowerFoldTable();
  bool isFolded = true;
  for (int32_t i = 0; i < view.length && isFolded; ++i) {
    char16_t unit = view.units[i];
    isFolded = unit <= 127 && lowerFold[unit] == 0;
  }
  // Lower-case ASCII is its own key: no twin is made for it.
  if (isFolded) {
    m_foldedKey = this;
    return;
  }
  ScriptString* twin = createCaseMapped(*this, CaseMapping::kLower);
  ScriptString* key = twin != nullptr ? AtomTable::atomString(atoms.internString(*twin)) : nullptr;
  // Interning gives the empty atom only when it failed. Without a twin the
  // name keys itself: it then compares exactly, never equal to an unrelated
  // name.
  if (key == nullptr || key == &atoms.emptyString()) key = this;
  key->m_foldedKey = key;
  m_foldedKey = key;
}

ScriptStringRef ScriptStringRef::upperCased(AtomTable& atoms) const {
  if (isEmpty()) return *this;
  ScriptString* string = ScriptString::createCaseMapped(*m_string, ScriptString::CaseMapping::kUpper);
  return string != nullptr ? ScriptStringRef(*string) : initEmpty(atoms);
}

ScriptStringRef ScriptStringRef::lowerCased(AtomTable& atoms) const {
  if (isEmpty()) return *this;
  ScriptString* string = ScriptString::createCaseMapped(*m_string, ScriptString::CaseMapping::kLower);
  return string != nullptr ? ScriptStringRef(*string) : initEmpty(atoms);
}
