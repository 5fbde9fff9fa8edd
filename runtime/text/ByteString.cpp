// ByteString: growth, assignment, the formatter and URL encoding.
#include "runtime/text/ByteString.h"

#include <cmath>
#include <cstring>

#include "runtime/text/CText.h"
#include "runtime/values/NumberText.h"
#include "runtime/text/TextEncoding.h"

namespace {

// appendChar grows a full buffer by this much: most texts built a byte at a
// time are URLs and names well below it.
constexpr int32_t kCharGrowth = 256;
// append grows by a fixed 256 spare bytes while the buffer is small, and by
// half the buffer once it has reached this size, so long texts grow
// geometrically.
constexpr int32_t kAppendSpare = 256;
constexpr int32_t kGeometricGrowthFrom = 1024;

inline bool isAsciiDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and assignment

ByteString::ByteString(const char* text) { (void)assign(text); }

ByteString::ByteString(ByteString&& other) noexcept
    : m_data(other.m_data), m_length(other.m_length), m_capacity(other.m_capacity) {
  // The source has to give up the buffer here, or both destructors would free the same memory. It
  // is left unset, which is a usable state.
  other.m_data = nullptr;
  other.m_length = 0;
  other.m_capacity = 0;
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
  // Without this test a self-move would clear the string first and then read back its own emptied
  // fields, losing the text.
  if (this != &other) {
    clear();
    m_data = other.m_data;
    m_length = other.m_length;
    m_capacity = other.m_capacity;
    other.m_data = nullptr;
    other.m_length = 0;
    other.m_capacity = 0;
  }
  return *this;
}

ByteString::~ByteString() { freeMemory(m_data); }

// n counts the terminator: with n of 16, appendChar adds 15 bytes before it needs a new buffer.
bool ByteString::initWithCapacity(int32_t n) {
  clear();
  if (n <= 0) return true;
  m_data = static_cast<char*>(allocMemory(static_cast<size_t>(n)));
  if (m_data == nullptr) return false;
  m_data[0] = '\0';
  m_capacity = n;
  return true;
}

bool ByteString::initCopy(const ByteString& other) {
  if (&other == this) {
    clear();
    return true;
  }
  clear();
  // An unset source succeeds without allocating. Passing its null data to assign would give a
  // one-byte buffer holding the empty text instead, which equals tells apart from unset.
  return !other.isSet() || assign(other.m_data);
}

bool ByteString::assign(const char* text) {
  size_t length = text == nullptr ? 0 : std::strlen(text);
  // The cap keeps length + 1, the buffer size, within int32_t. A longer text is cut to INT32_MAX -
  // 1 bytes.
  return assignPrefix(text, length >= INT32_MAX ? INT32_MAX - 1 : static_cast<int32_t>(length));
}

ByteString& ByteString::assignText(const char* text) {
  (void)assign(text);
  return *this;
}

bool ByteString::assignPrefix(const char* text, int32_t n) {
  // The new text is measured before the old buffer goes: text may lie in it.
  int32_t length = 0;
  // The bound is tested before the byte is read, so text needs no terminator within its first n
  // bytes. extractRange relies on this to copy from the middle of a text.
  if (text != nullptr) {
    while (length < n && text[length] != '\0') ++length;
  }
  char* buffer = static_cast<char*>(allocMemory(static_cast<size_t>(length) + 1));
  // The copy also has to come before clear, for a text that lies in the old buffer. With n of 10
  // and "abc", length is 3 and the buffer takes 4 bytes.
  if (buffer != nullptr && text != nullptr) copyStringPadded(buffer, text, length);
  clear();
  if (buffer == nullptr) return false;
  // Only the bytes of the text are copied: padding to n would write past a
  // buffer of length + 1 bytes when n is longer than the text.
  buffer[length] = '\0';
  m_data = buffer;
  m_length = length;
  m_capacity = length + 1;
  return true;
}

bool ByteString::assignCopy(const ByteString& other) {
  if (&other == this) return true;
  if (!other.isSet()) {
    clear();
    return true;
  }
  return assign(other.m_data);
}

void ByteString::clear() {
  freeMemory(m_data);
  m_data = nullptr;
  m_length = 0;
  m_capacity = 0;
}

// Going through text() turns an unset string into "", so null comes back only when memory fails.
// The caller owns the copy.
char* ByteString::copyText() const { return duplicateText(text()); }

// ---------------------------------------------------------------------------
// Appending

bool ByteString::replaceBuffer(int64_t newCapacity) {
  // The capacity arrives as 64 bits so that the callers' sums cannot wrap before this check. It
  // must exceed m_length to leave room for the terminator.
  if (newCapacity > INT32_MAX || newCapacity <= m_length) return false;
  char* buffer = static_cast<char*>(allocMemory(static_cast<size_t>(newCapacity)));
  if (buffer == nullptr) return false;
  if (m_data != nullptr) {
    std::memcpy(buffer, m_data, static_cast<size_t>(m_length) + 1);
  } else {
    buffer[0] = '\0';
  }
  // The old buffer is freed only once the new one holds the text, so a failed allocation returns
  // earlier with the string untouched.
  freeMemory(m_data);
  m_data = buffer;
  m_capacity = static_cast<int32_t>(newCapacity);
  return true;
}

bool ByteString::appendChar(char byte) {
  // One byte stays reserved for the terminator. An unset string (0 >= -1) gets 256 bytes; at
  // length 255 of 256 the buffer is replaced by one of 512.
  if (m_length >= m_capacity - 1 && !replaceBuffer(int64_t{m_capacity} + kCharGrowth)) return false;
  m_data[m_length++] = byte;
  m_data[m_length] = '\0';
  return true;
}

bool ByteString::append(const char* text) {
  if (text == nullptr) return true;
  size_t length = std::strlen(text);
  if (length >= INT32_MAX) return false;
  return appendBytes(text, static_cast<int32_t>(length));
}

bool ByteString::appendBytes(const char* bytes, int32_t n) {
  int64_t needed = int64_t{m_length} + n + 1;
  // An exact fit also grows. "abc" in its 4-byte buffer plus 2 bytes needs 6 and gets 262. An
  // unset string grows even for n of 0, so appending "" leaves it set and empty.
  if (needed >= m_capacity) {
    int64_t spare = m_capacity < kGeometricGrowthFrom ? kAppendSpare : m_capacity / 2;
    // bytes may lie inside the old buffer, which replaceBuffer frees.
    if (m_data != nullptr && bytes >= m_data && bytes < m_data + m_capacity) {
      ByteString copy;
      // The second call reads from the separate copy, so it cannot enter this branch again.
      return copy.assignPrefix(bytes, n) && appendBytes(copy.m_data, copy.m_length);
    }
    if (!replaceBuffer(needed + spare)) return false;
  }
  // When no growth was needed, a source that is part of this text ends at the old terminator, just
  // where the destination begins, so the ranges do not overlap and memcpy is enough.
  std::memcpy(m_data + m_length, bytes, static_cast<size_t>(n));
  m_length += n;
  m_data[m_length] = '\0';
  return true;
}

// An unset other passes null and appends nothing. Appending a string to itself works through the
// overlap handling in appendBytes.
bool ByteString::appendString(const ByteString& other) { return append(other.m_data); }

bool ByteString::appendThreeChars(const char* pointer) {
  // Zero bytes are not looked for, so pointer must have three readable bytes. If memory fails
  // midway, the bytes already appended stay.
  return appendChar(pointer[0]) && appendChar(pointer[1]) && appendChar(pointer[2]);
}

bool ByteString::appendHexByte(uint8_t byte) {
  // hexDigitChar looks only at the low four bits, so the whole byte can be passed for the second
  // digit: 0xE9 gives "E9".
  return appendChar(hexDigitChar(byte >> 4)) && appendChar(hexDigitChar(byte));
}

bool ByteString::appendInteger(int32_t v, int radix) {
  // The number text's radix formatter is the one digit loop of the engine;
  // it refuses a radix outside 2..36, which appends nothing here.
  NumberText digits;
  if (!formatIntegerRadix(v, radix, &digits)) return true;
  return appendBytes(digits.chars, static_cast<int32_t>(digits.length));
}

// ---------------------------------------------------------------------------
// The formatter

bool ByteString::appendFormatted(const char* format, const FormatArgument* arguments, int32_t count) {
  int32_t next = 0;
  // Hands out the arguments strictly in order and moves on only when the kind matches. Null means
  // a missing or mismatched argument.
  auto take = [&](FormatArgument::Kind kind) -> const FormatArgument* {
    if (next >= count || arguments[next].kind != kind) return nullptr;
    return &arguments[next++];
  };
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      if (!appendChar(*p)) return false;
      continue;
    }
    char directive = *++p;
    // A '%' at the very end must leave the loop here, since the loop's own step would move p past
    // the terminator.
    if (directive == '\0') break;
    const FormatArgument* argument = nullptr;
    bool appended = true;
    // For example, "%2:%2" with 7 and 42 gives "07:42". "%%" falls to the default and writes
    // nothing, so a literal percent sign has to come in through an argument.
    switch (directive) {
      case '2':
        if ((argument = take(FormatArgument::Kind::kInteger)) == nullptr) return false;
        if (argument->integer < 10) appended = appendChar('0');
        appended = appended && appendInteger(argument->integer, 10);
        break;
      case '3':
        if ((argument = take(FormatArgument::Kind::kPointer)) == nullptr) return false;
        if (argument->pointer != nullptr) appended = appendThreeChars(static_cast<const char*>(argument->pointer));
        break;
      case 'b':
        if ((argument = take(FormatArgument::Kind::kInteger)) == nullptr) return false;
        appended = appendChar(argument->integer != 0 ? 't' : 'f');
        break;
      case 'c':
        if ((argument = take(FormatArgument::Kind::kInteger)) == nullptr) return false;
        appended = appendChar(static_cast<char>(argument->integer & 0xFF));
        break;
      case 'd':
        if ((argument = take(FormatArgument::Kind::kInteger)) == nullptr) return false;
        appended = appendInteger(argument->integer, 10);
        break;
      case 's':
        if ((argument = take(FormatArgument::Kind::kPointer)) == nullptr) return false;
        appended = append(static_cast<const char*>(argument->pointer));
        break;
      default:
        break;  // an unknown directive appends nothing and takes no argument
    }
    // Nothing is rolled back: the output of earlier directives stays in the text when a later one
    // fails.
    if (!appended) return false;
  }
  return true;
}

