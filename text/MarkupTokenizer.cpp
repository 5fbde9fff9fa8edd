// MarkupTokenizer: reading text runs, tags, instructions, declarations,
// character data and comments.
#include "text/MarkupTokenizer.h"

#include <cstring>

#include "runtime/memory/Memory.h"
#include "runtime/text/CText.h"
#include "text/MarkupEntities.h"

namespace {

// Cuts markup into tokens by moving one cursor forward through a zero-terminated text. setSource
// supplies the text and resets the encoding, so setInputEncoding has to follow it; nextToken then
// looks at the bytes under the cursor and hands over to one reader per construct. Text runs, tag
// names and attributes pass through finishText, while instructions, declarations and character
// data are stored as written. A reader moves the cursor past its construct once that is stored,
// except that a tag advances it piece by piece.
constexpr const char kProcessingInstructionPrefix[] = "<?";
constexpr const char kProcessingInstructionEnd[] = "?>";
constexpr const char kDeclarationPrefix[] = "<!DOCTYPE";
constexpr const char kCharacterDataPrefix[] = "<![CDATA[";
constexpr const char kCharacterDataEnd[] = "]]>";
constexpr const char kCommentPrefix[] = "<!--";
constexpr const char kCommentEnd[] = "-->";
constexpr const char kQuotes[] = "\"'";

bool isMarkupSpace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

template <size_t N>
bool startsWithNoCase(const char* text, const char (&prefix)[N]) {
  // A shorter text differs at its terminator.
  return compareStringsNoCaseBounded(text, prefix, static_cast<int32_t>(N - 1)) == 0;
}

// N counts the literal's zero byte, hence N - 1. A text shorter than the prefix is fine, as
// strncmp stops at its terminator.
template <size_t N>
bool startsWith(const char* text, const char (&prefix)[N]) {
  return std::strncmp(text, prefix, N - 1) == 0;
}

}  // namespace

void MarkupTokenizer::dropSource() {
  freeMemory(m_copy);
  m_copy = nullptr;
  m_text = nullptr;
  m_cursor = nullptr;
}

bool MarkupTokenizer::setSource(const char* text, int movieVersion, SystemCodePageSwitch codePage,
                                MarkupSourceCopy copy, MarkupWhiteSpace whiteSpace) {
  dropSource();
  m_version = movieVersion;
  // Below version 6 this value is only reported by inputEncoding, since finishText returns before
  // it would convert.
  m_encoding = movieVersion < kFirstUtf8MovieVersion ? static_cast<int32_t>(TextEncoding::kSystemCodePage) : 0;
  m_codePage = movieVersion >= kFirstUtf8MovieVersion ? codePage : SystemCodePageSwitch::kOff;
  m_whiteSpace = whiteSpace;
  // A null text is accepted and needs no copy: the cursor stays null and nextToken reports kEnd.
  if (text != nullptr && copy == MarkupSourceCopy::kCopied) {
    m_copy = duplicateText(text);
    if (m_copy == nullptr) return false;
    text = m_copy;
  }
  m_text = text;
  m_cursor = text;
  return true;
}

bool MarkupTokenizer::setInputEncoding(int32_t encoding) {
  const bool codePage = encoding >= static_cast<int32_t>(TextEncoding::kCodePage1252) &&
                        encoding <= static_cast<int32_t>(TextEncoding::kSystemCodePage);
  if (encoding != 0 && !codePage) return false;
  m_encoding = encoding;
  return true;
}

