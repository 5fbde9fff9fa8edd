// The chunked (PNG) image decoder: chunks, inflate, row filters, passes and pixels.
#include "render/ChunkedImageDecoder.h"

#include <emmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/ZlibMemory.h"
#include "render/BitmapRecord.h"
#include "runtime/values/Numeric.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

constexpr uint32_t chunkType(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
         static_cast<uint32_t>(d);
}
constexpr uint32_t kIhdr = chunkType('I', 'H', 'D', 'R');
constexpr uint32_t kIdat = chunkType('I', 'D', 'A', 'T');
constexpr uint32_t kIend = chunkType('I', 'E', 'N', 'D');
constexpr uint32_t kPlte = chunkType('P', 'L', 'T', 'E');
constexpr uint32_t kTrns = chunkType('t', 'R', 'N', 'S');
constexpr uint32_t kGama = chunkType('g', 'A', 'M', 'A');

// The display gamma the file gamma is corrected to: that of a common
// monitor, so a file of gamma 1/2.2 draws unchanged.
constexpr double kDisplayGamma = 2.2;

// Adam7: column step and start, row step and start of passes 1..7 (pass 0
// is the whole image).
constexpr int32_t kColumnStep[8] = {1, 8, 8, 4, 4, 2, 2, 1};
constexpr int32_t kColumnStart[8] = {0, 0, 4, 0, 2, 0, 1, 0};
constexpr int32_t kRowStep[8] = {1, 8, 8, 8, 4, 4, 2, 2};
constexpr int32_t kRowStart[8] = {0, 0, 0, 4, 0, 2, 0, 1};

inline uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

int32_t channelsOf(int32_t colourType) {
  switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

bool validDepth(int32_t colourType, int32_t depth) {
  switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// A sample of fewer than 8 bits scaled to 8 by repetition.
inline uint32_t scaleSample(uint32_t sample, int32_t depth) {
  switch (depth) {
    case 1: return sample * 255;
    case 2: return sample * 85;
    case 4: return sample * 17;
    default: return sample;
  }
}

inline uint8_t paeth(int32_t a, int32_t b, int32_t c) {
  int32_t p = a + b - c;
  int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

inline __m128i load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

inline __m128i absolute16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth filter for four-byte pixels, one pixel per step in 16-bit
// lanes; it picks exactly the predictor of the byte-wise form.
void unpaethFourBytes(uint8_t* bytes, const uint8_t* up, int32_t count) {
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  for (int32_t i = 0; i + 4 <= count; i += 4) {
    __m128i b = load4(up + i);
    __m128i p = _mm_sub_epi16(b, c);   // distance to a: |b - c|
    __m128i q = _mm_sub_epi16(a, c);   // distance to b: |a - c|
    __m128i pa = absolute16(p), pb = absolute16(q), pc = absolute16(_mm_add_epi16(p, q));
    __m128i takeC = _mm_cmpgt_epi16(pb, pc);
    __m128i nearest = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, b));
    __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
    nearest = _mm_or_si128(_mm_and_si128(notA, nearest), _mm_andnot_si128(notA, a));
    __m128i x = _mm_add_epi8(_mm_packus_epi16(nearest, nearest), _mm_packus_epi16(load4(bytes + i), load4(bytes + i)));
    int32_t out = _mm_cvtsi128_si32(x);
    std::memcpy(bytes + i, &out, 4);
    a = _mm_unpacklo_epi8(x, _mm_setzero_si128());
    c = b;
  }
}

// The sub filter for four-byte pixels: each pixel adds the one on its left,
// four bytes in one step.
void unsubFourBytes(uint8_t* bytes, int32_t count) {
  __m128i left = _mm_setzero_si128();
  for (int32_t i = 0; i + 4 <= count; i += 4) {
    int32_t v;
    std::memcpy(&v, bytes + i, 4);
    left = _mm_add_epi8(left, _mm_cvtsi32_si128(v));
    int32_t out = _mm_cvtsi128_si32(left);
    std::memcpy(bytes + i, &out, 4);
  }
}

// The average filter for four-byte pixels: the floor of the mean of the
// left and upper bytes, which is the rounded-up mean less the low bit of
// their difference.
void unaverageFourBytes(uint8_t* bytes, const uint8_t* up, int32_t count) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i left = _mm_setzero_si128();
  for (int32_t i = 0; i + 4 <= count; i += 4) {
    int32_t v, u;
    std::memcpy(&v, bytes + i, 4);
    std::memcpy(&u, up + i, 4);
    __m128i above = _mm_cvtsi32_si128(u);
    __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, above), _mm_and_si128(_mm_xor_si128(left, above), one));
    left = _mm_add_epi8(_mm_cvtsi32_si128(v), mean);
    int32_t out = _mm_cvtsi128_si32(left);
    std::memcpy(bytes + i, &out, 4);
  }
}

