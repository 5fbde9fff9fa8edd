// MarkupToken: the token's text storage, its attribute list and lookups.
#include "text/MarkupToken.h"

#include <cstring>
#include <string_view>

#include "runtime/memory/Memory.h"
#include "runtime/text/CText.h"
#include "runtime/values/NumberText.h"

// Holds the text, kind and attributes of one token, so that the same object can be filled again
// for the next one. Text lives either in the inline buffer or in one owned block, and m_allocated
// alone tells which, so the old block is freed before a new text is stored. Attributes are pushed
// at the head of an owned list, which the lookups walk from the newest.
void MarkupToken::clear() {
  freeMemory(m_allocated);
  m_allocated = nullptr;
  m_inline[0] = 0;
  m_length = 0;
  m_kind = MarkupTokenKind::kNone;
  m_selfClosing = false;
  while (MarkupAttribute* attribute = m_attributes) {
    m_attributes = attribute->next;
    freeMemory(attribute->name);
    freeMemory(attribute->value);
    freeMemory(attribute);
  }
}

bool MarkupToken::setText(const char* bytes, int32_t length) {
  freeMemory(m_allocated);
  m_allocated = nullptr;
  m_length = 0;
  m_inline[0] = 0;
  // A text of 31 bytes still fits, because m_inline has one byte more for the terminator; 32 bytes
  // go to a block.
  if (length <= kInlineBytes) {
    std::memcpy(m_inline, bytes, static_cast<size_t>(length));
    m_inline[length] = 0;
  } else {
    m_allocated = duplicateBytes(bytes, length);
    if (m_allocated == nullptr) return false;
  }
  m_length = length;
  return true;
}

void MarkupToken::takeText(char* text) {
  const auto length = static_cast<int32_t>(std::strlen(text));
  freeMemory(m_allocated);
  m_allocated = nullptr;
  if (length <= kInlineBytes) {
    std::memcpy(m_inline, text, static_cast<size_t>(length) + 1);
    freeMemory(text);
  } else {
    // The block itself becomes the token's text, so a long text is not copied again.
    m_allocated = text;
  }
  m_length = length;
}

bool MarkupToken::addAttribute(char* name, char* value) {
  auto* attribute = static_cast<MarkupAttribute*>(allocMemory(sizeof(MarkupAttribute)));
  // Both texts belong to this call even when it fails, so the caller must not free them after a
  // false.
  if (attribute == nullptr) {
    freeMemory(name);
    freeMemory(value);
    return false;
  }
  *attribute = MarkupAttribute{name, value, m_attributes};
  m_attributes = attribute;
  return true;
}

const char* MarkupToken::attribute(const char* name) const {
  for (const MarkupAttribute* attribute = m_attributes; attribute != nullptr; attribute = attribute->next) {
    if (compareStringsNoCase(attribute->name, name) == 0) return attribute->value;
  }
  return nullptr;
}

bool MarkupToken::attributeNumber(const char* name, double* out) const {
  const char* value = attribute(name);
  // The null test must come first, since a string_view cannot be built from a null pointer.
  return value != nullptr && parseDouble(std::string_view(value), out, ParseExtent::kWholeText);
}

bool MarkupToken::attributeInteger(const char* name, int32_t* out) const {
  const char* value = attribute(name);
  return value != nullptr && parseInt32Radix(std::string_view(value), out, 10, ParseExtent::kWholeText);
}
