// A target buffer bound to a rasterizer, and solid fills on it, for the fill and composition tests.
#pragma once

#include <cstring>

#include "render/FillNode.h"
#include "render/PixelBuffer.h"
#include "render/Rasterizer.h"
#include "render/RenderSimd.h"
#include "render/RendererRecords.h"

namespace fill_test {

struct SimdPathScope {
  explicit SimdPathScope(SimdPath path) { setSimdPathOverride(path); }
  ~SimdPathScope() { setSimdPathOverride(SimdPath::kAuto); }
};

// A cleared buffer of the format, locked and bound at factor 1.
struct Canvas {
  RendererRecords records;
  PixelBuffer* buffer = nullptr;
  Rasterizer rasterizer{records, nullptr};

  Canvas(PixelFormat format, int32_t width, int32_t height, int32_t indexedMode = 1) {
    buffer = PixelBuffer::create(&records, width, height, format, nullptr, 0);
    if (buffer != nullptr && buffer->lockBits()) std::memset(buffer->bits, 0, static_cast<size_t>(buffer->rowBytes) * height);
    rasterizer.indexedMode = indexedMode;
    rasterizer.setTarget(buffer, nullptr, 1);
  }
  ~Canvas() {
    if (buffer == nullptr) return;
    buffer->unlockBits();
    delete buffer;
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  uint8_t* row(int32_t y) const { return buffer->bits + static_cast<ptrdiff_t>(y) * buffer->rowBytes; }
};

// A prepared solid fill of the canvas's rasterizer; disposed with the record.
struct SolidFill {
  FillNode fill;
  SolidFill(Rasterizer& rasterizer, const Pixel64& colour, uint8_t blendMode) {
    fill_node::init(fill, &rasterizer);
    fill.colour = colour;
    fill.blendMode = blendMode;
    fill_node::setKind(fill, FillKind::kSolid);
    fill_node::prepareSpans(fill);
  }
  ~SolidFill() { fill_node::dispose(fill); }
  SolidFill(const SolidFill&) = delete;
  SolidFill& operator=(const SolidFill&) = delete;
};

}  // namespace fill_test
