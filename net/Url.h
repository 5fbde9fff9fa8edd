// Url: a URL as the loader keeps it: its text, its scheme kind, and the
// re-encoding of its text between UTF-8 and the system code page.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

enum class UrlScheme : uint8_t {
  kNone = 0,       //!< no text
  kRemote = 1,     //!< any scheme but file
  kLocalFile = 2,  //!< a file: URL
};

class Url {
 public:
  Url() = default;
  ~Url() { clear(); }
  Url(const Url&) = delete;
  Url& operator=(const Url&) = delete;

  // Copies the text and classifies its scheme; false when memory fails
  // (the URL is then cleared).
  [[nodiscard]] bool setText(const char* text);
  void clear();

  // The text; "" when there is none.
  const char* text() const { return m_text != nullptr ? m_text : ""; }
  bool isEmpty() const { return m_text == nullptr || m_text[0] == 0; }
  UrlScheme scheme() const { return m_scheme; }
  bool isLocalFile() const { return m_scheme == UrlScheme::kLocalFile; }
  // Set once the text was re-encoded, so that it is not re-encoded twice.
  bool isChanged() const { return m_changed; }
  // The text after the first '?', or null when there is no query.
  const char* query() const;

  // Re-encode the text, from the system code page to UTF-8, or the other
  // way; false (the text kept) when memory fails.
  [[nodiscard]] bool convertToUtf8();
  [[nodiscard]] bool convertToCodePage();

 private:
  // Takes the new text (an allocMemory block) in place of the old one.
  [[nodiscard]] bool replaceText(char* text);

  char* m_text = nullptr;  //!< owned, allocMemory
  UrlScheme m_scheme = UrlScheme::kNone;
  bool m_changed = false;
};
