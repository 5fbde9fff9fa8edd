// The movie loader parsing and defining a movie of 10,000 shapes, plain and
// compressed, beside zlib's own one-call inflate of the same compressed bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "movie/timeline/MovieInstance.h"
#include "movie/format/MovieWriter.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"

namespace {

constexpr int32_t kShapeCount = 10000;
// The host's file layer reads local movies in chunks of this size.
constexpr int32_t kChunkBytes = 65536;

// A movie of kShapeCount one-rectangle shapes, one frame.
std::vector<uint8_t> plainMovie() {
  // The header is the three letters, a version byte and a four-byte length. The length is not
  // known yet, so a zero holds its place until the whole movie is written.
  MovieWriter writer;
  writer.writeBytes("PMV", 3);
  writer.writeU8(8);
  writer.writeU32(0);
  writer.writeRect({0, 11000, 0, 8000});
  writer.writeU16(0x0C00);
  writer.writeU16(1);
  for (int32_t id = 1; id <= kShapeCount; ++id) {
    writer.openTag(2, TagForm::kLong);
    writer.writeU16(static_cast<uint32_t>(id));
    // The right bound runs from 200 to 299 and repeats every 100 ids: id 1 gives 201, id 100 gives
    // 200. The outline drawn below is the same 200 by 200 square in every shape.
    writer.writeRect({0, 200 + id % 100, 0, 200});
    writer.writeU8(1);     // one fill
    writer.writeU8(0x00);  // solid
    writer.writeU8(0xFF);
    writer.writeU8(0x00);
    writer.writeU8(0x00);
    writer.writeU8(0);     // no lines
    writer.writeU8(0x10);  // 1 fill bit, 0 line bits
    writer.beginBits();
    writer.writeBits(0, 1);
    writer.writeBits(0x05, 5);  // move and fill 0
    writer.writeBits(0, 5);
    writer.writeBits(1, 1);
    // The four edges add up to zero in both directions, so the outline closes where it began.
    writer.writeStraightEdge(200, EdgeAxis::kHorizontal);
    writer.writeStraightEdge(200, EdgeAxis::kVertical);
    writer.writeStraightEdge(-200, EdgeAxis::kHorizontal);
    writer.writeStraightEdge(-200, EdgeAxis::kVertical);
    writer.writeBits(0, 6);
    writer.endBits();
    writer.closeTag();
  }
  writer.writeU16(1 << 6);  // show frame
  writer.writeU16(0);
  std::vector<uint8_t> bytes(writer.data(), writer.data() + writer.length());
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  // Writes the total length, header included, into bytes 4 to 7 with the lowest byte first:
  // 0x00012345 becomes 45 23 01 00.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  return bytes;
}

// Compresses all but the first eight bytes, which stay readable, with the first letter changed to
// mark the form. The length field still gives the uncompressed size. The input must hold at least
// those eight bytes, or the subtraction wraps around.
std::vector<uint8_t> compressedMovie(const std::vector<uint8_t>& plain) {
  uLongf bound = compressBound(static_cast<uLong>(plain.size() - 8));
  std::vector<uint8_t> out(8 + bound);
  std::memcpy(out.data(), plain.data(), 8);
  out[0] = 'Z';
  // bound goes in as the room available and comes back as the bytes written, which the resize
  // below relies on. A failure gives an empty movie.
  if (compress2(out.data() + 8, &bound, plain.data() + 8, static_cast<uLong>(plain.size() - 8), 6) != Z_OK) return {};
  out.resize(8 + bound);
  return out;
}

// Built on the first call and kept. The benchmarks fetch the bytes before their timed loops, so
// building them is not measured.
const std::vector<uint8_t>& plainBytes() {
  static const std::vector<uint8_t> bytes = plainMovie();
  return bytes;
}

const std::vector<uint8_t>& compressedBytes() {
  static const std::vector<uint8_t> bytes = compressedMovie(plainBytes());
  return bytes;
}

// Each pass loads into a new stage and movie, so creating and deleting both is part of the
// measured time.
void loadAndDefine(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    StageView* stage = new StageView();
    MovieInstance* movie = MovieInstance::createMovie(stage, nullptr, 0);
    HostStream stream{movie, 0, false, 0};
    for (size_t at = 0; at < bytes.size(); at += kChunkBytes) {
      const size_t left = bytes.size() - at;
      // The last chunk carries what is left: 150,000 bytes would arrive as 65,536, 65,536 and
      // 18,928.
      onHostStreamData(stream, bytes.data() + at, static_cast<int32_t>(left < kChunkBytes ? left : kChunkBytes));
    }
    if (movie->definitions().count() != kShapeCount + 1) state.SkipWithError("not every shape was defined");
    // The movie was created on the stage, so it is deleted first.
    delete movie;
    delete stage;
  }
  // Uses the plain size for the compressed movie as well, so the two rates can be compared
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plainBytes().size()));
}

void BM_LoadPlainMovie(benchmark::State& state) { loadAndDefine(state, plainBytes()); }
void BM_LoadCompressedMovie(benchmark::State& state) { loadAndDefine(state, compressedBytes()); }

// The peer: zlib inflating the compressed body in one call, nothing parsed.
void BM_ZlibUncompressSameBytes(benchmark::State& state) {
  const std::vector<uint8_t>& compressed = compressedBytes();
  std::vector<uint8_t> out(plainBytes().size());
  for (auto _ : state) {
    // uncompress overwrites length with the number of bytes produced, so it is set back to the
    // full room in each pass. The buffer is eight bytes larger than the body needs, because it is
    // sized for the whole plain movie.
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &length, compressed.data() + 8, static_cast<uLong>(compressed.size() - 8)) != Z_OK) {
      state.SkipWithError("uncompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plainBytes().size()));
}

BENCHMARK(BM_LoadPlainMovie);
BENCHMARK(BM_LoadCompressedMovie);
BENCHMARK(BM_ZlibUncompressSameBytes);

}  // namespace
