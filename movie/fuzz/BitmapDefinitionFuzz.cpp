// libFuzzer target for bitmap definitions: arbitrary bytes as the body of each bitmap tag, with or without the movie's JPEG tables, decoded, read, released and decoded again.
//
// Input layout: byte 0 picks the tag (low 3 bits: 6, 20, 21, 35, 36) and
// the header form (bit 3 short when the body allows it); bit 4 says a
// tables tag comes first, its length in bytes 1-2 and its bytes next. The
// rest is the bitmap tag's body after its id. The sanitizers catch reads
// outside the tag; the checks below catch broken contracts of the record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "movie/display/StageView.h"
#include "movie/format/MovieWriter.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "runtime/memory/Memory.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr int32_t kBitmapTags[] = {6, 20, 21, 35, 36, 20, 21, 35};
constexpr uint16_t kBitmapId = 1;
constexpr int32_t kJpegTablesTag = 8;
constexpr int32_t kLongLengthMark = 63;
// Lossless bitmaps above this many pixels are passed over: clearing and
// reading hundreds of megabytes per input would leave the fuzzer a few
// inputs a second. The unit tests cover the refusal of huge sizes.
constexpr int64_t kMostLosslessPixels = int64_t{1} << 20;

// A GIF's logical screen is cleared to its background before the first
// image draws, however few bytes the image has: a screen of millions of
// pixels costs the decoder one pass and this target two more per input,
// through the same code as a small one. Screens from this many pixels up
// to the most a bitmap record accepts are passed over; larger ones, which
// the record refuses, still run (the decoder then only checks the codes).
constexpr int64_t kMostGifScreenPixels = kMostLosslessPixels;
constexpr int64_t kMostRecordSide = 16384;
constexpr int64_t kMostRecordPixels = int64_t{1} << 26;

bool isLossless(int32_t tag) { return tag == 20 || tag == 36; }

// Whether the image of a tag 21 or 35 body is a GIF whose screen the
// bitmap record would take at a size in the passed-over range.
bool isSlowGifScreen(int32_t tag, const uint8_t* body, int32_t length) {
  const int32_t start = tag == 35 ? 4 : tag == 21 ? 0 : -1;
  if (start < 0 || length - start < 10 || std::memcmp(body + start, "GIF8", 4) != 0) return false;
  const uint8_t* screen = body + start + 6;
  const int64_t width = screen[0] | screen[1] << 8, height = screen[2] | screen[3] << 8;
  return width * height > kMostGifScreenPixels && width <= kMostRecordSide && height <= kMostRecordSide &&
         width * height <= kMostRecordPixels;
}

void writeTag(MovieWriter& out, int32_t code, const uint8_t* prefix, int32_t prefixLength, const uint8_t* body,
              int32_t length, bool shortForm) {
  const int32_t total = prefixLength + length;
  if (shortForm && total < kLongLengthMark) {
    out.writeU16(static_cast<uint32_t>(code << 6 | total));
  } else {
    out.writeU16(static_cast<uint32_t>(code << 6 | kLongLengthMark));
    out.writeU32(static_cast<uint32_t>(total));
  }
  out.writeBytes(prefix, prefixLength);
  out.writeBytes(body, length);
}

// The sum of the bytes of [bytes, bytes + length). Whole words are read
// where the address allows, on 8-byte boundaries: AddressSanitizer checks
// an aligned 8-byte read against all of its 8 bytes, and the bytes before
// the first boundary and after the last are read one by one, so every byte
// is still checked. The sum of a word's bytes does not depend on where the
// word starts, so the result is the bytewise sum wherever the row lies.
// The loop feeds no coverage: its branches depend only on the size.
__attribute__((no_sanitize("coverage"))) uint32_t sumBytes(const uint8_t* bytes, int32_t length) {
  constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
  constexpr uint64_t kLaneSum = 0x0001000100010001ull;
  uint32_t sum = 0;
  int32_t at = 0;
  for (; at < length && (reinterpret_cast<uintptr_t>(bytes + at) & 7) != 0; ++at) sum += bytes[at];
  for (; length - at >= 8; at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    // Four 16-bit lanes of byte pairs (at most 510 each), added up by the multiply.
    const uint64_t pairs = (word & kEvenBytes) + (word >> 8 & kEvenBytes);
    sum += static_cast<uint32_t>((pairs * kLaneSum) >> 48);
  }
  for (; at < length; ++at) sum += bytes[at];
  return sum;
}

