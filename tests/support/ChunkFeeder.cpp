// Chunked delivery of test data.
#include "tests/support/ChunkFeeder.h"

ChunkFeeder::ChunkFeeder(const uint8_t* data, int32_t size, int32_t chunkSize)
    : ChunkFeeder(data, size, {chunkSize}) {}

ChunkFeeder::ChunkFeeder(const uint8_t* data, int32_t size, std::initializer_list<int32_t> chunkSizes)
    : m_data(data), m_size(size), m_sizes(chunkSizes) {
  // Sizes of 0 or less would never finish; they count as one byte.
  if (m_sizes.empty()) m_sizes.push_back(1);
  for (int32_t& s : m_sizes) {
    if (s <= 0) s = 1;
  }
}

bool ChunkFeeder::next(const uint8_t** chunk, int32_t* length) {
  if (m_offset >= m_size) return false;
  int32_t size = m_sizes[m_nextSize];
  m_nextSize = (m_nextSize + 1) % m_sizes.size();
  if (size > m_size - m_offset) size = m_size - m_offset;
  *chunk = m_data + m_offset;
  *length = size;
  m_offset += size;
  return true;
}
