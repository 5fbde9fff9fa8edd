// Movies whose one shape fills its whole stage with a bitmap of one bitmap
// tag, and the image each should show, decoded by the reference libraries
// (libpng, giflib, libjpeg): a test that includes this links them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "render/tests/TestImageWriters.h"
#include "tests/support/ImageOracles.h"
#include "tests/support/MovieBuilder.h"

namespace bitmap_tag_movies {

using Bytes = std::vector<uint8_t>;

inline constexpr int32_t kTwips = 20;
inline constexpr uint16_t kBitmapId = 1;
inline constexpr uint16_t kShapeId = 2;
// Clipped and not smoothed: one bitmap pixel per screen pixel at scale 20.
inline constexpr uint8_t kClippedSharpFill = 0x43;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> words;  // premultiplied 0xAARRGGBB, row by row
};

// The movie: a white stage of the image's size, the bitmap tags, and a
// rectangle filled with the bitmap at one pixel per pixel.
// laterFrames, when given, adds frames after the first.
inline ByteVector movieOf(const Image& image, const std::function<void(MovieBuilder&)>& bitmapTags,
                   const std::function<void(MovieBuilder&)>& laterFrames = {}) {
  MovieBuilder movie(8, IntRect{0, image.width * kTwips, 0, image.height * kTwips});
  movie.backgroundColour(0xFFFFFF);
  bitmapTags(movie);
  ShapeBuilder shape;
  const int fill = shape.addBitmapFill(kClippedSharpFill, kBitmapId,
                                       Matrix2D::makeFixed(kTwips << 16, 0, 0, kTwips << 16, 0, 0));
  shape.setFill0(fill);
  shape.rectangle(IntRect{0, image.width * kTwips, 0, image.height * kTwips});
  movie.defineShape(2, kShapeId, shape);
  movie.placeObject(kShapeId, 1, Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 0, 0));
  movie.showFrame();
  if (laterFrames) laterFrames(movie);
  return movie.build();
}

inline ByteVector body(uint16_t id, const Bytes& rest) {
  RecordWriter out;
  out.u16(id);
  out.bytes(rest);
  return out.bytes();
}

inline Bytes deflated(const Bytes& data) { return deflateBytes(data.data(), static_cast<int32_t>(data.size())); }

struct Case {
  const char* name;
  Image image;
  std::function<void(MovieBuilder&)> tags;
  int tolerance;  // blending over the background rounds, JPEG settings round
};