MarkupResult MarkupTokenizer::nextToken(MarkupToken* token, const char* entities) {
  token->clear();
  for (;;) {
    if (m_cursor == nullptr || *m_cursor == 0) return MarkupResult::kEnd;
    if (m_whiteSpace == MarkupWhiteSpace::kSkipped) {
      const char* after = m_cursor;
      while (isMarkupSpace(*after)) ++after;
      // White space is dropped only when it runs up to a '<' or the end. Before a word the cursor
      // stays put, so " a" keeps its leading blank.
      if (*after == '<' || *after == 0) m_cursor = after;
      // Below version 6 the read goes on to readText at the terminator, so "<a>  " gives the tag,
      // then an empty text token, and kEnd on the next call.
      if (*m_cursor == 0 && m_version >= kFirstUtf8MovieVersion) return MarkupResult::kEnd;
    }
    if (*m_cursor != '<') return readText(token, entities);
    if (startsWithNoCase(m_cursor, kProcessingInstructionPrefix)) return readProcessingInstruction(token);
    if (startsWithNoCase(m_cursor, kDeclarationPrefix)) return readDeclaration(token);
    if (startsWith(m_cursor, kCharacterDataPrefix)) return readCharacterData(token);
    // Whatever matched no prefix is read as a tag. "<!ELEMENT x>" thus gets the name "!ELEMENT"
    // and fails at x, which has no '='.
    if (!startsWith(m_cursor, kCommentPrefix)) return readTag(token, entities);
    // The search starts behind the whole prefix, so its dashes cannot also close the comment:
    // "<!---->" is the shortest one.
    const char* end = std::strstr(m_cursor + std::strlen(kCommentPrefix), kCommentEnd);
    if (end == nullptr) return MarkupResult::kUnterminatedComment;
    // Looping instead of returning applies the white-space rule again after the comment. Text on
    // its two sides stays two tokens.
    m_cursor = end + std::strlen(kCommentEnd);
  }
}

char* MarkupTokenizer::finishText(const char* start, int32_t length, MarkupCondense condense,
                                  const char* entities) const {
  char* text = duplicateBytes(start, length);
  if (text == nullptr) return nullptr;
  // Condensing comes before decoding, so white space written as a reference, such as "&#32;", is
  // not merged with its neighbours.
  if (condense == MarkupCondense::kCondensed) condenseWhitespace(text);
  decodeEntities(text, entities, m_version, m_codePage);
  if (m_version < kFirstUtf8MovieVersion || m_encoding == 0) return text;
  char* converted = multiByteToUtf8(text, m_encoding);
  freeMemory(text);
  // A null from the conversion looks the same as failed memory to the callers, which report
  // kOutOfMemory for both.
  return converted;
}

MarkupResult MarkupTokenizer::readText(MarkupToken* token, const char* entities) {
  const char* start = m_cursor;
  const char* end = std::strchr(start, '<');
  // The last text run has no '<' after it and reaches to the terminator.
  if (end == nullptr) end = start + std::strlen(start);
  char* text = finishText(start, static_cast<int32_t>(end - start), m_condense, entities);
  if (text == nullptr) return MarkupResult::kOutOfMemory;
  token->takeText(text);
  token->setKind(MarkupTokenKind::kText);
  m_cursor = end;
  return MarkupResult::kToken;
}

MarkupResult MarkupTokenizer::readProcessingInstruction(MarkupToken* token) {
  // Starting behind "<?" keeps its '?' from counting as part of the end, so "<?>" is still open.
  const char* position = m_cursor + std::strlen(kProcessingInstructionPrefix);
  for (;;) {
    // This test must stay ahead of the quote lookup: strchr also finds the terminator of kQuotes,
    // so a zero byte would pass for a quote.
    if (*position == 0) return MarkupResult::kUnterminatedProcessingInstruction;
    if (startsWith(position, kProcessingInstructionEnd)) break;
    // From version 6 a quoted part may hold "?>".
    if (m_version >= kFirstUtf8MovieVersion && std::strchr(kQuotes, *position) != nullptr) {
      const char* close = std::strchr(position + 1, *position);
      if (close == nullptr) return MarkupResult::kUnterminatedProcessingInstruction;
      position = close + 1;
      continue;
    }
    ++position;
  }
  const char* end = position + std::strlen(kProcessingInstructionEnd);
  if (!token->setText(m_cursor, static_cast<int32_t>(end - m_cursor))) return MarkupResult::kOutOfMemory;
  token->setKind(MarkupTokenKind::kProcessingInstruction);
  m_cursor = end;
  return MarkupResult::kToken;
}

MarkupResult MarkupTokenizer::readDeclaration(MarkupToken* token) {
  // Inner declarations nest: the '>' that closes the first '<' ends it.
  int64_t depth = 0;
  const char* position = m_cursor;
  for (;; ++position) {
    if (*position == 0) return MarkupResult::kUnterminatedDeclaration;
    // The first byte is the '<' of the prefix, so depth is 1 before a '>' can be met. In
    // "<!DOCTYPE a [<!ENTITY b 'c'>]>" it goes 1, 2, 1, 0 and the last '>' ends the loop.
    if (*position == '<') ++depth;
    if (*position == '>' && --depth == 0) break;
  }
  const char* end = position + 1;
  if (!token->setText(m_cursor, static_cast<int32_t>(end - m_cursor))) return MarkupResult::kOutOfMemory;
  token->setKind(MarkupTokenKind::kDeclaration);
  m_cursor = end;
  return MarkupResult::kToken;
}

