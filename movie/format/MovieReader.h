// The cursor through movie data: little-endian integers, strings, colours,
// bit fields, bit-packed records and tag headers, with a sticky error flag.
#pragma once

#include <cstdint>

#include "base/IntRect.h"
#include "base/ColourTransform.h"
#include "base/Matrix2D.h"
#include "sound/SoundInfo.h"

// Whether a colour or colour-transform record carries an alpha component.
enum class AlphaForm {
  kWithoutAlpha,
  kWithAlpha,
};

// The reader never touches memory outside [data, data + dataSize). Besides
// the movie's own rules (the end limit, the tag end, the checked reads), the
// byte extent is a hard bound: any read that would pass it yields zero bits
// and sets the overflow flag, which also sets the error flag. The refill of
// the bit buffer may look up to 3 bytes ahead of the record it serves;
// those look-ahead bytes read as zero past the extent without any flag,
// since they are handed back unused.
class MovieReader {
 public:
  // tagEnd while no tag is open.
  static constexpr int32_t kNoTagEnd = 0x20000000;
  // endLimit meaning "no limit beyond the data's extent".
  static constexpr int32_t kUnbounded = -1;
  static constexpr int32_t kDefaultEndLimit = 0x7FFFFFFF;
  // Results of readTagHeader besides the tag code.
  static constexpr int32_t kTagIncomplete = -1;
  static constexpr int32_t kTagMalformed = -2;

  MovieReader() = default;
  MovieReader(const uint8_t* data, int32_t dataSize, int32_t position, int32_t version, int32_t limit) {
    attach(data, dataSize, position, version, limit);
  }

  // Sets the data (dataSize bytes may be read), position and version, opens
  // no tag, and sets endLimit only when limit is 0 or more.
  void attach(const uint8_t* data, int32_t dataSize, int32_t position, int32_t version, int32_t limit) {
    m_data = data;
    m_dataSize = data == nullptr || dataSize < 0 ? 0 : dataSize;
    m_position = position;
    m_version = version;
    m_tagEnd = kNoTagEnd;
    if (limit >= 0) m_endLimit = limit;
    m_validEnd = computeValidEnd();
  }

  const uint8_t* data() const { return m_data; }
  int32_t dataSize() const { return m_dataSize; }
  int32_t position() const { return m_position; }
  void setPosition(int32_t position) { m_position = position; }
  int32_t tagStart() const { return m_tagStart; }
  int32_t tagEnd() const { return m_tagEnd; }
  void setTagEnd(int32_t tagEnd) { m_tagEnd = tagEnd; }
  int32_t tagCode() const { return m_tagCode; }
  int32_t version() const { return m_version; }
  int32_t endLimit() const { return m_endLimit; }
  void setEndLimit(int32_t limit) {
    m_endLimit = limit;
    m_validEnd = computeValidEnd();
  }
  bool hasError() const { return m_error; }
  void setError() { m_error = true; }
  // A read passed the data's extent (or its end limit); implies hasError.
  bool hasOverflowed() const { return m_overflow; }
  // Bits of the bit buffer not yet read.
  int32_t bitCount() const { return m_bitCount; }

  // ---- Unchecked reads: meant for bytes the caller knows are present ----
  uint8_t readU8() {
    if (m_position >= 0 && m_position < validEnd()) return m_data[m_position++];
    return overflowRead(1);
  }
  uint16_t readU16Unchecked() {
    if (fits(2)) {
      const uint16_t value = static_cast<uint16_t>(m_data[m_position] | m_data[m_position + 1] << 8);
      m_position += 2;
      return value;
    }
    return overflowRead(2);
  }
  uint32_t readU32Unchecked() {
    if (fits(4)) {
      const uint8_t* p = m_data + m_position;
      m_position += 4;
      return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
             static_cast<uint32_t>(p[3]) << 24;
    }
    return overflowRead(4);
  }
  // R, G, B (and A) into a colour word with red in bits 0-7; A is 0xFF
  // without alpha.
  uint32_t readColour(AlphaForm form);
  // The zero-terminated string at the position; the position moves past its
  // terminator. A string that runs past the extent yields "".
  const char* readStringInPlace();
  // The same as a new allocated copy (freeMemory releases it); null when the
  // string runs past the extent or memory is exhausted.
  [[nodiscard]] char* readStringCopy();
  void skipString();
  // Fills destination, or skips the record when destination is null.
  void readSoundInfo(SoundInfo* destination);
  // Moves the position on by count bytes.
  void skipBytes(int32_t count);

  // ---- Checked reads: on failure they set the error flag, yield 0 or
  // null and leave the position ----
  uint16_t readU16();
  uint32_t readU32();
  // Copies up to count bytes, never past the tag end; returns the number
  // copied.
  int32_t readBytes(void* destination, int32_t count);
  const char* readStringChecked();
  [[nodiscard]] char* readStringCopyChecked();
  void skipStringChecked();

  // ---- Bits, most significant first ----
  void clearBits() {
    m_bitCount = 0;
    m_bitBuffer = 0;
  }
  uint32_t readUBits(int32_t n);
  int32_t readSBits(int32_t n);
  bool readBit();
  // Hands back whole bytes of the bit buffer, leaving the position just
  // past the byte that holds the last bit used.
  void returnUnusedBytes();

  // ---- Bit-packed records; each starts and ends on a byte boundary ----
  // Far enough from both ends, the whole record is read from the bytes in
  // place; otherwise bit by bit with the checks at the end of the data.
  IntRect readRect() {
    clearBits();
    if (m_position >= 0 && m_position <= validEnd() - kLongestRectBytes && m_position <= m_dataSize - kRectWindowBytes) {
      return readRectInPlace();
    }
    return readRectByBits();
  }
  Matrix2D readMatrix();
  ColourTransform readColourTransform(AlphaForm form);

