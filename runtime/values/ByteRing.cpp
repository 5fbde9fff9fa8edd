// ByteRing: wrapping writes and reads in at most two pieces.
#include "runtime/values/ByteRing.h"

#include <cstring>

// Bytes live in one fixed block, and two indexes chase each other around it: write advances one, a
// consuming read the other. The fill level is not stored; held derives it from the indexes, and
// the other methods check their counts against it before copying. Nothing here locks, so calls
// that share a ring must not overlap.
ByteRing::ByteRing(int32_t capacity) {
  if (capacity <= 0) return;
  m_data = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(capacity)));
  if (m_data != nullptr) m_capacity = capacity;
}

ByteRing::~ByteRing() { freeMemory(m_data); }

int32_t ByteRing::held() const {
  int32_t bytes = m_writeIndex - m_readIndex;
  // The write index has wrapped past the end: with capacity 8, read index 6 and write index 2, -4
  // becomes 4 bytes.
  if (bytes < 0) bytes += m_capacity;
  return bytes;
}

int32_t ByteRing::write(const void* source, int32_t count) {
  // Filling the ring completely would make it look empty, so a write must
  // leave at least one byte free.
  if (count < 0 || count >= m_capacity - held()) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  // With capacity 8, write index 6 and count 5, two bytes go to the end and three to the front.
  const int32_t firstPiece = count < m_capacity - m_writeIndex ? count : m_capacity - m_writeIndex;
  std::memcpy(m_data + m_writeIndex, bytes, static_cast<size_t>(firstPiece));
  std::memcpy(m_data, bytes + firstPiece, static_cast<size_t>(count - firstPiece));
  m_writeIndex += count;
  if (m_writeIndex >= m_capacity) m_writeIndex -= m_capacity;
  return count;
}

int32_t ByteRing::read(void* destination, int32_t count, RingRead mode) {
  if (count < 0) count = 0;
  if (count > held()) count = held();
  // A ring without storage holds 0 bytes, so it returns here before its null block is used.
  if (count == 0) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(destination);
  const int32_t firstPiece = count < m_capacity - m_readIndex ? count : m_capacity - m_readIndex;
  std::memcpy(bytes, m_data + m_readIndex, static_cast<size_t>(firstPiece));
  std::memcpy(bytes + firstPiece, m_data, static_cast<size_t>(count - firstPiece));
  if (mode == RingRead::kConsume) {
    m_readIndex += count;
    if (m_readIndex >= m_capacity) m_readIndex -= m_capacity;
  }
  return count;
}

int32_t ByteRing::peekFrom(int32_t offset, void* destination, int32_t count) const {
  const int32_t available = held() - offset;
  if (offset < 0 || available <= 0 || count <= 0) return 0;
  if (count > available) count = available;
  int32_t start = m_readIndex + offset;
  // offset is below held(), so one subtraction is enough to wrap.
  if (start >= m_capacity) start -= m_capacity;
  uint8_t* bytes = static_cast<uint8_t*>(destination);
  const int32_t firstPiece = count < m_capacity - start ? count : m_capacity - start;
  std::memcpy(bytes, m_data + start, static_cast<size_t>(firstPiece));
  std::memcpy(bytes + firstPiece, m_data, static_cast<size_t>(count - firstPiece));
  return count;
}
