// Functions on plain zero-terminated byte texts and 16-bit texts.
#include "runtime/text/CText.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <mutex>

#include "runtime/memory/Memory.h"
#include "runtime/values/NumberText.h"
#include "runtime/text/TextEncoding.h"
#include "winplatform/os/CodePage.h"

// ---------------------------------------------------------------------------
// Case folding of bytes

namespace {

struct FoldTables {
  uint32_t codePage;
  uint8_t lower[256];
  uint8_t upper[256];
};

// Code pages whose tables are kept. A process uses one system code page;
// tests switch between a few. Past this many the ASCII tables serve.
constexpr int kFoldTableSlots = 8;

FoldTables g_foldSlots[kFoldTableSlots];
std::atomic<int> g_foldSlotsPublished{0};
std::mutex g_foldBuildLock;

constexpr FoldTables makeAsciiFoldTables() {
  FoldTables tables{};
  for (int c = 'A'; c <= 'Z'; ++c) {
    tables.lower[c] = 0x20;
    tables.upper[c + 0x20] = 0x20;
  }
  return tables;
}

constexpr FoldTables kAsciiFoldTables = makeAsciiFoldTables();

// The byte of the code page that stands for unit, or -1.
int singleByteOf(uint32_t codePage, char16_t unit) {
  char byte = 0;
  if (utf16ToCodePage(codePage, &unit, 1, &byte, 1) != 1) return -1;
  // The default character '?' stands in for units the code page lacks.
  char16_t back = 0;
  if (codePageToUtf16(codePage, &byte, 1, &back, 1) != 1 || back != unit) return -1;
  return static_cast<uint8_t>(byte);
}

// Adds the non-ASCII letters of a single-byte code page, one conversion
// per byte and per case.
void addCodePageLettersByteByByte(FoldTables* tables) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char source = static_cast<char>(byte);
    char16_t unit = 0;
    if (codePageToUtf16(tables->codePage, &source, 1, &unit, 1) != 1 || unit == 0xFFFD) continue;
    int lower = singleByteOf(tables->codePage, toLowerUnit(unit));
    if (lower >= 0) tables->lower[byte] = static_cast<uint8_t>(byte ^ lower);
    int upper = singleByteOf(tables->codePage, toUpperUnit(unit));
    if (upper >= 0) tables->upper[byte] = static_cast<uint8_t>(byte ^ upper);
  }
}

// The 128 high bytes of a code page and what they stand for. Each opening
// of a conversion costs about as much as converting a few thousand bytes,
// so the tables convert all 128 at once: every character is followed by a
// NUL, and the result is taken only when it keeps that shape (one unit or
// byte, then a NUL, for each), which shows that no character merged with or
// split into its neighbours. Anything else goes byte by byte.
constexpr int kHighByteCount = 128;

// units[i] is the code page's unit for bytes[i]; false when the batch did
// not keep its shape. Every byte must be non-zero.
bool decodeBytes(uint32_t codePage, const uint8_t (&bytes)[kHighByteCount], char16_t (&units)[kHighByteCount]) {
  constexpr int kSeparated = 2 * kHighByteCount;
  char separated[kSeparated] = {};
  for (int i = 0; i < kHighByteCount; ++i) separated[2 * i] = static_cast<char>(bytes[i]);
  char16_t decoded[kSeparated];
  if (codePageToUtf16(codePage, separated, kSeparated, decoded, kSeparated) != kSeparated) return false;
  for (int i = 0; i < kHighByteCount; ++i) {
    if (decoded[2 * i] == 0 || decoded[2 * i + 1] != 0) return false;
    units[i] = decoded[2 * i];
  }
  return true;
}

// bytes[i] is the code page's byte for units[i] ('?' where it has none);
// false when the batch did not keep its shape. Every unit must be non-zero.
bool encodeUnits(uint32_t codePage, const char16_t (&units)[kHighByteCount], uint8_t (&bytes)[kHighByteCount]) {
  constexpr int kSeparated = 2 * kHighByteCount;
  char16_t separated[kSeparated] = {};
  for (int i = 0; i < kHighByteCount; ++i) separated[2 * i] = units[i];
  char encoded[kSeparated];
  if (utf16ToCodePage(codePage, separated, kSeparated, encoded, kSeparated) != kSeparated) return false;
  for (int i = 0; i < kHighByteCount; ++i) {
    if (encoded[2 * i] == 0 || encoded[2 * i + 1] != 0) return false;
    bytes[i] = static_cast<uint8_t>(encoded[2 * i]);
  }
  return true;
}

// Sets the fold bits of one case: cased[i] is the case of the unit of byte
// 0x80 + i, and a byte folds only when the code page has that unit itself
// (its byte converts back to it), not the default character in its place.
bool addCase(uint32_t codePage, const char16_t (&units)[kHighByteCount], const char16_t (&cased)[kHighByteCount],
             uint8_t* fold) {
  uint8_t bytes[kHighByteCount];
  char16_t back[kHighByteCount];
  if (!encodeUnits(codePage, cased, bytes) || !decodeBytes(codePage, bytes, back)) return false;
  for (int i = 0; i < kHighByteCount; ++i) {
    if (units[i] == 0xFFFD || back[i] != cased[i]) continue;
    fold[0x80 + i] = static_cast<uint8_t>((0x80 + i) ^ bytes[i]);
  }
  return true;
}