// Every pixel byte the record claims is read while it is locked.
uint32_t touchPixels(BitmapRecord& bitmap) {
  require(bitmap.width > 0 && bitmap.height > 0);
  require(bitmap.format >= 0 && bitmap.format <= 5);
  require(bitmap.rowBytes >= bitmapRowBytes(bitmap.format, bitmap.width));
  uint32_t sum = 0;
  bitmap.lock();
  for (int32_t y = 0; y < bitmap.height; ++y) sum += sumBytes(bitmap.row(y), bitmap.rowBytes);
  bitmap.unlock();
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t selector = data[0];
  size_t position = 1;
  const uint8_t* tables = nullptr;
  int32_t tablesLength = 0;
  if ((selector & 0x10) != 0 && size >= 3) {
    const size_t declared = static_cast<size_t>(data[1] | data[2] << 8);
    position = 3;
    tablesLength = static_cast<int32_t>(declared < size - position ? declared : size - position);
    tables = data + position;
    position += static_cast<size_t>(tablesLength);
  }
  const uint8_t* body = data + position;
  const int32_t bodyLength = static_cast<int32_t>(size - position);
  const int32_t tag = kBitmapTags[selector & 7];
  if (isLossless(tag) && bodyLength >= 5) {
    const int64_t width = body[1] | body[2] << 8, height = body[3] | body[4] << 8;
    if (width * height > kMostLosslessPixels) return 0;
  }
  if (isSlowGifScreen(tag, body, bodyLength)) return 0;

  MovieWriter movie;
  movie.writeBytes("PMV", 3);
  movie.writeU8(8);
  movie.writeU32(0);
  movie.writeRect(IntRect{0, 400, 0, 400});
  movie.writeU16(0x0C00);
  movie.writeU16(1);
  if (tables != nullptr) writeTag(movie, kJpegTablesTag, nullptr, 0, tables, tablesLength, true);
  const uint8_t id[2] = {kBitmapId & 0xFF, kBitmapId >> 8};
  writeTag(movie, tag, id, 2, body, bodyLength, (selector & 0x08) != 0);
  movie.writeU16(1 << 6);  // show frame
  movie.writeU16(0);
  uint8_t* bytes = movie.mutableData();
  const uint32_t length = static_cast<uint32_t>(movie.length());
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));

  std::unique_ptr<StageView> stage(new StageView());
  MovieInstance* root = MovieInstance::createMovie(stage.get(), nullptr, 0);
  if (root == nullptr) return 0;
  HostStream stream{root, 0, false, 0};
  onHostStreamData(stream, bytes, movie.length());
  DefinitionRecord* definition = root->findDefinition(kBitmapId);
  if (definition != nullptr) {
    require(definition->kind == DefinitionKind::kBitmap);
    root->decodeBitmap(*definition);
    BitmapRecord& bitmap = definition->bitmap;
    if (bitmap.hasPixels()) {
      const uint32_t first = touchPixels(bitmap);
      root->freeUnusedBitmaps();
      require(!bitmap.hasPixels());
      root->decodeBitmap(*definition);
      // Decoding is a function of the tag (and, for the oldest tag, of the
      // tables as they were read): the second result is the first.
      require(bitmap.hasPixels() && touchPixels(bitmap) == first);
    }
  }
  delete root;
  return 0;
}
