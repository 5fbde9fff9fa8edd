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

// The premultiplication the decoders apply to straight colour: each colour
// channel x alpha / 256, truncated; alpha 0 gives 0.
inline uint32_t premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return 0;
  if (a < 255) {
    r = r * a / 256;
    g = g * a / 256;
    b = b * a / 256;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

struct RecordGuard {
  BitmapRecord record;
  RecordGuard() { record.clear(); }
  ~RecordGuard() { record.release(); }
};

}  // namespace decoder_test
