// Text encodings: UTF-8 and UTF-16 conversions, double-byte text of the
// system code page below movie version 6, character-wise operations by
// movie version, byte-order marks and the 16-bit case mapping tables.
//
// Only 16-bit units exist: a 4-byte UTF-8 sequence decodes to U+FFFD and a
// surrogate unit is encoded on its own like any other unit. Every new text
// or unit array comes from allocMemory; free it with freeMemory.
#pragma once

#include <cstdint>

// Text encodings by number, as loaded data and scripts name them.
enum class TextEncoding : int32_t {
  kUtf8 = 0,
  kUtf16BigEndian = 1,
  kUtf16LittleEndian = 2,
  kCodePage1252 = 3,
  kCodePage932 = 4,
  kUserCodePage = 5,    // the default code page of the keyboard layout's language
  kSystemCodePage = 6,  // also the answer when no byte-order mark is found
};

// The first movie version whose text is UTF-8; older movies keep double-byte
// text in the system code page.
inline constexpr int kFirstUtf8MovieVersion = 6;

// The replacement unit of a malformed or unrepresentable character.
inline constexpr char16_t kReplacementUnit = 0xFFFD;

// ---------------------------------------------------------------------------
// UTF-8 and UTF-16

// The byte length of the UTF-8 character that byte starts: 1 for 0x00-0x7F
// and for a stray continuation byte 0x80-0xBF, 2 for 0xC0-0xDF, 3 for
// 0xE0-0xEF, 4 for 0xF0-0xF7, 5 for 0xF8-0xFB, 6 for 0xFC-0xFD and 1 for
// 0xFE and 0xFF. Never below 1, so characters can be walked by it.
int charClassOf(uint8_t byte);

// Decodes the character at bytes into *unit and returns its class (the bytes
// to skip). A malformed sequence or a class of 4 or more gives U+FFFD.
// Overlong forms are accepted. Reads only as far as the first byte that is
// not a continuation byte, so a zero-terminated text is never read past its
// terminator; the class may still reach past it, which callers bound.
int utf8DecodeChar(const char* bytes, char16_t* unit);

// utf8DecodeChar for bytes that end at end: when the character would run
// past end, returns 0 with the unit U+FFFD (0 when bytes is at end).
int utf8DecodeCharBounded(const char* bytes, const char* end, char16_t* unit);

// Decodes byteCount bytes. 0 for no input. Without output: the number of
// characters when the last one ends exactly at the end of the input, else 0.
// With output: one unit per character while a place below capacity is left;
// a full output becomes the empty text (when it has room for one unit) and
// gives 0; a character that would run past the input stores a 0 unit in its
// place and ends the decoding, the count including that 0. No terminator is
// added otherwise.
int32_t utf8ToUtf16(const char* bytes, int32_t byteCount, char16_t* output, int32_t capacity);

// Encodes one unit (1 to 3 bytes) at output, writing nothing at or past end.
// Returns the byte count, 0 when the bytes would pass end.
int utf8EncodeUnit(char16_t unit, char* output, const char* end);

// Encodes one unit at output, which has room for 3 bytes.
int utf8EncodeChar(char16_t unit, char* output);

// Encodes n units. 0 for no units. Without output: the byte count. With
// output: the bytes written (no terminator); when a unit does not fit, the
// output becomes the empty text (when it has room for one byte) and 0 is
// returned.
int32_t utf16ToUtf8(const char16_t* units, int32_t n, char* output, int32_t capacity);

// A new zero-terminated unit array of a UTF-8 text. A null or empty text
// gives an empty array; a non-empty text that yields no unit, or failed
// memory, gives null.
[[nodiscard]] char16_t* utf8ToUtf16Alloc(const char* text);

// How the units of a UTF-16 text were read: as they are, or from a
// big-endian source whose units still need their bytes swapped.
enum class Utf16ByteOrder : uint8_t {
  kNative,
  kSwapped,
};

// A new UTF-8 text of a zero-terminated unit array. A null or empty array
// gives a new empty text; null when nothing could be encoded or memory
// fails.
[[nodiscard]] char* utf16ToUtf8Alloc(const char16_t* units, Utf16ByteOrder order);

// Three-way compares of zero-terminated unit arrays: the difference of the
// first differing units (unsigned), 0 at the common terminator. The bounded
// forms compare at most n units (0 for n of 0 or less); the no-case form
// maps every compared unit through toLowerUnit first.
int compareUtf16(const char16_t* a, const char16_t* b);
int compareUtf16Bounded(const char16_t* a, const char16_t* b, int32_t n);
int compareUtf16NoCase(const char16_t* a, const char16_t* b, int32_t n);

// Copies the units and the terminator.
void copyUtf16(char16_t* destination, const char16_t* source);

