// Movie reader: strings, sound-info records, checked reads, bit fields,
// bit-packed records and tag headers.
#include "movie/format/MovieReader.h"

#include <cstring>

#include "runtime/memory/Memory.h"

namespace {

// Returned by the string reads when the string cannot be handed out safely.
const char kEmptyText[] = "";

// Bit field widths of the records.
constexpr int32_t kMatrixSizeBits = 5;
constexpr int32_t kColourTransformSizeBits = 4;
constexpr int32_t kFixedOne = 0x10000;

}  // namespace

uint8_t MovieReader::overflowRead(int32_t size) {
  markOverflow();
  // The position still moves, so loops over a damaged record end.
  if (m_position <= INT32_MAX - size) m_position += size;
  return 0;
}

void MovieReader::skipBytes(int32_t count) {
  const int64_t target = static_cast<int64_t>(m_position) + count;
  if (target > validEnd() || target < 0) markOverflow();
  m_position = target > INT32_MAX ? INT32_MAX : (target < INT32_MIN ? INT32_MIN : static_cast<int32_t>(target));
}

// ---------------------------------------------------------------------------
// Unchecked composite reads

uint32_t MovieReader::readColour(AlphaForm form) {
  const uint32_t red = readU8();
  const uint32_t green = readU8();
  const uint32_t blue = readU8();
  const uint32_t alpha = form == AlphaForm::kWithAlpha ? readU8() : 0xFF;
  return red | green << 8 | blue << 16 | alpha << 24;
}

int32_t MovieReader::terminatedLength(int32_t limit) const {
  if (m_position < 0) return -1;
  const int32_t end = limit < validEnd() ? limit : validEnd();
  for (int32_t p = m_position; p < end; ++p) {
    if (m_data[p] == 0) return p - m_position;
  }
  return -1;
}

const char* MovieReader::readStringInPlace() {
  const int32_t length = terminatedLength(validEnd());
  if (length < 0) {
    markOverflow();
    if (m_position < validEnd()) m_position = validEnd();
    return kEmptyText;
  }
  const char* text = reinterpret_cast<const char*>(m_data + m_position);
  m_position += length + 1;
  return text;
}

