// A small display tree on a player's stage, drawn into a 64 x 64 buffer at
// one sub-pixel per pixel under the identity view: node units are pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/PlacementRecord.h"
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/render/RenderState.h"
#include "movie/render/RenderTarget.h"
#include "render/tests/RasterizerTestSupport.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/TestPlayer.h"

namespace traversal_test {

inline constexpr uint32_t kRed = 0xFF0000FF;
inline constexpr uint32_t kGreen = 0xFF00FF00;
inline constexpr uint32_t kBlue = 0xFFFF0000;
inline constexpr uint32_t kBlack = 0xFF000000;

class Scene {
 public:
  static constexpr uint8_t kShapeWithAlphaTag = 32;
  static constexpr uint32_t kBackground = raster_test::RasterFixture::kBackground;

  Scene() {
    EXPECT_TRUE(m_stage->attachPlayer(*m_player));
    m_buffer.reset(PixelBuffer::create(&m_player->host().renderer(), 64, 64, PixelFormat::kArgb32, nullptr, 0));
    m_stage->attachPixelBuffer(m_buffer.get());
    forgetInvalidations();
  }
  ~Scene() {
    m_stage.reset();
    m_buffer.reset();
    delete m_player;
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  DisplayNode& root() const { return *m_stage->rootNode(); }
  StageView& stage() const { return *m_stage; }
  Player& player() const { return *m_player; }
  RenderSurface& surface() const { return *m_stage->surface(); }

  // A shape node filling rect (its own units) with a colour (red in bits
  // 0-7, alpha in 24-31), with a black stroke reaching strokeWidth beyond
  // it. Its definition holds what a shape tag with alpha colours holds
  // after its header: the style arrays and the rectangle's records.
  enum class Filled : uint8_t { kYes, kNo };
  DisplayNode& shape(DisplayNode& parent, int32_t depth, const IntRect& rect, uint32_t rgba = kRed,
                     int32_t strokeWidth = 0, Filled filled = Filled::kYes) {
    DisplayNode& node = place(parent, depth, DefinitionKind::kShape);
    ShapeBuilder builder;
    if (filled == Filled::kYes) builder.setFill1(builder.addSolidFill(rgba));
    // A line as wide as twice the stroke width reaches that far past the
    // edges it follows.
    if (strokeWidth > 0) builder.setLine(builder.addLineStyle(static_cast<uint16_t>(2 * strokeWidth), kBlack));
    builder.rectangle(rect);
    RecordWriter body;
    builder.write(&body, AlphaForm::kWithAlpha, LineStyleForm::kPlain);
    m_shapeData.push_back(body.bytes());
    DefinitionRecord& definition = *node.definition;
    definition.tagCode = kShapeWithAlphaTag;
    definition.data = m_shapeData.back().data();
    definition.dataLength = static_cast<int32_t>(m_shapeData.back().size());
    definition.edgeBounds = rect;
    definition.bounds = rect;
    definition.bounds.outset(strokeWidth);
    return node;
  }
  // A sprite node: no content of its own.
  DisplayNode& sprite(DisplayNode& parent, int32_t depth) { return place(parent, depth, DefinitionKind::kSprite); }

  static void setTranslation(DisplayNode& node, int32_t x, int32_t y) {
    node.matrix.tx = x;
    node.matrix.ty = y;
  }
  static void linkMask(DisplayNode& masked, DisplayNode& mask) {
    masked.setMaskLink(&mask);
    mask.setMaskLink(&masked);
    mask.flags |= DisplayNodeFlag::kIsMask;
  }

  // The update pass from the root under the identity view.
  void updatePass(uint32_t force = 0) { root().updatePass(RenderState{}, force); }
  // The dirty rectangles of the stage surface (merged, inflated).
  std::vector<IntRect> invalidated() const {
    const DirtyRectList& dirty = surface().dirty;
    return std::vector<IntRect>(dirty.rects, dirty.rects + dirty.count);
  }
  void forgetInvalidations() {
    surface().dirty.clear();
    surface().dirtyBounds.setEmpty();
  }

  // Clears the buffer and draws the tree, limited to dirty when given.
  void render(const IntRect* dirty = nullptr) {
    m_buffer->fillRect(m_buffer->bounds(), kBackground);
    Rasterizer& rasterizer = *m_stage->rasterizer();
    const IntRect clip = dirty != nullptr ? *dirty : IntRect{0, 64, 0, 64};
    rasterizer.setTarget(m_buffer.get(), &clip, 1);
    // The cleared buffer is the background that translucent fills compose
    // over.
    rasterizer.targetValid = 1;
    rasterizer.resetRows();
    root().render(rasterizer, RenderState{}, nullptr, dirty, nullptr);
    rasterizer.renderRows();
    rasterizer.resetRows();
  }
  // The stage's own redraw: the update pass, then every dirty rectangle
  // over the stage's background.
  void redrawDirty() { m_stage->redrawDirty(); }
  void redrawAll() {
    m_stage->invalidateAll();
    m_stage->redrawDirty();
  }
  uint32_t pixel(int32_t x, int32_t y) const {
    uint32_t v;
    std::memcpy(&v, m_buffer->bits + static_cast<ptrdiff_t>(y) * m_buffer->rowBytes + 4 * x, 4);
    return v;
  }

 private:
  DisplayNode& place(DisplayNode& parent, int32_t depth, DefinitionKind kind) {
    m_definitions.emplace_back();
    DefinitionRecord& definition = m_definitions.back();
    definition.id = static_cast<uint16_t>(m_definitions.size());
    definition.kind = kind;
    PlacementRecord record;
    record.definition = &definition;
    record.depth = depth;
    record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    DisplayNode* node = m_stage->placeObject(&parent, record);
    EXPECT_NE(node, nullptr);
    return *node;
  }

  Player* m_player = Player::create(8);
  std::unique_ptr<StageView> m_stage{new StageView()};
  raster_test::BufferPtr m_buffer;
  std::deque<DefinitionRecord> m_definitions;
  std::deque<ByteVector> m_shapeData;
};

// A pixel of the background, or of an opaque colour given as rgba.
inline uint32_t argbOf(uint32_t rgba) {
  return (rgba & 0xFF000000) | (rgba & 0xFF) << 16 | (rgba & 0xFF00) | (rgba >> 16 & 0xFF);
}

}  // namespace traversal_test
