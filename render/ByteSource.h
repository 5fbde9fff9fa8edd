// ByteSource: a bounded run of input bytes that the DCT decoder reads from the front.
#pragma once

#include <cstdint>
#include <cstring>

// The decoder's input never reaches past the run it was given: the caller
// bounds the run by its own buffer (for a movie tag, the end of the tag),
// and a negative size or a null run reads as empty.
class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const uint8_t* data, int32_t size) : m_data(data), m_size(data != nullptr && size > 0 ? size : 0) {}

  int32_t remaining() const { return m_size - m_position; }
  int32_t position() const { return m_position; }

  // Copies up to count bytes (fewer at the end of the run) and returns how
  // many were copied; 0 at the end or for a count of 0 or less.
  int32_t read(uint8_t* destination, int32_t count) {
    int32_t taken = count < remaining() ? count : remaining();
    if (taken <= 0) return 0;
    std::memcpy(destination, m_data + m_position, static_cast<size_t>(taken));
    m_position += taken;
    return taken;
  }

 private:
  const uint8_t* m_data = nullptr;
  int32_t m_size = 0;      //!< bytes in the run
  int32_t m_position = 0;  //!< bytes read so far
};