bool ByteString::appendFormat(const char* format, std::initializer_list<FormatArgument> arguments) {
  return appendFormatted(format, arguments.begin(), static_cast<int32_t>(arguments.size()));
}

bool ByteString::format(const char* format, std::initializer_list<FormatArgument> arguments) {
  // The old buffer is freed before the arguments are read, so neither the format nor a pointer
  // argument may lie in this string's own text.
  clear();
  return appendFormat(format, arguments);
}

// ---------------------------------------------------------------------------
// URL encoding

bool ByteString::appendUrlEncoded(const char* text, int version, SpaceEncoding spaces, UrlCodePage codePage) {
  if (text == nullptr) return true;
  char* converted = nullptr;
  const char* source = text;
  if (version > 5 && codePage == UrlCodePage::kConvert) {
    converted = utf8ToMultiByte(text);
    // The conversion reports failure with an empty text; the UTF-8 text is
    // then encoded as it is.
    if (converted != nullptr && (converted[0] != '\0' || text[0] == '\0')) source = converted;
  }
  bool appended = true;
  for (const char* p = source; *p != '\0' && appended; ++p) {
    // The unsigned value keeps bytes above 127 from turning negative in the tests and the hex
    // digits. "a b" becomes "a+b" or "a%20b", depending on spaces.
    uint8_t byte = static_cast<uint8_t>(*p);
    if (isAsciiLetter(byte) || isAsciiDigit(byte)) {
      appended = appendChar(*p);
    } else if (byte == ' ' && spaces == SpaceEncoding::kPlus) {
      appended = appendChar('+');
    } else {
      appended = appendChar('%') && appendHexByte(byte);
    }
  }
  // source may point into converted, so it is freed only after the loop, on success and failure
  // alike.
  freeMemory(converted);
  return appended;
}

