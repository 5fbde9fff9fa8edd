// Text encodings: UTF-8, UTF-16, double-byte text and text by movie version.
#include "runtime/text/TextEncoding.h"

#include <array>
#include <atomic>
#include <cstring>

#include "runtime/text/CText.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"
#include "runtime/text/TextEncodingCaseTables.h"
#include "winplatform/os/CodePage.h"

namespace {

// The five ranges do not overlap, so the order of the tests does not matter, and a byte outside
// them keeps class 1. For example, 0xE2 falls in 0xE0 to 0xEF and gets 3. No entry may be 0,
// because loops that step by the class would then stand still.
constexpr std::array<uint8_t, 256> makeCharClassTable() {
  std::array<uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    uint8_t byteClass = 1;  // ASCII, stray continuation bytes, 0xFE and 0xFF
    if (byte >= 0xC0 && byte <= 0xDF) byteClass = 2;
    if (byte >= 0xE0 && byte <= 0xEF) byteClass = 3;
    if (byte >= 0xF0 && byte <= 0xF7) byteClass = 4;
    if (byte >= 0xF8 && byte <= 0xFB) byteClass = 5;
    if (byte >= 0xFC && byte <= 0xFD) byteClass = 6;
    table[byte] = byteClass;
  }
  return table;
}

constexpr std::array<uint8_t, 256> kCharClassTable = makeCharClassTable();

inline bool isContinuationByte(uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

// Plain char may be signed, in which case 0xC3 would read as a negative number and fail both the
// range tests and the table lookup. Every byte test therefore goes through this cast.
inline uint8_t byteAt(const char* p) { return static_cast<uint8_t>(*p); }

// A new empty text, or null when memory fails.
char* newEmptyText() {
  char* text = static_cast<char*>(allocMemory(1));
  if (text != nullptr) text[0] = '\0';
  return text;
}

// The next UTF-8 character of a zero-terminated text, stepped by its class
// but never past the terminator.
const char* stepUtf8Character(const char* p) {
  // The caller must not pass the terminator itself: its class is 1, so the step would leave the
  // text. stepCharacters tests for it first.
  int length = charClassOf(byteAt(p));
  for (int i = 1; i < length; ++i) {
    // A character cut off by the end of the text stops on the terminator. For E2 82 00 the class
    // is 3, but p[2] is 0, so the step is 2 bytes.
    if (p[i] == '\0') return p + i;
  }
  return p + length;
}

// The next double-byte character: a lead byte takes its trail byte with it,
// unless the trail is the terminator.
const char* stepDoubleByteCharacter(const char* p, uint32_t codePage) {
  if (isCodePageLeadByte(codePage, byteAt(p)) && p[1] != '\0') return p + 2;
  return p + 1;
}

// How a text of a movie version is walked character by character.
enum class Stepping : uint8_t { kBytes, kDoubleByte, kUtf8 };

// The version decides first, so from the first UTF-8 version the characters argument has no
// effect. Below it, double-byte stepping needs both the caller's request and a code page that
// reports itself multibyte.
Stepping steppingFor(int version, CodePageCharacters characters) {
  if (version >= kFirstUtf8MovieVersion) return Stepping::kUtf8;
  if (characters == CodePageCharacters::kDoubleByte && codePageIsMultibyte()) return Stepping::kDoubleByte;
  return Stepping::kBytes;
}

// At most n characters on from p, stopping at the terminator.
const char* stepCharacters(const char* p, int32_t n, Stepping stepping) {
  uint32_t codePage = systemCodePage();
  // The terminator is tested before every step, which is what the single-step helpers rely on. An
  // n of 0 or less returns p unchanged.
  for (int32_t i = 0; i < n && *p != '\0'; ++i) {
    switch (stepping) {
      case Stepping::kBytes: ++p; break;
      case Stepping::kDoubleByte: p = stepDoubleByteCharacter(p, codePage); break;
      case Stepping::kUtf8: p = stepUtf8Character(p); break;
    }
  }
  return p;
}

// Binary search, so the pairs must be sorted by ascending from. A unit without a pair comes back
// unchanged, and a count of 0 skips the loop altogether.
char16_t lookUpCasePair(const CasePair* pairs, int32_t count, char16_t unit) {
  int32_t low = 0;
  int32_t high = count - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    if (pairs[middle].from == unit) return pairs[middle].to;
    if (pairs[middle].from < unit) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return unit;
}

}  // namespace

