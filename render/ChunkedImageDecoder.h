// The chunked (PNG) image decoder: chunks, inflate, row filters, passes and pixels.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

struct BitmapRecord;

// Decodes a PNG image in memory into a format 5 bitmap record. The decoder
// keeps its own chunk rules: a chunk whose CRC does not match
// ends the chunks and the image decodes from what was inflated so far;
// unknown chunks, critical or not, are skipped.
class ChunkedImageDecoder : public EngineObject {
 public:
  ChunkedImageDecoder(const uint8_t* data, int32_t size, BitmapRecord* target);
  ~ChunkedImageDecoder() = default;
  ChunkedImageDecoder(const ChunkedImageDecoder&) = delete;
  ChunkedImageDecoder& operator=(const ChunkedImageDecoder&) = delete;

  // The signature and the IHDR chunk; false for anything this decoder does
  // not take (sizes beyond 2,879 included).
  [[nodiscard]] bool readHeader();
  // The remaining chunks, then the pixels into the target when it has none
  // yet. Call after readHeader succeeded.
  [[nodiscard]] bool decode();

  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }

  // The largest width and height taken.
  static constexpr int32_t kMaxSide = 2879;

 private:
  struct PassGeometry {
    int32_t rowBytes = 0;  // including the filter byte
    int32_t rows = 0;
    int32_t columns = 0;
  };

  // The data length of the next chunk with the position left at its data,
  // or -1 at the end of the chunks (IEND, a CRC mismatch, a chunk that does
  // not fit).
  int32_t readChunk(uint32_t* type);
  PassGeometry passGeometry(int pass) const;
  [[nodiscard]] bool readPalette(const uint8_t* data, int32_t length);
  [[nodiscard]] bool readTransparency(const uint8_t* data, int32_t length);
  [[nodiscard]] bool readGamma(const uint8_t* data, int32_t length);
  [[nodiscard]] bool drawPasses(uint8_t* inflated);
  // Undoes the row's filter; previous is the row above (zeros for a pass's
  // first row). False for an unknown filter.
  [[nodiscard]] bool unfilterRow(uint8_t* row, const uint8_t* previous, int32_t rowBytes) const;
  // The colours (0xAARRGGBB, straight) of one row's samples.
  void rowColours(const uint8_t* row, int32_t columns, uint32_t* out) const;
  // The same for whole 8-bit RGBA rows without key or gamma, straight from
  // the samples; false when the image is not of that kind.
  [[nodiscard]] bool storeRgbaRow(const uint8_t* row, int32_t columns, int32_t passRow);
  // Colour key, gamma and premultiplication of one colour.
  uint32_t finishedPixel(uint32_t colour) const;
  // Stores a row of the current pass at its place in the target; pixels
  // outside the target are dropped.
  void storeRow(const uint32_t* colours, int32_t columns, int32_t passRow);

  BitmapRecord* m_target;
  int32_t m_position = 0;
  int32_t m_size;
  const uint8_t* m_data;
  uint32_t m_colourKey = 0;  // 0 for none, else 0xFF000000 | key red, green, blue
  int32_t m_hasAlpha = 0;
  int32_t m_interlace = 0;  // interlace method; while drawing, the pass (1..7) or 0
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_colourType = 0;
  int32_t m_bitDepth = 0;
  int32_t m_bytesPerPixel = 0;  // of the filters: whole bytes, at least 1
  int32_t m_paletteSeen = 0;
  uint32_t m_palette[256] = {};  // 0xAARRGGBB
  uint8_t m_gamma[256] = {};  // in use once its last entry is non-zero
  const uint8_t* m_header = nullptr;  // the 13 IHDR bytes
};
