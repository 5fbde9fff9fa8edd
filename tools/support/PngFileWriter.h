// PngFileWriter: writes 32-bit pixel rows to an 8-bit RGB PNG file through
// libpng, for the tools that save what the engine drew.
#pragma once

#include <cstddef>
#include <cstdint>

enum class PngWriteResult : uint8_t {
  kWritten,
  kBadImage,      //!< no pixels, or a side of 0 or less
  kNoMemory,
  kWriteFailed,   //!< the file could not be made or written
};

// Writes width x height pixels whose rows start rowStep bytes apart (negative
// for bottom-up buffers, first points at the top row); each pixel is four
// bytes b, g, r and one the file leaves out.
[[nodiscard]] PngWriteResult writePngFile(const char* path, const uint8_t* first, int32_t width, int32_t height,
                                          ptrdiff_t rowStep);

// A fixed text for a result.
const char* pngWriteResultText(PngWriteResult result);
