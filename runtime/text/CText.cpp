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

// Adds the non-ASCII letters of a single-byte code page.
void addCodePageLetters(FoldTables* tables) {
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
  if (queryCodePageInfo(codePage, &info) && info.maxCharSize == 1) addCodePageLetters(&tables);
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
