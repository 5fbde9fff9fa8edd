// The screen blit: a stage buffer copied into a window framebuffer, against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "render/PixelBuffer.h"
#include "winplatform/host/WindowDcTarget.h"
#include "winplatform/host/WindowSurface.h"
#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/Window.h"

namespace {

// A stage buffer as the screen format gives it (rows bottom-up) with
// varied pixels, and a window framebuffer of the same size.
struct StageAndWindow {
  PixelBuffer* stage = nullptr;
  WindowSurface* window = nullptr;

  StageAndWindow(int32_t width, int32_t height, PixelFormat format) {
    stage = PixelBuffer::create(nullptr, width, height, format, nullptr, kPixelBufferBottomUp);
    window = WindowSurface::create(width, height);
    if (stage == nullptr || stage->bits == nullptr || window == nullptr) return;
    stage->window = window;
    std::mt19937 random(7);
    const size_t bytes = static_cast<size_t>(stage->rowBytes) * height;
    for (size_t i = 0; i < bytes; ++i) stage->bits[i] = static_cast<uint8_t>(random());
  }
  ~StageAndWindow() {
    delete stage;
    delete window;
  }
  bool ready() const { return stage != nullptr && stage->bits != nullptr && window != nullptr; }
};

// The whole buffer copied to the window, as a full repaint does.
void windowCopy(benchmark::State& state, PixelFormat format) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  StageAndWindow frame(width, height, format);
  if (!frame.ready()) {
    state.SkipWithError("no buffers");
    return;
  }
  for (auto _ : state) {
    frame.stage->copyToWindow(0, 0, width, height);
    benchmark::ClobberMemory();
  }
  // Counted as the window's bytes, so that every format compares with the
  // memcpy of a 32-bit frame.
  state.SetBytesProcessed(state.iterations() * int64_t{width} * height * 4);
}

