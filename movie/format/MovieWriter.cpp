// Movie writer: buffer growth, tags and bit-packed records.
#include "movie/format/MovieWriter.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "runtime/memory/Memory.h"
#include "runtime/values/Numeric.h"

namespace {

// Growth doubles small buffers and adds this much to large ones, so that a
// movie around a big image does not waste half its buffer.
constexpr int32_t kLinearGrowth = 65536;
// Also the size of the first allocation, since doubling an empty buffer's capacity gives 0.
constexpr int32_t kMinimumCapacity = 256;
// Slack added when one write needs more than the growth step gives.
constexpr int32_t kGrowthSlack = 1024;

// Values of a rectangle record get at least this many bits, so the record
// of a typical frame rectangle has a fixed size of 9 bytes.
constexpr int32_t kMinimumRectBits = 15;

constexpr int32_t kShortHeaderSize = 2;
constexpr int32_t kLongHeaderSize = 6;
// An all-ones length field, so the short form holds bodies of 62 bytes at most.
constexpr uint32_t kLongLengthMark = 63;

// Negating in unsigned arithmetic keeps INT32_MIN defined: it yields 0x80000000.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

}  // namespace

MovieWriter::~MovieWriter() { freeMemory(m_buffer); }

MovieWriter::MovieWriter(MovieWriter&& other) noexcept { *this = std::move(other); }

// The source is left empty with no open tag. Its tag form may stay stale, as it matters only while
// a tag is open.
MovieWriter& MovieWriter::operator=(MovieWriter&& other) noexcept {
  if (this == &other) return *this;
  freeMemory(m_buffer);
  m_freeBits = std::exchange(other.m_freeBits, 8);
  m_pendingByte = std::exchange(other.m_pendingByte, 0);
  m_buffer = std::exchange(other.m_buffer, nullptr);
  m_length = std::exchange(other.m_length, 0);
  m_capacity = std::exchange(other.m_capacity, 0);
  m_openTagCode = std::exchange(other.m_openTagCode, 0);
  m_openTagStart = std::exchange(other.m_openTagStart, -1);
  m_openTagForm = other.m_openTagForm;
  return *this;
}

// False leaves the buffer and length untouched. With capacity 256 and length 250, 10 more bytes
// double it to 512, while 1000 more need 1250 and get 2274. A successful call may move the buffer,
// so pointers into it do not survive.
bool MovieWriter::ensureRoom(int32_t n) {
  if (n < 0) return false;
  const int64_t needed = static_cast<int64_t>(m_length) + n;
  if (m_capacity >= needed) return true;
  int64_t capacity = m_capacity > kLinearGrowth ? static_cast<int64_t>(m_capacity) + kLinearGrowth
                                                : static_cast<int64_t>(m_capacity) * 2;
  if (capacity < kMinimumCapacity) capacity = kMinimumCapacity;
  if (capacity < needed) capacity = needed + kGrowthSlack;
  if (capacity > INT32_MAX) return false;
  auto* buffer = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(capacity)));
  if (buffer == nullptr) return false;
  if (m_length > 0) std::memcpy(buffer, m_buffer, static_cast<size_t>(m_length));
  freeMemory(m_buffer);
  m_buffer = buffer;
  m_capacity = static_cast<int32_t>(capacity);
  return true;
}

void MovieWriter::appendByte(uint32_t value) {
  if (!ensureRoom(1)) return;
  m_buffer[m_length++] = static_cast<uint8_t>(value);
}

void MovieWriter::writeU8(uint32_t value) { appendByte(value); }

void MovieWriter::writeU16(uint32_t value) {
  // Asking for both bytes at once means the value is written whole or not at all.
  if (!ensureRoom(2)) return;
  m_buffer[m_length++] = static_cast<uint8_t>(value);
  m_buffer[m_length++] = static_cast<uint8_t>(value >> 8);
}

void MovieWriter::writeU32(uint32_t value) {
  if (!ensureRoom(4)) return;
  for (int shift = 0; shift < 32; shift += 8) m_buffer[m_length++] = static_cast<uint8_t>(value >> shift);
}

// The source must not lie in this writer's own buffer, which growth frees before the copy.
void MovieWriter::writeBytes(const void* bytes, int32_t count) {
  if (count <= 0 || !ensureRoom(count)) return;
  std::memcpy(m_buffer + m_length, bytes, static_cast<size_t>(count));
  m_length += count;
}

// ---------------------------------------------------------------------------
// Tags

void MovieWriter::openTag(int32_t code, TagForm form) {
  m_openTagCode = static_cast<int16_t>(code);
  // Kept as an offset, because the buffer may move while the body is written.
  m_openTagStart = m_length;
  m_openTagForm = form;
  // Zeros hold the header's place until closeTag knows the body length. The form fixes the header
  // size, so it must be chosen before the body is written.
  writeU16(0);
  if (form == TagForm::kLong) writeU32(0);
}

