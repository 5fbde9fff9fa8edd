// What a bitmap fill hands the row samplers and direct blits of the row-function table.
#pragma once

#include <cstdint>

struct BilinearWeights;
struct FillNode;
class BitmapFrameSource;

// A point of bitmap space in 16.16 pixels; samplers and blits advance it by
// (du/dx, dv/dx) per device pixel and leave it after the last one.
struct SamplePoint {
  int32_t u = 0;
  int32_t v = 0;
};

// The bitmap fill's bits of information for sampling one bitmap. Callers
// cut spans into runs whose points lie inside the bitmap; the samplers
// clamp points that do not, so a wrong run cannot read outside the pixels.
struct BitmapSamplerView {
  FillNode* fill = nullptr;  // the fill; its rasterizer gives the row for dithering
  int32_t dudx = 0;          // 16.16 bitmap step per device pixel along the row
  int32_t dvdx = 0;
  const uint8_t* pixels = nullptr;  // row 0 of the locked bitmap
  int32_t rowBytes = 0;             // signed row step
  const uint32_t* palette = nullptr;  // the colours of indexed bitmaps (blue, green, red, alpha)
  int32_t width = 0;                // pixels
  int32_t height = 0;               // pixels
  const uint8_t* inverseMap = nullptr;  // the target's 4,096-cell map, or null
  BitmapFrameSource* frameSource = nullptr;  // frame-backed bitmaps
  int32_t dudy = 0;  // 16.16 bitmap step per device row
  int32_t dvdy = 0;
  // Copies of the fill's settings that the samplers read: the host's
  // bilinear weights, and the bitmap fill's fill type and sample flags.
  const BilinearWeights* weights = nullptr;
  uint8_t fillType = 0;     // bit 0 clamped, clear repeated
  uint8_t sampleFlags = 0;  // bit 2: area averaging allowed
  // A guard of a sampler fast path that a test turns off to show the fault
  // it prevents; fills leave every guard on.
  enum class DisabledGuard : uint8_t {
    kNone,
    kVectorBilinearRunInside,  // the four-at-a-time version-8 bilinear run must lie inside the bitmap
    kVectorBilinearInterior,   // its unwrapped neighbours need a run clear of the last column and row
  };
  DisabledGuard disabledGuard = DisabledGuard::kNone;
};

inline constexpr uint8_t kFillTypeClamped = 1;
inline constexpr uint8_t kSampleAreaAveraging = 4;
