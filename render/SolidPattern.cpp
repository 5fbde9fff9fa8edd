// Packing a solid colour for a target format and its two-colour dither on indexed targets.
#include "render/SolidPattern.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/FillNode.h"
#include "render/RowFunctions.h"

// Threshold masks of the 4 x 4 Bayer matrix
//    0  8  2 10
//   12  4 14  6
//    3 11  1  9
//   15  7 13  5
// mask(L) marks the cells whose value is at least L, so each level adds one
// cell to the second colour and the cells it adds are spread evenly.
const uint16_t kSolidDitherMasks[kSolidDitherLevels] = {
    0xFFFF, 0x7FFF, 0x7FDF, 0x5FDF, 0x5F5F, 0x5B5F, 0x5B5E, 0x5A5E, 0x5A5A,
    0x1A5A, 0x1A4A, 0x0A4A, 0x0A0A, 0x020A, 0x0208, 0x0008, 0x0000,
};

namespace {

// Two palette indexes and the mask that chooses between them.
struct DitherChoice {
  uint8_t first = 0;
  uint8_t second = 0;
  uint16_t mask = 0xFFFF;
};

uint8_t nearestIndex(const SolidPalette& palette, int32_t red, int32_t green, int32_t blue) {
  if (palette.inverseMap == nullptr) return 0;
  return palette.inverseMap[(red >> 4) << 8 | (green >> 4) << 4 | (blue >> 4)];
}

// The sum of the absolute channel differences between a colour and a palette entry.
int32_t paletteDistance(const SolidPalette& palette, uint8_t index, int32_t red, int32_t green, int32_t blue) {
  uint32_t entry = palette.colours != nullptr ? palette.colours->entries[index] : 0;
  int32_t entryRed = entry >> 16 & 255, entryGreen = entry >> 8 & 255, entryBlue = entry & 255;
  return std::abs(red - entryRed) + std::abs(green - entryGreen) + std::abs(blue - entryBlue);
}

// 1-bit targets mix black and white by brightness.
DitherChoice chooseMonochrome(const SolidPalette& palette, int32_t red, int32_t green, int32_t blue,
                              SolidDither dither) {
  DitherChoice choice;
  choice.first = nearestIndex(palette, 0, 0, 0);
  if (dither == SolidDither::kTwoColour) {
    choice.second = nearestIndex(palette, 255, 255, 255);
    choice.mask = kSolidDitherMasks[(blue + green + red + 3) / 48];
  }
  return choice;
}

// Deeper indexed targets mix the nearest entry with the entry nearest to
// the colour reflected through it, weighted by the two distances.
DitherChoice chooseIndexed(const SolidPalette& palette, int32_t red, int32_t green, int32_t blue, SolidDither dither) {
  DitherChoice choice;
  choice.first = nearestIndex(palette, red, green, blue);
  choice.second = choice.first;
  int32_t firstDistance = paletteDistance(palette, choice.first, red, green, blue);
  if (dither == SolidDither::kNearestOnly || firstDistance <= 7) return choice;
  uint32_t entry = palette.colours != nullptr ? palette.colours->entries[choice.first] : 0;
  auto reflect = [](int32_t channel, int32_t entryChannel) { return std::clamp(2 * channel - entryChannel, 0, 255); };
  choice.second = nearestIndex(palette, reflect(red, entry >> 16 & 255), reflect(green, entry >> 8 & 255),
                               reflect(blue, entry & 255));
  int32_t secondDistance = paletteDistance(palette, choice.second, red, green, blue);
  choice.mask = kSolidDitherMasks[std::min(16 * firstDistance / (firstDistance + secondDistance), 15)];
  return choice;
}

// The four indexes of pattern row `row`, leftmost first.
void rowIndexes(const DitherChoice& choice, int32_t row, int32_t ditherOriginX, uint8_t indexes[4]) {
  uint32_t bits = choice.mask >> (12 - 4 * row) & 0xF;
  int32_t turn = ditherOriginX & 3;
  bits = (bits << turn | bits >> (4 - turn)) & 0xF;
  for (int32_t column = 0; column < 4; ++column)
    indexes[column] = (bits >> (3 - column) & 1) != 0 ? choice.first : choice.second;
}

// One pattern row as 4 bytes: a whole number of 4-pixel periods, leftmost
// pixel in the highest bits of each byte.
void packPatternRow(int32_t format, const uint8_t indexes[4], uint8_t* out) {
  switch (format) {
    case 0: {
      uint8_t nibble = static_cast<uint8_t>((indexes[0] & 1) << 3 | (indexes[1] & 1) << 2 | (indexes[2] & 1) << 1 |
                                            (indexes[3] & 1));
      std::memset(out, nibble << 4 | nibble, 4);
      break;
    }
    case 1:
      std::memset(out, (indexes[0] & 3) << 6 | (indexes[1] & 3) << 4 | (indexes[2] & 3) << 2 | (indexes[3] & 3), 4);
      break;
    case 2:
      out[0] = out[2] = static_cast<uint8_t>((indexes[0] & 15) << 4 | (indexes[1] & 15));
      out[1] = out[3] = static_cast<uint8_t>((indexes[2] & 15) << 4 | (indexes[3] & 15));
      break;
    default:
      std::memcpy(out, indexes, 4);
      break;
  }
}

}  // namespace

void buildSolidPattern(const Pixel64& colour, int32_t format, const SolidPalette& palette, SolidDither dither,
                       int32_t ditherOriginX, uint8_t* out) {
  std::memset(out, 0, kSolidPatternBytes);
  uint32_t packed = 0;
  switch (format) {
    case 4: packed = pack555(colour); break;
    case 5: packed = pack565(colour); break;
    case 6:
    case 7:
    case 8: packed = packPixel32(colour); break;
    default: {
      int32_t red = colour.red & 255, green = colour.green & 255, blue = colour.blue & 255;
      DitherChoice choice = format == 0 ? chooseMonochrome(palette, red, green, blue, dither)
                                        : chooseIndexed(palette, red, green, blue, dither);
      for (int32_t row = 0; row < kSolidPatternRows; ++row) {
        uint8_t indexes[4];
        rowIndexes(choice, row, ditherOriginX, indexes);
        packPatternRow(format, indexes, out + kSolidPatternRowBytes * row);
      }
      return;
    }
  }
  std::memcpy(out, &packed, sizeof packed);
}