// Inflates IDAT data into one buffer across chunks.
class Inflater {
 public:
  Inflater(uint8_t* buffer, size_t size) {
    std::memset(&m_stream, 0, sizeof m_stream);
    m_stream.next_out = buffer;
    m_stream.avail_out = static_cast<uInt>(size);
  }
  ~Inflater() {
    if (m_started) inflateEnd(&m_stream);
  }
  bool started() const { return m_started; }
  bool feed(const uint8_t* data, int32_t length) {
    if (!m_started) {
      useEngineAllocator(&m_stream);
      if (inflateInit(&m_stream) != Z_OK) return false;
      m_started = true;
    }
    // An empty IDAT gives inflate nothing to do; it is not an error.
    if (length == 0) return true;
    m_stream.next_in = const_cast<Bytef*>(data);
    m_stream.avail_in = static_cast<uInt>(length);
    int result = inflate(&m_stream, Z_SYNC_FLUSH);
    return result == Z_OK || result == Z_STREAM_END;
  }

 private:
  z_stream m_stream;
  bool m_started = false;
};

}  // namespace

ChunkedImageDecoder::ChunkedImageDecoder(const uint8_t* data, int32_t size, BitmapRecord* target)
    : m_target(target), m_size(size < 0 ? 0 : size), m_data(data) {}

int32_t ChunkedImageDecoder::readChunk(uint32_t* type) {
  if (static_cast<int64_t>(m_position) + 8 > m_size) return -1;
  uint32_t length = bigEndian32(m_data + m_position);
  // The chunk, its CRC and one more byte must lie inside the data.
  if (static_cast<int64_t>(m_position) + 8 + length + 4 + 1 > m_size) return -1;
  const uint8_t* typeBytes = m_data + m_position + 4;
  // zlib's CRC-32 is the same reflected code (initial value all ones, final
  // value inverted), computed several bytes per step instead of one.
  uLong crc = crc32(0L, typeBytes, static_cast<uInt>(4 + length));
  if (static_cast<uint32_t>(crc) != bigEndian32(typeBytes + 4 + length)) return -1;
  *type = bigEndian32(typeBytes);
  if (*type == kIend) return -1;
  m_position += 8;
  return static_cast<int32_t>(length);
}

bool ChunkedImageDecoder::readHeader() {
  if (m_size < 8 || std::memcmp(m_data, kSignature, 8) != 0) return false;
  m_position = 8;
  uint32_t type = 0;
  if (readChunk(&type) != 13 || type != kIhdr) return false;
  m_header = m_data + m_position;
  m_position += 13 + 4;
  uint32_t width = bigEndian32(m_header), height = bigEndian32(m_header + 4);
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return false;
  m_width = static_cast<int32_t>(width);
  m_height = static_cast<int32_t>(height);
  m_bitDepth = m_header[8];
  m_colourType = m_header[9];
  if (!validDepth(m_colourType, m_bitDepth)) return false;
  if (m_colourType == 4 || m_colourType == 6) m_hasAlpha = 1;
  if (m_header[10] != 0 || m_header[11] != 0 || m_header[12] > 1) return false;
  m_interlace = m_header[12];
  m_bytesPerPixel = ((m_bitDepth + 7) / 8) * channelsOf(m_colourType);
  return true;
}

