// XwdImage: reads the window dumps that the X server's xwd tool writes.
#include "tools/tests/XwdImage.h"

namespace {

// The header: 25 big-endian 32-bit words, then the window's name up to
// header_size bytes, then ncolors colour records of 12 bytes, then the rows.
constexpr size_t kHeaderWords = 25;
constexpr size_t kColourRecordBytes = 12;
constexpr uint32_t kFileVersion = 7;
constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kLeastSignificantFirst = 0;
// Dumps bigger than this are refused rather than allocated.
constexpr uint32_t kMaxSide = 16384;

// Each value is the index of a 32-bit header word, so field n starts at byte 4 * n: kBitsPerPixel,
// 11, is at byte 44. The words missing from the list are not looked at.
enum Field : size_t {
  kHeaderSize = 0,
  kVersion = 1,
  kPixmapFormat = 2,
  kPixmapWidth = 4,
  kPixmapHeight = 5,
  kByteOrder = 7,
  kBitsPerPixel = 11,
  kBytesPerLine = 12,
  kRedMask = 14,
  kGreenMask = 15,
  kBlueMask = 16,
  kColourCount = 19,
};

// Header words are big-endian whatever kByteOrder says; that field governs only the pixels, which
// go through readPixel.
uint32_t bigEndianWord(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The channel a mask selects, widened or narrowed to 8 bits.
uint32_t channel(uint32_t pixel, uint32_t mask) {
  // Without this return the loop below would find no set bit to stop at.
  if (mask == 0) return 0;
  int32_t shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // For the mask 0x07E0 the shift is 5, the field 0x3F and its width 6 bits.
  const uint32_t field = mask >> shift;
  int32_t bits = 0;
  while (bits < 32 && ((field >> bits) & 1) != 0) ++bits;
  // With the mask 0xF800 the pixel 0x8410 gives 16 of a possible 31, which stretches to 16 * 255 /
  // 31 = 131. A 10-bit field instead loses its two lowest bits, so 1023 becomes 255.
  const uint32_t value = (pixel & mask) >> shift;
  if (bits >= 8) return value >> (bits - 8);
  // A narrow field is stretched, so that its largest value gives 255.
  return value * 255 / ((1u << bits) - 1);
}

// Builds the pixel byte by byte, so 3-byte pixels and unaligned rows need no special case. The
// bytes 10 84 read least first give 0x8410, most first 0x1084.
uint32_t readPixel(const uint8_t* at, uint32_t bytes, bool leastFirst) {
  uint32_t pixel = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t byte = at[i];
    pixel |= leastFirst ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
  }
  return pixel;
}

bool fail(std::string* error, const char* reason) {
  if (error != nullptr) *error = reason;
  return false;
}

}  // namespace

// The image is written only after every check has passed, so a refused dump leaves it as it was.
// The caller must pass a real image, while error may be null.
bool decodeXwd(const std::vector<uint8_t>& file, XwdImage* image, std::string* error) {
  if (file.size() < kHeaderWords * 4) return fail(error, "the dump is shorter than its header");
  uint32_t header[kHeaderWords];
  for (size_t i = 0; i < kHeaderWords; ++i) header[i] = bigEndianWord(file.data() + 4 * i);
  if (header[kVersion] != kFileVersion) return fail(error, "not a version 7 window dump");
  if (header[kPixmapFormat] != kZPixmap) return fail(error, "the dump is not a Z pixmap");
  const uint32_t width = header[kPixmapWidth];
  const uint32_t height = header[kPixmapHeight];
  const uint32_t bitsPerPixel = header[kBitsPerPixel];
  const uint32_t bytesPerLine = header[kBytesPerLine];
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return fail(error, "bad dump size");
  if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    return fail(error, "the dump's pixels are not 16, 24 or 32 bits");
  }
  const uint32_t bytesPerPixel = bitsPerPixel / 8;
  if (bytesPerLine < uint64_t{width} * bytesPerPixel) return fail(error, "the dump's rows are shorter than its width");
  if (header[kRedMask] == 0 || header[kGreenMask] == 0 || header[kBlueMask] == 0) {
    return fail(error, "the dump is not true colour");
  }
  // The sums are made in 64 bits because the header's counts are unchecked: 0x20000000 colour
  // records take 0x180000000 bytes, which would wrap in 32 bits and slip past the size test.
  const uint64_t rowsAt = uint64_t{header[kHeaderSize]} + uint64_t{header[kColourCount]} * kColourRecordBytes;
  const uint64_t end = rowsAt + uint64_t{bytesPerLine} * height;
  // Bytes after the last row are accepted.
  if (header[kHeaderSize] < kHeaderWords * 4 || end > file.size()) return fail(error, "the dump ends early");
  const bool leastFirst = header[kByteOrder] == kLeastSignificantFirst;
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->pixels.assign(static_cast<size_t>(width) * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are stepped by bytesPerLine, not by width, which skips their padding.
    const uint8_t* row = file.data() + rowsAt + uint64_t{bytesPerLine} * y;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t pixel = readPixel(row + uint64_t{x} * bytesPerPixel, bytesPerPixel, leastFirst);
      image->pixels[static_cast<size_t>(y) * width + x] = channel(pixel, header[kRedMask]) << 16 |
                                                          channel(pixel, header[kGreenMask]) << 8 |
                                                          channel(pixel, header[kBlueMask]);
    }
  }
  return true;
}
