// The layered composition of fill stacks: fills of one layer grouped, transformed and blended with the layer's mode.
#include <algorithm>
#include <cassert>

#include "render/BlendModes.h"
#include "render/Compositing.h"
#include "render/FillNode.h"
#include "render/FillSpans.h"
#include "render/Rasterizer.h"
#include "render/RenderLayerStack.h"

namespace {

// The next layer above a level that changes how its content is laid down:
// its level (the stack's count when none does) and its blend mode.
struct BlendLayer {
  int32_t level;
  uint8_t kind;
};

// Layers of kind 1 only group; the search passes over them. With none left
// the mode is the last one passed, or normal when there was none.
BlendLayer nextBlendLayer(const RenderLayerStack& stack, int32_t level) {
  BlendLayer layer{level + 1, static_cast<uint8_t>(BlendMode::kNormal)};
  for (; layer.level < stack.count; ++layer.level) {
    layer.kind = stack.kinds[layer.level];
    if (layer.kind != static_cast<uint8_t>(BlendMode::kNormal)) break;
  }
  return layer;
}

bool inLayer(const FillNode& fill, int32_t level, int16_t id) {
  const RenderLayerStack* stack = fill.layerStack;
  return stack != nullptr && level < stack->count && stack->ids[level] == id;
}

// Alpha and erase layers cut into what is below them; at the top level of
// composition there is nothing of the layer's own below, so the rasterizer
// drops their fills unless it renders a cached surface's content.
bool dropsAtTopLevel(const Rasterizer& rasterizer, const RenderLayerStack& stack, int32_t from) {
  if (rasterizer.topLevelAlphaLayers != 0) return false;
  for (int32_t level = from; level < stack.count; ++level)
    if (stack.kinds[level] == static_cast<uint8_t>(BlendMode::kAlpha) ||
        stack.kinds[level] == static_cast<uint8_t>(BlendMode::kErase))
      return true;
  return false;
}

// Whether the fill below the bottom one shares the layer at `level`, so the
// two are composed as one group.
bool groupsWithNext(FillNode** fills, int32_t n, const RenderLayerStack& stack, int32_t level) {
  return n >= 2 && level < stack.count && inLayer(*fills[n - 2], level, stack.ids[level]);
}

// What both forms share: which fills form the layer, and whether each is
// dropped, grouped or drawn alone. The form supplies the three actions.
template <typename Form>
int32_t composeLayered(Rasterizer& rasterizer, FillNode** fills, int32_t n, int32_t level, Form& form) {
  int32_t outer = std::max(level, 0);
  if (n <= 0) return n;
  const RenderLayerStack* bottom = fills[n - 1]->layerStack;
  if (bottom == nullptr || outer >= bottom->count) {
    // A bottom fill outside every layer is drawn as it is, so the caller
    // always moves on.
    if (level >= 0) return n;
    form.drawAlone(*fills[n - 1]);
    return n - 1;
  }
  int16_t id = bottom->ids[outer];
  while (n > 0 && inLayer(*fills[n - 1], outer, id)) {
    FillNode& fill = *fills[n - 1];
    RenderLayerStack& stack = *fill.layerStack;
    BlendLayer layer = nextBlendLayer(stack, level);
    if (level < 0 && layer.level < stack.count && dropsAtTopLevel(rasterizer, stack, layer.level)) {
      --n;
      continue;
    }
    if (groupsWithNext(fills, n, stack, layer.level)) {
      n = form.composeGroup(fills, n, layer.level, layer.kind, stack);
      continue;
    }
    uint8_t savedMode = fill.blendMode;
    fill.blendMode = layer.kind;
    stack.current = static_cast<uint8_t>(layer.level | RenderLayerStack::kFromCurrentUp);
    form.drawAlone(fill);
    fill.blendMode = savedMode;
    --n;
  }
  return n;
}

// The span form: groups go through a cleared 224-pixel span.
struct SpanForm {
  Rasterizer& rasterizer;
  int32_t x0, x1;
  Pixel64* span;

  void drawAlone(FillNode& fill) { fill.drawSpan(fill, x0, x1, span); }
  int32_t composeGroup(FillNode** fills, int32_t n, int32_t level, uint8_t kind, RenderLayerStack& stack) {
    Pixel64 group[kMaxSpanPixels] = {};
    int32_t left = composeLayers(rasterizer, fills, n, x0, x1, group, level);
    stack.current = static_cast<uint8_t>(level);
    if (PreparedTransform* prepared = layer_stack::preparedTransform(stack, nullptr))
      applyPreparedTransform(*prepared, group, x1 - x0);
    blendSpan(group, span, x1 - x0, kind, BlendSource::kSpan);
    return left;
  }
};

// The pixel form: each fill's colour is its evaluation at the pixel.
struct PixelForm {
  Rasterizer& rasterizer;
  int32_t px;
  Pixel64* pixel;

  void drawAlone(FillNode& fill) {
    fill_node::evaluatePixel(fill, rasterizer.rowY, px);
    composeColourPixel(fill, fill.colour, *pixel);
  }
  int32_t composeGroup(FillNode** fills, int32_t n, int32_t level, uint8_t kind, RenderLayerStack& stack) {
    Pixel64 group{};
    int32_t left = composeLayersPixel(rasterizer, fills, n, px, &group, level);
    stack.current = static_cast<uint8_t>(level);
    if (PreparedTransform* prepared = layer_stack::preparedTransform(stack, nullptr))
      applyPreparedTransform(*prepared, &group, 1);
    blendPixel(group, *pixel, kind);
    return left;
  }
};

}  // namespace

int32_t composeLayers(Rasterizer& rasterizer, FillNode** fills, int32_t n, int32_t x0, int32_t x1, Pixel64* span,
                      int32_t level) {
  assert(x1 - x0 <= kMaxSpanPixels && "spans are composed in chunks");
  SpanForm form{rasterizer, x0, x1, span};
  return composeLayered(rasterizer, fills, n, level, form);
}

int32_t composeLayersPixel(Rasterizer& rasterizer, FillNode** fills, int32_t n, int32_t px, Pixel64* pixel,
                           int32_t level) {
  PixelForm form{rasterizer, px, pixel};
  return composeLayered(rasterizer, fills, n, level, form);
}