// True for null or for a text without a byte of 128 or more.
bool isAsciiText(const char* text);

// A new copy of a UTF-8 text (duplicateText).
[[nodiscard]] char* duplicateUtf8Text(const char* text);

// Units before the 0 unit.
int32_t wideStringLength(const char16_t* units);

// ---------------------------------------------------------------------------
// Case mapping

// The simple upper- or lower-case mapping of a unit, or the unit itself.
char16_t toUpperUnit(char16_t unit);
char16_t toLowerUnit(char16_t unit);

// Maps every unit from position to the terminator in place.
void mapUpperCase(char16_t* position);
void mapLowerCase(char16_t* position);

// ---------------------------------------------------------------------------
// Double-byte text and text by movie version

// True whenever the system code page's information can be read (so also
// for single-byte code pages such as 1252); cached per code page number.
bool codePageIsMultibyte();

// True when byte is a lead byte of the system code page and that page is
// multibyte.
bool isLeadByte(uint8_t byte);

// Whether a pre-version-6 text is walked by the double-byte characters of
// the system code page or byte by byte.
enum class CodePageCharacters : uint8_t {
  kBytes,
  kDoubleByte,
};

// A new zero-terminated unit array of n bytes at bytes + start: a lead byte
// and the byte after it give one unit lead * 256 + trail; a lead byte that is
// the last byte ends the conversion; any other byte gives one unit. Null when
// memory fails.
[[nodiscard]] char16_t* dbcsToWide(const char* bytes, int32_t start, int32_t n);

// A new byte text of n units at units + start: a unit of 256 or more gives
// two bytes (high, then low), any other unit one byte. Null when memory
// fails.
[[nodiscard]] char* wideToDbcs(const char16_t* units, int32_t start, int32_t n);

// The characters of a zero-terminated text. Below version 6: its bytes, or
// with kDoubleByte on a multibyte code page its double-byte characters (a
// lead byte before the terminator counts once and ends the count). From 6:
// its UTF-8 characters, each stepped by charClassOf and cut short by the
// terminator.
int32_t characterCount(const char* text, int version, CodePageCharacters characters);

// The position n characters on (bytes below version 6, UTF-8 characters
// from 6), never past the terminator.
const char* advanceCharacters(const char* text, int32_t n, int version);

// A new text of count characters from character start. A start below 0
// counts as 0, past the end as the end; a negative count or one past the
// end takes the rest. Null when memory fails.
[[nodiscard]] char* substringByCharacters(const char* text, int32_t start, int32_t count, int version,
                                          CodePageCharacters characters);

// Three-way compare of two texts of a movie version (see the definition).
int compareTextByVersion(const char* a, const char* b, int version);

// The start of the n-th character before position, every byte that is not
// 0x80-0xBF starting a character; position for n = 0; null when the text
// start would be passed.
const char* utf8StepBack(const char* position, int32_t n, const char* textStart);

// ---------------------------------------------------------------------------
// Conversions at the edges of the system

// The encoding a byte-order mark at the start of length bytes names:
// FE FF big-endian and FF FE little-endian UTF-16, EF BB BF UTF-8; else
// (and for fewer than two bytes) the system code page.
TextEncoding detectByteOrderMark(const uint8_t* bytes, int32_t length);

// A new UTF-8 text of a text in an encoding given by number: 0 a copy, 1 and
// 2 a zero-terminated UTF-16 text (the bytes need no alignment), 3 to 6 text
// of a code page. An empty or null text or an unknown encoding gives a new
// empty text; null only when memory fails.
[[nodiscard]] char* decodeTextToUtf8(const void* text, int32_t encoding);

// A new text in the system code page of a UTF-8 text: a text without bytes
// of 128 or more is copied; a null or empty text or a failed conversion
// gives a new empty text; null only when memory fails.
[[nodiscard]] char* utf8ToMultiByte(const char* text);

// A new UTF-8 text of code-page text in encoding 3 to 6; any failure gives a
// new empty text; null only when memory fails.
[[nodiscard]] char* multiByteToUtf8(const char* text, int32_t encoding);

// For version 5 or less the text in the system code page, otherwise a copy;
// null for null.
[[nodiscard]] char* legacyTextFromUtf8(const char* text, int version);

// Whether text from outside is taken as system-code-page text from version 6.
enum class SystemCodePageSwitch : uint8_t {
  kOff,
  kOn,
};

// Text that arrives from outside (files, the network) for a movie of a
// version, as new UTF-8: ASCII text, text below version 6 and text with the
// switch off are copied; otherwise the text is converted from the system
// code page. Null or a failed conversion gives a new empty text.
[[nodiscard]] char* externalTextToUtf8(const char* text, int version, SystemCodePageSwitch codePageSwitch);