// ---------------------------------------------------------------------------
// UTF-8 and UTF-16

int charClassOf(uint8_t byte) { return kCharClassTable[byte]; }

// The unit is set to U+FFFD first and replaced only when the sequence proves well formed, so a
// failed check or a class of 4 or more needs no branch of its own.
int utf8DecodeChar(const char* bytes, char16_t* unit) {
  uint8_t lead = byteAt(bytes);
  int length = charClassOf(lead);
  *unit = kReplacementUnit;
  // A class 1 byte is passed on by value, even a stray continuation byte: 0x80 gives U+0080, not
  // U+FFFD. utf8ToUtf16Alloc copies bytes below 0xC0 on the same terms, so the two must stay in
  // step.
  if (length == 1) {
    *unit = lead;
  } else if (length == 2) {
    uint8_t next = byteAt(bytes + 1);
    // The mask removes the marker bits of the lead byte. For C3 A9, 0xC3 << 6 is 0x30C0, masked to
    // 0x0C0; with 0x29 from the second byte this gives U+00E9.
    if (isContinuationByte(next)) *unit = static_cast<char16_t>(((lead << 6) & 0x7FF) | (next & 0x3F));
  } else if (length == 3) {
    // The third byte is read only after the second proved a continuation
    // byte, so a terminator in second place ends the reading.
    uint8_t second = byteAt(bytes + 1);
    if (isContinuationByte(second)) {
      uint8_t third = byteAt(bytes + 2);
      // For E2 82 AC the second byte gives 0x080 and the third 0x2C. The lead shifted by 12 is
      // 0xE2000, whose marker bits are lost in the cast to 16 bits, leaving 0x2000. Together they
      // make U+20AC.
      if (isContinuationByte(third)) {
        *unit = static_cast<char16_t>(((second << 6) & 0xFFF) | (third & 0x3F) | (lead << 12));
      }
    }
  }
  // The class is returned even for a malformed sequence, so the bytes it claims are skipped with
  // it: C3 41 gives one U+FFFD and the 0x41 is not decoded on its own.
  return length;
}

int utf8DecodeCharBounded(const char* bytes, const char* end, char16_t* unit) {
  if (bytes >= end) {
    *unit = 0;
    return 0;
  }
  // Once the whole class fits before end, utf8DecodeChar cannot read past it, since it never looks
  // beyond the class of the lead byte.
  if (end - bytes < charClassOf(byteAt(bytes))) {
    *unit = kReplacementUnit;
    // A class is at least 1, so 0 clearly tells the caller that nothing was decoded.
    return 0;
  }
  return utf8DecodeChar(bytes, unit);
}

int32_t utf8ToUtf16(const char* bytes, int32_t byteCount, char16_t* output, int32_t capacity) {
  if (bytes == nullptr || byteCount <= 0) return 0;
  const char* p = bytes;
  const char* end = bytes + byteCount;
  int32_t count = 0;
  if (output == nullptr) {
    // Counting: a character that overruns the input spoils the count.
    for (; p < end; ++count) p += charClassOf(byteAt(p));
    return p == end ? count : 0;
  }
  while (p < end) {
    // Fullness is tested only while input remains, so an exact fit succeeds: three ASCII bytes
    // with a capacity of 3 give 3. With a capacity of 2 the third byte finds no place, output[0]
    // becomes 0 and the result is 0.
    if (count >= capacity) {
      if (capacity > 0) output[0] = 0;
      return 0;
    }
    char16_t unit = 0;
    int length = utf8DecodeCharBounded(p, end, &unit);
    if (length == 0) {
      // The capacity test above has already secured this place.
      output[count++] = 0;
      return count;
    }
    output[count++] = unit;
    p += length;
  }
  return count;
}

int utf8EncodeUnit(char16_t unit, char* output, const char* end) {
  // These limits must match the branches of utf8EncodeChar, which checks no bounds itself. If they
  // differed, it could write past end.
  int length = unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  if (end - output < length) return 0;
  return utf8EncodeChar(unit, output);
}

