// Passing over the filter lists of place tags and button records.
#include "movie/display/FilterListBytes.h"

#include <cstdint>

#include "movie/format/MovieReader.h"

namespace {

// ORDER: filter type bytes of a place tag's filter list
enum FilterType : uint8_t {
  kFilterShadow = 0,
  kFilterBlur = 1,
  kFilterGlow = 2,
  kFilterBevel = 3,
  kFilterGradientGlow = 4,
  kFilterConvolution = 5,
  kFilterColourMatrix = 6,
  kFilterGradientBevel = 7,
};

// Bytes of each fixed-size effect record after its type byte.
constexpr int32_t kShadowBytes = 23;
constexpr int32_t kBlurBytes = 9;
constexpr int32_t kGlowBytes = 15;
constexpr int32_t kBevelBytes = 27;
constexpr int32_t kColourMatrixBytes = 80;
// A gradient effect: per stop a colour and a ratio, then its blurs, angle,
// distance, strength and flag byte.
constexpr int32_t kGradientStopBytes = 5;
constexpr int32_t kGradientTailBytes = 19;
// A convolution: its size bytes, divisor and bias, then four bytes a cell,
// the default colour and a flag byte.
constexpr int32_t kConvolutionHeadBytes = 10;
constexpr int32_t kConvolutionCellBytes = 4;
constexpr int32_t kConvolutionTailBytes = 5;

// Passes over count bytes, marking the reader's error when they are not
// all inside the tag.
void skipBytes(MovieReader& body, int32_t count) {
  if (static_cast<int64_t>(body.position()) + count > body.tagEnd()) {
    body.setPosition(body.tagEnd());
    (void)body.readU8();  // past the end: sets the error
    return;
  }
  body.setPosition(body.position() + count);
}

}  // namespace

void skipFilterList(MovieReader& body) {
  const int32_t count = body.readU8();
  for (int32_t i = 0; i < count && !body.hasError(); ++i) {
    switch (body.readU8()) {
      case kFilterShadow: skipBytes(body, kShadowBytes); break;
      case kFilterBlur: skipBytes(body, kBlurBytes); break;
      case kFilterGlow: skipBytes(body, kGlowBytes); break;
      case kFilterBevel: skipBytes(body, kBevelBytes); break;
      case kFilterColourMatrix: skipBytes(body, kColourMatrixBytes); break;
      case kFilterGradientGlow:
      case kFilterGradientBevel: {
        const int32_t stops = body.readU8();
        skipBytes(body, stops * kGradientStopBytes + kGradientTailBytes);
        break;
      }
      case kFilterConvolution: {
        const int32_t columns = body.readU8();
        const int32_t rows = body.readU8();
        skipBytes(body, kConvolutionHeadBytes - 2 + columns * rows * kConvolutionCellBytes + kConvolutionTailBytes);
        break;
      }
      default:
        // An unknown type counts as an entry with no record.
        break;
    }
  }
}
