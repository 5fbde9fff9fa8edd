// Fuzz target: the dictionary (GIF) decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "render/BitmapRecord.h"
#include "render/DictionaryImageDecoder.h"

namespace {

// Images whose logical screen is larger than this are only read up to
// their header: the whole screen is filled before any frame is drawn, so a
// mutated size of thousands of rows makes one input cost tens of
// milliseconds without reaching any code that a small screen does not.
constexpr int64_t kMaxDecodedPixels = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  BitmapRecord record;
  record.clear();
  {
    DictionaryImageDecoder decoder(data, static_cast<int32_t>(size), &record);
    if (decoder.readHeader() && int64_t{decoder.screenWidth()} * decoder.screenHeight() <= kMaxDecodedPixels) {
      (void)decoder.decodeFirstImage();
    }
  }
  record.release();
  return 0;
}