int utf8EncodeChar(char16_t unit, char* output) {
  if (unit < 0x80) {
    output[0] = static_cast<char>(unit);
    return 1;
  }
  if (unit < 0x800) {
    // The high bits go into the lead byte and the low six into the continuation byte: 0xE9 gives
    // 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
    output[0] = static_cast<char>(0xC0 | (unit >> 6));
    output[1] = static_cast<char>(0x80 | (unit & 0x3F));
    return 2;
  }
  // Four, six and six bits: 0x20AC gives E2 82 AC. Surrogate units also come here and take three
  // bytes each.
  output[0] = static_cast<char>(0xE0 | ((unit >> 12) & 0xF));
  output[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  output[2] = static_cast<char>(0x80 | (unit & 0x3F));
  return 3;
}

int32_t utf16ToUtf8(const char16_t* units, int32_t n, char* output, int32_t capacity) {
  if (units == nullptr || n <= 0) return 0;
  if (output == nullptr) {
    // At up to 3 bytes for each unit the sum can pass the 32-bit range, so it is kept in 64 bits
    // until it is checked.
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) total += units[i] < 0x80 ? 1 : units[i] < 0x800 ? 2 : 3;
    // A count that no 32-bit buffer can hold cannot be encoded.
    return total > INT32_MAX ? 0 : static_cast<int32_t>(total);
  }
  // A negative capacity counts as 0, so end never lies before output and the first unit simply
  // does not fit.
  const char* end = output + (capacity > 0 ? capacity : 0);
  char* p = output;
  for (int32_t i = 0; i < n; ++i) {
    int length = utf8EncodeUnit(units[i], p, end);
    if (length == 0) {
      // Only the first byte is cleared. The bytes already encoded after it remain, but a reader of
      // zero-terminated text sees an empty one.
      if (capacity > 0) output[0] = '\0';
      return 0;
    }
    p += length;
  }
  return static_cast<int32_t>(p - output);
}

char16_t* utf8ToUtf16Alloc(const char* text) {
  size_t length = text == nullptr ? 0 : std::strlen(text);
  // The decoder counts in 32 bits, so a longer text is refused before its length is narrowed.
  if (length >= INT32_MAX) return nullptr;
  // Each character takes at least one byte, so one unit per byte plus the terminator is always
  // enough, and no counting pass is needed.
  char16_t* units = static_cast<char16_t*>(allocMemory((length + 1) * sizeof(char16_t)));
  if (units == nullptr) return nullptr;
  // Bytes below 0xC0 are single characters; the decoder starts at the first
  // byte that begins a sequence.
  size_t count = 0;
  while (count < length && byteAt(text + count) < 0xC0) {
    units[count] = byteAt(text + count);
    ++count;
  }
  if (count < length) {
    int32_t rest = static_cast<int32_t>(length - count);
    // The output has as many places as there are bytes left, so it cannot run full. A last
    // character that is cut off stores a 0 unit that is counted: for 61 E2 82 the count is 2, yet
    // the array reads as the single unit 0x61.
    count += static_cast<size_t>(utf8ToUtf16(text + count, rest, units + count, rest));
  }
  if (count == 0 && length > 0) {
    freeMemory(units);
    return nullptr;
  }
  units[count] = 0;
  // Give back a large unused tail (UTF-8 of other scripts takes 2 or 3 bytes
  // a unit), but not for the few units a short text leaves over.
  constexpr size_t kUnusedUnitsKept = 128;
  if (length - count > kUnusedUnitsKept) {
    // 600 bytes of 3-byte characters give 200 units and leave 400 unused, so they move to an array
    // of 201. If this allocation fails, the larger array is still valid and is returned as it is.
    char16_t* fitted = static_cast<char16_t*>(allocMemory((count + 1) * sizeof(char16_t)));
    if (fitted != nullptr) {
      std::memcpy(fitted, units, (count + 1) * sizeof(char16_t));
      freeMemory(units);
      units = fitted;
    }
  }
  return units;
}

