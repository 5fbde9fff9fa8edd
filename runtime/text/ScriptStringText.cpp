// Script strings from byte texts and back: double-byte text below movie
// version 6, UTF-8 from 6, with the UTF-8 copy of a string cached.
#include "runtime/text/ScriptString.h"

#include <cstring>

#include "runtime/text/AtomTable.h"
#include "runtime/text/CText.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/text/TextEncoding.h"

namespace {

// Texts below this many bytes decode into a buffer on the stack.
constexpr size_t kStackDecodeBytes = 256;

ScriptString* stringFromDoubleByteText(Collector& collector, const char* text, int32_t byteCount) {
  char16_t* units = dbcsToWide(text, 0, byteCount);
  if (units == nullptr) return nullptr;
  ScriptString* string = ScriptString::create(collector, units, wideStringLength(units), TextForm::kPreVersion6);
  freeMemory(units);
  return string;
}

ScriptString* stringFromUtf8(Collector& collector, const char* text, int32_t byteCount) {
  // A text never decodes to more units than it has bytes; one more place
  // keeps the output from ever counting as full.
  char16_t stackUnits[kStackDecodeBytes];
  char16_t* units = stackUnits;
  if (static_cast<size_t>(byteCount) >= kStackDecodeBytes) {
    units = static_cast<char16_t*>(allocMemory((static_cast<size_t>(byteCount) + 1) * sizeof(char16_t)));
    if (units == nullptr) return nullptr;
  }
  int32_t count = utf8ToUtf16(text, byteCount, units, byteCount + 1);
  // A character cut short by the end of the text decodes as a 0 unit,
  // which is not part of the string.
  if (count > 0 && units[count - 1] == 0) --count;
  ScriptString* string = ScriptString::create(collector, units, count, TextForm::kUtf16);
  if (units != stackUnits) freeMemory(units);
  return string;
}

}  // namespace

ScriptStringRef ScriptStringRef::fromText(AtomTable& atoms, const char* text, int movieVersion) {
  if (text == nullptr || text[0] == 0) return initEmpty(atoms);
  size_t byteCount = std::strlen(text);
  if (byteCount > static_cast<size_t>(ScriptString::kMaxLength)) return initEmpty(atoms);
  int32_t n = static_cast<int32_t>(byteCount);
  ScriptString* string = movieVersion < kFirstUtf8MovieVersion ? stringFromDoubleByteText(atoms.collector(), text, n)
                                                               : stringFromUtf8(atoms.collector(), text, n);
  // A text that yields no unit (a lone lead byte, say) is the empty text.
  if (string == nullptr || string->isEmpty()) return initEmpty(atoms);
  return ScriptStringRef(*string);
}

bool ScriptString::ensureUtf8Cache() {
  if (m_cachedUtf8 != nullptr) return true;
  Units view = units();
  if (view.length != m_length) return false;
  m_cachedUtf8 = utf16ToUtf8Alloc(view.units, Utf16ByteOrder::kNative);
  return m_cachedUtf8 != nullptr;
}

char* ScriptString::toMultibyte() {
  if (isEmpty()) return nullptr;
  if (isPreVersion6()) {
    Units view = units();
    return view.length == m_length ? wideToDbcs(view.units, 0, view.length) : nullptr;
  }
  return toUtf8();
}

char* ScriptString::toUtf8() {
  if (isEmpty() || !ensureUtf8Cache()) return nullptr;
  // Callers own their copy; the cache stays with the string.
  return duplicateText(m_cachedUtf8);
}
