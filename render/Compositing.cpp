// The over rule on spans of compositing pixels: the scalar forms and the choice of form.
#include "render/Compositing.h"

#include <cstddef>
#include <cstring>

#include "render/RenderSimd.h"

namespace {

// A pixel as two words of two 16-bit lanes: blue | green << 16 and
// red | alpha << 16, which is its memory layout on a little-endian machine.
static_assert(offsetof(Pixel64, green) == 2 && offsetof(Pixel64, red) == 4, "lanes in word order");
inline uint32_t lowWord(const Pixel64& p) {
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&p), sizeof word);
  return word;
}
inline uint32_t highWord(const Pixel64& p) {
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&p) + 4, sizeof word);
  return word;
}

// src + ((dst x (256 - srcAlpha)) >> 8) on both lanes of a word. Products of
// lanes up to 255 by factors up to 256 stay within their 16 bits, and the
// mask drops what the shift brings down from the upper lane.
inline uint32_t overWord(uint32_t source, uint32_t destination, uint32_t factor) {
  return source + ((destination * factor >> 8) & 0x00FF00FFu);
}

inline void storeWords(Pixel64& p, uint32_t low, uint32_t high) {
  std::memcpy(reinterpret_cast<uint8_t*>(&p), &low, sizeof low);
  std::memcpy(reinterpret_cast<uint8_t*>(&p) + 4, &high, sizeof high);
}

}  // namespace

void composeOverScalar(const Pixel64* src, Pixel64* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    uint32_t factor = 256u - src[i].alpha;
    storeWords(dst[i], overWord(lowWord(src[i]), lowWord(dst[i]), factor),
               overWord(highWord(src[i]), highWord(dst[i]), factor));
  }
}

void composeOverConstantScalar(const Pixel64& colour, Pixel64* dst, int32_t n) {
  uint32_t factor = 256u - colour.alpha;
  uint32_t low = lowWord(colour), high = highWord(colour);
  for (int32_t i = 0; i < n; ++i)
    storeWords(dst[i], overWord(low, lowWord(dst[i]), factor), overWord(high, highWord(dst[i]), factor));
}

void composeOver(const Pixel64* src, Pixel64* dst, int32_t n) {
  if (renderUsesVectorPath())
    composeOverVector(src, dst, n);
  else
    composeOverScalar(src, dst, n);
}

void composeOverConstant(const Pixel64& colour, Pixel64* dst, int32_t n) {
  if (renderUsesVectorPath())
    composeOverConstantVector(colour, dst, n);
  else
    composeOverConstantScalar(colour, dst, n);
}
