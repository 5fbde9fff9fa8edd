// The dictionary (GIF) image decoder: header, blocks and the first image's codes.
#include "render/DictionaryImageDecoder.h"

#include <algorithm>
#include <cstring>

#include "render/BitmapRecord.h"

namespace {

// Parses a GIF held in memory front to back through one read position and turns the first image's
// LZW codes into 32-bit pixels. readHeader must run first: it moves the position past the
// signature and sets the screen size and global table that decodeFirstImage relies on. decodeImage
// then prepares the target, and decodeCodes loops: readCode takes a code from the data sub-blocks,
// the code table expands it onto a stack, and emitString writes the stack at a cursor. A failed
// read passes false up the chain.
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr int32_t kMaxCodeBits = 12;
constexpr int32_t kEndOfData = -1;
constexpr int32_t kDataMissing = -2;

// Interlaced rows: four passes of a start row and a step.
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
// An interlaced image 10 rows high arrives as rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7
// and 9.
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

inline int32_t little16(const uint8_t* p) { return p[0] | p[1] << 8; }

}  // namespace

DictionaryImageDecoder::DictionaryImageDecoder(const uint8_t* data, int32_t size, BitmapRecord* target)
    : m_size(size < 0 ? 0 : size), m_data(data), m_target(target) {
  // Cleared so that a corrupt stream that reaches entries it never defined
  // reads zeros rather than stale memory.
  m_work = static_cast<WorkArea*>(allocMemory(sizeof(WorkArea)));
  if (m_work != nullptr) std::memset(m_work, 0, sizeof(WorkArea));
}

DictionaryImageDecoder::~DictionaryImageDecoder() { freeMemory(m_work); }

bool DictionaryImageDecoder::readByte(uint8_t* out) { return readBytes(out, 1); }

// The count is compared with what remains, since adding it to the position could overflow. On
// failure neither the position nor out changes.
bool DictionaryImageDecoder::readBytes(uint8_t* out, int32_t count) {
  if (count > m_size - m_position) return false;
  std::memcpy(out, m_data + m_position, static_cast<size_t>(count));
  m_position += count;
  return true;
}

bool DictionaryImageDecoder::readTable(ColourTable& table, int32_t entries) {
  uint8_t rgb[3];
  for (int32_t i = 0; i < entries; ++i) {
    if (!readBytes(rgb, 3)) return false;
    table.entries[i][0] = rgb[0];
    table.entries[i][1] = rgb[1];
    table.entries[i][2] = rgb[2];
  }
  table.count = entries;
  return true;
}

bool DictionaryImageDecoder::readHeader() {
  uint8_t header[13];
  if (!readBytes(header, 13)) return false;
  if (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0) return false;
  m_screenWidth = static_cast<uint16_t>(little16(header + 6));
  m_screenHeight = static_cast<uint16_t>(little16(header + 8));
  uint8_t flags = header[10];
  m_backgroundIndex = header[11];
  // The three low bits give 2 to 256 entries; 7 yields 2 << 7 = 256, which would not fit a byte.
  // The size is set even when no global table follows. The table then holds zeros, so a frame
  // without a local table is drawn in black.
  m_globalTableSize = static_cast<uint16_t>(2 << (flags & 7));
  if ((flags & 0x80) != 0) return readTable(m_globalTable, m_globalTableSize);
  return true;
}

// A sub-block is a length byte and that many data bytes. The zero length that ends the chain is
// consumed too, which leaves the position on the next block's introducer.
bool DictionaryImageDecoder::skipSubBlocks() {
  for (;;) {
    uint8_t length;
    if (!readByte(&length)) return false;
    if (length == 0) return true;
    if (length > m_size - m_position) return false;
    m_position += length;
  }
}

bool DictionaryImageDecoder::readExtension() {
  uint8_t label;
  if (!readByte(&label)) return false;
  if (label == kGraphicControlLabel) {
    uint8_t size, control[4];
    if (!readByte(&size) || size != 4 || !readBytes(control, 4)) return false;
    // Bit 0 says that the fourth byte names a transparent index. Until one is set, the index is
    // -1, which equals no table entry.
    if ((control[0] & 1) != 0) m_transparentIndex = control[3];
  }
  // After a graphic control block this starts behind its four data bytes, for any other label at
  // the first length byte. Either way it ends behind the terminator.
  return skipSubBlocks();
}