inline std::vector<Case> cases() {
  std::vector<Case> out;
  constexpr int kWidth = 24, kHeight = 16;
  {
    // 32-bit opaque rows: A, R, G, B per pixel.
    Image image{kWidth, kHeight, {}};
    Bytes rows;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const uint8_t r = static_cast<uint8_t>(i * 7), g = static_cast<uint8_t>(i * 13 + 40), b = static_cast<uint8_t>(255 - i);
      rows.insert(rows.end(), {0xFF, r, g, b});
      image.words.push_back(0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b);
    }
    RecordWriter head;
    head.u8(5);
    head.u16(kWidth);
    head.u16(kHeight);
    Bytes rest = head.bytes();
    const Bytes packed = deflated(rows);
    rest.insert(rest.end(), packed.begin(), packed.end());
    out.push_back({"lossless 32-bit", image, [rest](MovieBuilder& m) { m.tag(20, body(kBitmapId, rest), TagHeaderForm::kLong); }, 1});
  }
  {
    // 8-bit indexes into a palette with alpha (premultiplied colours).
    const uint8_t palette[4][4] = {{200, 0, 0, 255}, {0, 100, 0, 128}, {0, 0, 0, 0}, {60, 60, 120, 200}};
    Image image{kWidth, kHeight, {}};
    Bytes data;
    for (const auto& c : palette) data.insert(data.end(), c, c + 4);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int index = (x / 3 + y) % 4;
        data.push_back(static_cast<uint8_t>(index));
        const uint8_t* c = palette[index];
        image.words.push_back(uint32_t{c[3]} << 24 | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2]);
      }
    }
    RecordWriter head;
    head.u8(3);
    head.u16(kWidth);
    head.u16(kHeight);
    head.u8(3);
    Bytes rest = head.bytes();
    const Bytes packed = deflated(data);
    rest.insert(rest.end(), packed.begin(), packed.end());
    out.push_back({"lossless palette with alpha", image,
                   [rest](MovieBuilder& m) { m.tag(36, body(kBitmapId, rest), TagHeaderForm::kLong); }, 2});
  }
  {
    // Palette rows of 1, 2 and 4 bits a pixel, packed here from the
    // indexes the image is drawn with, the leftmost pixel in the high bits
    // and each row padded to whole 32-bit words.
    const struct {
      const char* name;
      int bits;
      int32_t tag;
    } packed[] = {{"lossless 1-bit palette", 1, 20},
                  {"lossless 2-bit palette with alpha", 2, 36},
                  {"lossless 4-bit palette", 4, 20}};
    for (const auto& p : packed) {
      const int colours = 1 << p.bits;
      const int colourBytes = p.tag == 36 ? 4 : 3;
      Bytes data;
      std::vector<uint32_t> words;
      for (int i = 0; i < colours; ++i) {
        const uint8_t a = p.tag == 36 ? static_cast<uint8_t>(255 - i * 50) : 255;
        const uint8_t r = std::min<uint8_t>(static_cast<uint8_t>(i * 37 + 20), a);
        const uint8_t g = std::min<uint8_t>(static_cast<uint8_t>(200 - i * 11), a);
        const uint8_t b = std::min<uint8_t>(static_cast<uint8_t>(i * 60), a);
        const uint8_t colour[4] = {r, g, b, a};
        data.insert(data.end(), colour, colour + colourBytes);
        words.push_back(uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b);
      }
      Image image{kWidth, kHeight, {}};
      const int stride = (kWidth * p.bits + 31) / 32 * 4;
      for (int y = 0; y < kHeight; ++y) {
        Bytes row(static_cast<size_t>(stride), 0);
        for (int x = 0; x < kWidth; ++x) {
          const int index = (x * 3 + y * 5 + x / 4) % colours;
          const int bit = x * p.bits;
          row[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(index << (8 - p.bits - bit % 8));
          image.words.push_back(words[static_cast<size_t>(index)]);
        }
        data.insert(data.end(), row.begin(), row.end());
      }
      RecordWriter head;
      head.u8(static_cast<uint32_t>(p.bits == 1 ? 0 : p.bits == 2 ? 1 : 2));
      head.u16(kWidth);
      head.u16(kHeight);
      head.u8(static_cast<uint32_t>(colours - 1));
      Bytes rest = head.bytes();
      const Bytes deflatedData = deflated(data);
      rest.insert(rest.end(), deflatedData.begin(), deflatedData.end());
      const int32_t tag = p.tag;
      out.push_back({p.name, image, [rest, tag](MovieBuilder& m) { m.tag(tag, body(kBitmapId, rest), TagHeaderForm::kLong); },
                     2});
    }
  }
  auto imageCase = [&out](const char* name, const Bytes& file, decltype(&image_oracles::pngOracle) oracle, int tolerance) {
    Image image;
    image.words = oracle(file, &image.width, &image.height);
    out.push_back({name, image, [file](MovieBuilder& m) { m.tag(21, body(kBitmapId, file), TagHeaderForm::kLong); },
                   tolerance});
  };
  test_images::ImageLayout png;
  png.width = kWidth;
  png.height = kHeight;
  png.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  png.seed = 4;
  imageCase("PNG", test_images::writePng(png), image_oracles::pngOracle, 2);
  test_images::GifLayout gif;
  gif.screenWidth = gif.width = kWidth;
  gif.screenHeight = gif.height = kHeight;
  gif.transparent = 2;
  gif.seed = 3;
  imageCase("GIF", test_images::writeGif(gif), image_oracles::gifOracle, 1);
  const Bytes jpeg = test_images::compressImage(kWidth, kHeight, test_images::JpegLayout::kColour420).image;
  imageCase("JPEG", jpeg, image_oracles::jpegOracle, 3);
  {
    // The JPEG with an alpha plane: colours clamped to each pixel's alpha.
    Image image;
    image.words = image_oracles::jpegOracle(jpeg, &image.width, &image.height);
    Bytes alpha;
    for (size_t i = 0; i < image.words.size(); ++i) {
      const uint32_t a = static_cast<uint32_t>((i * 37) & 0xFF);
      alpha.push_back(static_cast<uint8_t>(a));
      uint32_t word = a << 24;
      for (int shift = 0; shift < 24; shift += 8) word |= std::min((image.words[i] >> shift) & 0xFF, a) << shift;
      image.words[i] = word;
    }
    RecordWriter rest;
    rest.u32(static_cast<uint32_t>(jpeg.size()));
    rest.bytes(jpeg);
    rest.bytes(deflated(alpha));
    const Bytes tagRest = rest.bytes();
    out.push_back({"JPEG with an alpha plane", image,
                   [tagRest](MovieBuilder& m) { m.tag(35, body(kBitmapId, tagRest), TagHeaderForm::kLong); }, 3});
  }
  {
    // The oldest JPEG tag and the movie's tables.
    const test_images::Compressed split =
        test_images::compressImage(kWidth, kHeight, test_images::JpegLayout::kColour444, true);
    Bytes whole(split.tables.begin(), split.tables.end() - 2);
    whole.insert(whole.end(), split.image.begin() + 2, split.image.end());
    Image image;
    image.words = image_oracles::jpegOracle(whole, &image.width, &image.height);
    out.push_back({"JPEG with the movie's tables", image,
                   [split](MovieBuilder& m) {
                     m.tag(8, split.tables);
                     m.tag(6, body(kBitmapId, split.image), TagHeaderForm::kLong);
                   },
                   3});
  }
  return out;
}


// The red, green and blue a pixel of the image shows over a white stage.
inline void overWhite(uint32_t word, uint8_t* rgb) {
  const int alpha = static_cast<int>(word >> 24);
  for (int k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>(((word >> (8 * (2 - k))) & 0xFF) + 255 - alpha);
}

}  // namespace bitmap_tag_movies
