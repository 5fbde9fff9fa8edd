// MovieInstance: bitmap definitions, decoded from their tags when a fill first needs the pixels.
#include <cstring>
#include <new>

#include <zlib.h>

#include "base/ZlibMemory.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "render/ByteSource.h"
#include "render/ChunkedImageDecoder.h"
#include "render/DctImageDecoder.h"
#include "render/DictionaryImageDecoder.h"

namespace {

// ORDER: definition tag codes
enum : int32_t {
  kTagBitmapJpeg = 6,
  kTagBitmapLossless = 20,
  kTagBitmapImage = 21,
  kTagBitmapAlpha = 35,
  kTagBitmapLossless2 = 36,
};

// The header is re-read from the definition's own copy of the tag, whose
// length bounds every read; any count at least that large will do.
constexpr int32_t kWholeTag = 0x1FFFFFFF;
// The alpha plane after a JPEG is inflated through a buffer of this size:
// small enough for the stack, large enough that few steps are needed.
constexpr int32_t kAlphaPieceBytes = 2048;
// The highest lossless pixel format a tag may name; the frame-backed
// format has no pixels of its own to inflate into.
constexpr int32_t kHighestLosslessFormat = static_cast<int32_t>(BitmapFormat::kArgb32);
constexpr int32_t kHighestPaletteFormat = static_cast<int32_t>(BitmapFormat::kIndexed8);

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kGif87Signature[6] = {'G', 'I', 'F', '8', '7', 'a'};
constexpr uint8_t kGif89Signature[6] = {'G', 'I', 'F', '8', '9', 'a'};
// Older movies put an empty image (end marker, start marker) before the
// real start of a JPEG; the decoder wants the image's own start first.
constexpr uint8_t kEmptyJpegPrefix[4] = {0xFF, 0xD9, 0xFF, 0xD8};
constexpr uint8_t kJpegStart[2] = {0xFF, 0xD8};

bool startsWith(const uint8_t* data, int32_t length, const uint8_t* signature, int32_t signatureLength) {
  return length >= signatureLength && std::memcmp(data, signature, static_cast<size_t>(signatureLength)) == 0;
}

// One zlib stream over a run of the tag, read into caller buffers.
class TagInflater {
 public:
  TagInflater(const uint8_t* data, int32_t length) {
    useEngineAllocator(&m_stream);
    m_stream.next_in = const_cast<uint8_t*>(data);
    m_stream.avail_in = length > 0 ? static_cast<uInt>(length) : 0;
    m_ready = inflateInit(&m_stream) == Z_OK;
  }
  ~TagInflater() {
    if (m_ready) inflateEnd(&m_stream);
  }
  TagInflater(const TagInflater&) = delete;
  TagInflater& operator=(const TagInflater&) = delete;

  // Fills up to count bytes, stepping while zlib reports progress; returns
  // how many were produced (fewer at the stream's end or on an error).
  int32_t read(uint8_t* out, int32_t count) {
    if (!m_ready || count <= 0) return 0;
    m_stream.next_out = out;
    m_stream.avail_out = static_cast<uInt>(count);
    while (m_stream.avail_out > 0 && inflate(&m_stream, Z_NO_FLUSH) == Z_OK) {
    }
    return count - static_cast<int32_t>(m_stream.avail_out);
  }