// The Western code page, the default one, is known here: its tables are
// built from its characters without opening a conversion, which would load
// two conversion modules into the process when the first atoms are made.
// Each high byte's unit, 0 where the byte stands for nothing.
constexpr char16_t kWesternHighUnits[kHighByteCount] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

constexpr bool westernUpperHalfIsLatin1() {
  for (int i = 0x20; i < kHighByteCount; ++i) {
    if (kWesternHighUnits[i] != 0x80 + i) return false;
  }
  return true;
}
static_assert(westernUpperHalfIsLatin1());

// The byte of the Western code page for unit, or -1. Bytes below 0x80 and
// from 0xA0 on stand for the unit of the same number; only the 32 bytes
// between hold other characters.
int westernByteOf(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  constexpr int kRemappedBytes = 0x20;
  for (int i = 0; i < kRemappedBytes; ++i) {
    if (kWesternHighUnits[i] == unit) return 0x80 + i;
  }
  return -1;
}

// Adds the non-ASCII letters of the Western code page: a byte folds onto the
// byte of its unit's other case where the code page has that unit.
void addWesternLetters(FoldTables* tables) {
  for (int i = 0; i < kHighByteCount; ++i) {
    const char16_t unit = kWesternHighUnits[i];
    if (unit == 0) continue;
    const int byte = 0x80 + i;
    const int lower = westernByteOf(toLowerUnit(unit));
    if (lower >= 0) tables->lower[byte] = static_cast<uint8_t>(byte ^ lower);
    const int upper = westernByteOf(toUpperUnit(unit));
    if (upper >= 0) tables->upper[byte] = static_cast<uint8_t>(byte ^ upper);
  }
}

// Adds the non-ASCII letters of a single-byte code page.
void addCodePageLetters(FoldTables* tables) {
  uint8_t highBytes[kHighByteCount];
  for (int i = 0; i < kHighByteCount; ++i) highBytes[i] = static_cast<uint8_t>(0x80 + i);
  char16_t units[kHighByteCount];
  char16_t lower[kHighByteCount];
  char16_t upper[kHighByteCount];
  if (decodeBytes(tables->codePage, highBytes, units)) {
    for (int i = 0; i < kHighByteCount; ++i) {
      lower[i] = toLowerUnit(units[i]);
      upper[i] = toUpperUnit(units[i]);
    }
    FoldTables batched = *tables;
    if (addCase(tables->codePage, units, lower, batched.lower) &&
        addCase(tables->codePage, units, upper, batched.upper)) {
      *tables = batched;
      return;
    }
  }
  addCodePageLettersByteByByte(tables);
}

const FoldTables* findFoldTables(uint32_t codePage, int published) {
  for (int i = 0; i < published; ++i) {
    if (g_foldSlots[i].codePage == codePage) return &g_foldSlots[i];
  }
  return nullptr;
}

const FoldTables& foldTablesFor(uint32_t codePage) {
  int published = g_foldSlotsPublished.load(std::memory_order_acquire);
  if (const FoldTables* found = findFoldTables(codePage, published)) return *found;
  std::lock_guard<std::mutex> hold(g_foldBuildLock);
  published = g_foldSlotsPublished.load(std::memory_order_acquire);
  if (const FoldTables* found = findFoldTables(codePage, published)) return *found;
  if (published == kFoldTableSlots) return kAsciiFoldTables;
  FoldTables& tables = g_foldSlots[published];
  tables = kAsciiFoldTables;
  tables.codePage = codePage;
  CodePageInfo info{};
  if (codePage == kCodePageWestern) {
    addWesternLetters(&tables);
  } else if (queryCodePageInfo(codePage, &info) && info.maxCharSize == 1) {
    addCodePageLetters(&tables);
  }
  g_foldSlotsPublished.store(published + 1, std::memory_order_release);
  return tables;
}

inline uint8_t foldLower(const uint8_t* table, char c) {
  uint8_t byte = static_cast<uint8_t>(c);
  return byte ^ table[byte];
}

inline int asciiUpper(int c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

}  // namespace

const uint8_t* lowerFoldTable() { return foldTablesFor(systemCodePage()).lower; }

const uint8_t* upperFoldTable() { return foldTablesFor(systemCodePage()).upper; }

// ---------------------------------------------------------------------------
// Characters

char hexDigitChar(int v) { return "0123456789ABCDEF"[v & 0xF]; }

int hexDigitValue(int c) {
  // The radix-36 digit value, kept to the sixteen hex digits. A negative c
  // (a signed byte above 127) turns into a large unit, which has no value.
  const int value = digitValue(static_cast<uint32_t>(c));
  return value < 16 ? value : -1;
}

bool isAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ---------------------------------------------------------------------------
// Prefixes

