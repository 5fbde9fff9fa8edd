// The painting of intervals at factor 1 and the composition of fill stacks.
#include <algorithm>
#include <cstring>

#include "render/Compositing.h"
#include "render/FillNode.h"
#include "render/Rasterizer.h"
#include "render/RowFunctions.h"

namespace {

// The over rule on two lanes packed in one word: upper + lower x (256 -
// alpha) / 256, the product masked so that no lane spills into the other.
inline uint32_t overWord(uint32_t upper, uint32_t lower, uint32_t alpha) {
  return upper + (((lower * (256 - alpha)) >> 8) & 0x00FF00FF);
}

inline Pixel64 overPixel(const Pixel64& upper, const Pixel64& lower) {
  const uint32_t alpha = upper.alpha;
  const uint32_t low = overWord(upper.blue | static_cast<uint32_t>(upper.green) << 16,
                                lower.blue | static_cast<uint32_t>(lower.green) << 16, alpha);
  const uint32_t high = overWord(upper.red | static_cast<uint32_t>(upper.alpha) << 16,
                                 lower.red | static_cast<uint32_t>(lower.alpha) << 16, alpha);
  return Pixel64{static_cast<uint16_t>(low), static_cast<uint16_t>(low >> 16), static_cast<uint16_t>(high),
                 static_cast<uint16_t>(high >> 16)};
}

}  // namespace

// ---- Painting ---------------------------------------------------------------

int32_t Rasterizer::collectVisibleStack(FillNode** stack) const {
  int32_t n = 0;
  for (FillNode* fill = activeFillsHead; fill != nullptr; fill = fill->activeNext) {
    if (fill->maskChain != nullptr || fill->kind == static_cast<uint8_t>(FillKind::kMask)) {
      if (fill_node::isHidden(*fill)) continue;
    }
    // A full stack keeps its last slot for the fill nearest the bottom.
    stack[n < kMaxPaintStack ? n++ : kMaxPaintStack - 1] = fill;
    if (fill->blendMode == 0) break;
  }
  return n;
}

void Rasterizer::paintSpansTo(int32_t x) {
  const int32_t start = paintX;
  paintX = x;
  if (activeFillsHead == nullptr) return;
  const int32_t x0 = std::max(start, clip.xmin);
  const int32_t x1 = std::min(x, clip.xmax);
  if (x0 >= x1) return;
  FillNode* stack[kMaxPaintStack];
  const int32_t n = collectVisibleStack(stack);
  if (n == 0) return;
  FillNode& top = *stack[0];
  if (top.blendMode == 0) {
    if (top.drawDirect != nullptr) top.drawDirect(top, x0, x1);
    return;
  }
  composeStack(x0, x1, stack, n);
}

namespace {

// Composes entries 0..count-1 of a stack onto the span, bottom first; fills
// inside layers go through the layered composition, which takes the fills
// of a layer together.
void composeEntries(Rasterizer& rasterizer, FillNode** stack, int32_t count, int32_t x0, int32_t x1,
                    Pixel64* span) {
  int32_t index = count - 1;
  while (index >= 0) {
    FillNode& fill = *stack[index];
    if (fill.layerStack != nullptr) {
      const int32_t remaining = composeLayers(rasterizer, stack, index + 1, x0, x1, span, -1);
      if (remaining <= index) {
        index = remaining - 1;
        continue;
      }
    }
    // A fill the layered composition did not take is composed alone.
    if (fill.drawSpan != nullptr) fill.drawSpan(fill, x0, x1, span);
    --index;
  }
}

}  // namespace

void Rasterizer::composeStack(int32_t x0, int32_t x1, FillNode** stack, int32_t n) {
  if (n <= 0 || rowWriter == nullptr) return;
  const FillNode& bottom = *stack[n - 1];
  enum class Background : uint8_t { kTarget, kMergedColour, kCleared };
  Background background = Background::kCleared;
  Pixel64 colour;
  int32_t remaining = n;
  if (bottom.blendMode != 0 || bottom.layerStack != nullptr ||
      bottom.kind == static_cast<uint8_t>(FillKind::kGlyphCoverage)) {
    background = Background::kTarget;
  } else if (bottom.kind == static_cast<uint8_t>(FillKind::kSolid)) {
    // An opaque solid bottom and the plain solid fills above it make one
    // colour.
    background = Background::kMergedColour;
    colour = bottom.colour;
    remaining = n - 1;
    while (remaining > 0 && stack[remaining - 1]->kind == static_cast<uint8_t>(FillKind::kSolid) &&
           stack[remaining - 1]->layerStack == nullptr) {
      colour = overPixel(stack[remaining - 1]->colour, colour);
      --remaining;
    }
  }
  // An opaque bitmap or gradient at the bottom covers the cleared span.
  // The span is raw storage: every chunk fills what it uses, and clearing
  // 1,792 bytes per painted interval would cost more than composing it.
  alignas(16) unsigned char spanStorage[sizeof(Pixel64) * kMaxSpanPixels];
  auto* span = reinterpret_cast<Pixel64*>(spanStorage);
  for (int32_t start = x0; start < x1; start += kMaxSpanPixels) {
    const int32_t end = std::min(start + kMaxSpanPixels, x1);
    switch (background) {
      case Background::kTarget: rowReader(*this, start, end, span); break;
      case Background::kMergedColour: std::fill_n(span, end - start, colour); break;
      case Background::kCleared: std::fill_n(span, end - start, Pixel64{}); break;
    }
    composeEntries(*this, stack, remaining, start, end, span);
    rowWriter(*this, start, end, span);
  }
}

void Rasterizer::storeOpaquePixel(int32_t x, const Pixel64& pixel) {
  const ptrdiff_t column = static_cast<ptrdiff_t>(x) + xOffset;
  switch (format) {
    case 4: {
      const uint16_t v = pack555(pixel);
      std::memcpy(rowPointer + column * 2, &v, sizeof v);
      return;
    }
    case 5: {
      const uint16_t v = pack565(pixel);
      std::memcpy(rowPointer + column * 2, &v, sizeof v);
      return;
    }
    case 7:
    case 8: {
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(pixel.red & 255) << 16 |
                         static_cast<uint32_t>(pixel.green & 255) << 8 | (pixel.blue & 255);
      std::memcpy(rowPointer + column * 4, &v, sizeof v);
      return;
    }
    default: rowWriter(*this, x, x + 1, &pixel); return;
  }
}

void Rasterizer::storePixel(int32_t x, const Pixel64& pixel) {
  if (rowPointer == nullptr) return;
  if (pixel.alpha == 255) {
    storeOpaquePixel(x, pixel);
    return;
  }
  // The 32-bit reader and writer of the scalar path, inline: the pixel's
  // bytes become lanes (format 7 reading as opaque) and the composed lanes
  // are packed back a byte each.
  if (rowReader == readRow32 && rowWriter == writeRow32) {
    uint8_t* at = rowPointer + (static_cast<ptrdiff_t>(x) + xOffset) * 4;
    Pixel64 stored = unpackBytes(at);
    if (format == 7) stored.alpha = 255;
    const uint32_t v = packPixel32(overPixel(pixel, stored));
    std::memcpy(at, &v, sizeof v);
    return;
  }
  Pixel64 below;
  rowReader(*this, x, x + 1, &below);
  const Pixel64 composed = overPixel(pixel, below);
  rowWriter(*this, x, x + 1, &composed);
}
