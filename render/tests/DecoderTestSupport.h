// Helpers shared by the image decoder tests: reading a decoded bitmap back.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/BitmapRecord.h"

namespace decoder_test {

// The record's pixels as 32-bit words, row by row.
inline std::vector<uint32_t> pixelsOf(BitmapRecord& record) {
  std::vector<uint32_t> out(static_cast<size_t>(record.width) * record.height);
  record.lock();
  for (int32_t y = 0; y < record.height; ++y) {
    std::memcpy(out.data() + static_cast<size_t>(y) * record.width, record.row(y), 4 * static_cast<size_t>(record.width));
  }
  record.unlock();
  return out;
}

// The word a decoder stores for a straight-colour pixel from a reference
// library, by the decoders' contract: a pixel with alpha 0 is 0 whatever its
// colour; an opaque pixel keeps its colour; any other alpha scales each
// colour channel to channel x alpha / 256, rounded down. The oracles of all
// three decoders build their expectations through it.
inline uint32_t premultipliedChannel(uint32_t channel, uint32_t alpha) {
  return alpha == 255 ? channel : channel * alpha / 256;
}
inline uint32_t premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return 0;
  return a << 24 | premultipliedChannel(r, a) << 16 | premultipliedChannel(g, a) << 8 | premultipliedChannel(b, a);
}

struct RecordGuard {
  BitmapRecord record;
  RecordGuard() { record.clear(); }
  ~RecordGuard() { record.release(); }
};

}  // namespace decoder_test
