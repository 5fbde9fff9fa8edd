// The dictionary (GIF) image decoder: header, blocks and the first image's codes.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

struct BitmapRecord;

// Decodes the first image of a GIF file in memory into a format 5 bitmap
// record of the logical screen's size. Its code table is strict: an entry
// that would be added past the 4,096th fails the decoding.
class DictionaryImageDecoder : public EngineObject {
 public:
  DictionaryImageDecoder(const uint8_t* data, int32_t size, BitmapRecord* target);
  virtual ~DictionaryImageDecoder();
  DictionaryImageDecoder(const DictionaryImageDecoder&) = delete;
  DictionaryImageDecoder& operator=(const DictionaryImageDecoder&) = delete;

  // The signature, the logical screen and the global colour table.
  [[nodiscard]] bool readHeader();
  // The blocks up to and including the first image.
  [[nodiscard]] bool decodeFirstImage();

  int32_t screenWidth() const { return m_screenWidth; }
  int32_t screenHeight() const { return m_screenHeight; }

  static constexpr int32_t kMaxCodes = 4096;

 private:
  struct ColourTable {
    int32_t count = 0;
    uint8_t entries[256][4] = {};  // red, green, blue, unused
  };
  // The code table, the output stack and the sub-block being read.
  struct WorkArea {
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];
    uint8_t stack[kMaxCodes + 1];
    uint8_t block[255];
    uint16_t bitPosition;  // in the current sub-block
    uint16_t bitsLeft;     // in the current sub-block
  };
  struct ImageFrame {
    int32_t left, top, width, height;
    bool interlaced;
    const ColourTable* table;
    int32_t tableSize;
  };
  struct Cursor {
    int32_t column = 0;  // within the frame
    int32_t row = 0;     // within the frame
    int32_t pass = 0;    // interlace pass 0..3, then 4 when done
    // The target pixel of the frame's column 0 in this row, and how many of
    // the row's columns from there lie inside the logical screen and the
    // target; null and 0 when none does or nothing is drawn.
    uint32_t* out = nullptr;
    int32_t visibleColumns = 0;
  };

  [[nodiscard]] bool readByte(uint8_t* out);
  [[nodiscard]] bool readBytes(uint8_t* out, int32_t count);
  [[nodiscard]] bool readTable(ColourTable& table, int32_t entries);
  [[nodiscard]] bool skipSubBlocks();
  [[nodiscard]] bool readExtension();
  [[nodiscard]] bool decodeImage();
  [[nodiscard]] bool decodeCodes(const ImageFrame& frame, int32_t minimumCodeSize);
  // The next code: 0.. on success, -1 at the end of the data sub-blocks, -2
  // when the data runs out.
  int32_t readCode(int32_t codeSize);
  // The same, a bit at a time, for codes that cross into the next sub-block.
  int32_t readCodeAcrossBlocks(int32_t codeSize);
  void fillBackground(const ColourTable& table);
  // The pixel of every byte value in the frame: masked into the frame's
  // table, 0 for the transparent index, else opaque.
  void frameColours(const ImageFrame& frame, uint32_t* colours) const;
  // Writes the string of depth bytes on the stack at the cursor, and moves
  // the cursor on; pixels outside the logical screen or the target are
  // dropped.
  void emitString(const ImageFrame& frame, Cursor& cursor, const uint32_t* colours, int32_t depth);
  // Points the cursor's output at its row.
  void enterRow(const ImageFrame& frame, Cursor& cursor) const;

  int32_t m_position = 0;
  int32_t m_size;
  const uint8_t* m_data;
  BitmapRecord* m_target;
  WorkArea* m_work = nullptr;
  uint16_t m_screenWidth = 0;
  uint16_t m_screenHeight = 0;
  uint8_t m_backgroundIndex = 0;
  uint16_t m_globalTableSize = 0;
  int32_t m_transparentIndex = -1;
  ColourTable m_globalTable;
  ColourTable m_localTable;
  bool m_drawing = false;  // the target is locked and receives pixels
};
