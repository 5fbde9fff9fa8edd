// The filtered sampler of bitmap fills: 8-bit bilinear, and area averaging when minified.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/BitmapRecord.h"
#include "render/PixelTables.h"

namespace {

constexpr int32_t kUnitStep = 0x10000;

struct Channels {
  uint32_t blue, green, red, alpha;
};

// Column and row must already lie inside the bitmap. The default case serves format 5, the one
// other format sampleBitmapFiltered admits.
Channels fetch(const BitmapSamplerState& s, int32_t column, int32_t row) {
  const uint8_t* line = s.pixels + static_cast<ptrdiff_t>(s.rowBytes) * row;
  uint32_t v;
  switch (s.format) {
    case 3: v = s.paletteEntries != nullptr ? s.paletteEntries[line[column]] : 0; break;
    case 4: {
      uint16_t p;
      std::memcpy(&p, line + 2 * column, 2);
      v = kExpand5[kExpandBlue + (p & 31)] | kExpand5[kExpandRed + (p >> 10 & 31)] | kExpand5[kExpandGreen + (p >> 5 & 31)];
      break;
    }
    default: std::memcpy(&v, line + 4 * column, 4); break;
  }
  return Channels{v & 255, v >> 8 & 255, v >> 16 & 255, v >> 24};
}

Pixel64 toPixel(const Channels& c) {
  return Pixel64{static_cast<uint16_t>(c.blue), static_cast<uint16_t>(c.green), static_cast<uint16_t>(c.red),
                 static_cast<uint16_t>(c.alpha)};
}

Pixel64 nearest(const BitmapSamplerState& s, int32_t x, int32_t y) {
  return toPixel(fetch(s, std::clamp(x >> 16, 0, s.width - 1), std::clamp(y >> 16, 0, s.height - 1)));
}

// Before the first column or row and at the last one the step to the neighbour is 0, so both
// fetches read the border pixel and its weights add up there instead of reaching outside.
Pixel64 bilinear(const BitmapSamplerState& s, int32_t x, int32_t y) {
  uint32_t fx = (x >> 8) & 255, fy = (y >> 8) & 255;
  int32_t column = x < 0 ? 0 : std::min(x >> 16, s.width - 1);
  int32_t row = y < 0 ? 0 : std::min(y >> 16, s.height - 1);
  int32_t columnStep = x >= 0 && column < s.width - 1 ? 1 : 0;
  int32_t rowStep = y >= 0 && row < s.height - 1 ? 1 : 0;
  uint32_t w00 = (256 - fx) * (256 - fy) >> 8, w10 = (256 - fy) * fx >> 8, w01 = (256 - fx) * fy >> 8;
  // Taking the rest of 256 makes the four weights sum exactly despite the shifts, so a flat area
  // keeps its colour: fx = fy = 1 gives 254, 0, 0 and 2.
  uint32_t w11 = 256 - w00 - w10 - w01;
  Channels p00 = fetch(s, column, row), p10 = fetch(s, column + columnStep, row);
  Channels p01 = fetch(s, column, row + rowStep), p11 = fetch(s, column + columnStep, row + rowStep);
  auto mix = [&](uint32_t Channels::*c) { return (p00.*c * w00 + p10.*c * w10 + p01.*c * w01 + p11.*c * w11) >> 8; };
  return toPixel(Channels{mix(&Channels::blue), mix(&Channels::green), mix(&Channels::red), mix(&Channels::alpha)});
}

// The weight of one column (or row) of a footprint from `from` to `to`
// (16.16): partial at both ends, 256 in between.
inline uint32_t edgeWeight(int32_t index, int32_t first, int32_t last, int32_t from, int32_t to) {
  // A footprint from 0.25 to 2.25 weighs its columns 191, 256 and 64. This test comes first, so a
  // footprint within one column uses the starting weight.
  if (index == first) return 255 - ((from >> 8) & 255);
  if (index == last) return (to >> 8) & 255;
  return 256;
}

}  // namespace

void sampleBitmapFiltered(int32_t x, int32_t y, Pixel64* out, const BitmapSamplerState& s) {
  if (s.pixels == nullptr || s.width <= 0 || s.height <= 0 || s.format < 3 || s.format > 5) return;
  int32_t extentX = std::max(std::abs(s.dudx), std::abs(s.dudy));
  int32_t extentY = std::max(std::abs(s.dvdx), std::abs(s.dvdy));
  if (extentX <= kUnitStep && extentY <= kUnitStep) {
    *out = bilinear(s, x, y);
    return;
  }
  // Added in 64 bits and capped, so a footprint near the top of the 16.16 range cannot wrap to a
  // negative end.
  int32_t endX = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + extentX, INT32_MAX));
  int32_t endY = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + extentY, INT32_MAX));
  int32_t firstColumn = x >> 16, lastColumn = endX >> 16, firstRow = y >> 16, lastRow = endY >> 16;
  uint64_t weightSum = 0, alphaSum = 0, channelSum[3] = {};
  bool counted = false;
  // Pixels outside the bitmap add nothing, so the walk stays inside it.
  for (int32_t row = std::max(firstRow, 0); row <= std::min(lastRow, s.height - 1); ++row) {
    // The unclamped bounds go in: a footprint that starts at row -2 gives row 0 the full 256, not
    // a partial weight.
    uint32_t rowWeight = edgeWeight(row, firstRow, lastRow, y, endY);
    for (int32_t column = std::max(firstColumn, 0); column <= std::min(lastColumn, s.width - 1); ++column) {
      Channels p = fetch(s, column, row);
      // A skipped pixel adds no weight either, so it does not thin the average. One opaque and one
      // transparent pixel of equal weight give alpha 255 here, but 127 with keepTransparent.
      if (p.alpha == 0 && !s.keepTransparent) continue;
      uint32_t weight = edgeWeight(column, firstColumn, lastColumn, x, endX) * rowWeight >> 8;
      counted = true;
      weightSum += weight;
      alphaSum += static_cast<uint64_t>(p.alpha) * weight;
      channelSum[0] += static_cast<uint64_t>(p.blue) * weight;
      channelSum[1] += static_cast<uint64_t>(p.green) * weight;
      channelSum[2] += static_cast<uint64_t>(p.red) * weight;
    }
  }
  if (alphaSum != 0) {
    auto average = [&](uint64_t sum) -> uint16_t {
      // A nonzero alphaSum implies a nonzero weightSum, so neither division meets zero. The 24-bit
      // reciprocal rounds down: weight 3 and sum 765 give 254, not 255.
      if (weightSum <= 0xFFFF) return static_cast<uint16_t>(((0x1000000 / weightSum) * sum) >> 24);
      return static_cast<uint16_t>(sum / weightSum);
    };
    *out = Pixel64{average(channelSum[0]), average(channelSum[1]), average(channelSum[2]), average(alphaSum)};
    return;
  }
  // Counted pixels without any alpha make the result transparent. A footprint that counted none,
  // being off the bitmap or all skipped, falls back to the nearest pixel.
  if (counted && s.keepTransparent) {
    *out = Pixel64{};
    return;
  }
  *out = nearest(s, x, y);
}
