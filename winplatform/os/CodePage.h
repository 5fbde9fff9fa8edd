// The system code page setting, code-page information and lead bytes, and
// conversions between code-page text and UTF-16 through iconv.
#pragma once

#include <cstdint>

// Code pages that the engine names by number.
inline constexpr uint32_t kCodePageWestern = 1252;
inline constexpr uint32_t kCodePageJapanese = 932;

// The system (ANSI) code page: a configuration value. Until it is set it is
// taken once from the environment: DESKPLAYER_CODEPAGE when that holds the
// number of a usable code page, else the code page that Windows would use
// for the locale of LC_ALL, LC_CTYPE or LANG (1252 when none matches).
uint32_t systemCodePage();

// Replaces the system code page. The number is taken as it is, so a number
// that no conversion knows makes every code-page query and conversion fail,
// as on a system whose code page cannot be read. Meant for start-up and
// tests: text converted before and after the change is not comparable.
void setSystemCodePage(uint32_t codePage);

// The code page that the environment selects (see systemCodePage).
uint32_t environmentCodePage();

// The default code page of the current keyboard layout's language, which
// may differ from the system code page; 0 when it cannot be read. A
// configuration value like the system code page: until it is set it is the
// code page of the environment's locale (LC_ALL, LC_CTYPE or LANG), whose
// language the keyboard types.
uint32_t keyboardCodePage();

// Replaces the keyboard layout's code page (0: it cannot be read). Meant
// for start-up and tests.
void setKeyboardCodePage(uint32_t codePage);

// What the system reports about a code page.
struct CodePageInfo {
  int32_t maxCharSize;  //!< bytes of the longest character: 1, or 2 for double-byte pages
};

// Fills *info and returns true when the code page can be converted.
[[nodiscard]] bool queryCodePageInfo(uint32_t codePage, CodePageInfo* info);

// True when conversions to and from the code page are possible.
bool isValidCodePage(uint32_t codePage);

// The system's lead-byte test: true when byte starts a two-byte character in
// the code page. Fixed ranges for the double-byte pages 932, 936, 949, 950
// and 1361; no lead bytes for any other page.
bool isCodePageLeadByte(uint32_t codePage, uint8_t byte);

// Converts byteCount bytes of code-page text to UTF-16. With a null output
// (or a capacity of 0) returns the number of units the conversion needs;
// otherwise writes the units (no terminator is added, but a terminator in
// the input is converted like any other byte) and returns their number.
// Returns 0 when the code page cannot be converted, when byteCount is not
// positive, or when the output is too small. Bytes that do not form a
// character of the code page each become U+FFFD.
[[nodiscard]] int32_t codePageToUtf16(uint32_t codePage, const char* bytes, int32_t byteCount,
                                      char16_t* output, int32_t capacity);

// Converts unitCount UTF-16 units to code-page text, under the same rules
// for counting, the output and failures. A unit that the code page cannot
// represent (and each unit of a surrogate pair, which the engine treats as
// two units) becomes '?', the system's default character.
[[nodiscard]] int32_t utf16ToCodePage(uint32_t codePage, const char16_t* units, int32_t unitCount,
                                      char* output, int32_t capacity);