char* MovieReader::readStringCopy() {
  if (terminatedLength(validEnd()) < 0) {
    skipString();  // marks the overflow
    return nullptr;
  }
  const char* text = readStringInPlace();
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(allocMemory(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

void MovieReader::skipString() { (void)readStringInPlace(); }

void MovieReader::readSoundInfo(SoundInfo* destination) {
  const uint8_t flags = readU8();
  if (destination == nullptr) {
    skipBytes(((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 2 : 0));
    if (flags & 8) skipBytes(8 * readU8());
    return;
  }
  destination->syncFlags = flags >> 4;
  if (flags & 1) destination->inPoint = readU32Unchecked();
  if (flags & 2) destination->outPoint = readU32Unchecked();
  if (flags & 4) destination->loopCount = readU16Unchecked();
  if (!(flags & 8)) return;
  const int32_t count = readU8();
  destination->envelopeCount = count < SoundInfo::kMaxEnvelopePoints ? count : SoundInfo::kMaxEnvelopePoints;
  for (int32_t i = 0; i < count; ++i) {
    SoundEnvelopePoint point;
    point.position = readU32Unchecked();
    point.leftLevel = readU16Unchecked();
    point.rightLevel = readU16Unchecked();
    if (i < SoundInfo::kMaxEnvelopePoints) destination->envelope[i] = point;
  }
}

// ---------------------------------------------------------------------------
// Checked reads

bool MovieReader::checkedRoom(int32_t size) const {
  if (m_position < 0) return false;
  if (m_endLimit != kUnbounded && static_cast<int64_t>(m_position) + size > m_endLimit) return false;
  return true;
}

uint16_t MovieReader::readU16() {
  if (!checkedRoom(2)) {
    m_error = true;
    return 0;
  }
  if (!fits(2)) {
    markOverflow();
    return 0;
  }
  return readU16Unchecked();
}

uint32_t MovieReader::readU32() {
  if (!checkedRoom(4)) {
    m_error = true;
    return 0;
  }
  if (!fits(4)) {
    markOverflow();
    return 0;
  }
  return readU32Unchecked();
}

int32_t MovieReader::readBytes(void* destination, int32_t count) {
  const int64_t toTagEnd = static_cast<int64_t>(m_tagEnd) - m_position;
  int64_t clamped = count < toTagEnd ? count : toTagEnd;
  if (m_position < 0 || (m_endLimit != kUnbounded && m_position + clamped > m_endLimit)) {
    m_error = true;
    return 0;
  }
  if (clamped <= 0) return 0;
  if (m_position + clamped > m_dataSize) {
    markOverflow();
    return 0;
  }
  std::memcpy(destination, m_data + m_position, static_cast<size_t>(clamped));
  m_position += static_cast<int32_t>(clamped);
  return static_cast<int32_t>(clamped);
}

const char* MovieReader::readStringChecked() {
  if (m_position < 0 || (m_endLimit != kUnbounded && m_position > m_endLimit)) {
    m_error = true;
    return nullptr;
  }
  const int32_t limit = m_endLimit == kUnbounded ? m_dataSize : m_endLimit;
  const int32_t length = terminatedLength(limit);
  if (length < 0) {
    // Unterminated before the limit: handing out the start would let the
    // caller run past the data, so the text is empty instead.
    m_error = true;
    if (limit > m_dataSize) m_overflow = true;
    return kEmptyText;
  }
  const char* text = reinterpret_cast<const char*>(m_data + m_position);
  m_position += length + 1;
  return text;
}

char* MovieReader::readStringCopyChecked() {
  const bool hadError = m_error;
  m_error = false;
  const char* text = readStringChecked();
  const bool failed = m_error;
  m_error = m_error || hadError;
  if (failed) return nullptr;
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(allocMemory(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

void MovieReader::skipStringChecked() { (void)readStringChecked(); }

// ---------------------------------------------------------------------------
// Bits

void MovieReader::refillBits() {
  // Four bytes big-endian; look-ahead bytes past the extent read as zero.
  uint32_t word = 0;
  if (m_position >= 0 && m_position <= m_dataSize - 4) {
    // All four inside the data: one load.
    std::memcpy(&word, m_data + m_position, 4);
    word = __builtin_bswap32(word);
  } else {
    word = refillWordNearEnd();
  }
  if (m_position <= INT32_MAX - 4) m_position += 4;
  m_bitBuffer = word;
  m_bitCount = 32;
}

uint32_t MovieReader::refillWordNearEnd() const {
  uint32_t word = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const int64_t p = static_cast<int64_t>(m_position) + i;
    const uint32_t byte = (p >= 0 && p < m_dataSize) ? m_data[p] : 0;
    word = word << 8 | byte;
  }
  return word;
}

void MovieReader::checkBitOverrun() {
  // Position of the next unread bit, in bits from the start of the data.
  const int64_t used = static_cast<int64_t>(m_position) * 8 - m_bitCount;
  if (used > static_cast<int64_t>(validEnd()) * 8 || m_position < 0) markOverflow();
}

uint32_t MovieReader::readUBits(int32_t n) {
  if (n <= 0) return 0;
  if (n > 32) n = 32;  // widths come from fields of at most 5 bits
  uint32_t result;
  if (m_bitCount >= n) {
    result = m_bitBuffer >> (32 - n);
    m_bitBuffer = n == 32 ? 0 : m_bitBuffer << n;
    m_bitCount -= n;
  } else {
    const uint32_t high = m_bitCount == 0 ? 0 : m_bitBuffer >> (32 - m_bitCount);
    const int32_t rest = n - m_bitCount;
    refillBits();
    const uint32_t low = m_bitBuffer >> (32 - rest);
    result = rest == 32 ? low : (high << rest | low);
    m_bitBuffer = rest == 32 ? 0 : m_bitBuffer << rest;
    m_bitCount = 32 - rest;
  }
  checkBitOverrun();
  return result;
}

int32_t MovieReader::readSBits(int32_t n) {
  const uint32_t value = readUBits(n);
  if (n <= 0) return 0;
  if (n >= 32) return static_cast<int32_t>(value);
  const uint32_t sign = 1u << (n - 1);
  return static_cast<int32_t>((value ^ sign) - sign);
}

bool MovieReader::readBit() {
  if (m_bitCount == 0) refillBits();
  const bool bit = (m_bitBuffer & 0x80000000u) != 0;
  m_bitBuffer <<= 1;
  --m_bitCount;
  checkBitOverrun();
  return bit;
}

void MovieReader::returnUnusedBytes() {
  while (m_bitCount >= 8) {
    --m_position;
    m_bitCount -= 8;
  }
  // Only the top m_bitCount bits stay meaningful.
  m_bitBuffer = m_bitCount == 0 ? 0 : m_bitBuffer & ~(0xFFFFFFFFu >> m_bitCount);
}

// ---------------------------------------------------------------------------
// Bit-packed records

// The same fields as the bit reads give, from a 64-bit window loaded at the
// byte of each field's first bit (a field of up to 31 bits spans at most 5
// bytes from there); a size of 0 gives four zero sides.
IntRect MovieReader::readRectInPlaceWide(const uint8_t* bytes, int32_t n) {
  uint32_t bit = kRectSizeBits;
  auto takeSigned = [&]() -> int32_t {
    if (n == 0) return 0;
    uint64_t window;
    std::memcpy(&window, bytes + (bit >> 3), sizeof window);
    window = __builtin_bswap64(window) << (bit & 7);
    bit += static_cast<uint32_t>(n);
    return static_cast<int32_t>(static_cast<int64_t>(window) >> (64 - n));
  };
  IntRect rect;
  rect.xmin = takeSigned();
  rect.xmax = takeSigned();
  rect.ymin = takeSigned();
  rect.ymax = takeSigned();
  finishRectInPlace(bytes, bit);
  return rect;
}

// The record read from the bytes in place. With fields of up to 19 bits (as
// bounds are: movies give them 15 bits or more) the size and the first
// three fields lie in the record's first 64 bits and the last field in one
// more window; wider fields take a window each. The caller has made sure
// that the longest record lies before the valid end and every window inside
// the data, so nothing can overflow; the bit buffer is left as
// returnUnusedBytes leaves it.
IntRect MovieReader::readRectInPlace() {
  const uint8_t* bytes = m_data + m_position;
  uint64_t first;
  std::memcpy(&first, bytes, sizeof first);
  first = __builtin_bswap64(first);
  const int32_t n = static_cast<int32_t>(first >> (64 - kRectSizeBits));
  if (n == 0 || kRectSizeBits + 3 * n > 64) return readRectInPlaceWide(bytes, n);
  // Each field is shifted to the top and brought down with its sign. The
  // sides stay in registers until the record is returned: stored one by
  // one into the record and loaded back whole, they would wait for the
  // stores to complete.
  auto field = [&](int32_t index) {
    return static_cast<int32_t>(static_cast<int64_t>(first << (kRectSizeBits + index * n)) >> (64 - n));
  };
  const int32_t xmin = field(0);
  const int32_t xmax = field(1);
  const int32_t ymin = field(2);
  const uint32_t last = static_cast<uint32_t>(kRectSizeBits + 3 * n);
  uint64_t window;
  std::memcpy(&window, bytes + (last >> 3), sizeof window);
  window = __builtin_bswap64(window) << (last & 7);
  const int32_t ymax = static_cast<int32_t>(static_cast<int64_t>(window) >> (64 - n));
  finishRectInPlace(bytes, last + static_cast<uint32_t>(n));
  return IntRect{xmin, xmax, ymin, ymax};
}

// Moves the position past the record's bits and leaves the unread bits of
// its last byte in the bit buffer.
void MovieReader::finishRectInPlace(const uint8_t* bytes, uint32_t bit) {
  m_position += static_cast<int32_t>((bit + 7) >> 3);
  m_bitCount = static_cast<int32_t>((8 - (bit & 7)) & 7);
  m_bitBuffer = m_bitCount == 0 ? 0 : static_cast<uint32_t>(bytes[bit >> 3]) << (32 - m_bitCount);
}

IntRect MovieReader::readRectByBits() {
  const int32_t n = static_cast<int32_t>(readUBits(kRectSizeBits));
  IntRect rect;
  rect.xmin = readSBits(n);
  rect.xmax = readSBits(n);
  rect.ymin = readSBits(n);
  rect.ymax = readSBits(n);
  returnUnusedBytes();
  return rect;
}

Matrix2D MovieReader::readMatrix() {
  clearBits();
  Matrix2D m = Matrix2D::makeFixed(kFixedOne, 0, 0, kFixedOne, 0, 0);
  if (readBit()) {
    const int32_t n = static_cast<int32_t>(readUBits(kMatrixSizeBits));
    m.a = Matrix2D::fixedWord(readSBits(n));
    m.d = Matrix2D::fixedWord(readSBits(n));
  }
  if (readBit()) {
    const int32_t n = static_cast<int32_t>(readUBits(kMatrixSizeBits));
    m.b = Matrix2D::fixedWord(readSBits(n));
    m.c = Matrix2D::fixedWord(readSBits(n));
  }
  const int32_t n = static_cast<int32_t>(readUBits(kMatrixSizeBits));
  m.tx = readSBits(n);
  m.ty = readSBits(n);
  returnUnusedBytes();
  return m;
}

ColourTransform MovieReader::readColourTransform(AlphaForm form) {
  clearBits();
  ColourTransform t;
  t.flags = readUBits(2);
  const int32_t n = static_cast<int32_t>(readUBits(kColourTransformSizeBits));
  const bool withAlpha = form == AlphaForm::kWithAlpha;
  if (t.flags & ColourTransform::kHasMultipliers) {
    t.red.multiplier = static_cast<int16_t>(readSBits(n));
    t.green.multiplier = static_cast<int16_t>(readSBits(n));
    t.blue.multiplier = static_cast<int16_t>(readSBits(n));
    if (withAlpha) t.alpha.multiplier = static_cast<int16_t>(readSBits(n));
  }
  if (t.flags & ColourTransform::kHasAdds) {
    t.red.add = static_cast<int16_t>(readSBits(n));
    t.green.add = static_cast<int16_t>(readSBits(n));
    t.blue.add = static_cast<int16_t>(readSBits(n));
    if (withAlpha) t.alpha.add = static_cast<int16_t>(readSBits(n));
  }
  returnUnusedBytes();
  return t;
}

// ---------------------------------------------------------------------------
// Tag headers

int32_t MovieReader::readTagHeaderChecked(int32_t available) {
  if (m_position < 0 || (m_endLimit != kUnbounded && m_position > m_endLimit)) {
    m_error = true;
    return kTagMalformed;
  }
  // A caller may announce more bytes than the data holds; the data's extent
  // bounds what a tag may claim.
  if (available > m_dataSize) available = m_dataSize;
  m_tagStart = m_position;
  if (available - m_position < 2) return kTagIncomplete;
  const uint32_t word = readU16Unchecked();
  m_tagCode = static_cast<int32_t>(word);
  int64_t length = word & kLongLengthMark;
  if (length == kLongLengthMark) {
    if (available - m_position < 4) {
      m_position = m_tagStart;
      return kTagIncomplete;
    }
    const int32_t longLength = static_cast<int32_t>(readU32Unchecked());
    if (longLength < 0) return kTagMalformed;
    length = longLength;
  }
  const int64_t end = static_cast<int64_t>(m_position) + length;
  if (end > available) {
    m_position = m_tagStart;
    return kTagIncomplete;
  }
  m_tagEnd = static_cast<int32_t>(end);
  m_tagCode = static_cast<int32_t>(word >> 6);
  return m_tagCode;
}

int32_t MovieReader::tagRunLength(const uint8_t* data, int32_t dataSize, int32_t start, int32_t version) {
  MovieReader reader(data, dataSize, start, version, kDefaultEndLimit);
  for (;;) {
    // A tag that does not fit in the data counts as malformed: the run must
    // be wholly present.
    const int32_t code = reader.readTagHeader(dataSize);
    if (code < 0) return 0;
    reader.setPosition(reader.tagEnd());
    if (code == 0) return reader.position() - start;
  }
}
