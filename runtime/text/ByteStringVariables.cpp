// ByteString: an object's properties appended as URL variables.
#include "runtime/text/ByteString.h"

#include <cassert>
#include <string_view>

#include "runtime/context/ScriptContext.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/values/NumberText.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

// One property taken for the URL: its name as a byte text of its movie
// version, and its value.
struct UrlVariable {
  char* name;
  ScriptValue value;
};

// The enumerable properties of an object, taken in slot order before any
// of them is converted. A value's conversion may call the object's text
// method, which may add, delete or compact properties and so move or free
// the slot array that a PropertyIterator walks; the list keeps its own
// counted, rooted copy of the values instead.
class UrlVariableList {
 public:
  UrlVariableList() = default;
  UrlVariableList(const UrlVariableList&) = delete;
  UrlVariableList& operator=(const UrlVariableList&) = delete;
  ~UrlVariableList() {
    for (int32_t i = 0; i < m_count; ++i) {
      freeMemory(m_variables[i].name);
      m_variables[i].value.clear();
    }
    m_root.unregister();
    freeMemory(m_variables);
  }

  // Takes every slot whose name has a byte text that does not begin with
  // '$' and that is not marked as left out of enumeration. False when
  // memory fails.
  [[nodiscard]] bool take(const ScriptObject& object) {
    const uint32_t capacity = object.slotCapacity();
    if (capacity == 0) return true;
    m_variables = static_cast<UrlVariable*>(allocMemory(sizeof(UrlVariable) * capacity));
    if (m_variables == nullptr) return false;
    for (uint32_t i = 0; i < capacity; ++i) {
      m_variables[i].name = nullptr;
      m_variables[i].value.setUndefined();
    }
    m_root.setRange(m_variables, sizeof(UrlVariable) * capacity);
    PropertyIterator iterator(&object, PropertyIterator::Direction::kForward);
    while (PropertySlot* slot = iterator.next()) {
      if (slot->hasAttribute(kAttributeDontEnum)) continue;
      char* name = slot->keyAtom()->toMultibyte();
      // A name that could not be had fails the whole list: a variable left
      // out would go unsent as if it were not there.
      if (name == nullptr) return false;
      if (name[0] == '$') {
        freeMemory(name);
        continue;
      }
      assert(static_cast<uint32_t>(m_count) < capacity && "the iterator visits each slot position once");
      UrlVariable& variable = m_variables[m_count++];
      variable.name = name;
      variable.value.initFrom(slot->value());
    }
    return true;
  }

  int32_t count() const { return m_count; }
  const UrlVariable& at(int32_t index) const { return m_variables[index]; }

 private:
  UrlVariable* m_variables = nullptr;
  int32_t m_count = 0;
  GcRoot m_root;
};

// Whether a text already holds a query: '&', '=' or '?' in its units as a
// script string of the movie version, so that below version 6 a trail byte
// of a double-byte character is never taken for one.
bool holdsQuery(ScriptContext& player, const char* text, int version) {
  const ScriptStringRef string = ScriptStringRef::fromText(player.atoms(), text, version);
  const std::u16string_view units(string.chars(), static_cast<size_t>(string.length()));
  return findLastOfTwoUnits(u'&', u'=', units) != nullptr || findLastOfTwoUnits(u'?', u'?', units) != nullptr;
}

}  // namespace

bool ByteString::appendUrlVariables(ScriptContext& player, ScriptObject& object, int version, QuestionMark questionMark,
                                    UrlCodePage codePage) {
  const int32_t startLength = m_length;
  bool joined = holdsQuery(player, text(), version);
  UrlVariableList variables;
  bool appended = variables.take(object);
  for (int32_t i = 0; i < variables.count() && appended; ++i) {
    const UrlVariable& variable = variables.at(i);
    char* value = player.valueToCString(variable.value);
    if (value == nullptr) continue;
    // An empty text where the value has one is memory that failed: the
    // variable would go with the wrong value.
    if (value[0] == 0 && !ScriptContext::textMayBeEmpty(variable.value)) {
      freeMemory(value);
      appended = false;
      break;
    }
    if (joined) {
      appended = appendChar('&');
    } else if (questionMark == QuestionMark::kAdd) {
      appended = appendChar('?');
    }
    joined = true;
    appended = appended && appendUrlEncoded(variable.name, version, SpaceEncoding::kPlus, codePage) &&
               appendChar('=') && appendUrlEncoded(value, version, SpaceEncoding::kPlus, codePage);
    freeMemory(value);
  }
  if (!appended) truncate(startLength);
  return appended;
}
