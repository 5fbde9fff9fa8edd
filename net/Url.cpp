// Url: setting, classifying and re-encoding the text.
#include "net/Url.h"

#include <strings.h>

#include <cstring>

#include "runtime/text/TextEncoding.h"

namespace {

// Keeps an owned copy of a URL's text with a scheme kind worked out once, when the text is set.
// Re-encoding swaps the buffer through one shared step that marks the URL as changed and leaves
// the scheme kind alone. Setting new text, or clearing, removes that mark.
constexpr char kFileScheme[] = "file:";
constexpr size_t kFileSchemeLength = sizeof kFileScheme - 1;

UrlScheme classify(const char* text) {
  if (text == nullptr || text[0] == 0) return UrlScheme::kNone;
  return strncasecmp(text, kFileScheme, kFileSchemeLength) == 0 ? UrlScheme::kLocalFile : UrlScheme::kRemote;
}

}  // namespace

bool Url::setText(const char* text) {
  // The old buffer is freed before text is read, so text must not point into it.
  clear();
  if (text == nullptr) return true;
  const size_t length = std::strlen(text) + 1;
  m_text = static_cast<char*>(allocMemory(length));
  if (m_text == nullptr) return false;
  std::memcpy(m_text, text, length);
  m_scheme = classify(m_text);
  return true;
}

void Url::clear() {
  freeMemory(m_text);
  m_text = nullptr;
  m_scheme = UrlScheme::kNone;
  m_changed = false;
}

const char* Url::query() const {
  if (m_text == nullptr) return nullptr;
  const char* mark = std::strchr(m_text, '?');
  return mark != nullptr ? mark + 1 : nullptr;
}

bool Url::replaceText(char* text) {
  // A failed conversion arrives here as null, while the old buffer is still intact.
  if (text == nullptr) return false;
  freeMemory(m_text);
  m_text = text;
  m_changed = true;
  return true;
}

// The code-page text of a version-5 movie read as external text of a
// version-6 one, with the code-page switch on.
bool Url::convertToUtf8() {
  if (m_text == nullptr) return true;
  constexpr int kUtf8Version = 6;
  return replaceText(externalTextToUtf8(m_text, kUtf8Version, SystemCodePageSwitch::kOn));
}

bool Url::convertToCodePage() {
  if (m_text == nullptr) return true;
  constexpr int kCodePageVersion = 5;
  return replaceText(legacyTextFromUtf8(m_text, kCodePageVersion));
}
