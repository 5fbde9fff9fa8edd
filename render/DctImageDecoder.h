// The DCT (JPEG) image decoder: glue around the JPEG library.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

class ByteSource;
struct BitmapRecord;

// Reads JPEG data from a byte source into a format 5 bitmap record. The
// library's errors come back as false returns; nothing is printed. The
// library allocates its own working memory (it offers no allocation hooks).
class DctImageDecoder : public EngineObject {
 public:
  DctImageDecoder();
  ~DctImageDecoder();
  DctImageDecoder(const DctImageDecoder&) = delete;
  DctImageDecoder& operator=(const DctImageDecoder&) = delete;

  // Creates the decompressor over the source and reads the header without
  // requiring an image: a stream of tables alone is accepted.
  [[nodiscard]] bool begin(ByteSource* source);
  // Points the decompressor at another source (images that use tables
  // read by begin from another tag).
  void setSource(ByteSource* source);
  // Begins on a stream of tables and then reads images from image. An
  // image header inside the tables' stream is dropped, so that whatever
  // image comes next is read from its own source.
  [[nodiscard]] bool beginWithTables(ByteSource* tables, ByteSource* image);
  // Decodes the image into the target, allocating its pixels when it has
  // none. A library error before the last row is written releases the
  // target's pixels and fails; one while the library reads what follows
  // the last row keeps the complete image and succeeds.
  [[nodiscard]] bool decode(BitmapRecord* target);
  int32_t imageWidth() const;
  int32_t imageHeight() const;
  // Releases the decompressor and everything it allocated.
  void release();

  // The library's records, kept out of this header; opaque to callers.
  struct State;

 private:
  State* m_state;
};
