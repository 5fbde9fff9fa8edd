// Encoding 32-bit window pixels as PNG: stored zlib blocks, so that no
// compression library is needed.
#include "winplatform/os/PngEncoder.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Works a byte at a time through a 256-entry table, built on the first call. The value is inverted
// on entry and exit, so passing an earlier result as `crc` continues that checksum over further
// bytes.
uint32_t crc32Of(const uint8_t* bytes, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> made{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Exactly four characters of `type` are copied. The length field counts the data alone, while the
// checksum covers type and data, so `start` is taken only after the length is written.
void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBigEndian(out, crc32Of(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks: no compression, so no library is needed.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
  // A stored block gives its length in 16 bits, so longer data is split: 70000 bytes become blocks
  // of 65535 and 4465.
  constexpr size_t kLargestStoredBlock = 65535;
  std::vector<uint8_t> out{0x78, 0x01};
  size_t at = 0;
  // The body runs at least once, so empty input still gets the final block that a stream must end
  // with.
  do {
    size_t length = std::min(kLargestStoredBlock, raw.size() - at);
    bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    // The length is followed by its ones' complement, both low byte first: 4465 (0x1171) is
    // written as 71 11 8E EE.
    out.push_back(static_cast<uint8_t>(~length));
    out.push_back(static_cast<uint8_t>(~length >> 8));
    out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  // The checksum's sums are reduced once per run of bytes that cannot
  // overflow 32 bits (5552 is the longest such run), not once per byte:
  // printed pages are tens of megabytes.
  constexpr uint32_t kAdlerModulus = 65521;
  constexpr size_t kLongestUnreducedRun = 5552;
  uint32_t a = 1;
  uint32_t b = 0;
  for (size_t start = 0; start < raw.size(); start += kLongestUnreducedRun) {
    const size_t end = std::min(raw.size(), start + kLongestUnreducedRun);
    for (size_t i = start; i < end; ++i) {
      a += raw[i];
      b += a;
    }
    a %= kAdlerModulus;
    b %= kAdlerModulus;
  }
  // Both sums are below 65521 here, so each fits its 16-bit half; empty input gives 1.
  putBigEndian(out, b << 16 | a);
  return out;
}

}  // namespace

std::vector<uint8_t> encodePng(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride) {
  // Each row is a filter byte plus three bytes per pixel, so a width of 2 takes 7 bytes. Width and
  // height must not be negative, as the casts would turn them into huge sizes.
  const size_t rowBytes = 1 + 3 * static_cast<size_t>(width);
  std::vector<uint8_t> raw(static_cast<size_t>(height) * rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = raw.data() + static_cast<size_t>(y) * rowBytes;
    *row++ = 0;  // no filter
    // The stride counts pixels, not bytes, and may exceed the width; the extra pixels are skipped.
    const uint32_t* source = pixels + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t rgb = source[x];
      *row++ = static_cast<uint8_t>(rgb >> 16);
      *row++ = static_cast<uint8_t>(rgb >> 8);
      *row++ = static_cast<uint8_t>(rgb);
    }
  }
  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBigEndian(header, static_cast<uint32_t>(width));
  putBigEndian(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", storedZlib(raw));
  putChunk(out, "IEND", {});
  return out;
}
