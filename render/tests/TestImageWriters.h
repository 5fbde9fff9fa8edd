// Writers of the decoder tests' images through the reference libraries
// (libpng, giflib, libjpeg): the tests' corpora and the fuzzers' seeds.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

namespace test_images {

using Bytes = std::vector<uint8_t>;

// ---- PNG, written by libpng --------------------------------------------------

struct ImageLayout {
  int width = 1;
  int height = 1;
  int colourType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  int interlace = PNG_INTERLACE_NONE;
  int filters = PNG_ALL_FILTERS;  // libpng's adaptive choice unless one is forced
  // What this adds depends on the colour type: palette images get a table of alphas, grey and RGB
  // images a colour key, and the types with their own alpha channel ignore it.
  bool transparency = false;
  size_t idatBytes = 8192;  // the compression buffer: smaller splits IDAT
  int compressionLevel = -1;  // zlib's default; 0 stores the rows as they are
  uint32_t seed = 1;
};

// Every (colour type, depth) pair the format allows.
inline constexpr int kPngColourDepths[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                              {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

// Calls visit with the layout of every pair, every (width, height) of
// sizes, both interlace methods and, where the colour type has no alpha of
// its own, with and without a transparency chunk; the seeds count from 1.
// Returns the seed after the last one given.
template <size_t N, typename Visit>
uint32_t forEachPngLayout(const int (&sizes)[N][2], Visit&& visit) {
  // For each size the 11 pairs without alpha give 2 x 2 layouts and the 4 pairs with alpha give 2,
  // so 52 in all; two sizes use the seeds 1 to 104 and return 105.
  uint32_t seed = 1;
  for (const auto& pair : kPngColourDepths) {
    for (const auto& size : sizes) {
      for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
        for (bool transparency : {false, true}) {
          if (transparency && (pair[0] == PNG_COLOR_TYPE_GRAY_ALPHA || pair[0] == PNG_COLOR_TYPE_RGB_ALPHA)) continue;
          ImageLayout layout;
          layout.colourType = pair[0];
          layout.depth = pair[1];
          layout.width = size[0];
          layout.height = size[1];
          layout.interlace = interlace;
          layout.transparency = transparency;
          layout.seed = seed++;
          visit(layout);
        }
      }
    }
  }
  return seed;
}

// Grey and palette images both take the default: a palette index is a single sample per pixel.
inline int channelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// libpng's write callback; the io pointer is the Bytes given to png_set_write_fn, which must
// outlive the writer.
inline void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// A vector has nothing to flush, but a null flush callback would select libpng's own, which treats
// the io pointer as a FILE.
inline void flushNothing(png_structp) {}

// Random raw rows; for a colour key of 16-bit samples, any pixel whose high
// bytes equal the key's becomes the key itself, because the decoder compares
// samples reduced to 8 bits while libpng compares whole samples.
inline Bytes writePng(const ImageLayout& layout) {
  std::mt19937 random(layout.seed);
  int channels = channelsOf(layout.colourType);
  // Pixels are packed and each row is rounded up to whole bytes: 5 pixels of 2 bits are 10 bits,
  // so (10 + 7) / 8 = 2 bytes.
  size_t rowBytes = (static_cast<size_t>(layout.width) * layout.depth * channels + 7) / 8;
  std::vector<Bytes> rows(layout.height, Bytes(rowBytes));
  for (auto& row : rows)
    for (auto& b : row) b = static_cast<uint8_t>(random());
  png_color_16 key{};
  bool keyed = layout.transparency && (layout.colourType == PNG_COLOR_TYPE_GRAY || layout.colourType == PNG_COLOR_TYPE_RGB);
  if (keyed) {
    // The key is a sample value that occurs in the image.
    const Bytes& row = rows[layout.height / 2];
    int sampleMax = (1 << layout.depth) - 1;
    if (layout.colourType == PNG_COLOR_TYPE_GRAY) {
      // The key is the first pixel of the middle row. 16-bit samples are stored high byte first,
      // and below 8 bits the leftmost pixel is in the high bits: at depth 2 a first byte of 0xB4
      // gives 0xB4 >> 6 = 2.
      key.gray = static_cast<png_uint_16>(layout.depth == 16 ? (row[0] << 8 | row[1]) : layout.depth == 8 ? row[0] : (row[0] >> (8 - layout.depth)) & sampleMax);
    } else if (layout.depth == 8) {
      key.red = row[0], key.green = row[1], key.blue = row[2];
    } else {
      key.red = static_cast<png_uint_16>(row[0] << 8 | row[1]);
      key.green = static_cast<png_uint_16>(row[2] << 8 | row[3]);
      key.blue = static_cast<png_uint_16>(row[4] << 8 | row[5]);
    }
    if (layout.depth == 16) {
      int samples = layout.colourType == PNG_COLOR_TYPE_GRAY ? 1 : 3;
      // For grey only the first entry is read, as samples is 1.
      uint16_t keySamples[3] = {layout.colourType == PNG_COLOR_TYPE_GRAY ? key.gray : key.red, key.green, key.blue};
      for (auto& r : rows) {
        for (int x = 0; x < layout.width; ++x) {
          uint8_t* p = r.data() + static_cast<size_t>(x) * 2 * samples;
          bool same = true;
          // Only high bytes are compared: with a grey key of 0x1234 the pixel 0x12FF matches and
          // is rewritten to 0x1234, while 0x1334 stays as it is.
          for (int s = 0; s < samples; ++s) same = same && p[2 * s] == keySamples[s] >> 8;
          if (same)
            for (int s = 0; s < samples; ++s) p[2 * s] = keySamples[s] >> 8, p[2 * s + 1] = keySamples[s] & 255;
        }
      }
    }
  }
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error callback was given, so libpng reports an error by jumping back here; the caller sees
  // a failure as an empty result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_compression_buffer_size(png, layout.idatBytes);
  if (layout.compressionLevel >= 0) png_set_compression_level(png, layout.compressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, layout.filters);
  png_set_IHDR(png, info, layout.width, layout.height, layout.depth, layout.colourType, layout.interlace,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  std::vector<png_color> palette;
  Bytes alphas;
  if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
    // With 2^depth entries every random index in the rows is in range: depth 2 has indices 0 to 3
    // and 4 entries.
    palette.resize(1u << layout.depth);
    for (auto& c : palette) c = png_color{static_cast<png_byte>(random()), static_cast<png_byte>(random()), static_cast<png_byte>(random())};
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (layout.transparency) {
      // Palettes of more than three colours leave their last three without an alpha, which PNG
      // defines as opaque: 16 colours get 13 alphas, 4 get 1, and 2 get 2.
      alphas.resize(palette.size() > 3 ? palette.size() - 3 : palette.size());
      for (auto& a : alphas) a = static_cast<uint8_t>(random() % 3 == 0 ? 255 : random());
      // Entry 0 is made fully transparent whatever was drawn for it.
      if (!alphas.empty()) alphas[0] = 0;
      png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
  } else if (keyed) {
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  // Writes the chunks that come before the image data, so the palette and transparency must be set
  // by now.
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  // Takes the complete rows even for Adam7; libpng makes the passes itself.
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- GIF, written by giflib --------------------------------------------------

struct GifLayout {
  int screenWidth = 8;
  int screenHeight = 8;
  int globalColours = 4;  // 0 for no global table
  int localColours = 0;   // 0 for none
  int left = 0, top = 0, width = 8, height = 8;
  bool interlaced = false;
  // An index into the colour table; a negative value writes no graphics control extension.
  int transparent = -1;
  int background = 0;
  // The second frame has the same rectangle, table and transparent index, but newly drawn pixels.
  bool secondFrame = false;
  uint32_t seed = 1;
};

// giflib compares the returned count with the length it asked for, so the full length reports
// success.
inline int appendOutput(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// giflib copies the entries, and the caller frees the map. The count must be a power of two from 2
// to 256, or the result is null.
inline ColorMapObject* randomMap(int colours, std::mt19937& random) {
  std::vector<GifColorType> entries(colours);
  for (auto& e : entries) e = GifColorType{static_cast<GifByteType>(random()), static_cast<GifByteType>(random()), static_cast<GifByteType>(random())};
  return GifMakeMapObject(colours, entries.data());
}

inline Bytes writeGif(const GifLayout& layout) {
  std::mt19937 random(layout.seed);
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendOutput, &error);
  // The version goes out with the screen descriptor, so it is chosen first; graphics control
  // extensions need GIF89.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = layout.globalColours ? randomMap(layout.globalColours, random) : nullptr;
  ColorMapObject* local = layout.localColours ? randomMap(layout.localColours, random) : nullptr;
  EGifPutScreenDesc(gif, layout.screenWidth, layout.screenHeight, 8, layout.background, global);
  for (int frame = 0; frame < (layout.secondFrame ? 2 : 1); ++frame) {
    // A graphics control extension applies to the image after it, so it is written before each
    // frame's descriptor.
    if (layout.transparent >= 0) {
      GraphicsControlBlock control{};
      control.TransparentColor = layout.transparent;
      GifByteType extension[4];
      EGifGCBToExtension(&control, extension);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    EGifPutImageDesc(gif, layout.left, layout.top, layout.width, layout.height, layout.interlaced, local);
    // A local table replaces the global one for its frame, so it sets the index range. One of the
    // two counts must be nonzero, since it is the divisor below.
    int colours = layout.localColours ? layout.localColours : layout.globalColours;
    std::vector<std::vector<GifPixelType>> rows(layout.height, std::vector<GifPixelType>(layout.width));
    for (auto& row : rows)
      for (auto& p : row) p = static_cast<GifPixelType>(random() % (random() % 4 == 0 ? 2 : colours));
    // Interlaced files hold their rows in pass order.
    std::vector<int> order;
    if (layout.interlaced) {
      // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < layout.height; y += step[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < layout.height; ++y) order.push_back(y);
    }
    for (int y : order) EGifPutLine(gif, rows[y].data(), layout.width);
  }
  // Closing writes the trailer into out and frees gif.
  EGifCloseFile(gif, &error);
  // giflib wrote from its own copies, so both maps are still owned here; a null map is accepted.
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

// ---- JPEG, compressed by libjpeg ---------------------------------------------

enum class JpegLayout { kColour420, kColour444, kGrey, kProgressive, kCmyk, kRestarts };

// An abbreviated image can be decoded only after its tables have been read; otherwise tables is
// empty and image stands alone.
struct Compressed {
  Bytes tables;  // only for abbreviated output
  Bytes image;
};

// Takes over a buffer that jpeg_mem_dest's destination allocated with malloc, hence free.
inline Bytes takeBuffer(unsigned char* buffer, unsigned long size) {
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// A smooth test picture with some noise, compressed by the library.
inline Compressed compressImage(int width, int height, JpegLayout layout, bool abbreviated = false) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager must be in place before the compressor is created. The standard one ends the
  // process on a fatal error, so there is no failure result.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  info.image_width = width;
  info.image_height = height;
  int components = layout == JpegLayout::kGrey ? 1 : layout == JpegLayout::kCmyk ? 4 : 3;
  info.input_components = components;
  info.in_color_space = layout == JpegLayout::kGrey ? JCS_GRAYSCALE : layout == JpegLayout::kCmyk ? JCS_CMYK : JCS_RGB;
  // The defaults follow from in_color_space, so that is set before, and every change to quality,
  // sampling or progression comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  // The defaults for RGB input halve the chroma both ways, which is what kColour420 keeps; factors
  // of 1 throughout give all components full resolution.
  if (layout == JpegLayout::kColour444)
    for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (layout == JpegLayout::kProgressive) jpeg_simple_progression(&info);
  if (layout == JpegLayout::kRestarts) info.restart_in_rows = 1;
  Compressed out;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (abbreviated) {
    jpeg_mem_dest(&info, &buffer, &size);
    jpeg_write_tables(&info);
    out.tables = takeBuffer(buffer, size);
    // takeBuffer has freed the old buffer; null and 0 make the next jpeg_mem_dest allocate a new
    // one rather than reuse it.
    buffer = nullptr;
    size = 0;
  }
  jpeg_mem_dest(&info, &buffer, &size);
  // FALSE leaves out the tables that jpeg_write_tables has already marked as sent.
  jpeg_start_compress(&info, abbreviated ? FALSE : TRUE);
  // The seed depends on the size alone, so layouts with equal component counts compress the same
  // picture.
  std::mt19937 random(width * 31 + height);
  std::vector<uint8_t> row(static_cast<size_t>(width) * components);
  while (info.next_scanline < info.image_height) {
    int y = static_cast<int>(info.next_scanline);
    // Sums wrap at 256: x 30, y 10, c 1 give 210 + 30 + 60 = 300, stored as 44 when the noise is
    // 0.
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) row[x * components + c] = static_cast<uint8_t>((x * 7 + y * 3 + c * 60 + random() % 16) & 255);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  // Finishing flushes the last data and sets the final buffer and size, so the buffer is taken
  // only afterwards; destroying the compressor does not free it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.image = takeBuffer(buffer, size);
  return out;
}

}  // namespace test_images