char* ByteString::urlEscape(EscapeScope scope) const {
  if (m_length == 0) return nullptr;
  // Every byte becomes at most three.
  char* escaped = static_cast<char*>(allocMemory(static_cast<size_t>(m_length) * 3 + 1));
  if (escaped == nullptr) return nullptr;
  char* out = escaped;
  auto escapeByte = [&out](uint8_t byte) {
    *out++ = '%';
    *out++ = hexDigitChar(byte >> 4);
    *out++ = hexDigitChar(byte);
  };
  const char* p = m_data;
  while (*p != '\0') {
    uint8_t byte = static_cast<uint8_t>(*p);
    int length = charClassOf(byte);
    // A result below 2 is treated as one byte, so p moves forward on every pass. With
    // kMultiByteOnly even a space or '%' is kept.
    if (length < 2) {
      bool kept = scope == EscapeScope::kMultiByteOnly || isAsciiLetter(byte) || isAsciiDigit(byte) ||
                  byte == '.' || byte == '-';
      if (kept) {
        *out++ = *p;
      } else {
        escapeByte(byte);
      }
      ++p;
      continue;
    }
    // A character cut short by the end of the text stops at the terminator.
    for (int i = 0; i < length && *p != '\0'; ++i, ++p) escapeByte(static_cast<uint8_t>(*p));
  }
  *out = '\0';
  return escaped;
}