char* utf16ToUtf8Alloc(const char16_t* units, Utf16ByteOrder order) {
  if (units == nullptr || units[0] == 0) return newEmptyText();
  // utf16ToUtf8 adds no terminator, so the 0 unit is counted and encoded with the rest. Counting
  // before the swap is correct because a 0 unit is 0 in either byte order.
  int32_t count = wideStringLength(units) + 1;  // with the terminator
  char16_t* swapped = nullptr;
  if (order == Utf16ByteOrder::kSwapped) {
    swapped = static_cast<char16_t*>(allocMemory(static_cast<size_t>(count) * sizeof(char16_t)));
    if (swapped == nullptr) return nullptr;
    // The swap goes into a separate array because the caller's units are const. For example,
    // 0x4100 becomes 0x0041.
    for (int32_t i = 0; i < count; ++i) swapped[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
    units = swapped;
  }
  // The first pass measures and the second writes into a buffer of exactly that size. Both must
  // see the same units and the same count.
  int32_t size = utf16ToUtf8(units, count, nullptr, 0);
  char* text = size > 0 ? static_cast<char*>(allocMemory(static_cast<size_t>(size))) : nullptr;
  if (text != nullptr && utf16ToUtf8(units, count, text, size) == 0) {
    freeMemory(text);
    text = nullptr;
  }
  freeMemory(swapped);
  return text;
}

int compareUtf16(const char16_t* a, const char16_t* b) { return compareUtf16Bounded(a, b, INT32_MAX); }

int compareUtf16Bounded(const char16_t* a, const char16_t* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // Both units widen to int before the subtraction, so the difference cannot wrap.
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (a[i] == 0) return 0;
  }
  return 0;
}

int compareUtf16NoCase(const char16_t* a, const char16_t* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    char16_t left = toLowerUnit(a[i]);
    char16_t right = toLowerUnit(b[i]);
    if (left != right) return static_cast<int>(left) - static_cast<int>(right);
    if (left == 0) return 0;
  }
  return 0;
}

// The 0 is copied before it is tested, so the destination needs wideStringLength(source) + 1
// units. Nothing here checks its size.
void copyUtf16(char16_t* destination, const char16_t* source) {
  while ((*destination++ = *source++) != 0) {
  }
}

bool isAsciiText(const char* text) {
  if (text == nullptr) return true;
  for (; *text != '\0'; ++text) {
    if (byteAt(text) >= 0x80) return false;
  }
  return true;
}

char* duplicateUtf8Text(const char* text) { return duplicateText(text); }

int32_t wideStringLength(const char16_t* units) {
  int32_t length = 0;
  while (units[length] != 0) ++length;
  return length;
}

// ---------------------------------------------------------------------------
// Case mapping

char16_t toUpperUnit(char16_t unit) { return lookUpCasePair(kUpperCasePairs, kUpperCasePairsCount, unit); }

char16_t toLowerUnit(char16_t unit) { return lookUpCasePair(kLowerCasePairs, kLowerCasePairsCount, unit); }

void mapUpperCase(char16_t* position) {
  // One unit is replaced by one unit, so the text keeps its length and needs no new memory. A
  // mapping to several characters, such as ß to SS, cannot be expressed this way.
  for (; *position != 0; ++position) *position = toUpperUnit(*position);
}

void mapLowerCase(char16_t* position) {
  for (; *position != 0; ++position) *position = toLowerUnit(*position);
}

// ---------------------------------------------------------------------------
// Double-byte text and text by movie version

bool codePageIsMultibyte() {
  // The answer for one code page: bit 0 known, bit 1 the answer, the code
  // page number above them.
  static std::atomic<uint64_t> cached{0};
  uint32_t codePage = systemCodePage();
  uint64_t entry = cached.load(std::memory_order_acquire);
  // A different system code page fails the number test, so the answer is queried anew instead of
  // being taken from the old page.
  if ((entry & 1) != 0 && (entry >> 2) == codePage) return (entry & 2) != 0;
  CodePageInfo info{};
  bool multibyte = queryCodePageInfo(codePage, &info) && info.maxCharSize >= 1;
  // Number and answer share one atomic word, so a reader never pairs the number of one page with
  // the answer of another. Threads that race here merely repeat the query. A multibyte page 932 is
  // stored as 932 * 4 + 3 = 3731.
  cached.store((static_cast<uint64_t>(codePage) << 2) | (multibyte ? 2u : 0u) | 1u, std::memory_order_release);
  return multibyte;
}

bool isLeadByte(uint8_t byte) { return codePageIsMultibyte() && isCodePageLeadByte(systemCodePage(), byte); }

