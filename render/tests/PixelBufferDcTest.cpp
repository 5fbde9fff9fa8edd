// Tests of the device-context binding of pixel buffers.
#include <gtest/gtest.h>

#include <memory>

#include "render/MemoryDeviceContext.h"
#include "render/PixelBuffer.h"
#include "render/PixelBufferDc.h"
#include "runtime/memory/Memory.h"
#include "tests/support/LeakCheck.h"

namespace {

// Checks that a binding pairs a pixel buffer with a device context and a drawing target for one
// scope, and hands both back at its end. Rectangles are written left, right, top, bottom. The
// buffers are made before the leak scope opens, so that only what a binding allocates is counted.
struct BufferDeleter {
  void operator()(PixelBuffer* b) const { delete b; }
};
using BufferPtr = std::unique_ptr<PixelBuffer, BufferDeleter>;

TEST(PixelBufferDc, BindsTheBufferWithItsClipForTheScopeOfTheBinding) {
  BufferPtr buffer(PixelBuffer::create(nullptr, 40, 30, PixelFormat::kArgb32, nullptr, kPixelBufferBottomUp));
  ASSERT_NE(buffer, nullptr);
  struct Case {
    const char* name;
    bool withClip;
    IntRect clip;
    IntRect expected;
  };
  // The last clip is cut on three sides of the 40 x 30 buffer: columns -5..100 become 0..40 and
  // rows 20..50 become 20..30.
  const Case cases[] = {{"no clip: the whole buffer", false, IntRect{}, IntRect{0, 40, 0, 30}},
                        {"clip inside", true, IntRect{5, 10, 2, 8}, IntRect{5, 10, 2, 8}},
                        {"clip cut to the buffer", true, IntRect{-5, 100, 20, 50}, IntRect{0, 40, 20, 30}}};
  LeakCheckScope scope;
  for (const Case& c : cases) {
    PixelBufferDc binding(buffer.get(), c.withClip ? &c.clip : nullptr);
    ASSERT_NE(binding.dc(), nullptr);
    EXPECT_EQ(binding.dc()->selectedBuffer(), buffer.get());
    EXPECT_FALSE(binding.dc()->hasClip()) << c.name;
    EXPECT_EQ(binding.dc()->textAlignment, TextAlignment::kBaseline);
    EXPECT_EQ(binding.dc()->backgroundMode, BackgroundMode::kTransparent);
    EXPECT_EQ(binding.clip(), c.expected) << c.name;
    ASSERT_NE(binding.target(), nullptr);
    EXPECT_EQ(binding.target()->dc, binding.dc());
    EXPECT_EQ(binding.target()->buffer, buffer.get());
    EXPECT_EQ(*binding.target()->clip, c.expected) << c.name;
  }
  // Each binding gave back its context and its target.
  EXPECT_TRUE(scope.leftNothing());
}

TEST(PixelBufferDc, FixedContextIsReusedAndGetsItsSelectionBack) {
  BufferPtr buffer(PixelBuffer::create(nullptr, 4, 4, PixelFormat::kRgb32, nullptr, 0));
  BufferPtr other(PixelBuffer::create(nullptr, 4, 4, PixelFormat::kRgb32, nullptr, 0));
  MemoryDeviceContext fixed;
  (void)fixed.selectBuffer(other.get());
  // A buffer that names a context is bound through that one, and the selection it held before must
  // come back afterwards.
  buffer->deviceContext = &fixed;
  {
    PixelBufferDc binding(buffer.get(), nullptr);
    EXPECT_EQ(binding.dc(), &fixed);
    EXPECT_EQ(fixed.selectedBuffer(), buffer.get());
  }
  EXPECT_EQ(fixed.selectedBuffer(), other.get());
  // The context is declared after the buffer and so is destroyed first; the buffer must not keep
  // pointing at it.
  buffer->deviceContext = nullptr;
}

TEST(PixelBufferDc, WithoutMemoryTheBindingStillPairs) {
  BufferPtr buffer(PixelBuffer::create(nullptr, 4, 4, PixelFormat::kRgb32, nullptr, 0));
  LeakCheckScope scope;
  for (size_t failing : {1, 2}) {
    // Failing the first allocation costs the context, failing the second the target; the other
    // half is still there.
    setAllocationFailureCountdown(failing);
    {
      PixelBufferDc binding(buffer.get(), nullptr);
      EXPECT_EQ(binding.dc() == nullptr, failing == 1);
      EXPECT_EQ(binding.target() == nullptr, failing == 2);
    }
    // Reset only after the inner scope, so the binding's destructor also runs with one half
    // absent.
    setAllocationFailureCountdown(0);
  }
  PixelBufferDc none(nullptr, nullptr);
  EXPECT_EQ(none.dc(), nullptr);
  EXPECT_TRUE(scope.leftNothing());
}

}  // namespace