  // Reads the tag header at the position with `available` bytes of data
  // present: the tag code (0 is the end tag) with the position at the body,
  // kTagIncomplete with nothing consumed, or kTagMalformed.
  //
  // Inline for the common case, where the longest header (6 bytes) lies
  // before the valid end and inside what is available, so that no read of
  // it can overflow; headers near an end, and readers whose end limit is
  // below the unbounded mark, take the checked path.
  int32_t readTagHeader(int32_t available) {
    const int32_t start = m_position;
    if (!headerFitsInPlace(available)) return readTagHeaderChecked(available);
    const uint8_t* p = m_data + start;
    const uint32_t word = static_cast<uint32_t>(p[0] | p[1] << 8);
    m_tagStart = start;
    m_tagCode = static_cast<int32_t>(word);
    int32_t bodyStart = start + kShortHeaderBytes;
    int64_t length = word & kLongLengthMark;
    if (length == kLongLengthMark) {
      const int32_t longLength = static_cast<int32_t>(static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[3]) << 8 |
                                                      static_cast<uint32_t>(p[4]) << 16 |
                                                      static_cast<uint32_t>(p[5]) << 24);
      bodyStart = start + kLongHeaderBytes;
      if (longLength < 0) {
        m_position = bodyStart;
        return kTagMalformed;
      }
      length = longLength;
    }
    const int64_t end = static_cast<int64_t>(bodyStart) + length;
    if (end > (available < m_dataSize ? available : m_dataSize)) return kTagIncomplete;
    m_position = bodyStart;
    m_tagEnd = static_cast<int32_t>(end);
    m_tagCode = static_cast<int32_t>(word >> 6);
    return m_tagCode;
  }
  // A bounds guard of an in-place path that a test turns off, to show that
  // some test fails without it.
  enum class DisabledGuard : uint8_t { kNone, kHeaderInPlace };
  void disableGuardForTesting(DisabledGuard guard) { m_disabledGuard = guard; }

  // Byte length of the run of tags at data[start..], its end tag's header
  // included; 0 when the run is malformed or does not end inside the data.
  static int32_t tagRunLength(const uint8_t* data, int32_t dataSize, int32_t start, int32_t version);

 private:
  // End of the bytes that may be read: the extent, or the end limit when
  // that is nearer.
  // Kept in m_validEnd, as every read asks for it.
  int32_t validEnd() const { return m_validEnd; }
  int32_t computeValidEnd() const {
    return (m_endLimit >= 0 && m_endLimit < m_dataSize) ? m_endLimit : m_dataSize;
  }
  bool fits(int32_t size) const {
    return m_position >= 0 && static_cast<int64_t>(m_position) + size <= validEnd();
  }
  // Marks the overflow, moves the position on and yields zero.
  uint8_t overflowRead(int32_t size);
  void markOverflow() {
    m_overflow = true;
    m_error = true;
  }
  bool checkedRoom(int32_t size) const;
  void refillBits();
  // The next four bytes when some lie outside the data (those read as zero).
  uint32_t refillWordNearEnd() const;
  void checkBitOverrun();
  static constexpr int32_t kShortHeaderBytes = 2;
  static constexpr int32_t kLongHeaderBytes = 6;
  // A length field of all ones announces a u32 length.
  static constexpr uint32_t kLongLengthMark = 63;
  // Whether the longest header at the position can be read without checks:
  // it lies inside the data, before the end limit and inside `available`.
  bool headerFitsInPlace(int32_t available) const {
    if (m_disabledGuard == DisabledGuard::kHeaderInPlace) return m_position >= 0;
    return m_endLimit >= kUnbounded && m_position >= 0 &&
           static_cast<int64_t>(m_position) + kLongHeaderBytes <= validEnd() &&
           static_cast<int64_t>(m_position) + kLongHeaderBytes <= available;
  }
  int32_t readTagHeaderChecked(int32_t available);
  static constexpr int32_t kRectSizeBits = 5;
  // The longest rectangle record: a 5-bit size and four 31-bit fields.
  static constexpr int32_t kLongestRectBytes = (kRectSizeBits + 4 * 31 + 7) / 8;
  // Bytes that the in-place reader may load: an 8-byte window at the byte of
  // the last field's first bit (at most bit 98, byte 12).
  static constexpr int32_t kRectWindowBytes = 12 + 8;
  IntRect readRectInPlace();
  IntRect readRectByBits();
  void finishRectInPlace(const uint8_t* bytes, uint32_t bit);
  [[gnu::noinline]] IntRect readRectInPlaceWide(const uint8_t* bytes, int32_t n);
  // Length of the string at the position up to the limit, or -1 when no
  // terminator comes first.
  int32_t terminatedLength(int32_t limit) const;

  const uint8_t* m_data = nullptr;
  int32_t m_dataSize = 0;      // bytes that may be touched
  int32_t m_position = 0;      // index of the next byte
  uint32_t m_bitBuffer = 0;    // unread bits, left-aligned
  int32_t m_bitCount = 0;      // valid bits in m_bitBuffer, 0..32
  bool m_error = false;        // sticky
  bool m_overflow = false;     // sticky
  DisabledGuard m_disabledGuard = DisabledGuard::kNone;
  int32_t m_tagStart = 0;
  int32_t m_tagEnd = kNoTagEnd;
  int32_t m_tagCode = 0;       // the raw header word until the header is complete
  int32_t m_version = -1;      // movie format version, -1 unknown
  int32_t m_endLimit = kDefaultEndLimit;
  int32_t m_validEnd = 0;      // computeValidEnd() of the data size and end limit above
};