char16_t* dbcsToWide(const char* bytes, int32_t start, int32_t n) {
  if (n < 0) n = 0;
  char16_t* units = static_cast<char16_t*>(allocMemory((static_cast<size_t>(n) + 1) * sizeof(char16_t)));
  if (units == nullptr) return nullptr;
  const bool multibyte = codePageIsMultibyte();
  const uint32_t codePage = systemCodePage();
  const char* p = bytes + start;
  int32_t count = 0;
  // The loop is bounded by n and does not stop at a 0 byte, so the caller must keep start + n
  // inside the bytes.
  for (int32_t i = 0; i < n;) {
    uint8_t byte = byteAt(p + i);
    if (multibyte && isCodePageLeadByte(codePage, byte)) {
      if (i + 1 >= n) break;
      // The unit is the raw byte pair, not a Unicode value: with 0x82 as a lead byte, 82 A0 gives
      // 0x82A0. wideToDbcs splits it back into the same two bytes.
      units[count++] = static_cast<char16_t>(byte * 256 + byteAt(p + i + 1));
      i += 2;
    } else {
      units[count++] = byte;
      ++i;
    }
  }
  units[count] = 0;
  return units;
}

char* wideToDbcs(const char16_t* units, int32_t start, int32_t n) {
  if (n < 0) n = 0;
  // Two bytes a unit is the worst case. The count is widened before the multiplication so that a
  // large n does not overflow 32 bits.
  char* text = static_cast<char*>(allocMemory(static_cast<size_t>(n) * 2 + 1));
  if (text == nullptr) return nullptr;
  char* p = text;
  for (int32_t i = 0; i < n; ++i) {
    char16_t unit = units[start + i];
    if (unit >= 256) *p++ = static_cast<char>(unit >> 8);
    *p++ = static_cast<char>(unit & 0xFF);
  }
  *p = '\0';
  return text;
}

int32_t characterCount(const char* text, int version, CodePageCharacters characters) {
  Stepping stepping = steppingFor(version, characters);
  if (stepping == Stepping::kBytes) return static_cast<int32_t>(std::strlen(text));
  int32_t count = 0;
  // Each call moves at least one byte because *p is not the terminator, so the loop ends.
  for (const char* p = text; *p != '\0'; ++count) p = stepCharacters(p, 1, stepping);
  return count;
}

const char* advanceCharacters(const char* text, int32_t n, int version) {
  // Below the first UTF-8 version this counts bytes even on a double-byte code page, so a
  // character count taken with kDoubleByte is not a valid n here.
  return stepCharacters(text, n, steppingFor(version, CodePageCharacters::kBytes));
}

char* substringByCharacters(const char* text, int32_t start, int32_t count, int version,
                            CodePageCharacters characters) {
  Stepping stepping = steppingFor(version, characters);
  // For the bytes 68 C3 A9 6C 6C 6F from version 6, start 1 and count 2 put from at offset 1 and
  // to at offset 4, so the three bytes C3 A9 6C are copied. A start past the end leaves from on
  // the terminator and gives an empty text.
  const char* from = stepCharacters(text, start < 0 ? 0 : start, stepping);
  const char* to = count < 0 ? from + std::strlen(from) : stepCharacters(from, count, stepping);
  return duplicateBytes(from, static_cast<int32_t>(to - from));
}

namespace {

// One character of double-byte text as dbcsToWide forms it; a lead byte
// whose trail is the terminator ends the text like the terminator.
uint32_t nextDoubleByteCode(const char** p, uint32_t codePage) {
  uint8_t byte = byteAt(*p);
  // At the end the position is not moved, so it never passes the terminator.
  if (byte == 0) return 0;
  if (isCodePageLeadByte(codePage, byte)) {
    uint8_t trail = byteAt(*p + 1);
    if (trail == 0) return 0;
    *p += 2;
    return byte * 256u + trail;
  }
  *p += 1;
  return byte;
}

int compareDoubleByteText(const char* a, const char* b) {
  uint32_t codePage = systemCodePage();
  for (;;) {
    uint32_t left = nextDoubleByteCode(&a, codePage);
    // When a has ended, the next byte of b decides: 0 if b has ended too, otherwise a negative
    // result.
    if (left == 0) return -static_cast<int>(byteAt(b));
    uint32_t right = nextDoubleByteCode(&b, codePage);
    // If b ends first, right is 0 and the result is positive. A double-byte code is at least 256
    // and so sorts after any single byte: 0x82A0 against 0x41 gives 33375.
    if (left != right) return static_cast<int>(left) - static_cast<int>(right);
  }
}

int compareUnsignedBytes(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Bytes compare as unsigned, so 0xE9 sorts after every ASCII letter whatever the sign of char.
    if (byteAt(a) != byteAt(b)) return byteAt(a) < byteAt(b) ? -1 : 1;
    if (*a == '\0') return 0;
  }
}

}  // namespace

