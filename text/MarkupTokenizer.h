// MarkupTokenizer: cuts a zero-terminated markup text into tokens.
#pragma once

#include <cstdint>

#include "runtime/text/TextEncoding.h"
#include "text/MarkupToken.h"

// The outcome of reading a token. The numbers are the ones scripts see.
enum class MarkupResult : int32_t {
  kToken = 0,
  kEnd = -1,
  kUnterminatedCharacterData = -2,
  kUnterminatedProcessingInstruction = -3,
  kUnterminatedDeclaration = -4,
  kUnterminatedComment = -5,
  kMalformedTag = -6,
  kOutOfMemory = -7,
  kBadAttributeValue = -8,
};

// Whether the tokenizer reads the caller's text or a copy of its own.
enum class MarkupSourceCopy : uint8_t { kBorrowed, kCopied };
// Whether white space alone between tags is dropped.
enum class MarkupWhiteSpace : uint8_t { kKept, kSkipped };
// Whether runs of white space inside text become one blank.
enum class MarkupCondense : uint8_t { kKept, kCondensed };

// Text runs, element tags with their attributes, processing instructions
// ("<?" through "?>"), declarations ("<!DOCTYPE" through its closing '>'),
// character-data sections ("<![CDATA[" through "]]>"); comments ("<!--"
// through "-->") are skipped. Texts are decoded with the entity table each
// read is given, and converted to UTF-8 from the input encoding.
class MarkupTokenizer {
 public:
  MarkupTokenizer() = default;
  ~MarkupTokenizer() { dropSource(); }
  MarkupTokenizer(const MarkupTokenizer&) = delete;
  MarkupTokenizer& operator=(const MarkupTokenizer&) = delete;

  // Replaces the text (a borrowed text must outlive the reads). Below
  // movie version 6 the text is double-byte text of the system code page
  // and stays so; from 6 it is UTF-8, and the code-page switch makes
  // numeric references system code-page bytes. False when the copy cannot
  // be made (the tokenizer then has no text).
  [[nodiscard]] bool setSource(const char* text, int movieVersion, SystemCodePageSwitch codePage,
                               MarkupSourceCopy copy, MarkupWhiteSpace whiteSpace);
  void setCondense(MarkupCondense condense) { m_condense = condense; }
  // From version 6 the text may be of a code page (3 to 6) to convert to
  // UTF-8; 0 is UTF-8. False for any other encoding.
  [[nodiscard]] bool setInputEncoding(int32_t encoding);
  int32_t inputEncoding() const { return m_encoding; }

  // Clears token and reads the next one into it.
  [[nodiscard]] MarkupResult nextToken(MarkupToken* token, const char* entities);

 private:
  void dropSource();
  [[nodiscard]] MarkupResult readText(MarkupToken* token, const char* entities);
  [[nodiscard]] MarkupResult readProcessingInstruction(MarkupToken* token);
  [[nodiscard]] MarkupResult readDeclaration(MarkupToken* token);
  [[nodiscard]] MarkupResult readCharacterData(MarkupToken* token);
  [[nodiscard]] MarkupResult readTag(MarkupToken* token, const char* entities);
  [[nodiscard]] MarkupResult readAttribute(MarkupToken* token, const char* entities);
  // A new text of length bytes at start with its references decoded and
  // converted to UTF-8 where the version and encoding ask; null when
  // memory fails or the conversion does.
  [[nodiscard]] char* finishText(const char* start, int32_t length, MarkupCondense condense, const char* entities) const;

  const char* m_text = nullptr;
  char* m_copy = nullptr;        //!< allocMemory copy the tokenizer owns, or null
  const char* m_cursor = nullptr;
  MarkupWhiteSpace m_whiteSpace = MarkupWhiteSpace::kKept;
  int32_t m_version = 0;
  int32_t m_encoding = 0;        //!< 0 UTF-8, else the code page to convert from
  SystemCodePageSwitch m_codePage = SystemCodePageSwitch::kOff;
  MarkupCondense m_condense = MarkupCondense::kKept;
};
