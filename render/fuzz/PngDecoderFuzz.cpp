// Fuzz target: the chunked (PNG) decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "render/BitmapRecord.h"
#include "render/ChunkedImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  BitmapRecord record;
  record.clear();
  {
    ChunkedImageDecoder decoder(data, static_cast<int32_t>(size), &record);
    if (decoder.readHeader()) (void)decoder.decode();
  }
  record.release();
  return 0;
}