const char* skipPrefix(const char* text, const char* prefix) {
  if (text == nullptr || prefix == nullptr) return nullptr;
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != *prefix) return nullptr;
  }
  return text;
}

const char* skipPrefixNoCase(const char* text, const char* prefix) {
  if (text == nullptr || prefix == nullptr) return nullptr;
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (asciiUpper(static_cast<uint8_t>(*text)) != asciiUpper(static_cast<uint8_t>(*prefix))) return nullptr;
  }
  return text;
}

const char16_t* skipPrefixWide(const char16_t* text, const char* prefix) {
  if (text == nullptr || prefix == nullptr) return nullptr;
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != static_cast<uint8_t>(*prefix)) return nullptr;
  }
  return text;
}

const char16_t* skipPrefixNoCaseWide(const char16_t* text, const char* prefix) {
  if (text == nullptr || prefix == nullptr) return nullptr;
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (asciiUpper(*text) != asciiUpper(static_cast<uint8_t>(*prefix))) return nullptr;
  }
  return text;
}

// ---------------------------------------------------------------------------
// Comparisons

bool equalsNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  const uint8_t* table = lowerFoldTable();
  for (;; ++a, ++b) {
    if (foldLower(table, *a) != foldLower(table, *b)) return false;
    if (*a == '\0') return true;
  }
}

bool namesEqual(const char* a, const char* b, bool exact) {
  if (a == nullptr || b == nullptr) return false;
  return exact ? std::strcmp(a, b) == 0 : equalsNoCase(a, b);
}

int compareText(const char* a, const char* b) { return compareStringsBounded(a, b, INT32_MAX); }

int compareStringsBounded(const char* a, const char* b, int32_t n) {
  assert(a != nullptr && b != nullptr);
  for (int32_t i = 0; i < n; ++i) {
    signed char left = static_cast<signed char>(a[i]);
    signed char right = static_cast<signed char>(b[i]);
    if (left != right) return left - right;
    if (left == 0) return 0;
  }
  return 0;
}

int compareStringsNoCase(const char* a, const char* b) { return compareStringsNoCaseBounded(a, b, INT32_MAX); }

int compareStringsNoCaseBounded(const char* a, const char* b, int32_t n) {
  assert(a != nullptr && b != nullptr);
  const uint8_t* table = lowerFoldTable();
  for (int32_t i = 0; i < n; ++i) {
    int left = foldLower(table, a[i]);
    int right = foldLower(table, b[i]);
    if (left != right) return left - right;
    if (left == 0) return 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Numbers

namespace {

template <typename Unit>
int32_t parseDecimalUnits(const Unit* text) {
  assert(text != nullptr);
  bool negative = *text == '-';
  if (negative) ++text;
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<uint32_t>(*text - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

int32_t parseDecimal(const char* text) { return parseDecimalUnits(text); }

int32_t parseDecimalWide(const char16_t* text) { return parseDecimalUnits(text); }

// ---------------------------------------------------------------------------
// Copies

char* concatenateText(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return nullptr;
  size_t lengthA = std::strlen(a);
  size_t lengthB = std::strlen(b);
  char* text = static_cast<char*>(allocMemory(lengthA + lengthB + 1));
  if (text == nullptr) return nullptr;
  std::memcpy(text, a, lengthA);
  std::memcpy(text + lengthA, b, lengthB + 1);
  return text;
}

char* duplicateText(const char* text) {
  if (text == nullptr) return nullptr;
  return duplicateBytes(text, static_cast<int32_t>(std::strlen(text)));
}

char* duplicateBytes(const void* pointer, int32_t n) {
  if (pointer == nullptr || n < 0) return nullptr;
  char* text = static_cast<char*>(allocMemory(static_cast<size_t>(n) + 1));
  if (text == nullptr) return nullptr;
  std::memcpy(text, pointer, static_cast<size_t>(n));
  text[n] = '\0';
  return text;
}

void copyStringPadded(char* destination, const char* source, int32_t n) {
  int32_t i = 0;
  for (; i < n && source[i] != '\0'; ++i) destination[i] = source[i];
  for (; i < n; ++i) destination[i] = '\0';
}

void moveBytes(void* destination, const void* source, int32_t n) {
  if (n > 0) std::memmove(destination, source, static_cast<size_t>(n));
}

// ---------------------------------------------------------------------------
// Searches

const char* findChar(const char* text, int c) {
  if (text == nullptr) return nullptr;
  char wanted = static_cast<char>(c);
  for (; *text != '\0'; ++text) {
    if (*text == wanted) return text;
  }
  return nullptr;
}

const char* findLastChar(const char* text, int c) {
  if (text == nullptr) return nullptr;
  char wanted = static_cast<char>(c);
  const char* last = nullptr;
  for (; *text != '\0'; ++text) {
    if (*text == wanted) last = text;
  }
  return last;
}

const char* findSubstring(const char* text, const char* pattern) {
  if (pattern == nullptr || *pattern == '\0') return text;
  if (text == nullptr) return nullptr;
  return std::strstr(text, pattern);
}
