// Raster surfaces: the pixel buffer descriptor, addressing, blits and fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/IntPoint.h"
#include "base/IntRect.h"
#include "render/PixelFormat.h"
#include "runtime/memory/Memory.h"

// Pixel rectangles are IntRects with exclusive maxima.
inline int32_t rectWidth(const IntRect& r) { return r.xmax - r.xmin; }
inline int32_t rectHeight(const IntRect& r) { return r.ymax - r.ymin; }
// True when the rectangle covers no pixel: the empty marker, or a side of 0 or less.
inline bool rectCoversNothing(const IntRect& r) { return r.isEmpty() || rectWidth(r) <= 0 || rectHeight(r) <= 0; }
inline IntRect rectFromSize(int32_t x, int32_t y, int32_t width, int32_t height) {
  return IntRect{x, x + width, y, y + height};
}

class ColourTable;
class ColourTableCache;
class MemoryDeviceContext;
class RendererRecords;
class WindowTarget;

// Creation flags of PixelBuffer::create.
inline constexpr uint32_t kPixelBufferBottomUp = 4;  // rows stored bottom-up

// Whether a blit between two 32-bit premultiplied buffers replaces the
// destination pixels or blends over them.
enum class BlitMode : uint8_t { kBlend, kCopy };

// The descriptor of every raster surface. Row y of a bottom-up buffer lies at
// memory row height - y - 1. Pixel access is bracketed by lockBits and
// unlockBits.
class PixelBuffer : public EngineObject {
 public:
  // A buffer of the given format. Format 8 gets a plain block of
  // 4 x width x height bytes (not cleared); other formats get rows rounded
  // up to 4 bytes. Formats of 8 bits or fewer hold a counted palette
  // reference: the given table, or a default one from the colour-table
  // cache of the host's renderer records (the process's records without a
  // host): the cube for 8 bits, black and white for 1 bit, 16 greys for 4
  // bits. When memory or the palette cannot be had, bits stay null. Null
  // only when the descriptor itself cannot be allocated.
  [[nodiscard]] static PixelBuffer* create(RendererRecords* host, int32_t width, int32_t height, PixelFormat format,
                                           ColourTable* palette, uint32_t flags);
  // A buffer whose copies go to the given window, in the layout the window
  // asks for (WindowTarget::displayBufferLayout; top-down 32-bit opaque
  // without a window); it may come without pixel memory, which the caller
  // treats as failure.
  [[nodiscard]] static PixelBuffer* createForWindow(RendererRecords* host, WindowTarget* window, int32_t width,
                                                    int32_t height);
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  // Raises the lock count and tells whether the buffer has pixel memory.
  // Every call is paired with unlockBits, also when it returns false.
  [[nodiscard]] bool lockBits();
  void unlockBits();

  // Copies a rectangle of the buffer to its window at the same
  // position (through the palette for 8-bit buffers).
  void copyToWindow(int32_t x, int32_t y, int32_t width, int32_t height);

  // A memory device context to draw device text through: deviceContext when
  // the buffer has one, else a new one (null when memory runs out). Each is
  // given back with releaseMemoryDc, which frees only the new ones.
  [[nodiscard]] MemoryDeviceContext* memoryDc();
  void releaseMemoryDc(MemoryDeviceContext* dc);

  int32_t bytesPerPixel() const { return bytesPerPixelOfFormat(format); }
  // Address of pixel (rect.xmin, rect.ymin); the row step (negative for
  // bottom-up buffers) goes to outStep when it is given.
  uint8_t* pixelAddress(const IntRect& rect, ptrdiff_t* outStep) const;
  ptrdiff_t rowStep() const { return bottomUp ? -static_cast<ptrdiff_t>(rowBytes) : rowBytes; }
  IntRect bounds() const { return IntRect{0, width, 0, height}; }

  // Copies srcRect of src to dst at dstPoint, converting formats, optionally
  // through the alpha of a mask buffer (used when mask has bits and
  // maskPoint is given). False when nothing was copied.
  [[nodiscard]] static bool blit(PixelBuffer* src, PixelBuffer* dst, IntRect srcRect, IntPoint dstPoint,
                                 PixelBuffer* mask, const IntPoint* maskPoint, BlitMode mode,
                                 IntRect* outDstRect);

  // Fills rect (clipped to the buffer) with a 32-bit value; formats 7 and 8
  // only. Format 8 takes an already premultiplied value.
  void fillRect(const IntRect& rect, uint32_t pixel);

  // ---- Descriptor ----
  MemoryDeviceContext* deviceContext = nullptr;  // a fixed context to draw through; null for a new one per use
  WindowTarget* window = nullptr;   // where copyToWindow draws; null for offscreen buffers
  int32_t format = 0;               // PixelFormat code
  ColourTable* palette = nullptr;   // counted reference, formats of 8 bits or fewer
  // The cache the palette came from, kept so that deleting the buffer never
  // goes through a host that may already be gone.
  ColourTableCache* colourTables = nullptr;
  int32_t bottomUp = 0;
  uint8_t* bits = nullptr;  // first byte of pixel memory; null when there is none
  int32_t width = 0;        // pixels
  int32_t height = 0;       // pixels
  int32_t bitsPerPixel = 0;
  int32_t lockCount = 0;
  int32_t rowBytes = 0;  // row pitch in bytes, a multiple of 4

 private:
  PixelBuffer() = default;
};

// Copies rect of buffer (clipped to the buffer and the window) to the same
// position of window, converted to its opaque 32-bit pixels. False when
// nothing was copied: an empty rectangle, no pixel memory, a format without
// a conversion, or a window that cannot be drawn now.
[[nodiscard]] bool copyPixelsToWindow(PixelBuffer& buffer, WindowTarget& window, const IntRect& rect);

// Clips a pair of equally sized rectangles to their buffers' bounds, keeping
// them in correspondence. False when either intersection is empty.
[[nodiscard]] bool clipBlitRects(const PixelBuffer& src, const PixelBuffer& dst, IntRect& srcRect,
                                 IntRect& dstRect);
