// Hands a byte sequence over in chunks of chosen sizes, so that progressive
// readers can be tested over every split point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Chunk sizes repeat cyclically: {1} gives one byte at a time, {3, 3, 2}
// gives 3, 3, 2, 3, 3, 2, ... The last chunk is cut at the end of the data.
class ChunkFeeder {
 public:
  ChunkFeeder(const uint8_t* data, int32_t size, int32_t chunkSize);
  ChunkFeeder(const uint8_t* data, int32_t size, std::initializer_list<int32_t> chunkSizes);

  // The next chunk, or false when everything has been handed over.
  [[nodiscard]] bool next(const uint8_t** chunk, int32_t* length);
  int32_t delivered() const { return m_offset; }
  bool isDone() const { return m_offset >= m_size; }

 private:
  const uint8_t* m_data;
  int32_t m_size;
  int32_t m_offset = 0;
  size_t m_nextSize = 0;
  std::vector<int32_t> m_sizes;
};
