// Reference decodings of PNG, GIF and JPEG files by libpng, giflib and
// libjpeg, as the words a decoded bitmap holds: premultiplied 0xAARRGGBB.
// Header-only: a test that includes it links the three libraries.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <setjmp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace image_oracles {

using Bytes = std::vector<uint8_t>;

// Truncating division by 256 would turn an opaque 255 into 254, so full alpha returns the channel
// untouched. Below that, channel 200 at alpha 128 gives 200 * 128 / 256 = 100.
inline uint8_t premultipliedChannel(uint32_t channel, uint32_t alpha) {
  return static_cast<uint8_t>(alpha == 255 ? channel : channel * alpha / 256);
}

// Decodes through libpng's simplified API to straight RGBA, then premultiplies each pixel: 200,
// 100, 50 at alpha 128 becomes 0x80643219. An empty result means failure, and width and height are
// then left unwritten.
inline std::vector<uint32_t> pngOracle(const Bytes& file, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> out;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return out;
  // Has to be set between the two read calls: the first fills in the file's own format, and both
  // PNG_IMAGE_SIZE and the conversion go by this field.
  image.format = PNG_FORMAT_RGBA;
  Bytes rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return out;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const uint32_t a = rgba[i + 3];
    out.push_back(a == 0 ? 0
                         : a << 24 | uint32_t{premultipliedChannel(rgba[i], a)} << 16 |
                               uint32_t{premultipliedChannel(rgba[i + 1], a)} << 8 | premultipliedChannel(rgba[i + 2], a));
  }
  return out;
}

struct GifInput {
  const Bytes* data;
  size_t position;
};

// The read callback for giflib, which finds the GifInput through UserData. The count is cut to the
// bytes remaining, so position never passes the end, and a truncated file shows up as a short
// read.
inline int readGif(GifFileType* gif, GifByteType* out, int count) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(count), input->data->size() - input->position);
  std::memcpy(out, input->data->data() + input->position, n);
  input->position += n;
  return static_cast<int>(n);
}

// Renders only the first image, on a canvas of the logical screen's size filled with the
// background colour. An empty result means the file could not be opened or read.
inline std::vector<uint32_t> gifOracle(const Bytes& file, int* width, int* height) {
  GifInput input{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, readGif, &error);
  std::vector<uint32_t> out;
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) return out;
  GraphicsControlBlock control{};
  // Stays in force when the image has no graphics control block. A zeroed field would make palette
  // index 0 transparent.
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &control);
  const SavedImage& image = gif->SavedImages[0];
  // The image's own palette takes precedence over the screen's.
  const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
  auto colour = [&](int index) -> uint32_t {
    if (index == control.TransparentColor) return 0;
    const GifColorType& c = map->Colors[index];
    return 0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
  };
  *width = gif->SWidth;
  *height = gif->SHeight;
  out.assign(static_cast<size_t>(*width) * *height, colour(gif->SBackGroundColor));
  const GifImageDesc& d = image.ImageDesc;
  // Pixels beyond the right or bottom edge of the screen are skipped, while the raster index still
  // steps by the image's own width, so rows stay aligned. Transparent pixels overwrite the
  // background with 0.
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x)
      if (d.Left + x < *width && d.Top + y < *height)
        out[static_cast<size_t>(d.Top + y) * *width + d.Left + x] = colour(image.RasterBits[y * d.Width + x]);
  DGifCloseFile(gif, &error);
  return out;
}

// base must stay the first member: the error handler casts libjpeg's pointer to it back to
// JpegErrors to reach jump.
struct JpegErrors {
  jpeg_error_mgr base;
  jmp_buf jump;
};

inline std::vector<uint32_t> jpegOracle(const Bytes& file, int* width, int* height) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.base);
  // libjpeg's default handler ends the process, and a replacement must not return, so this one
  // jumps back to the setjmp below.
  errors.base.error_exit = [](j_common_ptr common) { longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1); };
  std::vector<uint32_t> out;
  Bytes row;
  // Reached a second time when any later libjpeg call fails. Rows already converted are dropped,
  // so an empty result marks the failure even if width and height were set.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    out.clear();
    return out;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  // jpeg_read_header chooses a default output space, so the override comes after it and before
  // decompression starts. Three bytes per pixel below depend on it.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  row.resize(static_cast<size_t>(info.output_width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW pointer = row.data();
    jpeg_read_scanlines(&info, &pointer, 1);
    for (unsigned x = 0; x < info.output_width; ++x)
      out.push_back(0xFF000000u | uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

}  // namespace image_oracles
