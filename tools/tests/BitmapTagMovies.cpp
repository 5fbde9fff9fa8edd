// The bitmap-tag movies for movieframes: "write DIR" writes one movie per
// bitmap tag with the image it should show; "check DIR" compares the first
// frame movieframes saved for each with that image.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/BitmapTagMovies.h"

namespace {

using bitmap_tag_movies::Bytes;

// Closing flushes buffered bytes and can itself fail, so fclose runs first, even after a short
// write, and both results must be good.
bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Appends to out without clearing it. True means only that the file opened; check() judges the
// content by its size or by decoding it.
bool readFile(const std::string& path, Bytes* out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->insert(out->end(), buffer, buffer + got);
  std::fclose(file);
  return true;
}

// write() and check() both build their paths from this index, so cases() must keep the same order
// between the two runs. Case 3 gives bitmap-3.pmv and bitmap-3.expected, with its frame in the
// directory bitmap-3.
std::string movieName(size_t index) { return "bitmap-" + std::to_string(index); }

// The expected frame: width, height and tolerance as bytes of 16 bits, then
// the red, green and blue of each pixel over the white stage.
int write(const std::string& directory) {
  const auto cases = bitmap_tag_movies::cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const ByteVector movie = bitmap_tag_movies::movieOf(c.image, c.tags);
    // Low byte first: a width of 300 becomes 44, 1. The tolerance's high byte is fixed at 0, so a
    // tolerance has to stay within 255.
    Bytes expected = {static_cast<uint8_t>(c.image.width), static_cast<uint8_t>(c.image.width >> 8),
                      static_cast<uint8_t>(c.image.height), static_cast<uint8_t>(c.image.height >> 8),
                      static_cast<uint8_t>(c.tolerance), 0};
    for (uint32_t word : c.image.words) {
      uint8_t rgb[3];
      bitmap_tag_movies::overWhite(word, rgb);
      expected.insert(expected.end(), rgb, rgb + 3);
    }
    const std::string base = directory + "/" + movieName(i);
    if (!writeFile(base + ".pmv", movie.data(), movie.size()) ||
        !writeFile(base + ".expected", expected.data(), expected.size())) {
      std::fprintf(stderr, "cannot write %s\n", base.c_str());
      return 1;
    }
  }
  return 0;
}

// A failed case is counted and the loop goes on, so one run reports each bad case; write() instead
// stops at its first error.
int check(const std::string& directory) {
  const size_t count = bitmap_tag_movies::cases().size();
  int failures = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::string base = directory + "/" + movieName(i);
    Bytes expected, frame;
    if (!readFile(base + ".expected", &expected) || expected.size() < 6 ||
        !readFile(base + "/frame-0001.png", &frame)) {
      std::fprintf(stderr, "%s: the expected image or the frame is missing\n", base.c_str());
      ++failures;
      continue;
    }
    const int width = expected[0] | expected[1] << 8, height = expected[2] | expected[3] << 8;
    const int tolerance = expected[4];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Bytes rgb;
    if (png_image_begin_read_from_memory(&image, frame.data(), frame.size())) {
      // Set after the begin call, which fills in the file's own format; PNG_IMAGE_SIZE then gives
      // three bytes a pixel.
      image.format = PNG_FORMAT_RGB;
      rgb.resize(PNG_IMAGE_SIZE(image));
      // Emptying rgb makes a failed decode end at the size test below.
      if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    }
    // Equal sizes also keep the index 6 + k in range: a 2 x 2 frame has 12 colour bytes against 18
    // in the expected file.
    if (static_cast<int>(image.width) != width || static_cast<int>(image.height) != height ||
        rgb.size() + 6 != expected.size()) {
      std::fprintf(stderr, "%s: the frame is %u x %u, not %d x %d\n", base.c_str(), image.width, image.height, width,
                   height);
      ++failures;
      continue;
    }
    int largest = 0;
    // Bytes promote to int, so 250 against 255 gives -5 and then 5; the worst single channel
    // counts, not a sum.
    for (size_t k = 0; k < rgb.size(); ++k) largest = std::max(largest, std::abs(rgb[k] - expected[6 + k]));
    if (largest > tolerance) {
      std::fprintf(stderr, "%s (%s): a channel differs by %d, more than %d\n", base.c_str(),
                   bitmap_tag_movies::cases()[i].name, largest, tolerance);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return write(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check(argv[2]);
  std::fprintf(stderr, "usage: movieframes_bitmaps write|check DIR\n");
  return 2;
}
