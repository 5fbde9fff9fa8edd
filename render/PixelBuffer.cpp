// Raster surfaces: the pixel buffer descriptor, addressing, blits and fills.
#include "render/PixelBuffer.h"

#include <cstring>

#include "render/RowConverters.h"

namespace {

// A blit moving at least this many bytes streams its copies past the cache:
// at that size the destination would evict more useful data than it gains.
constexpr int64_t kLargeBlitBytes = 65536;

// The rectangle that corresponds to `to` the way `other` corresponds to
// `from`: other's sides move as from's sides moved to reach to. The two
// rectangles of a pair have one size, so the move is exact.
IntRect carried(const IntRect& other, const IntRect& from, const IntRect& to) {
  IntRect out = other;
  IntRect::remap(from, to, &out);
  return out;
}

int32_t sourceBytesForLargeFlag(int32_t format) {
  switch (format) {
    case 4:
    case 5: return 2;
    case 6: return 3;
    default: return 4;
  }
}

struct BufferLock {
  explicit BufferLock(PixelBuffer* b) : buffer(b), hasBits(b->lockBits()) {}
  ~BufferLock() { buffer->unlockBits(); }
  PixelBuffer* buffer;
  bool hasBits;
};

bool blitMasked(PixelBuffer* src, PixelBuffer* dst, PixelBuffer* mask, const IntRect& srcRect,
                const IntRect& dstRect, const IntRect& maskRect, RowConverter converter,
                RowConversion& row, ptrdiff_t srcStep, ptrdiff_t dstStep) {
  RowConverter toAlpha = src->format == formatIndex(PixelFormat::kArgb32)
                             ? copyRow32
                             : rowConverterTable()[src->format + kPixelFormatCount * formatIndex(PixelFormat::kArgb32)];
  if (toAlpha == nullptr) return false;
  BufferLock maskLock(mask);
  if (!maskLock.hasBits) return false;
  int32_t width = rectWidth(dstRect);
  auto* scratch = static_cast<uint32_t*>(allocMemory(4 * static_cast<size_t>(width) + 4));
  if (scratch == nullptr) return false;
  ptrdiff_t maskStep = 0;
  const uint8_t* maskRow = mask->pixelAddress(maskRect, &maskStep);
  const uint8_t* sourceRow = row.source;
  for (int32_t y = 0; y < rectHeight(dstRect); ++y) {
    RowConversion first{reinterpret_cast<uint8_t*>(scratch), sourceRow, width, row.y, row.x, row.large};
    toAlpha(first);
    premultiplyRowByAlpha(scratch, reinterpret_cast<const uint32_t*>(maskRow), width);
    row.source = reinterpret_cast<const uint8_t*>(scratch);
    converter(row);
    row.destination += dstStep;
    sourceRow += srcStep;
    maskRow += maskStep;
    ++row.y;
  }
  freeMemory(scratch);
  return true;
}

}  // namespace

uint8_t* PixelBuffer::pixelAddress(const IntRect& rect, ptrdiff_t* outStep) const {
  ptrdiff_t column = static_cast<ptrdiff_t>(bytesPerPixel()) * rect.xmin;
  ptrdiff_t memoryRow = bottomUp ? height - rect.ymin - 1 : rect.ymin;
  if (outStep != nullptr) *outStep = rowStep();
  return bits + column + static_cast<ptrdiff_t>(rowBytes) * memoryRow;
}

bool clipBlitRects(const PixelBuffer& src, const PixelBuffer& dst, IntRect& srcRect, IntRect& dstRect) {
  IntRect clippedSource = IntRect::intersect(srcRect, src.bounds());
  if (rectCoversNothing(clippedSource)) return false;
  IntRect carriedDestination = carried(dstRect, srcRect, clippedSource);
  IntRect clippedDestination = IntRect::intersect(carriedDestination, dst.bounds());
  if (rectCoversNothing(clippedDestination)) return false;
  srcRect = carried(clippedSource, carriedDestination, clippedDestination);
  dstRect = clippedDestination;
  return true;
}

namespace {

// Whether the pixel memory of two buffers shares any byte.
bool pixelMemoryOverlaps(const PixelBuffer& a, const PixelBuffer& b) {
  const auto start = [](const PixelBuffer& buffer) { return reinterpret_cast<uintptr_t>(buffer.bits); };
  const auto end = [&](const PixelBuffer& buffer) {
    return start(buffer) + static_cast<uintptr_t>(buffer.rowBytes) * static_cast<uintptr_t>(buffer.height);
  };
  return start(a) < end(b) && start(b) < end(a);
}

}  // namespace

