// A gradient-filled rectangle drawn through the rasterizer, for the gradient tests and the gradient bench.
#pragma once

#include <cstdint>

#include "render/ColourRampCache.h"
#include "render/FillNode.h"
#include "render/GradientFill.h"
#include "render/PixelBuffer.h"
#include "render/RasterEdge.h"
#include "render/Rasterizer.h"
#include "render/RendererRecords.h"

namespace gradient_scene {

// A rectangle in sub-pixels at the factor, half-open on the right and bottom.
struct SubPixelRect {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

// One gradient fill on its own rasterizer and ramp cache; the rectangle's
// two vertical edges toggle it (even-odd).
class GradientRectangle {
 public:
  GradientRectangle(const GradientFill& gradient, uint8_t blendMode) : m_rasterizer(m_records, nullptr) {
    m_rasterizer.rampCache = &m_cache;
    fill_node::init(m_fill, &m_rasterizer);
    fill_node::setKind(m_fill, FillKind::kGradient);
    if (m_fill.kindData != nullptr) gradientFillOf(m_fill) = gradient;
    m_fill.blendMode = blendMode;
  }
  ~GradientRectangle() { fill_node::dispose(m_fill); }
  GradientRectangle(const GradientRectangle&) = delete;
  GradientRectangle& operator=(const GradientRectangle&) = delete;

  FillNode& fill() { return m_fill; }
  Rasterizer& rasterizer() { return m_rasterizer; }
  ColourRampCache& cache() { return m_cache; }

  // Draws the rectangle into the target at the factor; the target's rows
  // count as valid, so translucent gradients compose over them.
  void render(PixelBuffer* target, int32_t factor, const SubPixelRect& rect) {
    m_rasterizer.setTarget(target, nullptr, factor);
    m_rasterizer.movieVersion = 8;
    m_rasterizer.targetValid = 1;
    m_rasterizer.resetRows();
    fill_node::prepareSpans(m_fill);
    const int16_t xs[2] = {rect.left, rect.right};
    for (int i = 0; i < 2; ++i) {
      RasterEdge& edge = m_edges[i];
      edge = RasterEdge{};
      edge.x0 = edge.x1 = edge.cx = xs[i];
      edge.y0 = edge.cy = rect.top;
      edge.y1 = rect.bottom;
      edge.straight = 1;
      edge.rule = static_cast<uint8_t>(EdgeRule::kEvenOdd);
      edge.direction = i == 0 ? 1 : -1;
      edge.fill0 = &m_fill;
      edge.next = i == 0 ? &m_edges[1] : nullptr;
    }
    m_fill.next = nullptr;
    (void)m_rasterizer.addShape(&m_edges[0], &m_fill, nullptr, nullptr);
    m_rasterizer.flush();
  }

 private:
  RendererRecords m_records;
  ColourRampCache m_cache;
  Rasterizer m_rasterizer;
  FillNode m_fill{};
  RasterEdge m_edges[2];
};

}  // namespace gradient_scene