// Extensions are read in a loop so that a graphic control block ahead of the image can set the
// transparent index before decodeImage uses it. Any other introducer, the file's trailer included,
// means that no image was found.
bool DictionaryImageDecoder::decodeFirstImage() {
  if (m_work == nullptr) return false;
  for (;;) {
    uint8_t introducer;
    if (!readByte(&introducer)) return false;
    if (introducer == kExtensionIntroducer) {
      if (!readExtension()) return false;
    } else if (introducer == kImageSeparator) {
      return decodeImage();
    } else {
      return false;
    }
  }
}

bool DictionaryImageDecoder::decodeImage() {
  uint8_t descriptor[9];
  if (!readBytes(descriptor, 9)) return false;
  ImageFrame frame{little16(descriptor), little16(descriptor + 2), little16(descriptor + 4),
                   little16(descriptor + 6), (descriptor[8] & 0x40) != 0, &m_globalTable, m_globalTableSize};
  // A local table directly follows the descriptor and must be read before the code size byte. It
  // replaces the global table for the background as well as for the pixels.
  if ((descriptor[8] & 0x80) != 0) {
    frame.tableSize = 2 << (descriptor[8] & 7);
    if (!readTable(m_localTable, frame.tableSize)) return false;
    frame.table = &m_localTable;
  }
  if (!m_target->hasPixels()) {
    // A target that cannot get pixels is no failure: the codes are still
    // checked and nothing is drawn.
    if (m_target->allocate(static_cast<int32_t>(BitmapFormat::kArgb32), m_screenWidth, m_screenHeight, nullptr,
                           RowAlignment::kNatural))
      m_target->hasAlpha = m_transparentIndex >= 0 ? 1 : 0;
  }
  if (m_target->hasPixels()) {
    m_target->lock();
    m_drawing = m_target->pixels != nullptr;
    if (m_drawing) fillBackground(*frame.table);
  }
  uint8_t minimumCodeSize = 0;
  bool ok = readByte(&minimumCodeSize) && decodeCodes(frame, minimumCodeSize);
  // Runs after a failed decode too, so the lock is balanced and the rows drawn before the error
  // stay in the target.
  if (m_target->hasPixels()) m_target->unlock();
  m_drawing = false;
  return ok;
}

void DictionaryImageDecoder::fillBackground(const ColourTable& table) {
  uint32_t background = 0;
  // A background that is the transparent index fills with 0, fully transparent. The index is a
  // byte and the table has 256 entries, so it stays in bounds even when fewer were read.
  if (m_backgroundIndex != m_transparentIndex) {
    const uint8_t* e = table.entries[m_backgroundIndex];
    background = 0xFF000000u | e[0] << 16 | e[1] << 8 | e[2];
  }
  // A target that came with its own pixels need not have the screen's size, so both limits apply.
  int32_t width = std::min<int32_t>(m_screenWidth, m_target->width);
  int32_t height = std::min<int32_t>(m_screenHeight, m_target->height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = m_target->row(y);
    for (int32_t x = 0; x < width; ++x) std::memcpy(row + 4 * x, &background, 4);
  }
}

int32_t DictionaryImageDecoder::readCode(int32_t codeSize) {
  WorkArea& w = *m_work;
  if (w.bitsLeft >= codeSize) {
    // The whole code lies in the current sub-block: at most three bytes from
    // the one that holds its first bit, all of them before the block's end
    // (but perhaps not before the end of the 255-byte buffer, which the
    // bit-by-bit loop below handles).
    const uint32_t at = w.bitPosition >> 3;
    if (at + 2 < sizeof w.block) {
      // With bitPosition 13 and a 9-bit code, the code starts in byte 1 at bit 5, so the three
      // bytes are shifted right by 5 and masked with 0x1FF. The worst case, 7 skipped bits plus 12
      // code bits, needs 19 of the 24 bits loaded.
      const uint32_t bits = w.block[at] | w.block[at + 1] << 8 | w.block[at + 2] << 16;
      const uint32_t code = bits >> (w.bitPosition & 7) & ((1u << codeSize) - 1);
      w.bitPosition = static_cast<uint16_t>(w.bitPosition + codeSize);
      w.bitsLeft = static_cast<uint16_t>(w.bitsLeft - codeSize);
      return static_cast<int32_t>(code);
    }
  }
  return readCodeAcrossBlocks(codeSize);
}

