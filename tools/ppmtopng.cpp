// ppmtopng: turns a binary PPM image (the headless player's window
// snapshots) into a PNG file.
//
//   ppmtopng INPUT.ppm OUTPUT.png
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/support/PngFileWriter.h"

namespace {

// Sides beyond this are damage, not a window.
constexpr int kMaxSide = 16384;

// The next number of the header, skipping blanks and comment lines.
[[nodiscard]] bool readHeaderNumber(FILE* file, int* out) {
  int c = std::fgetc(file);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::fgetc(file);
    }
    c = std::fgetc(file);
  }
  long value = 0;
  int digits = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (++digits > 6) return false;
    c = std::fgetc(file);
  }
  if (digits == 0) return false;
  // One blank ends the number; after the last one the pixels start.
  if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ppmtopng INPUT.ppm OUTPUT.png\n");
    return 64;
  }
  FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 65;
  }
  char magic[2] = {0, 0};
  int width = 0;
  int height = 0;
  int maximum = 0;
  const bool header = std::fread(magic, 1, 2, file) == 2 && std::memcmp(magic, "P6", 2) == 0 &&
                      readHeaderNumber(file, &width) && readHeaderNumber(file, &height) &&
                      readHeaderNumber(file, &maximum);
  if (!header || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || maximum != 255) {
    std::fprintf(stderr, "ppmtopng: %s is not a binary PPM image with 8-bit channels\n", argv[1]);
    std::fclose(file);
    return 65;
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> rgb(pixels * 3);
  const bool complete = std::fread(rgb.data(), 1, rgb.size(), file) == rgb.size();
  std::fclose(file);
  if (!complete) {
    std::fprintf(stderr, "ppmtopng: %s ends before its last pixel\n", argv[1]);
    return 65;
  }
  std::vector<uint8_t> bgrx(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    bgrx[i * 4 + 0] = rgb[i * 3 + 2];
    bgrx[i * 4 + 1] = rgb[i * 3 + 1];
    bgrx[i * 4 + 2] = rgb[i * 3 + 0];
    bgrx[i * 4 + 3] = 0;
  }
  const PngWriteResult result = writePngFile(argv[2], bgrx.data(), width, height, static_cast<ptrdiff_t>(width) * 4);
  if (result != PngWriteResult::kWritten) {
    std::fprintf(stderr, "ppmtopng: %s: %s\n", argv[2], pngWriteResultText(result));
    return 73;
  }
  return 0;
}