// The byte compare gives -1, 0 or 1 while the double-byte and UTF-16 compares give a difference,
// so callers can rely on the sign but not on the size.
int compareTextByVersion(const char* a, const char* b, int version) {
  if (version < kFirstUtf8MovieVersion) {
    if (codePageIsMultibyte()) return compareDoubleByteText(a, b);
    return isLaterRevision() ? compareUnsignedBytes(a, b) : compareText(a, b);
  }
  // From here the order is that of the decoded 16-bit units. Complete 4-byte characters all decode
  // to U+FFFD, so two different ones compare as equal.
  char16_t* left = utf8ToUtf16Alloc(a);
  char16_t* right = utf8ToUtf16Alloc(b);
  // Without memory for the copies a text compares as empty.
  static const char16_t kEmpty[1] = {0};
  int result = compareUtf16(left != nullptr ? left : kEmpty, right != nullptr ? right : kEmpty);
  freeMemory(left);
  freeMemory(right);
  return result;
}

const char* utf8StepBack(const char* position, int32_t n, const char* textStart) {
  const char* p = position;
  for (int32_t i = 0; i < n; ++i) {
    do {
      // The start is tested before each step back, so no byte in front of the text is read. For 61
      // C3 A9 from offset 3, n = 1 passes A9 and stops at offset 1, n = 2 reaches offset 0, and n
      // = 3 gives null.
      if (p <= textStart) return nullptr;
      --p;
    } while (isContinuationByte(byteAt(p)));
  }
  return p;
}

// ---------------------------------------------------------------------------
// Conversions at the edges of the system

TextEncoding detectByteOrderMark(const uint8_t* bytes, int32_t length) {
  // Only the encoding is reported. The mark stays in the bytes, and skipping it is left to the
  // caller.
  if (bytes == nullptr || length < 2) return TextEncoding::kSystemCodePage;
  if (bytes[0] == 0xFE && bytes[1] == 0xFF) return TextEncoding::kUtf16BigEndian;
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) return TextEncoding::kUtf16LittleEndian;
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return TextEncoding::kUtf8;
  return TextEncoding::kSystemCodePage;
}

namespace {

// A UTF-16 text at any alignment, copied into an aligned unit array and
// converted.
char* utf16BytesToUtf8(const char* bytes, Utf16ByteOrder order) {
  int32_t count = 0;
  // The starting value 1 lets the loop begin, and count also covers the 0 unit that ends it: 41 00
  // 00 00 gives 2. memcpy reads each unit because a direct char16_t access needs alignment.
  for (char16_t unit = 1; unit != 0; ++count) std::memcpy(&unit, bytes + count * 2, sizeof unit);
  char16_t* units = static_cast<char16_t*>(allocMemory(static_cast<size_t>(count) * sizeof(char16_t)));
  if (units == nullptr) return nullptr;
  std::memcpy(units, bytes, static_cast<size_t>(count) * sizeof(char16_t));
  char* text = utf16ToUtf8Alloc(units, order);
  freeMemory(units);
  return text;
}

}  // namespace

char* decodeTextToUtf8(const void* text, int32_t encoding) {
  const char* bytes = static_cast<const char*>(text);
  if (bytes == nullptr) return newEmptyText();
  switch (encoding) {
    case static_cast<int32_t>(TextEncoding::kUtf8):
      return duplicateText(bytes);
    case static_cast<int32_t>(TextEncoding::kUtf16BigEndian):
      return utf16BytesToUtf8(bytes, Utf16ByteOrder::kSwapped);
    case static_cast<int32_t>(TextEncoding::kUtf16LittleEndian):
      return utf16BytesToUtf8(bytes, Utf16ByteOrder::kNative);
    case static_cast<int32_t>(TextEncoding::kCodePage1252):
    case static_cast<int32_t>(TextEncoding::kCodePage932):
    case static_cast<int32_t>(TextEncoding::kUserCodePage):
    case static_cast<int32_t>(TextEncoding::kSystemCodePage):
      return multiByteToUtf8(bytes, encoding);
    default:
      return newEmptyText();
  }
}

