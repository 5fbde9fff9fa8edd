// The writer of movie data in memory: little-endian integers, tags whose
// header is filled in when they close, and bit-packed records.
#pragma once

#include <cstdint>

#include "base/IntRect.h"

// Header form of a tag: 2 bytes (bodies below 63 bytes) or 6 bytes.
enum class TagForm {
  kShort,
  kLong,
};

// Which way a horizontal-or-vertical straight edge runs.
enum class EdgeAxis {
  kHorizontal,
  kVertical,
};

// Every write first asks for room and silently writes nothing when memory
// is exhausted; the result is then a shorter, damaged movie that readers
// reject where it breaks.
class MovieWriter {
 public:
  MovieWriter() = default;
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;
  MovieWriter(MovieWriter&& other) noexcept;
  MovieWriter& operator=(MovieWriter&& other) noexcept;

  // True when n more bytes fit, growing the buffer when needed.
  [[nodiscard]] bool ensureRoom(int32_t n);

  void writeU8(uint32_t value);
  void writeU16(uint32_t value);
  void writeU32(uint32_t value);
  void writeBytes(const void* bytes, int32_t count);

  // Writes a placeholder header for the tag; closeTag fills it in. The
  // caller picks the short form only for bodies below 63 bytes.
  void openTag(int32_t code, TagForm form);
  void closeTag();
  bool hasOpenTag() const { return m_openTagStart >= 0; }

  // A bit-packed record starts and ends on a byte boundary.
  void beginBits();
  void endBits();
  // The low n bits of value, most significant first (n from 1 to 32).
  void writeBits(uint32_t value, int32_t n);

  // A whole rectangle record, with at least 15 bits per value.
  void writeRect(const IntRect& rect);
  // One straight-edge shape record inside a bit-packed shape; delta is not 0.
  void writeStraightEdge(int32_t delta, EdgeAxis axis);
  // A matrix record scaling by 20 on both axes: bitmap pixels to twips.
  void writeBitmapFillMatrix();

  const uint8_t* data() const { return m_buffer; }
  uint8_t* mutableData() { return m_buffer; }
  int32_t length() const { return m_length; }
  int32_t capacity() const { return m_capacity; }
  int32_t freeBits() const { return m_freeBits; }

  // Hands the buffer to the caller (who frees it with freeMemory) and
  // leaves the writer empty.
  [[nodiscard]] uint8_t* releaseBuffer();

 private:
  void appendByte(uint32_t value);

  int32_t m_freeBits = 8;        // free bits in m_pendingByte; 8: nothing pending
  uint32_t m_pendingByte = 0;    // the partly filled byte, bits from the top
  uint8_t* m_buffer = nullptr;   // owned, from allocMemory
  int32_t m_length = 0;          // bytes written
  int32_t m_capacity = 0;        // bytes allocated
  int16_t m_openTagCode = 0;
  int32_t m_openTagStart = -1;   // offset of the open tag's header, -1 when none
  TagForm m_openTagForm = TagForm::kShort;
};