ChunkedImageDecoder::PassGeometry ChunkedImageDecoder::passGeometry(int pass) const {
  PassGeometry g;
  int32_t columns = (m_width - kColumnStart[pass] + kColumnStep[pass] - 1) / kColumnStep[pass];
  int32_t rows = (m_height - kRowStart[pass] + kRowStep[pass] - 1) / kRowStep[pass];
  if (columns <= 0 || rows <= 0) return g;
  g.columns = columns;
  g.rows = rows;
  g.rowBytes = ((m_bitDepth * columns + 7) / 8) * channelsOf(m_colourType) + 1;
  return g;
}

bool ChunkedImageDecoder::readPalette(const uint8_t* data, int32_t length) {
  if (length % 3 != 0 || length > 768) return false;
  std::memset(m_palette, 0, sizeof m_palette);
  for (int32_t i = 0; i < length / 3; ++i) {
    m_palette[i] = 0xFF000000u | data[3 * i] << 16 | data[3 * i + 1] << 8 | data[3 * i + 2];
  }
  m_paletteSeen = 1;
  return true;
}

bool ChunkedImageDecoder::readTransparency(const uint8_t* data, int32_t length) {
  m_hasAlpha = 1;
  switch (m_colourType) {
    case 3:
      if (length > 256) return false;
      for (int32_t i = 0; i < length; ++i) m_palette[i] = (m_palette[i] & 0x00FFFFFF) | static_cast<uint32_t>(data[i]) << 24;
      return true;
    case 0: {
      if (length != 2) return false;
      uint32_t level = m_bitDepth == 16 ? data[0] : scaleSample(data[1] & ((1u << m_bitDepth) - 1) & 255, m_bitDepth);
      m_colourKey = 0xFF000000u | level << 16 | level << 8 | level;
      return true;
    }
    case 2: {
      if (length != 6) return false;
      int high = m_bitDepth == 16 ? 0 : 1;
      m_colourKey = 0xFF000000u | static_cast<uint32_t>(data[high]) << 16 | static_cast<uint32_t>(data[2 + high]) << 8 | data[4 + high];
      return true;
    }
    default: return true;
  }
}

bool ChunkedImageDecoder::readGamma(const uint8_t* data, int32_t length) {
  if (length != 4) return false;
  double fileGamma = bigEndian32(data) * 0.00001;
  double exponent = 1.0 / (fileGamma * kDisplayGamma);
  for (int j = 0; j < 256; ++j) {
    double value = 255.0 * std::pow(j / 255.0, exponent);
    m_gamma[j] = static_cast<uint8_t>(truncToInt32(value > 255.0 ? 255.0 : value));
  }
  return true;
}

bool ChunkedImageDecoder::decode() {
  if (m_header == nullptr) return false;
  int firstPass = m_interlace ? 1 : 0, lastPass = m_interlace ? 7 : 0;
  int64_t inflatedSize = 0;
  for (int pass = firstPass; pass <= lastPass; ++pass) {
    PassGeometry g = passGeometry(pass);
    inflatedSize += static_cast<int64_t>(g.rows) * g.rowBytes;
  }
  // Rows that the data never reaches read as zeros, so the result does not
  // depend on what the memory held before.
  auto* inflated = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(inflatedSize)));
  if (inflated == nullptr) return false;
  std::memset(inflated, 0, static_cast<size_t>(inflatedSize));
  bool ok = true;
  {
    Inflater inflater(inflated, static_cast<size_t>(inflatedSize));
    uint32_t type = 0;
    for (int32_t length; ok && (length = readChunk(&type)) >= 0;) {
      const uint8_t* data = m_data + m_position;
      if (type == kIdat) ok = inflater.feed(data, length);
      else if (type == kPlte) ok = readPalette(data, length);
      else if (type == kTrns) ok = readTransparency(data, length);
      else if (type == kGama) ok = readGamma(data, length);
      m_position += length + 4;
    }
    if (ok && inflater.started()) {
      if (m_colourType == 3 && !m_paletteSeen) {
        ok = false;
      } else if (!m_target->hasPixels()) {
        ok = drawPasses(inflated);
      }
    }
  }
  freeMemory(inflated);
  return ok;
}