int32_t DictionaryImageDecoder::readCodeAcrossBlocks(int32_t codeSize) {
  WorkArea& w = *m_work;
  int32_t code = 0;
  // Codes are packed low bit first. If 3 bits of a 9-bit code remain in the block, they become
  // bits 0 to 2 and the next sub-block supplies bits 3 to 8.
  for (int32_t bit = 0; bit < codeSize; ++bit) {
    if (w.bitsLeft == 0) {
      uint8_t length;
      if (!readByte(&length)) return kDataMissing;
      // A terminator in the middle of a code drops the bits gathered so far and counts as the
      // regular end.
      if (length == 0) return kEndOfData;
      if (!readBytes(w.block, length)) return kDataMissing;
      w.bitPosition = 0;
      w.bitsLeft = static_cast<uint16_t>(length * 8);
    }
    code |= (w.block[w.bitPosition >> 3] >> (w.bitPosition & 7) & 1) << bit;
    ++w.bitPosition;
    --w.bitsLeft;
  }
  return code;
}

bool DictionaryImageDecoder::decodeCodes(const ImageFrame& frame, int32_t minimumCodeSize) {
  // Codes wider than 12 bits do not exist: the clear code would lie outside
  // the code table.
  if (minimumCodeSize + 1 > kMaxCodeBits) return false;
  WorkArea& w = *m_work;
  // No bits left makes the first readCode load a sub-block.
  w.bitPosition = 0;
  w.bitsLeft = 0;
  const int32_t clear = 1 << minimumCodeSize, end = clear + 1;
  for (int32_t i = 0; i < clear; ++i) w.suffix[i] = static_cast<uint8_t>(i);
  // For a minimum size of 8, clear is 256, end is 257, the first free entry is 258 and codes start
  // 9 bits wide. A previous equal to clear stands for "no previous string".
  int32_t codeSize = minimumCodeSize + 1, nextFree = clear + 2, previous = clear;
  uint8_t previousFirst = 0;
  Cursor cursor;
  uint32_t colours[256];
  frameColours(frame, colours);
  enterRow(frame, cursor);
  for (;;) {
    int32_t code = readCode(codeSize);
    if (code == kEndOfData) return true;
    if (code == kDataMissing) return false;
    if (code == end) {
      // Whatever follows the end code is read and ignored up to the terminator; data that runs out
      // before it still fails the image.
      for (;;) {
        code = readCode(codeSize);
        if (code == kEndOfData) return true;
        if (code == kDataMissing) return false;
      }
    }
    if (code == clear) {
      codeSize = minimumCodeSize + 1;
      nextFree = clear + 2;
      previous = clear;
      continue;
    }
    int32_t depth = 0, current = code;
    if (code >= nextFree) {
      // The code the encoder is about to define: the previous string plus
      // its own first byte. Without a previous string the data is corrupt.
      if (previous == clear) return false;
      // Pushed first because the stack holds the string backwards. With clear 4, the codes 4, 1, 6
      // reach here at 6: the previous string is "1", so 6 stands for "1 1" and is entered in the
      // table below.
      w.stack[depth++] = previousFirst;
      current = previous;
    }
    while (current >= clear) {
      // Following prefixes yields the string from its last byte to its first, until a root below
      // clear. The depth limit also stops corrupt entries whose prefixes form a loop.
      if (depth >= kMaxCodes || current >= kMaxCodes) return false;
      w.stack[depth++] = w.suffix[current];
      current = w.prefix[current];
    }
    if (depth >= kMaxCodes) return false;
    w.stack[depth++] = w.suffix[current];
    uint8_t first = w.suffix[current];
    // The first code after a clear has nothing to extend, so it adds no entry. Later codes each
    // add the previous string plus the first byte of the current one.
    if (previous != clear) {
      if (nextFree >= kMaxCodes) return false;
      w.prefix[nextFree] = static_cast<uint16_t>(previous);
      w.suffix[nextFree] = first;
      ++nextFree;
      // The width grows as soon as the next free entry needs another bit: at 512 entries, codes go
      // from 9 to 10 bits. At 12 bits it stays.
      if (nextFree == 1 << codeSize && codeSize < kMaxCodeBits) ++codeSize;
    }
    previous = code;
    previousFirst = first;
    emitString(frame, cursor, colours, depth);
  }
}