// The peer: one memcpy of the window's bytes between two blocks of that size.
void memcpyPeer(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  std::vector<uint8_t> source(bytes, 0x5A);
  std::vector<uint8_t> destination(bytes, 0);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// The whole blit of a display buffer made for a headless window: the
// buffer's format comes from the screen, the copy goes through the
// window's context and the release presents it (the headless present keeps
// a copy of the presented pixels, which a display backend would send on).
void windowDcBlit(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  HeadlessBackend backend(HeadlessPacing::kVirtual, ScreenInfo{4096, 4096, 32, false});
  setPlatformBackend(&backend);
  WindowClass windowClass;
  windowClass.procedure = defaultWindowProc;
  windowClass.name = "screen blit bench";
  const uint16_t atom = registerWindowClass(windowClass);
  const WinRect rect{0, 0, width, height};
  Window* window = createWindow(atom, "bench", kStylePopup | kStyleVisible, &rect, nullptr);
  {
    WindowDcTarget target(window);
    PixelBuffer* stage = window != nullptr ? PixelBuffer::createForWindow(nullptr, &target, width, height) : nullptr;
    if (stage == nullptr || stage->bits == nullptr || target.width() != width) {
      state.SkipWithError("no headless window");
    } else {
      std::mt19937 random(7);
      const size_t bytes = static_cast<size_t>(stage->rowBytes) * height;
      for (size_t i = 0; i < bytes; ++i) stage->bits[i] = static_cast<uint8_t>(random());
      for (auto _ : state) {
        stage->copyToWindow(0, 0, width, height);
        benchmark::ClobberMemory();
      }
      state.SetBytesProcessed(state.iterations() * int64_t{width} * height * 4);
    }
    delete stage;
  }
  if (window != nullptr) destroyWindow(window);
  (void)unregisterWindowClass(atom);
  setPlatformBackend(nullptr);
}

// The peer of the presented blit: the same two copies through three blocks
// (stage to framebuffer, framebuffer to the presented pixels).
void BM_MemcpyTwice(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  std::vector<uint8_t> source(bytes, 0x5A), middle(bytes, 0), last(bytes, 0);
  for (auto _ : state) {
    std::memcpy(middle.data(), source.data(), bytes);
    std::memcpy(last.data(), middle.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// A framebuffer placed so that each of its rows lies 16 bytes above the
// stage's row modulo 4 KB: the placement at which the C library's row copy
// falls off a cliff on some processors, while the window copy must not.
class AliasedFramebuffer final : public WindowTarget {
 public:
  AliasedFramebuffer(const PixelBuffer& stage) : m_stage(stage) {
    const size_t bytes = static_cast<size_t>(stage.rowBytes) * stage.height;
    m_block = static_cast<uint8_t*>(std::aligned_alloc(4096, bytes + 8192));
    const auto stageStart = reinterpret_cast<uintptr_t>(stage.bits);
    m_base = m_block + ((stageStart + 16) & 4095);
  }
  ~AliasedFramebuffer() { std::free(m_block); }
  int32_t width() const override { return m_stage.width; }
  int32_t height() const override { return m_stage.height; }
  // The rows in the stage's own memory order, so that every pair keeps the offset.
  uint32_t* row(int32_t y) override {
    const ptrdiff_t memoryRow = m_stage.bottomUp ? m_stage.height - 1 - y : y;
    return reinterpret_cast<uint32_t*>(m_base + memoryRow * m_stage.rowBytes);
  }
  void copyFinished() override {}
  uint8_t* base() const { return m_base; }

 private:
  const PixelBuffer& m_stage;
  uint8_t* m_block = nullptr;
  uint8_t* m_base = nullptr;
};

void aliasedCopy(benchmark::State& state, bool withMemcpy) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  StageAndWindow frame(width, height, PixelFormat::kRgb32);
  if (!frame.ready()) {
    state.SkipWithError("no buffers");
    return;
  }
  AliasedFramebuffer target(*frame.stage);
  frame.stage->window = &target;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (auto _ : state) {
    if (withMemcpy) {
      for (int32_t y = 0; y < height; ++y) {
        std::memcpy(target.row(y), frame.stage->pixelAddress(IntRect{0, 1, y, y + 1}, nullptr), rowBytes);
      }
    } else {
      frame.stage->copyToWindow(0, 0, width, height);
    }
    benchmark::ClobberMemory();
  }
  frame.stage->window = frame.window;
  state.SetBytesProcessed(state.iterations() * int64_t{width} * height * 4);
}
void BM_WindowCopy32Aliased(benchmark::State& state) { aliasedCopy(state, false); }
void BM_MemcpyRowsAliased(benchmark::State& state) { aliasedCopy(state, true); }

void sizes(benchmark::internal::Benchmark* bench) {
  bench->Args({1920, 1080})->Args({640, 480})->Unit(benchmark::kMicrosecond);
}

void BM_Memcpy(benchmark::State& state) { memcpyPeer(state); }
void BM_WindowCopy32(benchmark::State& state) { windowCopy(state, PixelFormat::kRgb32); }
void BM_WindowCopy24(benchmark::State& state) { windowCopy(state, PixelFormat::kRgb24); }
void BM_WindowCopy565(benchmark::State& state) { windowCopy(state, PixelFormat::kRgb565); }
void BM_WindowCopy555(benchmark::State& state) { windowCopy(state, PixelFormat::kRgb555); }
void BM_WindowCopy8(benchmark::State& state) { windowCopy(state, PixelFormat::kIndexed8); }
void BM_WindowDcBlitPresented(benchmark::State& state) { windowDcBlit(state); }

BENCHMARK(BM_Memcpy)->Apply(sizes);
BENCHMARK(BM_WindowCopy32)->Apply(sizes);
BENCHMARK(BM_WindowCopy24)->Apply(sizes);
BENCHMARK(BM_WindowCopy565)->Apply(sizes);
BENCHMARK(BM_WindowCopy555)->Apply(sizes);
BENCHMARK(BM_WindowCopy8)->Apply(sizes);
BENCHMARK(BM_WindowCopy32Aliased)->Apply(sizes);
BENCHMARK(BM_MemcpyRowsAliased)->Apply(sizes);
BENCHMARK(BM_MemcpyTwice)->Apply(sizes);
BENCHMARK(BM_WindowDcBlitPresented)->Apply(sizes);

}  // namespace
