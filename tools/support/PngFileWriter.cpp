// PngFileWriter: the rows go to packed RGB, then to libpng's simplified writer.
#include "tools/support/PngFileWriter.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

PngWriteResult writePngFile(const char* path, const uint8_t* first, int32_t width, int32_t height,
                            ptrdiff_t rowStep) {
  if (path == nullptr || first == nullptr || width <= 0 || height <= 0) return PngWriteResult::kBadImage;
  // Rows carry no padding, so a width of 5 takes 15 bytes, which the zero stride passed to libpng
  // below relies on.
  const size_t packedRow = static_cast<size_t>(width) * 3;
  auto* packed = static_cast<uint8_t*>(std::malloc(packedRow * static_cast<size_t>(height)));
  if (packed == nullptr) return PngWriteResult::kNoMemory;
  for (int32_t y = 0; y < height; ++y) {
    // The step is signed: with a rowStep of -16, row 2 starts 32 bytes before first, so bottom-up
    // pixels still come out top row first.
    const uint8_t* in = first + rowStep * y;
    uint8_t* out = packed + packedRow * static_cast<size_t>(y);
    for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  png_image image;
  // libpng requires its opaque pointer to start out null.
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The first 0 keeps the samples at 8 bits; the result is held so that packed is freed after a
  // failed write too.
  const int written = png_image_write_to_file(&image, path, 0, packed, 0, nullptr);
  png_image_free(&image);
  std::free(packed);
  return written != 0 ? PngWriteResult::kWritten : PngWriteResult::kWriteFailed;
}

const char* pngWriteResultText(PngWriteResult result) {
  switch (result) {
    case PngWriteResult::kWritten: return "written";
    case PngWriteResult::kBadImage: return "no image to write";
    case PngWriteResult::kNoMemory: return "out of memory";
    case PngWriteResult::kWriteFailed: return "the file could not be written";
  }
  return "unknown result";
}
