// Fuzz target: the dictionary (GIF) decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "render/BitmapRecord.h"
#include "render/DictionaryImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  BitmapRecord record;
  record.clear();
  {
    DictionaryImageDecoder decoder(data, static_cast<int32_t>(size), &record);
    if (decoder.readHeader()) (void)decoder.decodeFirstImage();
  }
  record.release();
  return 0;
}
