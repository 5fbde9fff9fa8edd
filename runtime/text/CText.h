// Functions on plain zero-terminated byte texts and 16-bit texts: hex
// digits, prefixes, comparisons with and without case, decimal parsing,
// copies and searches, and the byte case-folding tables.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Case folding of bytes

// 256 XOR masks each: the lower-case form of a byte c is c ^ table[c], the
// upper-case form c ^ upperFoldTable()[c]. A-Z and a-z fold onto each other;
// beyond ASCII the tables follow the system code page when it is a
// single-byte one (for 1252: the accented Latin letters, Š, Œ, Ž and Ÿ); a
// double-byte code page folds ASCII only, so lead bytes and trail bytes
// above 0x7F keep their values. A byte without another case has a mask of 0.
// The tables of a code page are built once on first use.
const uint8_t* lowerFoldTable();
const uint8_t* upperFoldTable();

// ---------------------------------------------------------------------------
// Characters

// '0'-'9' and 'A'-'F' for the low 4 bits of v.
char hexDigitChar(int v);

// 0-9 for '0'-'9', 10-15 for 'A'-'F' and 'a'-'f', -1 for any other byte.
int hexDigitValue(int c);

// A-Z or a-z.
bool isAsciiLetter(int c);

// ---------------------------------------------------------------------------
// Prefixes

// When text begins with prefix (exact bytes), the position in text just
// after it, else null. Null for a null text or prefix.
const char* skipPrefix(const char* text, const char* prefix);

// The same with a-z taken as A-Z on both sides.
const char* skipPrefixNoCase(const char* text, const char* prefix);

// The same for a 16-bit text and a byte prefix: each unit is compared with
// the byte value of the prefix's byte.
const char16_t* skipPrefixWide(const char16_t* text, const char* prefix);
const char16_t* skipPrefixNoCaseWide(const char16_t* text, const char* prefix);

// ---------------------------------------------------------------------------
// Comparisons

// False when either is null; true when every byte, folded through
// lowerFoldTable, matches up to the terminator.
bool equalsNoCase(const char* a, const char* b);

// False when either is null; exact bytes when exact is set (movie version 7
// and later), else equalsNoCase.
bool namesEqual(const char* a, const char* b, bool exact);

// Three-way compare: the difference of the first differing bytes taken as
// signed characters, 0 when the texts are equal.
int compareText(const char* a, const char* b);

// The same over at most n bytes; 0 for n of 0 or less.
int compareStringsBounded(const char* a, const char* b, int32_t n);

// Three-way compare of the bytes folded through lowerFoldTable: the
// difference of the first differing folded bytes taken as unsigned.
int compareStringsNoCase(const char* a, const char* b);

// The same over at most n bytes; 0 for n of 0 or less.
int compareStringsNoCaseBounded(const char* a, const char* b, int32_t n);

// ---------------------------------------------------------------------------
// Numbers

// An optional leading '-', then decimal digits up to the first other
// character. There is no overflow check: the value wraps modulo 2^32.
int32_t parseDecimal(const char* text);
int32_t parseDecimalWide(const char16_t* text);

// ---------------------------------------------------------------------------
// Copies (every new text comes from allocMemory; free it with freeMemory)

// A new text of a followed by b; null when either is null or memory fails.
[[nodiscard]] char* concatenateText(const char* a, const char* b);

// A new copy; null for null or when memory fails.
[[nodiscard]] char* duplicateText(const char* text);

// n + 1 new bytes: the n bytes at pointer and a terminator; null for null,
// for a negative n or when memory fails.
[[nodiscard]] char* duplicateBytes(const void* pointer, int32_t n);

// Writes exactly n bytes to destination: the source's bytes, then its
// terminator repeated once the source ends.
void copyStringPadded(char* destination, const char* source, int32_t n);

// Copies n bytes; overlapping ranges are copied as if through a buffer
// (backwards when the destination lies inside the source above its start).
void moveBytes(void* destination, const void* source, int32_t n);

// ---------------------------------------------------------------------------
// Searches

// The first occurrence of c before the terminator (bytes compared as signed
// characters), or null; null for a null text or c of 0.
const char* findChar(const char* text, int c);

// The last occurrence of c before the terminator, or null; null for the
// empty text.
const char* findLastChar(const char* text, int c);

// The first occurrence of pattern in text, or null; a null or empty pattern
// gives text itself.
const char* findSubstring(const char* text, const char* pattern);
