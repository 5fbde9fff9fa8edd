// The nearest and bilinear samplers of bitmap records.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "render/BitmapFrameSource.h"
#include "render/BitmapRecord.h"
#include "render/PixelTables.h"

namespace {

// Reads one pixel of a bitmap record as four lanes, either the nearest one or a blend of a 2x2
// cell. Both samplers keep coordinates inside the bitmap, then decode packed indexed, 16-bit or
// 32-bit pixels from the locked rows; frame-backed records ask their frame source instead.
// Bilinear sampling takes its weights from a table that must be built beforehand.
inline Pixel64 fromWord(uint32_t v) {
  return Pixel64{static_cast<uint16_t>(v & 255), static_cast<uint16_t>(v >> 8 & 255),
                 static_cast<uint16_t>(v >> 16 & 255), static_cast<uint16_t>(v >> 24)};
}

// Pixel x of row as four lanes; formats 0..5 only.
Pixel64 decodePixel(const BitmapRecord& record, const uint8_t* row, int32_t x) {
  uint32_t index = 0;
  switch (record.format) {
    // Packed indices start at the high bits: at one bit per pixel, x = 10 reads byte 1 shifted
    // right by 5.
    case 0: index = row[x >> 3] >> (7 - (x & 7)) & 1; break;
    case 1: index = row[x >> 2] >> (2 * (3 - (x & 3))) & 3; break;
    case 2: index = (x & 1) == 0 ? row[x >> 1] >> 4 : row[x >> 1] & 15; break;
    case 3: index = row[x]; break;
    case 4: {
      uint16_t v;
      std::memcpy(&v, row + 2 * x, 2);
      return fromWord(kExpand5[kExpandBlue + (v & 31)] | kExpand5[kExpandRed + (v >> 10 & 31)] |
                      kExpand5[kExpandGreen + (v >> 5 & 31)]);
    }
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return fromWord(v);
    }
  }
  return fromWord(record.palette != nullptr ? record.palette->entries[index & 255] : 0);
}

}  // namespace

// Fills an 8 x 8 table indexed fx * 8 + fy, in eighths of a pixel. Each entry sums to exactly 8,
// so fx = fy = 2 rounds to 5, 2, 2, 1 and becomes 3, 2, 2, 1.
void BilinearWeights::build(BilinearWeights& weights) {
  for (int fx = 0; fx < 8; ++fx) {
    for (int fy = 0; fy < 8; ++fy) {
      int w[4] = {((8 - fx) * (8 - fy) + 4) / 8, (fx * (8 - fy) + 4) / 8, ((8 - fx) * fy + 4) / 8, (fx * fy + 4) / 8};
      // The largest weight (the first among equals) takes what rounding lost.
      int largest = 0;
      for (int i = 1; i < 4; ++i)
        if (w[i] > w[largest]) largest = i;
      w[largest] += 8 - (w[0] + w[1] + w[2] + w[3]);
      for (int i = 0; i < 4; ++i) weights.entries[fx * 8 + fy][i] = static_cast<uint8_t>(w[i]);
    }
  }
}

// Takes whole pixels, not 16.16. An empty bitmap, an unknown format or a null frame source leaves
// *out unchanged.
void BitmapRecord::sampleNearest(int32_t x, int32_t y, Pixel64* out) const {
  if (width <= 0 || height <= 0) return;
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  if (format == static_cast<int32_t>(BitmapFormat::kFrameBacked)) {
    if (source != nullptr) *out = fromWord(source->nearestPixel(x, y));
    return;
  }
  if (format < 0 || format > 5) return;
  assert(pixels != nullptr && "sampling needs the record locked");
  *out = decodePixel(*this, row(y), x);
}

void BitmapRecord::sampleBilinear(int32_t x, int32_t y, Pixel64* out, const BilinearWeights& weights) const {
  if (format < 0 || format > 6 || width <= 0 || height <= 0) {
    *out = Pixel64{};
    return;
  }
  if (format == static_cast<int32_t>(BitmapFormat::kFrameBacked)) {
    sampleNearest(x >> 16, y >> 16, out);
    return;
  }
  // The top three fraction bits choose the entry: x = 0x18000 (1.5) gives fx = 4.
  const uint8_t* w = weights.entries[((x >> 13) & 7) * 8 + ((y >> 13) & 7)];
  int32_t w00 = w[0], w10 = w[1], w01 = w[2], w11 = w[3];
  int32_t column, rowIndex;
  if (x < 0 || width == 1) {
    column = 0;
    w00 += w10, w01 += w11, w10 = w11 = 0;
  } else {
    column = x >> 16;
    // At or past the last column, the cell moves back one and its right side takes all the weight,
    // so column + 1 stays in the row.
    if (column >= width - 1) {
      column = width - 2;
      w10 += w00, w11 += w01, w00 = w01 = 0;
    }
  }
  if (y < 0 || height == 1) {
    rowIndex = 0;
    w00 += w01, w10 += w11, w01 = w11 = 0;
  } else {
    rowIndex = y >> 16;
    if (rowIndex >= height - 1) {
      rowIndex = height - 2;
      w01 += w00, w11 += w10, w00 = w10 = 0;
    }
  }
  assert(pixels != nullptr && "sampling needs the record locked");
  uint32_t sum[4] = {};
  const int32_t cells[4][3] = {{w00, 0, 0}, {w10, 1, 0}, {w01, 0, 1}, {w11, 1, 1}};
  for (const auto& cell : cells) {
    // Skipping zero weights also avoids reading a neighbour that does not exist when width or
    // height is 1.
    if (cell[0] == 0) continue;
    Pixel64 p = decodePixel(*this, row(rowIndex + cell[2]), column + cell[1]);
    sum[0] += p.blue * cell[0];
    sum[1] += p.green * cell[0];
    sum[2] += p.red * cell[0];
    sum[3] += p.alpha * cell[0];
  }
  *out = Pixel64{static_cast<uint16_t>(sum[0] >> 3), static_cast<uint16_t>(sum[1] >> 3),
                 static_cast<uint16_t>(sum[2] >> 3), static_cast<uint16_t>(sum[3] >> 3)};
}
