// The shared body of the solid span writers, parameterised by how the middle words are stored.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/FillNode.h"
#include "render/RowFunctions.h"

namespace solid_span {

// Stores count copies of a 32-bit word from p on.
using WordFill = void (*)(uint8_t* p, uint32_t word, int32_t count);
// Stores count copies of three bytes from p on.
using TripleFill = void (*)(uint8_t* p, const uint8_t bytes[3], int32_t count);

inline void mergeWord(uint8_t* p, uint32_t word, uint32_t mask) {
  uint32_t old;
  std::memcpy(&old, p, 4);
  uint32_t merged = (old & ~mask) | (word & mask);
  std::memcpy(p, &merged, 4);
}

// The mask, in memory byte order, of pixels first..end - 1 of a 32-bit word
// of Bits-bit pixels. Pixel 0 is the highest bits of byte 0, so the mask is
// drawn most significant bit first and byte-swapped into load order.
template <int Bits>
inline uint32_t pixelMask(int32_t first, int32_t end) {
  constexpr int32_t perWord = 32 / Bits;
  uint32_t from = 0xFFFFFFFFu >> (first * Bits);
  uint32_t beyond = end >= perWord ? 0 : 0xFFFFFFFFu >> (end * Bits);
  return __builtin_bswap32(from & ~beyond);
}

template <int Bits>
inline void writeIndexed(FillNode& fill, int32_t x0, int32_t x1, WordFill fillWords) {
  if (x1 <= x0) return;
  const RowContext& row = *fill.rasterizer;
  constexpr int32_t perWord = 32 / Bits;
  uint32_t pattern = solidPatternWord(fill, row.rowY + row.ditherOriginY);
  int32_t first = x0 + row.xOffset, end = x1 + row.xOffset;
  assert(first >= 0 && "spans start inside the row");
  int32_t firstWord = first / perWord, lastWord = (end - 1) / perWord;
  uint8_t* words = row.rowPointer;
  int32_t head = first - firstWord * perWord, tail = end - lastWord * perWord;
  if (firstWord == lastWord) {
    mergeWord(words + 4 * static_cast<ptrdiff_t>(firstWord), pattern, pixelMask<Bits>(head, tail));
    return;
  }
  mergeWord(words + 4 * static_cast<ptrdiff_t>(firstWord), pattern, pixelMask<Bits>(head, perWord));
  fillWords(words + 4 * static_cast<ptrdiff_t>(firstWord + 1), pattern, lastWord - firstWord - 1);
  mergeWord(words + 4 * static_cast<ptrdiff_t>(lastWord), pattern, pixelMask<Bits>(0, tail));
}

inline void write16(FillNode& fill, int32_t x0, int32_t x1, WordFill fillWords) {
  if (x1 <= x0) return;
  const RowContext& row = *fill.rasterizer;
  uint16_t value = static_cast<uint16_t>(solidPackedValue(fill));
  int32_t column = x0 + row.xOffset, end = x1 + row.xOffset;
  uint8_t* p = row.rowPointer + 2 * static_cast<ptrdiff_t>(column);
  if ((column & 1) != 0) {
    std::memcpy(p, &value, 2);
    p += 2, ++column;
  }
  int32_t pairs = (end - column) / 2;
  fillWords(p, static_cast<uint32_t>(value) * 0x10001u, pairs);
  if (column + 2 * pairs < end) std::memcpy(p + 4 * static_cast<ptrdiff_t>(pairs), &value, 2);
}

// count 32-bit words one at a time: the scalar fill and the vector fill's tail.
inline void fillWordsByWord(uint8_t* p, uint32_t word, int32_t count) {
  for (int32_t i = 0; i < count; ++i) std::memcpy(p + 4 * static_cast<ptrdiff_t>(i), &word, 4);
}

// count 3-byte pixels one at a time: the scalar fill and the vector
// fill's tail.
inline void fillTriplesByByte(uint8_t* p, const uint8_t bytes[3], int32_t count) {
  for (int32_t i = 0; i < count; ++i, p += 3) {
    p[0] = bytes[0];
    p[1] = bytes[1];
    p[2] = bytes[2];
  }
}

inline void write24(FillNode& fill, int32_t x0, int32_t x1, TripleFill fillTriples) {
  if (x1 <= x0) return;
  const RowContext& row = *fill.rasterizer;
  uint32_t value = solidPackedValue(fill);
  const uint8_t bytes[3] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16)};
  fillTriples(row.rowPointer + 3 * static_cast<ptrdiff_t>(x0 + row.xOffset), bytes, x1 - x0);
}

inline void write32(FillNode& fill, int32_t x0, int32_t x1, WordFill fillWords) {
  if (x1 <= x0) return;
  const RowContext& row = *fill.rasterizer;
  fillWords(row.rowPointer + 4 * static_cast<ptrdiff_t>(x0 + row.xOffset), solidPackedValue(fill), x1 - x0);
}

}  // namespace solid_span
