// Pixel layer benchmarks: blends, dithering, solid spans and sampling against memcpy and memset, PNG and GIF decoding against libpng and giflib.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "render/BitmapRecord.h"
#include "render/BitmapRowSamplers.h"
#include "render/ChunkedImageDecoder.h"
#include "render/DictionaryImageDecoder.h"
#include "render/PixelBuffer.h"
#include "render/FillNode.h"
#include "render/RenderSimd.h"
#include "render/RowFunctions.h"
#include "render/SolidSpanWriters.h"

namespace {

constexpr int32_t kFrameWidth = 1920;
constexpr int32_t kFrameHeight = 1080;

struct Frame {
  PixelBuffer* source;
  PixelBuffer* target;
  Frame(PixelFormat sourceFormat, PixelFormat targetFormat) {
    source = PixelBuffer::create(nullptr, kFrameWidth, kFrameHeight, sourceFormat, nullptr, kPixelBufferBottomUp);
    target = PixelBuffer::create(nullptr, kFrameWidth, kFrameHeight, targetFormat, nullptr, kPixelBufferBottomUp);
    std::mt19937 random(1);
    // A mix of transparent, opaque and translucent premultiplied pixels, as
    // a cached surface with anti-aliased edges holds.
    for (int32_t y = 0; y < kFrameHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(source->pixelAddress(IntRect{0, 1, y, y + 1}, nullptr));
      for (int32_t x = 0; x < kFrameWidth; ++x) {
        uint32_t a = (x / 64 + y / 64) % 3 == 0 ? 0 : (x / 64 + y / 64) % 3 == 1 ? 255 : random() % 256;
        uint32_t c = a == 0 ? 0 : random() % (a + 1);
        row[x] = a << 24 | c << 16 | (c / 2) << 8 | (a - c);
      }
    }
    std::memset(target->bits, 0x80, static_cast<size_t>(target->rowBytes) * kFrameHeight);
  }
  ~Frame() {
    delete source;
    delete target;
  }
};

// The target after one blit of the frame's source on the scalar path, the
// reference that the measured path must give.
std::vector<uint8_t> scalarBlitOf(PixelFormat sourceFormat, PixelFormat targetFormat) {
  setSimdPathOverride(SimdPath::kScalar);
  Frame frame(sourceFormat, targetFormat);
  (void)PixelBuffer::blit(frame.source, frame.target, frame.source->bounds(), IntPoint{0, 0}, nullptr, nullptr,
                          BlitMode::kBlend, nullptr);
  setSimdPathOverride(SimdPath::kAuto);
  return std::vector<uint8_t>(frame.target->bits, frame.target->bits + static_cast<size_t>(frame.target->rowBytes) * kFrameHeight);
}

// The path of each benchmark argument: 0 scalar, 1 the widest vector form
// the processor runs, 2 the SSE2 form.
void runBlit(benchmark::State& state, PixelFormat sourceFormat, PixelFormat targetFormat) {
  const std::vector<uint8_t> expected = scalarBlitOf(sourceFormat, targetFormat);
  const SimdPath paths[] = {SimdPath::kScalar, SimdPath::kVector, SimdPath::kSse2};
  setSimdPathOverride(paths[state.range(0)]);
  Frame frame(sourceFormat, targetFormat);
  // The first blit is checked against the scalar one; later blits draw the
  // same source over their own result, which is what is timed.
  bool ok = PixelBuffer::blit(frame.source, frame.target, frame.source->bounds(), IntPoint{0, 0}, nullptr, nullptr,
                              BlitMode::kBlend, nullptr);
  if (!ok || std::memcmp(frame.target->bits, expected.data(), expected.size()) != 0) {
    state.SkipWithError("the blit differs from the scalar blit");
  }
  for (auto _ : state) {
    ok = PixelBuffer::blit(frame.source, frame.target, frame.source->bounds(), IntPoint{0, 0}, nullptr, nullptr,
                           BlitMode::kBlend, nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
  setSimdPathOverride(SimdPath::kAuto);
}

// Format 8 over format 7: arg 0 the scalar form, 1 the widest vector form
// (AVX2 where the processor runs it), 2 the SSE2 form.
void BM_OverBlend32(benchmark::State& state) { runBlit(state, PixelFormat::kArgb32, PixelFormat::kRgb32); }
BENCHMARK(BM_OverBlend32)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Format 7 to 565 with the ordered dither: arg 1 the SSE2 body, 0 the scalar one.
void BM_Dither565(benchmark::State& state) { runBlit(state, PixelFormat::kRgb32, PixelFormat::kRgb565); }
BENCHMARK(BM_Dither565)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: a plain copy of the same 32-bit frame.
void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint8_t> source(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4, 1), target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

// ---- Solid spans and sampling -----------------------------------------------------

// One 1920-pixel row filled with a solid colour span by span, as the
// rasterizer does: arg 1 the SSE2 writer, 0 the scalar one.
void BM_SolidSpan32(benchmark::State& state) {
  std::vector<uint32_t> row(kFrameWidth);
  RowContext context;
  context.rowPointer = reinterpret_cast<uint8_t*>(row.data());
  uint32_t packed = 0xFF336699;
  FillNode fill;
  fill.rasterizer = &context;
  fill.kindData = &packed;
  SolidSpanWriter writer = state.range(0) != 0 ? writeSolid32Vector : writeSolid32;
  for (auto _ : state) {
    for (int32_t x = 0; x < kFrameWidth; x += kMaxSpanPixels) writer(fill, x, std::min(x + kMaxSpanPixels, kFrameWidth));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth);
}
BENCHMARK(BM_SolidSpan32)->Arg(0)->Arg(1);

// The peer: the same row as one fill of a repeated byte.
void BM_MemsetRow(benchmark::State& state) {
  std::vector<uint32_t> row(kFrameWidth);
  for (auto _ : state) {
    std::memset(row.data(), 0x66, row.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth);
}
BENCHMARK(BM_MemsetRow);

// A view of a 32-bit bitmap side pixels wide and 16 rows high, walked at a
// scale of 3/4 with a slight slope.
BitmapSamplerView scaledRowView(const std::vector<uint32_t>& pixels, int32_t side) {
  BitmapSamplerView view;
  view.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
  view.rowBytes = 4 * side;
  view.width = side;
  view.height = 16;
  view.dudx = 0xC000;
  view.dvdx = 0x100;
  return view;
}

// Samples one frame row's width of the view in spans, once per iteration.
void sampleFrameRows(benchmark::State& state, const BitmapSamplerView& view, BitmapRowSampler sampler) {
  std::vector<Pixel64> out(kMaxSpanPixels);
  for (auto _ : state) {
    SamplePoint point{0, 0};
    for (int32_t x = 0; x < kFrameWidth; x += kMaxSpanPixels) sampler(view, point, kMaxSpanPixels, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth);
}

// A 32-bit bitmap sampled at a scale of 3/4 along one row, a span at a
// time: arg 1 the four-at-a-time SSE2 sampler, 0 the scalar one.
void BM_SampleNearest32(benchmark::State& state) {
  constexpr int32_t kSide = 2048;
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * 16, 0x80402010);
  const BitmapSamplerView view = scaledRowView(pixels, kSide);
  BitmapRowSampler sampler = state.range(0) != 0 ? sampleNearest32Vector : sampleNearest32;
  sampleFrameRows(state, view, sampler);
}
BENCHMARK(BM_SampleNearest32)->Arg(0)->Arg(1);

// The version-8 bilinear sampler of a 32-bit bitmap at a scale of 3/4 with a
// slight rotation: arg 0 the 8-bit scalar member, 1 its 7-bit scalar twin,
// 2 the SSE2 member.
void BM_SampleVersion8(benchmark::State& state) {
  constexpr int32_t kSide = 2048;
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * 16);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x9E3779B1u >> 8);
  const BitmapSamplerView view = scaledRowView(pixels, kSide);
  const BitmapRowSampler samplers[] = {sampleVersion8Rgb32, sampleVersion8Rgb32Fraction7, sampleVersion8Rgb32Vector};
  BitmapRowSampler sampler = samplers[state.range(0)];
  sampleFrameRows(state, view, sampler);
}
BENCHMARK(BM_SampleVersion8)->Arg(0)->Arg(1)->Arg(2);

// Whether a decoded square image of side pixels holds expected, row by row.
bool rowsMatch(BitmapRecord& record, const std::vector<uint32_t>& expected, int32_t side) {
  bool same = true;
  record.lock();
  for (int32_t y = 0; same && y < side; ++y) {
    same = std::memcmp(record.row(y), expected.data() + static_cast<size_t>(y) * side, 4 * static_cast<size_t>(side)) == 0;
  }
  record.unlock();
  return same;
}

// ---- PNG decoding ----------------------------------------------------------------

constexpr int kPngSide = 1024;

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// An RGBA picture of gradients and noise, compressed with libpng's defaults.
const std::vector<uint8_t>& testPng() {
  static std::vector<uint8_t> file = [] {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, kPngSide, kPngSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    std::mt19937 random(2);
    std::vector<uint8_t> row(4 * kPngSide);
    for (int y = 0; y < kPngSide; ++y) {
      for (int x = 0; x < kPngSide; ++x) {
        row[4 * x] = static_cast<uint8_t>(x / 4 + random() % 8);
        row[4 * x + 1] = static_cast<uint8_t>(y / 4);
        row[4 * x + 2] = static_cast<uint8_t>((x + y) / 8);
        row[4 * x + 3] = static_cast<uint8_t>(x < 512 ? 255 : y / 4);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return file;
}

std::vector<uint32_t> libpngPremultiplied();

void BM_PngDecodeEngine(benchmark::State& state) {
  const std::vector<uint8_t>& file = testPng();
  {
    BitmapRecord record;
    record.clear();
    ChunkedImageDecoder decoder(file.data(), static_cast<int32_t>(file.size()), &record);
    bool same = decoder.readHeader() && decoder.decode() && record.width == kPngSide && record.height == kPngSide;
    const std::vector<uint32_t> expected = libpngPremultiplied();
    same = same && rowsMatch(record, expected, kPngSide);
    record.release();
    if (!same) state.SkipWithError("the decoded image differs from libpng's");
  }
  for (auto _ : state) {
    BitmapRecord record;
    record.clear();
    ChunkedImageDecoder decoder(file.data(), static_cast<int32_t>(file.size()), &record);
    bool ok = decoder.readHeader() && decoder.decode();
    benchmark::DoNotOptimize(ok);
    record.release();
  }
  state.SetItemsProcessed(state.iterations() * kPngSide * kPngSide);
}
BENCHMARK(BM_PngDecodeEngine)->Unit(benchmark::kMillisecond);

struct ReadCursor {
  const std::vector<uint8_t>* data;
  size_t position;
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  std::memcpy(out, cursor->data->data() + cursor->position, length);
  cursor->position += length;
}

// libpng's RGBA pixels, premultiplied as the engine stores them (bytes
// blue, green, red, alpha; each colour times alpha / 256 below 255).
std::vector<uint32_t> libpngPremultiplied() {
  const std::vector<uint8_t>& file = testPng();
  std::vector<uint8_t> pixels(static_cast<size_t>(kPngSide) * kPngSide * 4);
  std::vector<png_bytep> rows(kPngSide);
  for (int y = 0; y < kPngSide; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * kPngSide * 4;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ReadCursor cursor{&file, 0};
  png_set_read_fn(png, &cursor, readBytes);
  png_read_info(png, info);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::vector<uint32_t> out(static_cast<size_t>(kPngSide) * kPngSide);
  for (size_t i = 0; i < out.size(); ++i) {
    uint32_t r = pixels[4 * i], g = pixels[4 * i + 1], b = pixels[4 * i + 2], a = pixels[4 * i + 3];
    if (a == 0) {
      out[i] = 0;
    } else if (a < 255) {
      out[i] = a << 24 | (r * a / 256) << 16 | (g * a / 256) << 8 | (b * a / 256);
    } else {
      out[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return out;
}

// The peer: libpng reading the same file into a new RGBA image.
void BM_PngDecodeLibpng(benchmark::State& state) {
  const std::vector<uint8_t>& file = testPng();
  std::vector<png_bytep> rows(kPngSide);
  for (auto _ : state) {
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(kPngSide) * kPngSide * 4));
    for (int y = 0; y < kPngSide; ++y) rows[y] = pixels + static_cast<size_t>(y) * kPngSide * 4;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadCursor cursor{&file, 0};
    png_set_read_fn(png, &cursor, readBytes);
    png_read_info(png, info);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::ClobberMemory();
    std::free(pixels);
  }
  state.SetItemsProcessed(state.iterations() * kPngSide * kPngSide);
}
BENCHMARK(BM_PngDecodeLibpng)->Unit(benchmark::kMillisecond);

// ---- GIF decoding ----------------------------------------------------------------

constexpr int kGifSide = 2048;

int appendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A 256-colour picture written by giflib: arg 0 smooth bands (long
// strings, as in drawn art), arg 1 bands with one pixel in four random
// (short strings, as in dithered photographs).
const std::vector<uint8_t>& testGif(int64_t kind) {
  static std::vector<uint8_t> files[2];
  std::vector<uint8_t>& out = files[kind];
  if (!out.empty()) return out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendGifBytes, &error);
  std::vector<GifColorType> entries(256);
  for (int i = 0; i < 256; ++i) {
    entries[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 7)};
  }
  ColorMapObject* map = GifMakeMapObject(256, entries.data());
  EGifPutScreenDesc(gif, kGifSide, kGifSide, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, kGifSide, kGifSide, false, nullptr);
  std::mt19937 random(3);
  std::vector<GifPixelType> row(kGifSide);
  for (int y = 0; y < kGifSide; ++y) {
    for (int x = 0; x < kGifSide; ++x) {
      const bool noise = kind == 1 && random() % 4 == 0;
      row[x] = static_cast<GifPixelType>(noise ? random() : (x / 37 + y / 23) & 255);
    }
    EGifPutLine(gif, row.data(), kGifSide);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

struct GifInput {
  const std::vector<uint8_t>* data;
  size_t position;
};

int readGifInput(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  size_t n = std::min<size_t>(static_cast<size_t>(length), input->data->size() - input->position);
  std::memcpy(out, input->data->data() + input->position, n);
  input->position += n;
  return static_cast<int>(n);
}

// giflib decoding the file and mapping its indexes to opaque pixels, the
// same work as the engine's decoder does. Empty when giflib fails.
std::vector<uint32_t> giflibPixels(const std::vector<uint8_t>& file) {
  GifInput input{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, readGifInput, &error);
  if (gif == nullptr) return {};
  std::vector<uint32_t> pixels;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SColorMap != nullptr) {
    const ColorMapObject* map = gif->SColorMap;
    uint32_t colours[256] = {};
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
      colours[i] = 0xFF000000u | map->Colors[i].Red << 16 | map->Colors[i].Green << 8 | map->Colors[i].Blue;
    }
    const GifByteType* indexes = gif->SavedImages[0].RasterBits;
    pixels.resize(static_cast<size_t>(gif->SWidth) * gif->SHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = colours[indexes[i]];
  }
  DGifCloseFile(gif, &error);
  return pixels;
}

void BM_GifDecodeEngine(benchmark::State& state) {
  const std::vector<uint8_t>& file = testGif(state.range(0));
  {
    BitmapRecord record;
    record.clear();
    DictionaryImageDecoder decoder(file.data(), static_cast<int32_t>(file.size()), &record);
    bool same = decoder.readHeader() && decoder.decodeFirstImage() && record.width == kGifSide;
    const std::vector<uint32_t> expected = giflibPixels(file);
    same = same && expected.size() == static_cast<size_t>(kGifSide) * kGifSide;
    same = same && rowsMatch(record, expected, kGifSide);
    record.release();
    if (!same) state.SkipWithError("the decoded image differs from giflib's");
  }
  for (auto _ : state) {
    BitmapRecord record;
    record.clear();
    DictionaryImageDecoder decoder(file.data(), static_cast<int32_t>(file.size()), &record);
    bool ok = decoder.readHeader() && decoder.decodeFirstImage();
    benchmark::DoNotOptimize(ok);
    record.release();
  }
  state.SetItemsProcessed(state.iterations() * kGifSide * kGifSide);
}
BENCHMARK(BM_GifDecodeEngine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: giflib decoding the same file, its indexes mapped to pixels.
void BM_GifDecodeGiflib(benchmark::State& state) {
  const std::vector<uint8_t>& file = testGif(state.range(0));
  for (auto _ : state) {
    std::vector<uint32_t> pixels = giflibPixels(file);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kGifSide * kGifSide);
}
BENCHMARK(BM_GifDecodeGiflib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