 private:
  z_stream m_stream{};
  bool m_ready = false;
};

// Colours with alpha are premultiplied, so none may exceed its alpha: a
// larger byte would overflow the compositing sums. Damaged data is held
// to the nearest colour that can be.
uint8_t premultipliedChannel(uint8_t channel, uint8_t alpha) { return channel < alpha ? channel : alpha; }

// Colours arrive as R, G, B (and A); palettes keep B, G, R, A.
void readPalette(TagInflater& stream, int32_t colourBytes, ColourList& palette) {
  for (int32_t i = 0; i < palette.count; ++i) {
    uint8_t colour[4] = {0, 0, 0, 0xFF};
    if (stream.read(colour, colourBytes) != colourBytes) break;
    const uint8_t alpha = colour[3];
    palette.entries[i] = colourEntry(premultipliedChannel(colour[0], alpha), premultipliedChannel(colour[1], alpha),
                                     premultipliedChannel(colour[2], alpha), alpha);
  }
}

// 32-bit pixels in native order: bytes B, G, R, A.
void clampToAlpha(uint8_t* pixels, int32_t byteCount) {
  for (int32_t i = 0; i + 4 <= byteCount; i += 4) {
    for (int32_t c = 0; c < 3; ++c) pixels[i + c] = premultipliedChannel(pixels[i + c], pixels[i + 3]);
  }
}

// Gives each pixel of a decoded JPEG its alpha byte: colours are clamped to
// it, as the pixels are premultiplied.
void applyAlphaPlane(BitmapRecord& bitmap, TagInflater& stream) {
  bitmap.hasAlpha = 1;
  bitmap.lock();
  const int64_t total = static_cast<int64_t>(bitmap.width) * bitmap.height;
  int64_t pixel = 0;
  uint8_t piece[kAlphaPieceBytes];
  while (pixel < total) {
    const int32_t wanted = total - pixel < kAlphaPieceBytes ? static_cast<int32_t>(total - pixel) : kAlphaPieceBytes;
    const int32_t got = stream.read(piece, wanted);
    for (int32_t i = 0; i < got; ++i, ++pixel) {
      const uint8_t alpha = piece[i];
      uint8_t* bytes = bitmap.row(static_cast<int32_t>(pixel / bitmap.width)) + 4 * (pixel % bitmap.width);
      for (int32_t c = 0; c < 3; ++c) bytes[c] = premultipliedChannel(bytes[c], alpha);
      bytes[3] = alpha;
    }
    if (got < wanted) break;
  }
  bitmap.unlock();
}

// The rows as the record keeps them, in native byte order. The rows a
// short stream never reached are cleared rather than shown with whatever
// the allocator left there.
void readRows(TagInflater& stream, BitmapRecord& bitmap, bool withAlpha) {
  const int32_t byteCount = bitmap.rowBytes * bitmap.height;
  const int32_t got = stream.read(bitmap.pixels, byteCount);
  std::memset(bitmap.pixels + got, 0, static_cast<size_t>(byteCount - got));
  swapPixelBytes(bitmap.pixels, static_cast<size_t>(byteCount), bitmap.format);
  if (withAlpha && bitmap.format == static_cast<int32_t>(BitmapFormat::kArgb32)) clampToAlpha(bitmap.pixels, byteCount);
}

// Rows of packedFormat (1, 2 or 4 bits a pixel, the leftmost pixel in the
// high bits) widened into the record's rows of a byte a pixel; rows past
// a short stream are index 0, as unpacked ones are. False when the row
// buffer cannot be had.
bool readPackedRows(TagInflater& stream, BitmapRecord& bitmap, int32_t packedFormat) {
  const int32_t packedBytes = bitmapRowBytes(packedFormat, bitmap.width);
  uint8_t* packed = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(packedBytes)));
  if (packed == nullptr) return false;
  const int32_t bits = 1 << packedFormat;
  const int32_t perByteShift = 3 - packedFormat;  // log2 of the pixels in a byte
  const int32_t lastInByte = (1 << perByteShift) - 1;
  const uint8_t mask = static_cast<uint8_t>((1 << bits) - 1);
  for (int32_t y = 0; y < bitmap.height; ++y) {
    const int32_t got = stream.read(packed, packedBytes);
    std::memset(packed + got, 0, static_cast<size_t>(packedBytes - got));
    uint8_t* row = bitmap.row(y);
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const int32_t shift = (lastInByte - (x & lastInByte)) * bits;
      row[x] = static_cast<uint8_t>(packed[x >> perByteShift] >> shift) & mask;
    }
    std::memset(row + bitmap.width, 0, static_cast<size_t>(bitmap.rowBytes - bitmap.width));
  }
  freeMemory(packed);
  return true;
}

}  // namespace

void MovieInstance::defineBitmap(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kBitmap);
  if (record == nullptr) return;
  // The record keeps the whole tag, header included, so that decoding
  // reads the header again whatever its form.
  const int32_t tagStart = m_reader.tagStart();
  record->data = body.data() + tagStart;
  record->dataLength = body.tagEnd() - tagStart;
  record->bitmap.clear();
}

