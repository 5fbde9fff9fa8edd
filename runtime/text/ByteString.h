// ByteString: the engine's growable zero-terminated byte text (UTF-8 or
// system code page), with its formatter and URL encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "runtime/memory/Memory.h"

class ScriptContext;
class ScriptObject;

// One argument of the formatter: an integer or a pointer (a C text for
// '%s', three bytes for '%3').
struct FormatArgument {
  enum class Kind : uint8_t { kInteger, kPointer };
  Kind kind;
  int32_t integer;
  const void* pointer;

  FormatArgument(int32_t value) : kind(Kind::kInteger), integer(value), pointer(nullptr) {}
  FormatArgument(const void* value) : kind(Kind::kPointer), integer(0), pointer(value) {}
  FormatArgument(const char* value) : kind(Kind::kPointer), integer(0), pointer(value) {}
  FormatArgument(std::nullptr_t) : kind(Kind::kPointer), integer(0), pointer(nullptr) {}
};

// How URL encoding writes a space.
enum class SpaceEncoding : uint8_t {
  kPercent,  // "%20"
  kPlus,     // "+"
};

// Whether URL encoding first converts UTF-8 text to the system code page.
enum class UrlCodePage : uint8_t {
  kKeepUtf8,
  kConvert,
};

// Whether appendUrlVariables starts the first pair of a text that has no
// query yet with '?', or with nothing (a post body).
enum class QuestionMark : uint8_t {
  kAdd,
  kOmit,
};

// Whether urlEscape escapes every byte but ASCII letters, digits, '.' and
// '-', or only the bytes of multi-byte characters.
enum class EscapeScope : uint8_t {
  kMultiByteOnly,
  kAll,
};

// A byte text {data, length, capacity}. An unset string has no buffer and
// reads as the empty text; whenever there is a buffer, the text in it is
// zero-terminated. Memory comes from allocMemory. Operations that need a new
// buffer return false (and leave the string as it was, unless they say
// otherwise) when memory fails.
class ByteString : public EngineObject {
 public:
  ByteString() = default;
  // An unset string given the text (assign).
  explicit ByteString(const char* text);
  ByteString(ByteString&& other) noexcept;
  ByteString& operator=(ByteString&& other) noexcept;
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;
  ~ByteString();

  // The text (the empty text when unset), its length and its buffer size.
  const char* text() const { return m_data != nullptr ? m_data : ""; }
  const char* data() const { return m_data; }
  int32_t length() const { return m_length; }
  int32_t capacity() const { return m_capacity; }
  bool isSet() const { return m_data != nullptr; }

  // ---- Construction and assignment ----

  // Length 0 and capacity n: a buffer of n bytes holding the empty text, or
  // unset for n of 0 or less. Any old buffer is freed first.
  [[nodiscard]] bool initWithCapacity(int32_t n);
  // A copy of the other's text, unless the other is this one or unset (then
  // this string is left unset).
  [[nodiscard]] bool initCopy(const ByteString& other);
  // Frees the old buffer, then holds a copy of text (the empty text for
  // null) in a buffer of length + 1 bytes; unset when memory fails.
  [[nodiscard]] bool assign(const char* text);
  // assign, returning the string (unset when memory failed).
  ByteString& assignText(const char* text);
  // assign of at most the first n bytes of text (a negative n counts as 0).
  [[nodiscard]] bool assignPrefix(const char* text, int32_t n);
  // Nothing for self-assignment; an unset other makes this unset; else
  // assign of its text.
  [[nodiscard]] bool assignCopy(const ByteString& other);
  // Frees the buffer; the string is unset.
  void clear();
  // A new allocated copy of the text (the empty text when unset).
  [[nodiscard]] char* copyText() const;

  // ---- Appending ----