bool ChunkedImageDecoder::drawPasses(uint8_t* inflated) {
  if (!m_target->allocate(static_cast<int32_t>(BitmapFormat::kArgb32), m_width, m_height, nullptr, RowAlignment::kNatural))
    return false;
  m_target->hasAlpha = m_hasAlpha;
  int firstPass = m_interlace ? 1 : 0, lastPass = m_interlace ? 7 : 0;
  // The row above the first row of a pass reads as zeros, so the zero row
  // is as wide as the widest pass that has rows. The last pass need not be
  // it: interlaced images one row high have no row in pass 7.
  int32_t widest = 0;
  for (int pass = firstPass; pass <= lastPass; ++pass) widest = std::max(widest, passGeometry(pass).rowBytes);
  auto* zeroRow = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(widest)));
  auto* colours = static_cast<uint32_t*>(allocMemory(4 * static_cast<size_t>(m_width)));
  bool ok = zeroRow != nullptr && colours != nullptr;
  if (ok) std::memset(zeroRow, 0, static_cast<size_t>(widest));
  m_target->lock();
  uint8_t* row = inflated;
  for (int pass = firstPass; ok && pass <= lastPass; ++pass) {
    m_interlace = pass;
    PassGeometry g = passGeometry(pass);
    const uint8_t* previous = zeroRow;
    for (int32_t y = 0; ok && y < g.rows; ++y, row += g.rowBytes) {
      ok = unfilterRow(row, previous, g.rowBytes);
      if (ok && !storeRgbaRow(row + 1, g.columns, y)) {
        rowColours(row + 1, g.columns, colours);
        storeRow(colours, g.columns, y);
      }
      previous = row;
    }
  }
  m_target->unlock();
  freeMemory(zeroRow);
  freeMemory(colours);
  return ok;
}