void DictionaryImageDecoder::frameColours(const ImageFrame& frame, uint32_t* colours) const {
  for (int32_t index = 0; index < 256; ++index) {
    // Indexes beyond the table wrap into it; a table of 256 takes them all.
    const int32_t entry = frame.tableSize != 256 ? index & (frame.tableSize - 1) : index;
    uint32_t pixel = 0;
    // The wrapped index is compared: in a table of 4, index 6 becomes 2 and is transparent if 2
    // is.
    if (entry != m_transparentIndex) {
      const uint8_t* e = frame.table->entries[entry];
      pixel = 0xFF000000u | e[0] << 16 | e[1] << 8 | e[2];
    }
    colours[index] = pixel;
  }
}

void DictionaryImageDecoder::enterRow(const ImageFrame& frame, Cursor& cursor) const {
  cursor.out = nullptr;
  cursor.visibleColumns = 0;
  const int32_t y = frame.top + cursor.row;
  if (!m_drawing || cursor.pass >= 4 || y >= m_screenHeight || y >= m_target->height) return;
  // A frame 20 wide at left 90 on a 100-wide screen shows 10 columns. The result is negative when
  // the frame starts beyond the right edge.
  const int32_t visible = std::min<int32_t>({frame.width, m_screenWidth - frame.left, m_target->width - frame.left});
  if (visible <= 0) return;
  cursor.out = reinterpret_cast<uint32_t*>(m_target->row(y)) + frame.left;
  cursor.visibleColumns = visible;
}

void DictionaryImageDecoder::emitString(const ImageFrame& frame, Cursor& cursor, const uint32_t* colours,
                                        int32_t depth) {
  const uint8_t* stack = m_work->stack;
  // The string lies on the stack last byte first. It is written a row's
  // part at a time: the part of that run inside the logical screen and the
  // target, then the cursor moves past the whole run.
  while (depth > 0) {
    // A width of 0 would make every run 0, and the loop would never end.
    if (frame.width <= 0 || cursor.pass >= 4) return;
    // Five bytes at column 8 of a 10-wide frame split into a run of 2 here and 3 on the next row.
    // Clipped columns still count in the run, so the cursor stays in step with the data.
    const int32_t run = std::min(depth, frame.width - cursor.column);
    const int32_t visible = std::min(run, cursor.visibleColumns - cursor.column);
    if (visible > 0) {
      uint32_t* out = cursor.out + cursor.column;
      for (int32_t i = 0; i < visible; ++i) {
        const uint32_t pixel = colours[stack[depth - 1 - i]];
        std::memcpy(out + i, &pixel, 4);
      }
    }
    depth -= run;
    cursor.column += run;
    if (cursor.column < frame.width) return;
    cursor.column = 0;
    if (!frame.interlaced) {
      ++cursor.row;
    } else {
      cursor.row += kPassStep[cursor.pass];
      // Low images leave passes empty, hence a loop: at height 1, row 8 is out of range, and so
      // are the starts 4, 2 and 1, which takes pass to 4.
      while (cursor.pass < 4 && cursor.row >= frame.height) {
        ++cursor.pass;
        if (cursor.pass < 4) cursor.row = kPassStart[cursor.pass];
      }
    }
    enterRow(frame, cursor);
  }
}