  // One byte; a full buffer grows by 256 bytes.
  [[nodiscard]] bool appendChar(char byte);
  // A C text (null appends nothing). The buffer grows to length + n + 257
  // while it is below 1,024 bytes, else to length + n + capacity / 2 + 1.
  [[nodiscard]] bool append(const char* text);
  [[nodiscard]] bool appendString(const ByteString& other);
  // The three bytes at pointer, one appendChar each.
  [[nodiscard]] bool appendThreeChars(const char* pointer);
  // Two upper-case hex digits, high nibble first.
  [[nodiscard]] bool appendHexByte(uint8_t byte);
  // v in radix 2..36 (another radix appends nothing): '-' for a negative v,
  // then the digits 0-9 and a-z, most significant first, as
  // formatIntegerRadix writes them (INT32_MIN is "-2147483648" in decimal).
  [[nodiscard]] bool appendInteger(int32_t v, int radix);

  // The formatter. Bytes other than '%' are copied. After '%': '2' an
  // integer with a leading '0' when below 10; '3' the first three bytes at a
  // pointer; 'b' 't' for a non-zero integer, else 'f'; 'c' the low byte of an
  // integer; 'd' an integer in decimal; 's' a C text (null appends nothing);
  // a terminator stops; any other byte appends nothing and takes no
  // argument. Formatting also stops, returning false, at a directive whose
  // argument is missing or of the other kind.
  [[nodiscard]] bool appendFormatted(const char* format, const FormatArgument* arguments, int32_t count);
  [[nodiscard]] bool appendFormat(const char* format, std::initializer_list<FormatArgument> arguments = {});
  // Clears the string, then appendFormat.
  [[nodiscard]] bool format(const char* format, std::initializer_list<FormatArgument> arguments = {});

  // Appends text URL-encoded: ASCII letters and digits as they are, a space
  // as '+' with kPlus, every other byte as '%' and two upper-case hex digits.
  // With kConvert and a movie version above 5 the UTF-8 text is first
  // converted to the system code page (used as it is when that fails).
  [[nodiscard]] bool appendUrlEncoded(const char* text, int version, SpaceEncoding spaces, UrlCodePage codePage);
  // Appends the object's enumerable properties as name=value pairs, each
  // side through appendUrlEncoded with spaces as '+'. Names that are empty
  // or begin with '$' are left out, and so is a value that gives no text.
  // The first pair joins with '&' when the text (read as a script string of
  // the movie version) already holds '&', '=' or '?', else it starts with
  // '?' or, with kOmit, with nothing; later pairs join with '&'. codePage is
  // the player's system-code-page switch, which the caller reads. The
  // properties and their values are taken before any value is converted, so
  // a conversion that runs script and changes the object changes nothing
  // here. False when memory fails; the text is then as it was.
  [[nodiscard]] bool appendUrlVariables(ScriptContext& player, ScriptObject& object, int version,
                                        QuestionMark questionMark, UrlCodePage codePage);

  // ---- Other operations ----

  // Cuts the text to position bytes when it is longer.
  void truncate(int32_t position);
  // Folds every byte to lower case through lowerFoldTable, in place.
  void foldCase();
  // The same object, both unset, or byte-wise equal texts; one unset and one
  // set string are unequal.
  bool equals(const ByteString& other) const;
  // The byte at index as a signed value; NaN outside 0..length - 1.
  double byteValueAt(int32_t index) const;
  // A new string of the bytes start..end inclusive (end -1: the last byte);
  // unset when start is outside the text, end >= length or end < start, or
  // when memory fails.
  ByteString extractRange(int32_t start, int32_t end) const;
  // A new allocated text: each UTF-8 character of one byte is kept (with kAll
  // only ASCII letters, digits, '.' and '-'), every other byte becomes '%' and
  // two upper-case hex digits. Null for the empty text or when memory fails.
  [[nodiscard]] char* urlEscape(EscapeScope scope) const;

 private:
  [[nodiscard]] bool replaceBuffer(int64_t newCapacity);
  [[nodiscard]] bool appendBytes(const char* bytes, int32_t n);

  char* m_data = nullptr;  //!< zero-terminated text, or null when unset
  int32_t m_length = 0;    //!< bytes before the terminator
  int32_t m_capacity = 0;  //!< bytes allocated
};
