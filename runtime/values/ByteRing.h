// ByteRing: a fixed-size ring buffer of bytes with peeking reads.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

// Whether a read takes the bytes out of the ring or only looks at them.
enum class RingRead : uint8_t {
  kPeek,
  kConsume,
};

// Holds at most capacity - 1 bytes, so equal read and write indexes always
// mean empty.
class ByteRing : public EngineObject {
 public:
  // Allocates capacity bytes. When that fails (or capacity is not positive)
  // the ring has no storage: capacity() is 0 and every write is refused.
  explicit ByteRing(int32_t capacity);
  ~ByteRing();

  ByteRing(const ByteRing&) = delete;
  ByteRing& operator=(const ByteRing&) = delete;

  // Copies count bytes in at the write index, wrapping at the end of the
  // data. All or nothing: returns count, or 0 (and writes nothing) when
  // count is not below the free room (capacity - held) or is negative.
  [[nodiscard]] int32_t write(const void* source, int32_t count);

  // Copies up to count bytes out from the read index, wrapping at the end;
  // the read index advances only for kConsume. Returns the bytes copied.
  int32_t read(void* destination, int32_t count, RingRead mode);
  // Copies up to count bytes that start offset bytes after the read index,
  // leaving them in the ring. Returns the bytes copied (0 for a negative
  // offset or one at or past the bytes held).
  int32_t peekFrom(int32_t offset, void* destination, int32_t count) const;

  int32_t held() const;
  int32_t capacity() const { return m_capacity; }
  int32_t readIndex() const { return m_readIndex; }
  int32_t writeIndex() const { return m_writeIndex; }

 private:
  uint8_t* m_data = nullptr;  //!< allocMemory block of m_capacity bytes
  int32_t m_writeIndex = 0;   //!< offset of the next byte written, 0..capacity - 1
  int32_t m_readIndex = 0;    //!< offset of the next byte read, 0..capacity - 1
  int32_t m_capacity = 0;     //!< bytes of m_data
};
