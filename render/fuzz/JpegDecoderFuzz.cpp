// Fuzz target: the DCT (JPEG) decoder glue on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/BitmapRecord.h"
#include "render/ByteSource.h"
#include "render/DctImageDecoder.h"

namespace {

// Images larger than this are only read up to their header. The library
// turns even a broken stream into every row of the size its header claims,
// so a mutated size of thousands of rows makes one input cost tens of
// milliseconds without reaching any code that a small image does not.
constexpr int64_t kMaxDecodedPixels = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  ByteSource reader(data, static_cast<int32_t>(size));
  BitmapRecord record;
  record.clear();
  {
    DctImageDecoder decoder;
    // A failed decode leaves no bitmap of unwritten rows behind.
    if (decoder.begin(&reader) &&
        int64_t{decoder.imageWidth()} * decoder.imageHeight() <= kMaxDecodedPixels &&
        !decoder.decode(&record) && record.hasPixels()) {
      std::abort();
    }
  }
  record.release();
  return 0;
}