MarkupResult MarkupTokenizer::readCharacterData(MarkupToken* token) {
  const char* start = m_cursor + std::strlen(kCharacterDataPrefix);
  const char* end = std::strstr(start, kCharacterDataEnd);
  if (end == nullptr) return MarkupResult::kUnterminatedCharacterData;
  if (!token->setText(start, static_cast<int32_t>(end - start))) return MarkupResult::kOutOfMemory;
  token->setKind(MarkupTokenKind::kCharacterData);
  m_cursor = end + std::strlen(kCharacterDataEnd);
  return MarkupResult::kToken;
}

MarkupResult MarkupTokenizer::readTag(MarkupToken* token, const char* entities) {
  const char* start = m_cursor + 1;
  const char* end = start;
  while (*end != 0 && !isMarkupSpace(*end) && *end != '>' && !(end[0] == '/' && end[1] == '>')) ++end;
  // An empty name covers "<>", "< a>" and "</>". A '/' ends the name only right before '>', so
  // "</a>" yields the name "/a".
  if (end == start || *end == 0) return MarkupResult::kMalformedTag;
  char* name = finishText(start, static_cast<int32_t>(end - start), MarkupCondense::kKept, entities);
  if (name == nullptr) return MarkupResult::kOutOfMemory;
  token->takeText(name);
  token->setKind(MarkupTokenKind::kElement);
  // From here the cursor moves with each attribute. If a later one fails, the token keeps its name
  // and the attributes read so far.
  m_cursor = end;
  for (;;) {
    while (isMarkupSpace(*m_cursor)) ++m_cursor;
    if (*m_cursor == '>') break;
    if (m_cursor[0] == '/' && m_cursor[1] == '>') {
      token->setSelfClosing();
      // Steps over the '/' only, so that both ways out of the loop leave the cursor on the '>'.
      ++m_cursor;
      break;
    }
    if (const MarkupResult result = readAttribute(token, entities); result != MarkupResult::kToken) return result;
  }
  ++m_cursor;  // the closing '>'
  return MarkupResult::kToken;
}

MarkupResult MarkupTokenizer::readAttribute(MarkupToken* token, const char* entities) {
  const char* nameStart = m_cursor;
  const char* nameEnd = nameStart;
  while (*nameEnd != 0 && !isMarkupSpace(*nameEnd) && *nameEnd != '=' && *nameEnd != '>') ++nameEnd;
  // Catches a tag that ends in the middle, as in "<x a='1'", and a value without a name, as in "<x
  // ='1'>".
  if (nameEnd == nameStart) return MarkupResult::kMalformedTag;
  const char* position = nameEnd;
  while (isMarkupSpace(*position)) ++position;
  if (*position != '=') return MarkupResult::kMalformedTag;
  ++position;
  while (isMarkupSpace(*position)) ++position;
  // Values must be quoted, so a=1 is refused here.
  if (*position != '"' && *position != '\'') return MarkupResult::kMalformedTag;
  const char quote = *position;
  const char* valueStart = position + 1;
  const char* valueEnd = valueStart;
  for (; *valueEnd != quote; ++valueEnd) {
    const bool lineBreak = *valueEnd == '\r' || *valueEnd == '\n';
    // The zero byte is tested at each step, so a value without its closing quote stops at the end
    // of the text.
    if (*valueEnd == 0 || *valueEnd == '<' || (lineBreak && m_version < 7)) return MarkupResult::kBadAttributeValue;
  }
  char* name = finishText(nameStart, static_cast<int32_t>(nameEnd - nameStart), MarkupCondense::kKept, entities);
  char* value = finishText(valueStart, static_cast<int32_t>(valueEnd - valueStart), MarkupCondense::kKept, entities);
  // One of the two may have succeeded, so both are released.
  if (name == nullptr || value == nullptr) {
    freeMemory(name);
    freeMemory(value);
    return MarkupResult::kOutOfMemory;
  }
  // addAttribute has already freed both texts when it returns false, so they must not be freed
  // again here.
  if (!token->addAttribute(name, value)) return MarkupResult::kOutOfMemory;
  m_cursor = valueEnd + 1;
  return MarkupResult::kToken;
}