char* utf8ToMultiByte(const char* text) {
  if (text == nullptr || *text == '\0') return newEmptyText();
  if (isAsciiText(text)) return duplicateText(text);
  size_t length = std::strlen(text);
  // The output takes up to 3 bytes a unit and one unit a byte.
  if (length > (INT32_MAX - 1) / 3) return newEmptyText();
  int32_t byteCount = static_cast<int32_t>(length);
  char16_t* units = static_cast<char16_t*>(allocMemory(length * sizeof(char16_t)));
  if (units == nullptr) return nullptr;
  // The length excludes the terminator, so the unit array is not zero-terminated and must be used
  // together with unitCount.
  int32_t unitCount = utf8ToUtf16(text, byteCount, units, byteCount);
  int32_t capacity = byteCount * 3 + 1;
  char* result = static_cast<char*>(allocMemory(static_cast<size_t>(capacity)));
  if (result != nullptr) {
    // The limit of capacity - 1 keeps one place free for the terminator stored next.
    int32_t written = utf16ToCodePage(systemCodePage(), units, unitCount, result, capacity - 1);
    result[written] = '\0';  // 0 on failure: the empty text
  }
  freeMemory(units);
  return result;
}

char* multiByteToUtf8(const char* text, int32_t encoding) {
  uint32_t codePage = 0;
  switch (encoding) {
    case static_cast<int32_t>(TextEncoding::kCodePage1252): codePage = kCodePageWestern; break;
    case static_cast<int32_t>(TextEncoding::kCodePage932): codePage = kCodePageJapanese; break;
    // The user's code page is the keyboard layout's language's, which need
    // not be the system's.
    case static_cast<int32_t>(TextEncoding::kUserCodePage): codePage = keyboardCodePage(); break;
    case static_cast<int32_t>(TextEncoding::kSystemCodePage): codePage = systemCodePage(); break;
    default: return newEmptyText();
  }
  if (text == nullptr) return newEmptyText();
  size_t length = std::strlen(text);
  if (length >= INT32_MAX - 1) return newEmptyText();
  // One unit a byte, the terminator included, plus one for safety's sake.
  int32_t capacity = static_cast<int32_t>(length) + 2;
  char16_t* units = static_cast<char16_t*>(allocMemory(static_cast<size_t>(capacity) * sizeof(char16_t)));
  if (units == nullptr) return nullptr;
  // The terminator is converted along with the text, since utf16ToUtf8Alloc looks for a 0 unit.
  // The limit of capacity - 1 leaves the last place for the extra 0 stored below.
  int32_t count = codePageToUtf16(codePage, text, static_cast<int32_t>(length) + 1, units, capacity - 1);
  units[count] = 0;
  char* result = count > 0 ? utf16ToUtf8Alloc(units, Utf16ByteOrder::kNative) : nullptr;
  freeMemory(units);
  // A failed conversion ends up here as null and is turned into an empty text, so null is returned
  // only if even that one byte cannot be allocated.
  return result != nullptr ? result : newEmptyText();
}

char* legacyTextFromUtf8(const char* text, int version) {
  if (text == nullptr) return nullptr;
  // Both branches return new memory, so the caller frees the result the same way for every
  // version.
  return version < kFirstUtf8MovieVersion ? utf8ToMultiByte(text) : duplicateText(text);
}

char* externalTextToUtf8(const char* text, int version, SystemCodePageSwitch codePageSwitch) {
  if (text == nullptr) return newEmptyText();
  // Past this test the text has at least one byte of 128 or more. It is then read as code-page
  // text without checking whether it already is UTF-8, so the switch must match the source.
  if (isAsciiText(text) || version < kFirstUtf8MovieVersion || codePageSwitch == SystemCodePageSwitch::kOff) {
    return duplicateText(text);
  }
  return multiByteToUtf8(text, static_cast<int32_t>(TextEncoding::kSystemCodePage));
}
