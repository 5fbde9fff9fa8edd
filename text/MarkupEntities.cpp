// MarkupEntities: decoding character references and condensing white space.
#include "text/MarkupEntities.h"

#include <cstring>

#include "runtime/memory/Memory.h"
#include "runtime/text/CText.h"

const char kMarkupEntities[] = "<lt\0>gt\0&amp\0\"quot\0'apos\0";

namespace {

// Numeric references past the last Unicode code point are malformed; the
// digits are read no further than that.
constexpr uint32_t kLargestCode = 0x10FFFF;

// The most bytes one reference can stand for (a code's UTF-8 form, or two
// system code-page bytes converted).
constexpr int32_t kMaxReferenceBytes = 8;

bool isMarkupSpace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

int hexDigit(char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// The code of "#digits" or "#xhex" (length bytes at name); false when
// malformed, empty or past the largest code.
bool parseCode(const char* name, int32_t length, uint32_t* code) {
  const bool hex = length >= 2 && name[1] == 'x';
  int32_t position = hex ? 2 : 1;
  if (position >= length) return false;
  uint32_t value = 0;
  for (; position < length; ++position) {
    const int digit = hex ? hexDigit(name[position]) : (name[position] >= '0' && name[position] <= '9' ? name[position] - '0' : -1);
    if (digit < 0) return false;
    value = value * (hex ? 16u : 10u) + static_cast<uint32_t>(digit);
    if (value > kLargestCode) return false;
  }
  *code = value;
  return true;
}

// The UTF-8 form of a code: three bytes at most for 16-bit codes (a lone
// surrogate is encoded on its own, as the engine's text does), four above.
int32_t encodeCode(uint32_t code, char* out) {
  if (code <= 0xFFFF) return utf8EncodeChar(static_cast<char16_t>(code), out);
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// The bytes a numeric reference stands for into out; 0 when it stands for
// none that the text can hold.
int32_t numericBytes(uint32_t code, int movieVersion, SystemCodePageSwitch codePage, char* out) {
  if (code == 0) return 0;
  if (movieVersion >= kFirstUtf8MovieVersion && codePage == SystemCodePageSwitch::kOff) return encodeCode(code, out);
  if (code > 0xFFFF || (code >= 256 && (code & 0xFF) == 0)) return 0;
  char bytes[3] = {};
  int32_t count = 0;
  if (code >= 256) bytes[count++] = static_cast<char>(code >> 8);
  bytes[count++] = static_cast<char>(code & 0xFF);
  if (movieVersion < kFirstUtf8MovieVersion) {
    std::memcpy(out, bytes, static_cast<size_t>(count));
    return count;
  }
  char* converted = multiByteToUtf8(bytes, static_cast<int32_t>(TextEncoding::kSystemCodePage));
  if (converted == nullptr) return 0;
  const size_t length = std::strlen(converted);
  int32_t result = 0;
  if (length > 0 && length <= static_cast<size_t>(kMaxReferenceBytes)) {
    std::memcpy(out, converted, length);
    result = static_cast<int32_t>(length);
  }
  freeMemory(converted);
  return result;
}

// The byte a table name stands for, or 0.
char namedByte(const char* name, int32_t length, const char* entities) {
  if (entities == nullptr) return 0;
  for (const char* entry = entities; entry[0] != 0; entry += 1 + std::strlen(entry + 1) + 1) {
    const char* entryName = entry + 1;
    if (static_cast<int32_t>(std::strlen(entryName)) == length &&
        compareStringsNoCaseBounded(entryName, name, length) == 0) {
      return entry[0];
    }
  }
  return 0;
}

}  // namespace

void decodeEntities(char* text, const char* entities, int movieVersion, SystemCodePageSwitch codePage) {
  if (text == nullptr) return;
  char* write = text;
  const char* read = text;
  // The next ';' at or after the reading position; found once and reused
  // while it lies ahead, so a text of many '&' stays a single pass.
  const char* semicolon = nullptr;
  bool semicolonsLeft = true;
  while (*read != 0) {
    if (*read != '&' || !semicolonsLeft) {
      *write++ = *read++;
      continue;
    }
    if (semicolon == nullptr || semicolon <= read) {
      semicolon = std::strchr(read + 1, ';');
      if (semicolon == nullptr) {
        semicolonsLeft = false;
        continue;
      }
    }
    const char* name = read + 1;
    const auto nameLength = static_cast<int32_t>(semicolon - name);
    char bytes[kMaxReferenceBytes];
    int32_t count = 0;
    uint32_t code = 0;
    if (nameLength > 0 && name[0] == '#') {
      if (parseCode(name, nameLength, &code)) count = numericBytes(code, movieVersion, codePage, bytes);
    } else if (nameLength > 0) {
      if (const char byte = namedByte(name, nameLength, entities); byte != 0) {
        bytes[0] = byte;
        count = 1;
      }
    }
    // The reference spans '&', the name and ';'.
    if (count > 0 && count <= nameLength + 2) {
      std::memcpy(write, bytes, static_cast<size_t>(count));
      write += count;
      read = semicolon + 1;
    } else {
      *write++ = *read++;
    }
  }
  *write = 0;
}

void condenseWhitespace(char* text) {
  if (text == nullptr) return;
  char* write = text;
  for (const char* read = text; *read != 0;) {
    if (isMarkupSpace(*read)) {
      *write++ = ' ';
      while (isMarkupSpace(*read)) ++read;
    } else {
      *write++ = *read++;
    }
  }
  *write = 0;
}
