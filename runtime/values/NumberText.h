// Number parsing and formatting: integers in radix 2 to 36, decimal doubles
// and the 15-significant-digit text that every script-visible number uses.
//
// Texts are read through views: a byte text or a run of 16-bit units, which
// ends at its length or at its first 0 unit, whichever comes first. Nothing
// past the view is ever read. Formatting writes into caller buffers or into a
// small NumberText value; the callers that need collected strings or byte
// strings copy from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Whether a parse must consume the whole text or may stop before a
// character that cannot continue the number.
enum class ParseExtent : uint8_t {
  kPrefix,
  kWholeText,
};

// The texts of the three numbers that have no digits.
inline constexpr std::string_view kNotANumberText = "NaN";
inline constexpr std::string_view kInfinityText = "Infinity";
inline constexpr std::string_view kNegativeInfinityText = "-Infinity";

// The hidden level that holds the globals; its name and the prefix of
// every other level's name are reserved names (runtime/text/ReservedNames.h).
inline constexpr int32_t kGlobalsLevel = 15999;

// Room for every formatted number and integer with its terminator: the
// longest are radix-2 integers ('-' and 32 digits) and exponent texts such as
// "-0.0000" followed by 15 digits, or "-1.23456789012345e-324".
inline constexpr size_t kNumberTextCapacity = 40;

// A formatted number: zero-terminated characters and their count.
struct NumberText {
  char chars[kNumberTextCapacity];
  uint32_t length;

  std::string_view view() const { return {chars, length}; }
  const char* text() const { return chars; }
};

// ---- Small scanners ----

// Skips units 9, 10, 13 and 32 (and nothing else).
std::string_view skipBlanks(std::string_view text);
std::u16string_view skipBlanksWide(std::u16string_view units);

// Skips one '+' or '-'; *negative is set only for '-' (it is left alone
// otherwise).
std::string_view skipSign(std::string_view text, bool* negative);
std::u16string_view skipSign(std::u16string_view units, bool* negative);

// '0'-'9' give 0-9, 'a'-'z' and 'A'-'Z' give 10-35, anything else -1.
int digitValue(uint32_t unit);

// Copies each byte as one unit up to the first 0 byte, and terminates the
// output. Stops early when the output is full; returns the units written
// before the terminator. capacity counts the terminator and must be >= 1.
size_t widenText(std::string_view text, char16_t* units, size_t capacity);

// The last position holding a or b, or null (null for an empty text).
const char* findLastOfTwoChars(char a, char b, std::string_view text);
const char16_t* findLastOfTwoUnits(char16_t a, char16_t b, std::u16string_view units);

// The name of a level: the globals' name for the hidden level, otherwise the
// prefix followed by the level in decimal.
NumberText formatLevelName(int32_t level);

// ---- Literal tests (after one sign) ----

// The rest begins with '0' followed by 'x' or 'X'.
bool isHexLiteral(std::string_view text);
bool isHexLiteral(std::u16string_view units);
// The rest is '0' followed only by '0'-'7' up to the end (a lone '0' counts).
bool isOctalLiteral(std::string_view text);
bool isOctalLiteral(std::u16string_view units);

// ---- Integer parsing ----

// Blanks, one sign, then digits of the radix accumulated in wrapping 32-bit
// arithmetic. False for a radix outside 2..36 or when nothing follows the
// sign. At the end of the text *out = +-value and true; at any other
// character false for kWholeText (*out untouched), else *out = +-value and
// true when at least one digit was read.
[[nodiscard]] bool parseInt32Radix(std::string_view text, int32_t* out, int radix, ParseExtent extent);
[[nodiscard]] bool parseInt32RadixWide(std::u16string_view units, int32_t* out, int radix,
                                       ParseExtent extent);

// Blanks, one sign, then digits of the radix accumulated in double precision
// up to the first other character. NaN for a radix outside 2..36 or when no
// digit was read. Large values lose precision instead of overflowing.
double parseIntegerRadix(std::string_view text, int radix);
double parseIntegerRadix(std::u16string_view units, int radix);

// ---- Decimal parsing ----

// Blanks, one sign, integer digits, an optional '.' and fraction digits, an
// optional exponent ('e' or 'E', a sign, digits; an 'e' without digits ends
// the number before it). The value is the sum of digit * 10^e over the digits
// in extended precision. False when no digit was read, or for kWholeText
// when characters are left.
[[nodiscard]] bool parseDouble(std::string_view text, double* out, ParseExtent extent);
[[nodiscard]] bool parseDouble(std::u16string_view units, double* out, ParseExtent extent);

// x * 10^n for n > 0, x / 10^-n for n < 0, the power built by repeated
// squaring of 10 over the bits of |n|.
long double scaleByPowerOfTen(int32_t n, long double x);

// ---- Formatting ----

// The digits of v in the radix (0-9 then lower-case a-z), most significant
// first, '-' before a negative value; a lone '0' for 0. False for a radix
// outside 2..36.
[[nodiscard]] bool formatIntegerRadix(int32_t v, int radix, NumberText* out);
// The same into zero-terminated units; false also when the units (capacity
// counts the terminator) cannot hold the text.
[[nodiscard]] bool formatIntegerRadixWide(int32_t v, char16_t* units, size_t capacity, int radix);

// The script text of a number: fixed texts for NaN and the infinities, the
// decimal integer for int32 values other than INT32_MIN, otherwise 15
// significant digits laid out by the decimal exponent.
NumberText formatNumber(double x);
// The same text as zero-terminated units. Returns the units written before
// the terminator, or 0 when capacity (counting the terminator) is too small.
size_t formatNumberWide(double x, char16_t* units, size_t capacity);
