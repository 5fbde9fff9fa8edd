// window_shot_check: compares a window dump taken through the X server with
// a frame that movieframes drew, and reads colours off the dump.
//
//   window_shot_check size SHOT.xwd              prints "WIDTH HEIGHT"
//   window_shot_check match SHOT.xwd FRAME.png   prints "X Y", where the frame lies in the dump
//   window_shot_check colour SHOT.xwd X Y        prints the pixel as RRGGBB
//
// match succeeds when, at the best placement, at most kMaxDifferingShare of
// the frame's pixels differ in a channel by more than kChannelTolerance;
// otherwise it fails, says by how much, and writes the dump beside itself
// as SHOT.xwd.png.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/support/PngFileWriter.h"
#include "tools/tests/XwdImage.h"

namespace {

// Both pictures come from the same renderer at the same scale and quality;
// the tolerance only absorbs a display that rounds channels on the way.
constexpr int32_t kChannelTolerance = 3;
constexpr double kMaxDifferingShare = 0.002;
// Placements are first judged on every kSampleStep-th pixel of every
// kSampleStep-th row, and given up after kSampleBudget misses.
constexpr int32_t kSampleStep = 4;

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool readFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool readShot(const char* path, Picture* picture) {
  std::vector<uint8_t> bytes;
  if (!readFile(path, &bytes)) {
    std::fprintf(stderr, "window_shot_check: cannot read %s\n", path);
    return false;
  }
  XwdImage image;
  std::string error;
  if (!decodeXwd(bytes, &image, &error)) {
    std::fprintf(stderr, "window_shot_check: %s: %s\n", path, error.c_str());
    return false;
  }
  picture->width = image.width;
  picture->height = image.height;
  picture->pixels = std::move(image.pixels);
  return true;
}

bool readPng(const char* path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "window_shot_check: %s: %s\n", path, image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "window_shot_check: %s: %s\n", path, image.message);
    return false;
  }
  picture->width = static_cast<int32_t>(image.width);
  picture->height = static_cast<int32_t>(image.height);
  picture->pixels.resize(static_cast<size_t>(picture->width) * picture->height);
  for (size_t i = 0; i < picture->pixels.size(); ++i) {
    picture->pixels[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  return true;
}

int32_t channelDifference(uint32_t a, uint32_t b) {
  int32_t worst = 0;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const int32_t difference = std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF));
    if (difference > worst) worst = difference;
  }
  return worst;
}

struct Comparison {
  int64_t differing = 0;
  int32_t worst = 0;
};

// The frame laid on the shot at (left, top), every step-th pixel; stops
// counting past budget.
Comparison compareAt(const Picture& shot, const Picture& frame, int32_t left, int32_t top, int32_t step,
                     int64_t budget) {
  Comparison result;
  for (int32_t y = 0; y < frame.height; y += step) {
    for (int32_t x = 0; x < frame.width; x += step) {
      const int32_t difference = channelDifference(shot.at(left + x, top + y), frame.at(x, y));
      if (difference > result.worst) result.worst = difference;
      if (difference > kChannelTolerance && ++result.differing > budget) return result;
    }
  }
  return result;
}

void writeShotBeside(const char* shotPath, const Picture& shot) {
  const std::string path = std::string(shotPath) + ".png";
  // The writer takes b, g, r and a spare byte per pixel: the words' bytes
  // in memory.
  const PngWriteResult result =
      writePngFile(path.c_str(), reinterpret_cast<const uint8_t*>(shot.pixels.data()), shot.width, shot.height,
                   static_cast<ptrdiff_t>(shot.width) * 4);
  if (result == PngWriteResult::kWritten) std::fprintf(stderr, "window_shot_check: the window is in %s\n", path.c_str());
}

int match(const char* shotPath, const char* framePath) {
  Picture shot;
  Picture frame;
  if (!readShot(shotPath, &shot) || !readPng(framePath, &frame)) return 2;
  if (frame.width > shot.width || frame.height > shot.height) {
    std::fprintf(stderr, "window_shot_check: the frame (%d x %d) is larger than the window (%d x %d)\n", frame.width,
                 frame.height, shot.width, shot.height);
    writeShotBeside(shotPath, shot);
    return 1;
  }
  const int64_t area = static_cast<int64_t>(frame.width) * frame.height;
  const auto allowed = static_cast<int64_t>(static_cast<double>(area) * kMaxDifferingShare);
  const int64_t samples = static_cast<int64_t>((frame.width + kSampleStep - 1) / kSampleStep) *
                          ((frame.height + kSampleStep - 1) / kSampleStep);
  int64_t bestMisses = samples + 1;
  int32_t bestLeft = 0;
  int32_t bestTop = 0;
  for (int32_t top = 0; top + frame.height <= shot.height; ++top) {
    for (int32_t left = 0; left + frame.width <= shot.width; ++left) {
      const Comparison sampled = compareAt(shot, frame, left, top, kSampleStep, bestMisses);
      if (sampled.differing < bestMisses) {
        bestMisses = sampled.differing;
        bestLeft = left;
        bestTop = top;
      }
    }
  }
  const Comparison full = compareAt(shot, frame, bestLeft, bestTop, 1, area);
  if (full.differing > allowed) {
    std::fprintf(stderr,
                 "window_shot_check: at its best place (%d, %d) the frame differs from the window in %lld of %lld "
                 "pixels (at most %lld allowed), by up to %d in a channel\n",
                 bestLeft, bestTop, static_cast<long long>(full.differing), static_cast<long long>(area),
                 static_cast<long long>(allowed), full.worst);
    writeShotBeside(shotPath, shot);
    return 1;
  }
  std::printf("%d %d\n", bestLeft, bestTop);
  return 0;
}

bool parseCoordinate(const char* text, int32_t* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

int colour(const char* shotPath, const char* xText, const char* yText) {
  Picture shot;
  if (!readShot(shotPath, &shot)) return 2;
  int32_t x = 0;
  int32_t y = 0;
  if (!parseCoordinate(xText, &x) || !parseCoordinate(yText, &y) || x >= shot.width || y >= shot.height) {
    std::fprintf(stderr, "window_shot_check: (%s, %s) is not a point of the %d x %d window\n", xText, yText,
                 shot.width, shot.height);
    return 2;
  }
  std::printf("%06X\n", shot.at(x, y));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "size") == 0) {
    Picture shot;
    if (!readShot(argv[2], &shot)) return 2;
    std::printf("%d %d\n", shot.width, shot.height);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "match") == 0) return match(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "colour") == 0) return colour(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: window_shot_check size SHOT.xwd | match SHOT.xwd FRAME.png | colour SHOT.xwd X Y\n");
  return 64;
}