bool PixelBuffer::blit(PixelBuffer* src, PixelBuffer* dst, IntRect srcRect, IntPoint dstPoint,
                       PixelBuffer* mask, const IntPoint* maskPoint, BlitMode mode, IntRect* outDstRect) {
  bool masked = mask != nullptr && mask->bits != nullptr && maskPoint != nullptr;
  // The mask's alpha is read as one 32-bit word per pixel: a narrower mask
  // has no alpha, and its rows would be read past their end.
  if (masked && mask->bytesPerPixel() != 4) return false;
  if (rectCoversNothing(srcRect)) return false;
  const IntRect unclippedSource = srcRect;
  IntRect dstRect = rectFromSize(dstPoint.x, dstPoint.y, rectWidth(srcRect), rectHeight(srcRect));
  if (!clipBlitRects(*src, *dst, srcRect, dstRect)) return false;
  IntRect maskRect;
  if (masked) {
    maskRect = rectFromSize(maskPoint->x, maskPoint->y, rectWidth(unclippedSource), rectHeight(unclippedSource));
    IntRect::remap(unclippedSource, srcRect, &maskRect);
    IntRect before = srcRect;
    if (!clipBlitRects(*src, *mask, srcRect, maskRect)) return false;
    IntRect::remap(before, srcRect, &dstRect);
  }
  if (outDstRect != nullptr) *outDstRect = dstRect;

  int32_t effectiveSource = masked ? formatIndex(PixelFormat::kArgb32) : src->format;
  if (effectiveSource < 0 || effectiveSource >= kPixelFormatCount || dst->format < 0 ||
      dst->format >= kPixelFormatCount)
    return false;
  RowConverter converter = rowConverterTable()[effectiveSource + kPixelFormatCount * dst->format];
  int32_t alpha = formatIndex(PixelFormat::kArgb32);
  if (mode == BlitMode::kCopy && effectiveSource == alpha && dst->format == alpha) converter = copyRow32;
  if (converter == nullptr) return false;

  int64_t moved = static_cast<int64_t>(rectHeight(dstRect)) * rectWidth(dstRect) * sourceBytesForLargeFlag(effectiveSource);
  BufferLock dstLock(dst);
  if (!dstLock.hasBits) return false;
  BufferLock srcLock(src);
  if (!srcLock.hasBits) return false;
  ptrdiff_t dstStep = 0, srcStep = 0;
  RowConversion row;
  row.destination = dst->pixelAddress(dstRect, &dstStep);
  row.source = src->pixelAddress(srcRect, &srcStep);
  row.count = rectWidth(dstRect);
  row.y = dstRect.ymin;
  row.x = dstRect.xmin;
  row.large = moved >= kLargeBlitBytes ? 1 : 0;
  if (masked) return blitMasked(src, dst, mask, srcRect, dstRect, maskRect, converter, row, srcStep, dstStep);
  const int32_t rows = rectHeight(dstRect);
  if (srcStep < 0 && dstStep < 0 && !pixelMemoryOverlaps(*src, *dst)) {
    // Two bottom-up buffers: the rows are converted from the last to the
    // first, so that both walk memory upwards as one stream each, which the
    // processor's prefetchers follow; walking downwards row by row starts a
    // new stream at every row. The pixels of the two do not overlap, so the
    // order changes no pixel (each row carries its own y for the dither).
    row.destination += dstStep * (rows - 1);
    row.source += srcStep * (rows - 1);
    row.y += rows - 1;
    for (int32_t y = 0; y < rows; ++y) {
      converter(row);
      row.destination -= dstStep;
      row.source -= srcStep;
      --row.y;
    }
    return true;
  }
  for (int32_t y = 0; y < rows; ++y) {
    converter(row);
    row.destination += dstStep;
    row.source += srcStep;
    ++row.y;
  }
  return true;
}

void PixelBuffer::fillRect(const IntRect& rect, uint32_t pixel) {
  IntRect clipped = IntRect::intersect(rect, bounds());
  if (rectCoversNothing(clipped) || bytesPerPixel() != 4 || bits == nullptr) return;
  ptrdiff_t step = 0;
  uint8_t* row = pixelAddress(clipped, &step);
  for (int32_t y = 0; y < rectHeight(clipped); ++y, row += step) {
    auto* words = reinterpret_cast<uint32_t*>(row);
    for (int32_t x = 0; x < rectWidth(clipped); ++x) words[x] = pixel;
  }
}
