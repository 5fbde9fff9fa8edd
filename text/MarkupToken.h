// MarkupToken: one token of angle-bracket markup, its text and attributes.
#pragma once

#include <cstdint>

// What a token is. The numbers are the ones scripts see.
enum class MarkupTokenKind : int32_t {
  kNone = 0,
  kElement = 1,
  kText = 3,
  kProcessingInstruction = 4,
  kDeclaration = 5,
  kCharacterData = 6,
};

// One attribute of an element tag; the texts are allocMemory blocks the
// token owns.
struct MarkupAttribute {
  char* name;
  char* value;
  MarkupAttribute* next;
};

class MarkupToken {
 public:
  // Texts up to this many bytes live inside the token; longer ones are
  // allocated. Most tokens are short tag names and words.
  static constexpr int32_t kInlineBytes = 31;

  MarkupToken() = default;
  ~MarkupToken() { clear(); }
  MarkupToken(const MarkupToken&) = delete;
  MarkupToken& operator=(const MarkupToken&) = delete;

  // Frees an allocated text and every attribute; the token is empty again.
  void clear();

  MarkupTokenKind kind() const { return m_kind; }
  // The token's text, never null: tag names (a closing tag's starts with
  // '/'), text runs, whole instructions and declarations, section contents.
  const char* text() const { return m_allocated != nullptr ? m_allocated : m_inline; }
  int32_t textLength() const { return m_length; }
  bool textIsInline() const { return m_allocated == nullptr; }
  // Whether the tag ended in "/>".
  bool selfClosing() const { return m_selfClosing; }
  // The attributes, the last one read first.
  const MarkupAttribute* attributes() const { return m_attributes; }

  // The value of the first attribute (the last one written in the tag)
  // whose name equals name without regard to case; null when none does.
  const char* attribute(const char* name) const;
  // The attribute's value as a decimal number or a decimal integer; false
  // when it is missing or its whole value does not parse.
  [[nodiscard]] bool attributeNumber(const char* name, double* out) const;
  [[nodiscard]] bool attributeInteger(const char* name, int32_t* out) const;

 private:
  friend class MarkupTokenizer;

  void setKind(MarkupTokenKind kind) { m_kind = kind; }
  void setSelfClosing() { m_selfClosing = true; }
  // Copies length bytes as the text; false when memory fails.
  [[nodiscard]] bool setText(const char* bytes, int32_t length);
  // Takes text (an allocMemory text) as the token's text; a short one is
  // moved inside and freed.
  void takeText(char* text);
  // Takes both texts as a new first attribute; false (both freed) when
  // memory fails.
  [[nodiscard]] bool addAttribute(char* name, char* value);

  char m_inline[kInlineBytes + 1] = {};
  char* m_allocated = nullptr;  //!< allocMemory text, or null when the text is inline
  int32_t m_length = 0;         //!< bytes of the text
  MarkupTokenKind m_kind = MarkupTokenKind::kNone;
  bool m_selfClosing = false;
  MarkupAttribute* m_attributes = nullptr;  //!< owned list, newest first
};
