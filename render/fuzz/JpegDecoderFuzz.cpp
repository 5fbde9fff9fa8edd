// Fuzz target: the DCT (JPEG) decoder glue on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    // A failed decode leaves no bitmap of unwritten rows behind.
    if (decoder.begin(&reader) && !decoder.decode(&record) && record.hasPixels()) std::abort();
  }
  record.release();
  return 0;
}