void MovieWriter::closeTag() {
  const int32_t headerSize = m_openTagForm == TagForm::kLong ? kLongHeaderSize : kShortHeaderSize;
  const int32_t start = m_openTagStart;
  const int32_t code = m_openTagCode;
  m_openTagCode = 0;
  m_openTagStart = -1;
  // A placeholder that never got written (no memory) cannot be filled in.
  if (start < 0 || m_length - start < headerSize) return;
  const int32_t body = m_length - start - headerSize;
  const int32_t end = m_length;
  // Rewinding lets the ordinary writes overwrite the placeholder; those bytes exist already, so
  // the buffer cannot grow here. Code 9 with a 3-byte body in short form gives 9 << 6 | 3 =
  // 0x0243, stored as 43 02.
  m_length = start;
  if (m_openTagForm == TagForm::kLong) {
    writeU16(static_cast<uint32_t>(code) << 6 | kLongLengthMark);
    writeU32(static_cast<uint32_t>(body));
  } else {
    assert(body < static_cast<int32_t>(kLongLengthMark) && "short tag headers hold bodies below 63 bytes");
    writeU16(static_cast<uint32_t>(code) << 6 | static_cast<uint32_t>(body));
  }
  m_length = end;
}

// ---------------------------------------------------------------------------
// Bit-packed records

void MovieWriter::beginBits() {
  m_freeBits = 8;
  m_pendingByte = 0;
}

void MovieWriter::endBits() {
  // A full last byte is still pending here, because writeBits stores it only when more bits
  // follow. Unused low bits go out as zeros.
  if (m_freeBits < 8) appendByte(m_pendingByte);
  m_freeBits = 8;
  m_pendingByte = 0;
}

// Fills the pending byte from its top bit down. With 3 bits free, the five bits 10101 put 101 into
// the current byte, and 01 starts the next one as 0x40, leaving 6 free.
void MovieWriter::writeBits(uint32_t value, int32_t n) {
  if (n <= 0) return;
  if (n > 32) n = 32;
  if (n < 32) value &= (1u << n) - 1;
  int32_t remaining = n;
  while (remaining > m_freeBits) {
    const int32_t take = m_freeBits;
    // A full pending byte gives a take of 0, and shifting a 32-bit value by all 32 remaining bits
    // would be undefined.
    if (take > 0) m_pendingByte |= (value >> (remaining - take)) & ((1u << take) - 1);
    appendByte(m_pendingByte);
    m_pendingByte = 0;
    m_freeBits = 8;
    remaining -= take;
  }
  const uint32_t low = remaining == 32 ? value : value & ((1u << remaining) - 1);
  m_pendingByte |= low << (m_freeBits - remaining);
  m_freeBits -= remaining;
}

void MovieWriter::writeRect(const IntRect& rect) {
  beginBits();
  uint32_t largest = magnitude(rect.xmin);
  for (int32_t side : {rect.xmax, rect.ymin, rect.ymax}) {
    if (magnitude(side) > largest) largest = magnitude(side);
  }
  // The extra bit holds the sign.
  int32_t bits = significantBits(largest) + 1;
  if (bits < kMinimumRectBits) bits = kMinimumRectBits;
  assert(bits <= 31 && "rectangle sides fit a 5-bit size field");
  writeBits(static_cast<uint32_t>(bits), 5);
  for (int32_t side : {rect.xmin, rect.xmax, rect.ymin, rect.ymax}) writeBits(static_cast<uint32_t>(side), bits);
  endBits();
}

// Adds to the bits in progress, so the caller brackets it with beginBits and endBits. The size
// field holds two less than the delta's width: 100 has 7 significant bits, so 6 is written, then
// the delta in 8 bits. A zero delta would make the size negative.
void MovieWriter::writeStraightEdge(int32_t delta, EdgeAxis axis) {
  assert(delta != 0 && magnitude(delta) < 0x10000 && "a straight edge delta has at most 16 bits");
  const int32_t bits = significantBits(magnitude(delta));
  writeBits(1, 1);  // edge
  writeBits(1, 1);  // straight
  writeBits(static_cast<uint32_t>(bits - 1), 4);
  writeBits(0, 1);  // not a general line
  writeBits(axis == EdgeAxis::kVertical ? 1 : 0, 1);
  writeBits(static_cast<uint32_t>(delta), bits + 1);
}

void MovieWriter::writeBitmapFillMatrix() {
  // has-scale, 22-bit scales of 0x140000 (20.0), no rotation, 0-bit translation.
  static constexpr uint8_t kScaleByTwenty[] = {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};
  // These bytes bypass the pending byte, so any bit record must have been ended first.
  writeBytes(kScaleByTwenty, sizeof kScaleByTwenty);
}

// The caller takes ownership and releases the buffer with freeMemory. Read the length beforehand,
// as it is reset here.
uint8_t* MovieWriter::releaseBuffer() {
  uint8_t* buffer = std::exchange(m_buffer, nullptr);
  m_length = 0;
  m_capacity = 0;
  return buffer;
}
