// MarkupTextEscape: replaces the five markup-significant characters by entities.
#include "builtins/MarkupTextEscape.h"

#include <string_view>

#include "runtime/memory/EngineArray.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ScriptString.h"

namespace {

// Escapes a script string for markup in two passes over its units: the first measures the escaped
// length, the second fills a buffer reserved for it. Both ask the same entity lookup, where an
// empty answer means that the unit stays as it is. A string with nothing to escape is returned
// without a copy; one that grows too long, or a failed allocation, gives the empty string.
std::u16string_view entityOf(char16_t unit) {
  switch (unit) {
    case u'&': return u"&amp;";
    case u'<': return u"&lt;";
    case u'>': return u"&gt;";
    case u'"': return u"&quot;";
    case u'\'': return u"&apos;";
    default: return {};
  }
}

}  // namespace

ScriptStringRef escapeMarkupText(AtomTable& atoms, ScriptStringRef text, int movieVersion) {
  const ScriptString::Units units = text->units();
  // A single unit can grow to six, as a quotation mark does, so the sum is kept in 64 bits until
  // it is checked against the maximum length.
  int64_t escapedLength = 0;
  bool anyEntity = false;
  for (int32_t index = 0; index < units.length; ++index) {
    const std::u16string_view entity = entityOf(units.units[index]);
    anyEntity = anyEntity || !entity.empty();
    escapedLength += entity.empty() ? 1 : static_cast<int64_t>(entity.size());
  }
  if (!anyEntity) return text;
  if (escapedLength > ScriptString::kMaxLength) return ScriptStringRef::initEmpty(atoms);
  EngineArray<char16_t> out;
  if (!out.reserve(static_cast<size_t>(escapedLength))) return ScriptStringRef::initEmpty(atoms);
  for (int32_t index = 0; index < units.length; ++index) {
    const char16_t unit = units.units[index];
    const std::u16string_view entity = entityOf(unit);
    if (entity.empty()) {
      (void)out.append(unit);
    } else {
      for (char16_t part : entity) (void)out.append(part);
    }
  }
  ScriptString* string = ScriptString::create(atoms.collector(), out.begin(), static_cast<int32_t>(out.size()),
                                              textFormForVersion(movieVersion));
  return string != nullptr ? ScriptStringRef(*string) : ScriptStringRef::initEmpty(atoms);
}