void MovieInstance::loadJpegTables(MovieReader& body) {
  MovieInstance* movie = m_definingMovie;
  if (movie->m_jpegTables != nullptr) return;
  const int32_t start = body.position() < body.tagEnd() ? body.position() : body.tagEnd();
  const int32_t length = body.tagEnd() - start;
  DctImageDecoder* tables = new DctImageDecoder();
  if (tables == nullptr) return;
  ByteSource source(body.data() + start, length);
  const bool taken = tables->begin(&source);
  delete tables;
  // A later tag 8 may bring tables the decoder takes.
  if (!taken || length <= 0) return;
  uint8_t* copy = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(length)));
  if (copy == nullptr) return;
  std::memcpy(copy, body.data() + start, static_cast<size_t>(length));
  movie->m_jpegTables = copy;
  movie->m_jpegTablesLength = length;
}

void MovieInstance::releaseJpegTables() {
  freeMemory(m_jpegTables);
  m_jpegTables = nullptr;
  m_jpegTablesLength = 0;
}

void MovieInstance::freeUnusedBitmaps() {
  DefinitionTable& table = m_definingMovie->m_definitions;
  for (int32_t b = 0; b < DefinitionTable::kBucketCount; ++b) {
    for (DefinitionRecord* r = table.bucketHead(b); r != nullptr; r = r->next) {
      if (r->kind != DefinitionKind::kBitmap || r->bitmap.lockCount != 0 || r->bitmap.external != 0) continue;
      r->bitmap.release();
    }
  }
}

void MovieInstance::decodeBitmap(DefinitionRecord& definition) {
  if (definition.kind != DefinitionKind::kBitmap) return;
  BitmapRecord& bitmap = definition.bitmap;
  if (bitmap.ownedPixels != nullptr || bitmap.external != 0) return;
  bitmap.release();
  bitmap.clear();
  MovieInstance* movie = definition.owner != nullptr ? definition.owner : m_definingMovie.get();
  MovieReader tag(definition.data, definition.dataLength, 0, movie->version(), MovieReader::kUnbounded);
  const int32_t code = tag.readTagHeader(kWholeTag);
  if (code == MovieReader::kTagMalformed) {
    movie->setAborted();
    return;
  }
  if (code < 0) return;
  tag.setTagEnd(definition.dataLength);
  (void)tag.readU16Unchecked();
  if (tag.hasError()) return;
  switch (code) {
    case kTagBitmapJpeg: {
      if (movie->m_jpegTables == nullptr) return;
      const int32_t start = tag.position();
      if (!movie->decodeJpegWithRetry(bitmap, definition.data + start, definition.dataLength - start,
                                      movie->m_jpegTables, movie->m_jpegTablesLength))
        bitmap.release();
      return;
    }
    case kTagBitmapLossless:
    case kTagBitmapLossless2: movie->decodeLosslessBitmap(definition, tag); return;
    case kTagBitmapImage:
    case kTagBitmapAlpha: movie->decodeImageBitmap(definition, tag); return;
    default: return;
  }
}

void MovieInstance::decodeLosslessBitmap(DefinitionRecord& definition, MovieReader& tag) {
  BitmapRecord& bitmap = definition.bitmap;
  const bool withAlpha = tag.tagCode() == kTagBitmapLossless2;
  const int32_t format = tag.readU8();
  const int32_t width = tag.readU16Unchecked();
  const int32_t height = tag.readU16Unchecked();
  const int32_t colours = format <= kHighestPaletteFormat ? tag.readU8() + 1 : 0;
  if (tag.hasError() || format > kHighestLosslessFormat) return;
  const int32_t start = tag.position();
  TagInflater stream(definition.data + start, definition.dataLength - start);
  ColourList* palette = nullptr;
  if (colours > 0) {
    void* block = allocMemory(sizeof(ColourList));
    if (block == nullptr) return;
    palette = new (block) ColourList;
    palette->count = colours;
    readPalette(stream, withAlpha ? 4 : 3, *palette);
  }
  // Palette rows of 1, 2 or 4 bits a pixel are kept at a byte a pixel: the
  // renderer samples palette bitmaps of that depth only.
  const int32_t stored = format < kHighestPaletteFormat ? kHighestPaletteFormat : format;
  const bool allocated = bitmap.allocate(stored, width, height, palette, RowAlignment::kNatural);
  freeMemory(palette);
  if (!allocated) {
    bitmap.release();
    return;
  }
  if (withAlpha) bitmap.hasAlpha = 1;
  bitmap.lock();
  bool read = true;
  if (format == stored) {
    readRows(stream, bitmap, withAlpha);
  } else {
    read = readPackedRows(stream, bitmap, format);
  }
  bitmap.unlock();
  if (!read) bitmap.release();
}

