// Span compositing benchmarks: full-frame solid fills through the rasterizer against pixman's fill and solid over, and the over loops alone.
#include <benchmark/benchmark.h>
#if ENGINE_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/Compositing.h"
#include "render/FillNode.h"
#include "render/PixelBuffer.h"
#include "render/Rasterizer.h"
#include "render/RenderSimd.h"
#include "render/RendererRecords.h"
#include "render/RowFunctions.h"

namespace {

// Measures solid fills at two levels: whole frames through the rasterizer, with pixman doing the
// same work as the peer, and the compositing loops on a single span. The frame benchmarks choose
// the scalar or vector path through a global override, which has to be set before the frame is
// built and is put back to automatic by countFrame. The span benchmarks call the chosen loop
// directly and leave the override alone. Frames and spans are not reset between iterations, so
// translucent colour is laid over its own earlier result.
constexpr int32_t kFrameWidth = 1920;
constexpr int32_t kFrameHeight = 1080;
constexpr uint32_t kBackground = 0xFF808080u;
// Premultiplied: blue 40, green 60, red 100 at alpha 128.
constexpr Pixel64 kTranslucent{40, 60, 100, 128};
// The colour channels equal kTranslucent's, so the two differ in alpha alone; 255 makes
// RasterFrame choose blend mode 0.
constexpr Pixel64 kOpaque{40, 60, 100, 255};

// A 32-bit premultiplied frame bound to a rasterizer, with one solid fill
// covering it through two vertical edges.
struct RasterFrame {
  // Declared before the rasterizer, which is constructed from it.
  RendererRecords records;
  PixelBuffer* buffer = nullptr;
  Rasterizer rasterizer{records, nullptr};
  FillNode fill;
  RasterEdge left, right;

  RasterFrame(const Pixel64& colour) {
    buffer = PixelBuffer::create(&records, kFrameWidth, kFrameHeight, PixelFormat::kArgb32, nullptr, 0);
    // Leaves the frame unfinished on failure; ready() tells the caller.
    if (buffer == nullptr || !buffer->lockBits()) return;
    clear();
    rasterizer.setTarget(buffer, nullptr, 1);
    rasterizer.targetValid = 1;
    fill_node::init(fill, &rasterizer);
    // Colour and blend mode are in place before prepareSpans sets the fill up for drawing.
    fill.colour = colour;
    fill.blendMode = colour.alpha == 255 ? 0 : 1;
    fill_node::setKind(fill, FillKind::kSolid);
    fill_node::prepareSpans(fill);
    for (RasterEdge* edge : {&left, &right}) {
      edge->fill0 = &fill;
      edge->straight = 1;
      edge->rule = static_cast<uint8_t>(EdgeRule::kEvenOdd);
      edge->y1 = kFrameHeight;
    }
    // The right edge alone is given an x; the left one keeps its initial position.
    right.x0 = right.x1 = kFrameWidth;
  }
  ~RasterFrame() {
    // The node goes first, while the rasterizer it was initialised with and the buffer still
    // exist.
    fill_node::dispose(fill);
    if (buffer == nullptr) return;
    buffer->unlockBits();
    delete buffer;
  }
  bool ready() const { return buffer != nullptr && buffer->bits != nullptr; }
  // Fills the frame as one run of 2,073,600 words, which relies on rows following each other
  // without padding.
  void clear() {
    auto* words = reinterpret_cast<uint32_t*>(buffer->bits);
    std::fill(words, words + static_cast<size_t>(kFrameWidth) * kFrameHeight, kBackground);
  }
  // Draws over whatever the buffer holds. The edge links are restored and the rows reset before
  // the shape is added; flush then completes the frame.
  void render() {
    left.next = &right;
    right.next = nullptr;
    rasterizer.resetRows();
    (void)rasterizer.addShape(&left, &fill, nullptr, nullptr);
    rasterizer.flush();
  }
};

#if ENGINE_HAVE_PIXMAN
// The same frame as a pixman image.
struct PixmanFrame {
  // Must stay ahead of image, whose initialiser takes the address of these pixels. The destructor
  // body releases the image before the vector is freed.
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kFrameWidth) * kFrameHeight, kBackground);
  pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFrameWidth, kFrameHeight, pixels.data(),
                                                   kFrameWidth * 4);
  ~PixmanFrame() { pixman_image_unref(image); }
};

// Widens 8 bits to 16 so that full scale stays full scale: 255 * 257 = 65535, and 128 * 257 =
// 32896. The values are already premultiplied, as pixman expects. Channels are passed by name
// order red first, while Pixel64 starts with blue.
pixman_color_t pixmanColour(const Pixel64& p) {
  return pixman_color_t{static_cast<uint16_t>(p.red * 257), static_cast<uint16_t>(p.green * 257),
                        static_cast<uint16_t>(p.blue * 257), static_cast<uint16_t>(p.alpha * 257)};
}

#endif

// Argument 0 takes the scalar path, other values the vector one.
void setPath(benchmark::State& state) {
  setSimdPathOverride(state.range(0) == 0 ? SimdPath::kScalar : SimdPath::kVector);
  state.SetLabel(state.range(0) == 0 ? "scalar" : "sse2");
}

