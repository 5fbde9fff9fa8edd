// Fuzz target: the DCT (JPEG) decoder glue on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "render/BitmapRecord.h"
#include "render/ByteSource.h"
#include "render/DctImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  ByteSource reader(data, static_cast<int32_t>(size));
  BitmapRecord record;
  record.clear();
  {
    DctImageDecoder decoder;
    if (decoder.begin(&reader)) (void)decoder.decode(&record);
  }
  record.release();
  return 0;
}
