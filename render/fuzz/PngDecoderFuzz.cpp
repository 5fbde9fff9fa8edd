// Fuzz target: the chunked (PNG) decoder on arbitrary bytes.
//
// The input is decoded as it is, and when a chunk's CRC does not match,
// once more with every CRC rewritten: a mutation inside a chunk then
// reaches the inflating, unfiltering and pixel code instead of ending the
// chunks at the mismatch.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/BitmapRecord.h"
#include "render/ChunkedImageDecoder.h"

namespace {

void decode(const uint8_t* data, size_t size) {
  BitmapRecord record;
  record.clear();
  {
    ChunkedImageDecoder decoder(data, static_cast<int32_t>(size), &record);
    if (decoder.readHeader()) (void)decoder.decode();
  }
  record.release();
}

uint32_t big32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Rewrites the CRC of every chunk that lies whole in the data; true when
// one changed.
bool rewriteCrcs(std::vector<uint8_t>& file) {
  bool changed = false;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = big32(&file[at]);
    if (length > file.size() - at - 12) break;
    uint8_t* crcBytes = &file[at + 8 + length];
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &file[at + 4], length + 4));
    if (big32(crcBytes) != crc) {
      for (int i = 0; i < 4; ++i) crcBytes[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
      changed = true;
    }
    at += 12 + length;
  }
  return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  decode(data, size);
  std::vector<uint8_t> repaired(data, data + size);
  if (rewriteCrcs(repaired)) decode(repaired.data(), repaired.size());
  return 0;
}