void MovieInstance::decodeImageBitmap(DefinitionRecord& definition, MovieReader& tag) {
  BitmapRecord& bitmap = definition.bitmap;
  const bool alphaPlane = tag.tagCode() == kTagBitmapAlpha;
  int32_t start = tag.position();
  int32_t imageEnd = definition.dataLength;
  if (alphaPlane) {
    const uint32_t declared = tag.readU32Unchecked();
    if (tag.hasError()) return;
    start = tag.position();
    // A declared length past the tag's end is bounded by it.
    if (declared < static_cast<uint32_t>(imageEnd - start)) imageEnd = start + static_cast<int32_t>(declared);
  }
  const uint8_t* image = definition.data + start;
  const int32_t length = imageEnd - start;
  if (startsWith(image, length, kPngSignature, sizeof kPngSignature)) {
    ChunkedImageDecoder png(image, length, &bitmap);
    if (!png.readHeader() || !png.decode()) bitmap.release();
    return;
  }
  if (startsWith(image, length, kGif87Signature, sizeof kGif87Signature) ||
      startsWith(image, length, kGif89Signature, sizeof kGif89Signature)) {
    DictionaryImageDecoder* gif = new DictionaryImageDecoder(image, length, &bitmap);
    if (gif == nullptr) return;
    if (!gif->readHeader() || !gif->decodeFirstImage()) bitmap.release();
    delete gif;
    return;
  }
  if (!decodeJpegWithRetry(bitmap, image, length, nullptr, 0)) {
    bitmap.release();
    return;
  }
  if (!alphaPlane) return;
  TagInflater stream(definition.data + imageEnd, definition.dataLength - imageEnd);
  applyAlphaPlane(bitmap, stream);
}

// A JPEG that fails for want of memory gets one more try after the movie's
// unlocked bitmaps let go of their pixels, at beginning and at decoding.
// With tables, every try begins on them afresh before reading the image.
bool MovieInstance::decodeJpegWithRetry(BitmapRecord& bitmap, const uint8_t* image, int32_t length,
                                        const uint8_t* tables, int32_t tablesLength) {
  if (startsWith(image, length, kEmptyJpegPrefix, sizeof kEmptyJpegPrefix) &&
      startsWith(image + sizeof kEmptyJpegPrefix, length - static_cast<int32_t>(sizeof kEmptyJpegPrefix), kJpegStart,
                 sizeof kJpegStart)) {
    image += sizeof kEmptyJpegPrefix;
    length -= static_cast<int32_t>(sizeof kEmptyJpegPrefix);
  }
  ByteSource tableSource;
  ByteSource source;
  auto begin = [&](DctImageDecoder* jpeg) {
    if (jpeg == nullptr) return false;
    source = ByteSource(image, length);
    if (tables == nullptr) return jpeg->begin(&source);
    tableSource = ByteSource(tables, tablesLength);
    return jpeg->beginWithTables(&tableSource, &source);
  };
  // The decoder's own record may be what memory could not give, so the
  // retry starts from a new decoder.
  DctImageDecoder* jpeg = new DctImageDecoder();
  bool begun = begin(jpeg);
  if (!begun) {
    delete jpeg;
    freeUnusedBitmaps();
    jpeg = new DctImageDecoder();
    begun = begin(jpeg);
  }
  bool decoded = begun && jpeg->decode(&bitmap);
  if (begun && !decoded) {
    freeUnusedBitmaps();
    decoded = begin(jpeg) && jpeg->decode(&bitmap);
  }
  delete jpeg;
  return decoded;
}