void countFrame(benchmark::State& state) {
  // Counts pixels, so the rate compares directly with pixman's.
  state.SetItemsProcessed(state.iterations() * int64_t{kFrameWidth} * kFrameHeight);
  setSimdPathOverride(SimdPath::kAuto);
}

#if ENGINE_HAVE_PIXMAN
// Our translucent frame must match pixman's to one unit per channel (the
// over rule's (256 - a) >> 8 against pixman's rounded division by 255).
bool translucentFramesAgree() {
  RasterFrame ours(kTranslucent);
  PixmanFrame theirs;
  if (!ours.ready()) return false;
  // One render over the fresh grey on both sides. For blue, ours gives 40 + (128 * 128 >> 8) =
  // 104, and pixman's 40 + 128 * 127 / 255 = 103.75 rounds to 104 as well.
  ours.render();
  pixman_color_t colour = pixmanColour(kTranslucent);
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, theirs.image, 0, 0, 0, 0, 0, 0, kFrameWidth, kFrameHeight);
  pixman_image_unref(solid);
  const uint8_t* a = ours.buffer->bits;
  const auto* b = reinterpret_cast<const uint8_t*>(theirs.pixels.data());
  // Compares bytes, alpha included. They promote to int before the subtraction, so a negative
  // difference does not wrap.
  for (size_t i = 0; i < theirs.pixels.size() * 4; ++i)
    if (std::abs(a[i] - b[i]) > 1) return false;
  return true;
}

#endif

void BM_TranslucentSolidFrame(benchmark::State& state) {
  setPath(state);
#if ENGINE_HAVE_PIXMAN
  // Runs after setPath, so the scalar and the vector path are both checked, and ahead of the timed
  // loop.
  if (!translucentFramesAgree()) {
    state.SkipWithError("the frame differs from pixman's by more than one unit");
    return;
  }
#endif
  RasterFrame frame(kTranslucent);
  for (auto _ : state) {
    frame.render();
    benchmark::DoNotOptimize(frame.buffer->bits);
  }
  countFrame(state);
}
BENCHMARK(BM_TranslucentSolidFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_PIXMAN
void BM_PixmanOverSolidFrame(benchmark::State& state) {
  PixmanFrame frame;
  pixman_color_t colour = pixmanColour(kTranslucent);
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, frame.image, 0, 0, 0, 0, 0, 0, kFrameWidth, kFrameHeight);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  pixman_image_unref(solid);
  state.SetItemsProcessed(state.iterations() * int64_t{kFrameWidth} * kFrameHeight);
}
BENCHMARK(BM_PixmanOverSolidFrame)->Unit(benchmark::kMillisecond);
#endif

void BM_OpaqueSolidFrame(benchmark::State& state) {
  setPath(state);
  RasterFrame frame(kOpaque);
  for (auto _ : state) {
    frame.render();
    benchmark::DoNotOptimize(frame.buffer->bits);
  }
  countFrame(state);
}
BENCHMARK(BM_OpaqueSolidFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_PIXMAN
void BM_PixmanFillFrame(benchmark::State& state) {
  PixmanFrame frame;
  for (auto _ : state) {
    // The stride here counts 32-bit words, not bytes as in pixman_image_create_bits. The colour is
    // kOpaque packed: alpha 255, red 100, green 60, blue 40.
    pixman_fill(frame.pixels.data(), kFrameWidth, 32, 0, 0, kFrameWidth, kFrameHeight, 0xFF643C28u);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kFrameWidth} * kFrameHeight);
}
BENCHMARK(BM_PixmanFillFrame)->Unit(benchmark::kMillisecond);
#endif

// The over loops alone on one span of the rasterizer's chunk size.
void BM_ComposeOverConstantSpan(benchmark::State& state) {
  std::vector<Pixel64> span(kMaxSpanPixels, Pixel64{128, 128, 128, 255});
  auto form = state.range(0) == 0 ? composeOverConstantScalar : composeOverConstantVector;
  state.SetLabel(state.range(0) == 0 ? "scalar" : "sse2");
  for (auto _ : state) {
    // Works in place, so the span converges: by the over rule blue goes 128, 104, 92, 86, 83, 81
    // and then stays at 80.
    form(kTranslucent, span.data(), kMaxSpanPixels);
    benchmark::DoNotOptimize(span.data());
  }
  state.SetItemsProcessed(state.iterations() * kMaxSpanPixels);
}
BENCHMARK(BM_ComposeOverConstantSpan)->Arg(0)->Arg(1);

void BM_ComposeOverSpan(benchmark::State& state) {
  // The source holds one colour throughout but is read per pixel, which sets this apart from the
  // constant form.
  std::vector<Pixel64> source(kMaxSpanPixels, kTranslucent), span(kMaxSpanPixels, Pixel64{128, 128, 128, 255});
  auto form = state.range(0) == 0 ? composeOverScalar : composeOverVector;
  state.SetLabel(state.range(0) == 0 ? "scalar" : "sse2");
  for (auto _ : state) {
    form(source.data(), span.data(), kMaxSpanPixels);
    benchmark::DoNotOptimize(span.data());
  }
  state.SetItemsProcessed(state.iterations() * kMaxSpanPixels);
}
BENCHMARK(BM_ComposeOverSpan)->Arg(0)->Arg(1);

}  // namespace