bool ChunkedImageDecoder::unfilterRow(uint8_t* row, const uint8_t* previous, int32_t rowBytes) const {
  uint8_t* bytes = row + 1;
  const uint8_t* up = previous + 1;
  int32_t count = rowBytes - 1, bpp = std::min(m_bytesPerPixel, count);
  switch (row[0]) {
    case 0: return true;
    case 1:
      if (bpp == 4 && count % 4 == 0) {
        unsubFourBytes(bytes, count);
        return true;
      }
      for (int32_t i = bpp; i < count; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + bytes[i - bpp]);
      return true;
    case 2:
      for (int32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + up[i]);
      return true;
    case 3:
      if (bpp == 4 && count % 4 == 0) {
        unaverageFourBytes(bytes, up, count);
        return true;
      }
      for (int32_t i = 0; i < bpp; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + (up[i] >> 1));
      for (int32_t i = bpp; i < count; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + ((bytes[i - bpp] + up[i]) >> 1));
      return true;
    case 4:
      if (bpp == 4 && count % 4 == 0) {
        unpaethFourBytes(bytes, up, count);
        return true;
      }
      // With no left neighbours the predictor is the byte above.
      for (int32_t i = 0; i < bpp; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + up[i]);
      for (int32_t i = bpp; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(bytes[i] + paeth(bytes[i - bpp], up[i], up[i - bpp]));
      return true;
    default: return false;  // no such filter: the data is corrupt
  }
}

void ChunkedImageDecoder::rowColours(const uint8_t* row, int32_t columns, uint32_t* out) const {
  int32_t depth = m_bitDepth;
  if (depth < 8) {
    uint32_t mask = (1u << depth) - 1;
    for (int32_t x = 0; x < columns; ++x) {
      int32_t bit = x * depth;
      uint32_t sample = (row[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
      if (m_colourType == 3) {
        out[x] = m_palette[sample];
      } else {
        out[x] = 0xFF000000u | scaleSample(sample, depth) * 0x010101u;
      }
    }
    return;
  }
  // 16-bit samples are read by their high byte.
  const int32_t step = depth == 16 ? 2 : 1, pixelBytes = m_bytesPerPixel;
  for (int32_t x = 0; x < columns; ++x, row += pixelBytes) {
    switch (m_colourType) {
      case 0: out[x] = 0xFF000000u | row[0] * 0x010101u; break;
      case 2: out[x] = 0xFF000000u | row[0] << 16 | row[step] << 8 | row[2 * step]; break;
      case 3: out[x] = m_palette[row[0]]; break;
      case 4: out[x] = static_cast<uint32_t>(row[step]) << 24 | row[0] * 0x010101u; break;
      default:
        out[x] = static_cast<uint32_t>(row[3 * step]) << 24 | row[0] << 16 | row[step] << 8 | row[2 * step];
        break;
    }
  }
}

namespace {

// Straight RGBA samples to premultiplied pixels (bytes blue, green, red,
// alpha), two pixels per 16-bit-lane vector: each colour times alpha / 256,
// truncated, and alpha 255 left alone (its colours are multiplied by 256).
// Returns how many of count pixels it converted, a multiple of four; the
// rest are left to the caller.
int32_t premultiplyRgbaPairs(const uint8_t* samples, uint8_t* out, int32_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi16(255);
  const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i alphaLaneFactor = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
  auto twoPixels = [&](__m128i rgba) {
    __m128i bgra = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    __m128i factor = _mm_sub_epi16(alpha, _mm_cmpeq_epi16(alpha, opaque));  // 255 counts as 256
    factor = _mm_or_si128(_mm_and_si128(factor, colourLanes), alphaLaneFactor);
    return _mm_srli_epi16(_mm_mullo_epi16(bgra, factor), 8);
  };
  int32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 4 * x));
    __m128i low = twoPixels(_mm_unpacklo_epi8(pixels, zero));
    __m128i high = twoPixels(_mm_unpackhi_epi8(pixels, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packus_epi16(low, high));
  }
  return x;
}

}  // namespace

bool ChunkedImageDecoder::storeRgbaRow(const uint8_t* row, int32_t columns, int32_t passRow) {
  if (m_interlace != 0 || m_colourType != 6 || m_bitDepth != 8 || m_colourKey != 0 || m_gamma[255] != 0) return false;
  if (passRow >= m_target->height) return true;
  uint8_t* out = m_target->row(passRow);
  int32_t count = std::min(columns, m_target->width);
  int32_t x = premultiplyRgbaPairs(row, out, count);
  row += 4 * x;
  for (; x < count; ++x, row += 4) {
    uint32_t r = row[0], g = row[1], b = row[2], a = row[3];
    uint32_t pixel = a == 255 ? 0xFF000000u | r << 16 | g << 8 | b : finishedPixel(a << 24 | r << 16 | g << 8 | b);
    std::memcpy(out + 4 * static_cast<ptrdiff_t>(x), &pixel, 4);
  }
  return true;
}

uint32_t ChunkedImageDecoder::finishedPixel(uint32_t colour) const {
  if (m_colourKey != 0 && (colour & 0x00FFFFFF) == (m_colourKey & 0x00FFFFFF)) return 0;
  uint32_t a = colour >> 24, r = colour >> 16 & 255, g = colour >> 8 & 255, b = colour & 255;
  if (m_gamma[255] != 0) {
    r = m_gamma[r];
    g = m_gamma[g];
    b = m_gamma[b];
  }
  if (a == 0) return 0;
  if (a < 255) {
    r = r * a / 256;
    g = g * a / 256;
    b = b * a / 256;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

void ChunkedImageDecoder::storeRow(const uint32_t* colours, int32_t columns, int32_t passRow) {
  int pass = m_interlace;
  int32_t y = kRowStart[pass] + passRow * kRowStep[pass];
  if (y >= m_target->height) return;
  uint8_t* out = m_target->row(y);
  if (pass == 0 && m_colourKey == 0 && m_gamma[255] == 0) {
    // The common case: no key, no gamma, whole rows; only translucent
    // pixels need work.
    int32_t count = std::min(columns, m_target->width);
    for (int32_t x = 0; x < count; ++x) {
      uint32_t pixel = colours[x] >= 0xFF000000u ? colours[x] : finishedPixel(colours[x]);
      std::memcpy(out + 4 * static_cast<ptrdiff_t>(x), &pixel, 4);
    }
    return;
  }
  for (int32_t i = 0; i < columns; ++i) {
    int32_t x = kColumnStart[pass] + i * kColumnStep[pass];
    if (x >= m_target->width) return;
    uint32_t pixel = finishedPixel(colours[i]);
    std::memcpy(out + 4 * static_cast<ptrdiff_t>(x), &pixel, 4);
  }
}
