// Shared fixtures of the rasterizer tests: a bound target, a counting client, solid fills and edge lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "render/FillNode.h"
#include "render/PixelBuffer.h"
#include "render/Rasterizer.h"
#include "render/RendererRecords.h"

namespace raster_test {

// A client that counts what the rasterizer asks of it.
class CountingClient : public RasterClient {
 public:
  int32_t runningVersion() const override { return version; }
  bool isVersion8Context() const override { return version8; }
  void raiseRenderFailure() override { ++failures; }
  void serviceSound() override { ++soundServices; }
  void flushPendingDrawing() override { ++drawingFlushes; }

  int32_t version = 8;
  bool version8 = true;
  int32_t failures = 0;
  int32_t soundServices = 0;
  int32_t drawingFlushes = 0;
};

struct BufferDeleter {
  void operator()(PixelBuffer* buffer) const { delete buffer; }
};
using BufferPtr = std::unique_ptr<PixelBuffer, BufferDeleter>;

// A rasterizer bound to a top-down 32-bit premultiplied buffer whose
// pixels all start as `background`.
struct RasterFixture {
  static constexpr uint32_t kBackground = 0xFF102030;

  RendererRecords records;
  CountingClient client;
  BufferPtr buffer;
  Rasterizer rasterizer{records, &client};

  explicit RasterFixture(int32_t width = 64, int32_t height = 64, int32_t factor = 1,
                         PixelFormat format = PixelFormat::kArgb32, uint32_t flags = 0)
      : buffer(PixelBuffer::create(&records, width, height, format, nullptr, flags)) {
    clearTo(kBackground);
    rasterizer.setTarget(buffer.get(), nullptr, factor);
    rasterizer.resetRows();
  }

  void clearTo(uint32_t value) {
    if (buffer->format >= 7)
      buffer->fillRect(buffer->bounds(), value);
    else
      std::memset(buffer->bits, 0, static_cast<size_t>(buffer->rowBytes) * buffer->height);
  }

  uint32_t pixel(int32_t x, int32_t y) const {
    uint32_t v;
    std::memcpy(&v, buffer->bits + static_cast<ptrdiff_t>(y) * buffer->rowBytes + 4 * x, 4);
    return v;
  }
};

// A prepared solid fill of a premultiplied colour; opaque colours get
// blend mode 0, others 1. `depth` (the low half of the depth key) orders
// the fills of one shape.
struct SolidFill {
  FillNode node;
  SolidFill(Rasterizer& rasterizer, Pixel64 colour, uint32_t depth = 1) {
    fill_node::init(node, &rasterizer);
    fill_node::setKind(node, FillKind::kSolid);
    node.colour = colour;
    node.blendMode = colour.alpha == 255 ? 0 : 1;
    node.depthKey = depth;
    fill_node::prepareSpans(node);
  }
  ~SolidFill() { fill_node::dispose(node); }
  SolidFill(const SolidFill&) = delete;
  SolidFill& operator=(const SolidFill&) = delete;
};

inline Pixel64 opaque(uint16_t red, uint16_t green, uint16_t blue) { return Pixel64{blue, green, red, 255}; }
inline uint32_t packed(const Pixel64& p) { return packPixel32(p); }

// Edge lists whose records stay put while the rasterizer holds them.
class EdgeList {
 public:
  // A straight edge from (xa, ya) to (xb, yb) in either direction; the
  // upper end comes first and the direction records a swap.
  RasterEdge& line(int32_t xa, int32_t ya, int32_t xb, int32_t yb, EdgeRule rule, FillNode* fill0,
                   FillNode* fill1 = nullptr) {
    RasterEdge& e = add(rule, fill0, fill1);
    e.straight = 1;
    orient(e, xa, ya, xb, yb);
    e.cx = static_cast<int16_t>((e.x0 + e.x1) / 2);
    e.cy = static_cast<int16_t>((e.y0 + e.y1) / 2);
    return e;
  }
  // A quadratic edge; the ends are swapped when the curve runs upwards.
  RasterEdge& curve(int32_t xa, int32_t ya, int32_t cx, int32_t cy, int32_t xb, int32_t yb, EdgeRule rule,
                    FillNode* fill0, FillNode* fill1 = nullptr) {
    RasterEdge& e = add(rule, fill0, fill1);
    e.straight = 0;
    orient(e, xa, ya, xb, yb);
    e.cx = static_cast<int16_t>(cx);
    e.cy = static_cast<int16_t>(cy);
    return e;
  }
  // A closed polygon through the points with one fill; horizontal sides are
  // left out as the edge builders leave them out.
  void polygon(const std::vector<IntPoint>& points, EdgeRule rule, FillNode* fill) {
    for (size_t i = 0; i < points.size(); ++i) {
      const IntPoint a = points[i], b = points[(i + 1) % points.size()];
      if (a.y != b.y) line(a.x, a.y, b.x, b.y, rule, fill);
    }
  }
  // The caller's list, linked through `next`.
  RasterEdge* head() {
    for (size_t i = 0; i < m_edges.size(); ++i) m_edges[i]->next = i + 1 < m_edges.size() ? m_edges[i + 1].get() : nullptr;
    return m_edges.empty() ? nullptr : m_edges.front().get();
  }
  size_t size() const { return m_edges.size(); }
  RasterEdge& operator[](size_t i) { return *m_edges[i]; }

 private:
  RasterEdge& add(EdgeRule rule, FillNode* fill0, FillNode* fill1) {
    m_edges.push_back(std::make_unique<RasterEdge>());
    RasterEdge& e = *m_edges.back();
    e.rule = static_cast<uint8_t>(rule);
    e.fill0 = fill0;
    e.fill1 = fill1;
    return e;
  }
  static void orient(RasterEdge& e, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    const bool swap = yb < ya;
    e.x0 = static_cast<int16_t>(swap ? xb : xa);
    e.y0 = static_cast<int16_t>(swap ? yb : ya);
    e.x1 = static_cast<int16_t>(swap ? xa : xb);
    e.y1 = static_cast<int16_t>(swap ? ya : yb);
    e.direction = swap ? -1 : 1;
  }
  std::vector<std::unique_ptr<RasterEdge>> m_edges;
};

}  // namespace raster_test