// ---------------------------------------------------------------------------
// Other operations

void ByteString::truncate(int32_t position) {
  // A length above position also implies that a buffer exists. The capacity stays as it is, so
  // later appends can reuse the space; appendUrlVariables uses this to undo a partial append.
  if (position >= 0 && m_length > position) {
    m_data[position] = '\0';
    m_length = position;
  }
}

void ByteString::foldCase() {
  if (m_data == nullptr) return;
  // The table holds the bits to flip, not the folded byte: 'A' is 0x41, its entry is 0x20, and the
  // XOR gives 0x61, 'a'. One byte maps to one byte, so the length does not change.
  const uint8_t* table = lowerFoldTable();
  for (char* p = m_data; *p != '\0'; ++p) {
    uint8_t byte = static_cast<uint8_t>(*p);
    *p = static_cast<char>(byte ^ table[byte]);
  }
}

bool ByteString::equals(const ByteString& other) const {
  if (&other == this) return true;
  // Past this line both buffers exist, so memcmp never gets a null pointer.
  if (!isSet() || !other.isSet()) return !isSet() && !other.isSet();
  return m_length == other.m_length && std::memcmp(m_data, other.m_data, static_cast<size_t>(m_length)) == 0;
}

double ByteString::byteValueAt(int32_t index) const {
  if (index < 0 || index >= m_length) return std::nan("");
  // The explicit signed char gives the same result whether or not plain char is signed: byte 0xE9
  // reads as -23.
  return static_cast<double>(static_cast<signed char>(m_data[index]));
}

ByteString ByteString::extractRange(int32_t start, int32_t end) const {
  ByteString range;
  // This also covers unset and empty strings, whose length of 0 rejects any start.
  if (start < 0 || start >= m_length) return range;
  // The -1 has to be replaced before the range check, which would reject it as lying before start.
  // On "hello", 1..3 copies 3 bytes, "ell", and 1..-1 gives "ello".
  if (end == -1) end = m_length - 1;
  if (end >= m_length || end < start) return range;
  (void)range.assignPrefix(m_data + start, end - start + 1);
  return range;
}
