// Tests of paint: invalid regions, erasing, begin and end of painting,
// device contexts, presenting and resizing.
#include "winplatform/os/Window.h"

#include "winplatform/os/tests/WindowTestSupport.h"

namespace {

// Drives windows through invalidation, message pumping and presentation on the test backend, then
// checks both the messages recorded and the pixels presented. Most tests make a window, pump once
// to get the first paint over and empty the record with take(), so that what they take later comes
// from their own step. Where the drawing itself matters, answer() installs paintRed or a handler
// around it, and the presented pixels show where it drew.
class PaintTest : public WindowSystemTest {
 protected:
  // A missing buffer fails the test at once. It and a point outside the buffer give 0xDEADBEEF, a
  // value no test here expects, so the caller's comparison fails as well instead of reading out of
  // bounds. Rows are taken to be exactly `width` pixels long.
  uint32_t presentedAt(Window* window, int32_t x, int32_t y) {
    int32_t width = 0;
    int32_t height = 0;
    const uint32_t* pixels = backend().presentedPixels(window, &width, &height);
    EXPECT_NE(pixels, nullptr);
    if (pixels == nullptr || x < 0 || y < 0 || x >= width || y >= height) return 0xDEADBEEF;
    return pixels[y * width + x];
  }
};

// Paints the clip box red through the paint context.
intptr_t paintRed(WindowSystemTest&, Window* window, uint32_t, uintptr_t, intptr_t) {
  WinRect clip;
  if (beginPaint(window, &clip)) {
    WindowDc* dc = getWindowDc(window);
    // During a paint the window's context is clipped to the area beginPaint reported.
    EXPECT_EQ(dcClipBox(dc).left, clip.left);
    dcFillRect(dc, clip, 0xFF0000);
    releaseWindowDc(window, dc);
  }
  // Runs also when beginPaint returned false.
  endPaint(window);
  return 0;
}

TEST_F(PaintTest, InvalidAreasGatherIntoOnePaintOfTheirBoundingBox) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  take();
  // Static, so that the handler below can write to it without a capture.
  static WinRect seen;
  // The bounds are read before paintRed runs, because the paint leaves the window valid and there
  // would be nothing left to read.
  answer(kMsgPaint, [](WindowSystemTest& test, Window* window, uint32_t m, uintptr_t a, intptr_t b) -> intptr_t {
    (void)invalidBounds(window, &seen);
    return paintRed(test, window, m, a, b);
  });
  // The bounding box takes the smallest left and top and the largest right and bottom: 10 and 5,
  // then 40 and 20. It also covers ground that neither rectangle touches.
  WinRect first{10, 10, 20, 20};
  WinRect second{30, 5, 40, 15};
  invalidateRect(window, &first, false);
  invalidateRect(window, &second, false);
  (void)backend().takePresentedArea(window);
  // The area of the first paint was taken just above, so the one taken after this pump belongs to
  // this paint alone.
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(take(kMsgPaint).size(), 1u);
  EXPECT_EQ(seen.left, 10);
  EXPECT_EQ(seen.top, 5);
  EXPECT_EQ(seen.right, 40);
  EXPECT_EQ(seen.bottom, 20);
  EXPECT_FALSE(invalidBounds(window, nullptr));
  // Only the painted box is presented, and it shows the paint.
  WinRect presented = backend().takePresentedArea(window);
  EXPECT_EQ(presented.left, 10);
  EXPECT_EQ(presented.top, 5);
  EXPECT_EQ(presented.right, 40);
  EXPECT_EQ(presented.bottom, 20);
  EXPECT_EQ(presentedAt(window, 15, 15), 0xFF0000u);
  EXPECT_EQ(presentedAt(window, 25, 25), 0x336699u);  // the class background from the first paint
  // A valid window gets no paint.
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_TRUE(take(kMsgPaint).empty());
}

TEST_F(PaintTest, PaintErasesFirstWhenAskedAndUnansweredPaintValidates) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  take();
  int32_t before = backend().presentCount();
  invalidateRect(window, nullptr, true);
  ASSERT_TRUE(pumpPendingMessages());
  // The erase is recorded after the paint message because it is sent while that message is being
  // handled.
  EXPECT_EQ(numbers(take()), (std::vector<uint32_t>{kMsgPaint, kMsgEraseBackground}));
  EXPECT_EQ(backend().presentCount(), before + 1);
  EXPECT_EQ(presentedAt(window, 0, 0), 0x336699u);
  // No handler was installed, so an empty record here shows that the default handling validated
  // the window; otherwise the paint would come again.
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_TRUE(take().empty());
  // Without an erase there is no erase message.
  invalidateRect(window, nullptr, false);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(numbers(take()), (std::vector<uint32_t>{kMsgPaint}));
}

TEST_F(PaintTest, HiddenWindowsWaitWithTheirPaintUntilShown) {
  Window* window = makeWindow(kStyleOverlappedWindow);
  ASSERT_TRUE(pumpPendingMessages());
  take();
  invalidateRect(window, nullptr, false);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_TRUE(take(kMsgPaint).empty());
  // Showing the window releases the paint it kept back, and the invalidation made while hidden is
  // not repeated.
  showWindow(window, kShowDefault);
  ASSERT_TRUE(pumpPendingMessages());
  EXPECT_EQ(take(kMsgPaint).size(), 1u);
  EXPECT_TRUE(backend().windowShown(window));
}

TEST_F(PaintTest, UpdateWindowPaintsTheWindowAndItsChildrenAtOnce) {
  Window* parent = makeWindow();
  Window* child = makeChild(parent, {0, 0, 10, 10});
  ASSERT_TRUE(pumpPendingMessages());
  take();
  invalidateRect(parent, nullptr, false);
  // There is no pump between this call and the check, so both paints come straight from
  // updateWindow. The child was invalidated along with its parent.
  updateWindow(parent);
  std::vector<RecordedMessage> paints = take(kMsgPaint);
  ASSERT_EQ(paints.size(), 2u);
  EXPECT_EQ(paints[0].window, parent);
  EXPECT_EQ(paints[1].window, child);
  // Everything is valid by now, so a second update sends nothing.
  updateWindow(parent);
  EXPECT_TRUE(take(kMsgPaint).empty());
}

TEST_F(PaintTest, AWindowContextOutsidePaintPresentsWhatItMarked) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  (void)backend().takePresentedArea(window);
  WindowDc* dc = getWindowDc(window);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dcWindow(dc), window);
  EXPECT_EQ(dcClipBox(dc).width(), 200);
  WindowPixels pixels = dcPixels(dc);
  ASSERT_NE(pixels.pixels, nullptr);
  EXPECT_EQ(pixels.width, 200);
  EXPECT_EQ(pixels.height, 150);
  for (int32_t y = 40; y < 44; ++y) {
    // Rows are stepped by the stride, which need not equal the width.
    for (int32_t x = 50; x < 60; ++x) pixels.pixels[y * pixels.stride + x] = 0x00FF00;
  }
  // Writes through the raw pointer tell the context nothing, so the box has to be reported. Its
  // right and bottom are exclusive, like the loop limits above.
  dcMarkDrawn(dc, {50, 40, 60, 44});
  // Nothing is presented before the release.
  EXPECT_TRUE(backend().takePresentedArea(window).isEmpty());
  releaseWindowDc(window, dc);
  WinRect presented = backend().takePresentedArea(window);
  EXPECT_EQ(presented.left, 50);
  EXPECT_EQ(presented.bottom, 44);
  EXPECT_EQ(presentedAt(window, 55, 42), 0x00FF00u);
}

TEST_F(PaintTest, ChildrenPaintAfterTheirParentInTheirOwnCoordinates) {
  Window* parent = makeWindow();
  Window* child = makeChild(parent, {20, 30, 60, 50});
  ASSERT_TRUE(pumpPendingMessages());
  take();
  answer(kMsgPaint, paintRed);
  // The child covers 20,30 to 60,50 of its parent, so the overlap is 50,40 to 60,50. Less the
  // child's origin, that is 30,10 to 40,20 in its own coordinates.
  WinRect overlapping{50, 40, 100, 100};
  invalidateRect(parent, &overlapping, false);
  WinRect childArea;
  ASSERT_TRUE(invalidBounds(child, &childArea));
  EXPECT_EQ(childArea.left, 30);
  EXPECT_EQ(childArea.top, 10);
  EXPECT_EQ(childArea.right, 40);
  EXPECT_EQ(childArea.bottom, 20);
  ASSERT_TRUE(pumpPendingMessages());
  std::vector<RecordedMessage> paints = take(kMsgPaint);
  ASSERT_EQ(paints.size(), 2u);
  EXPECT_EQ(paints[0].window, parent);
  EXPECT_EQ(paints[1].window, child);
  WindowPixels pixels = windowPixels(child);
  EXPECT_EQ(pixels.width, 40);
  EXPECT_EQ(pixels.height, 20);
  // A child has no buffer of its own: its pixels start 30 rows down and 20 columns into the
  // parent's.
  EXPECT_EQ(pixels.pixels, windowPixels(parent).pixels + 30 * pixels.stride + 20);
}

TEST_F(PaintTest, AResizeFromTheBackendReallocatesRepaintsAndReportsTheSize) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  take();
  answer(kMsgPaint, paintRed);
  backend().resize(window, 300, 100);
  ASSERT_TRUE(pumpPendingMessages());
  std::vector<RecordedMessage> sizes = take(kMsgSize);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].second, makeLongArgument(300, 100));
  EXPECT_EQ(windowPixels(window).width, 300);
  EXPECT_EQ(presentedAt(window, 299, 99), 0xFF0000u);
  // Taking the size messages emptied the whole record, so the repaint is no longer in it.
  EXPECT_EQ(numbers(take()), std::vector<uint32_t>{});
}

TEST_F(PaintTest, BeginningToPaintAValidWindowStartsNoPainting) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  // Filled in beforehand, so that an empty clip proves beginPaint wrote to it.
  WinRect clip{1, 2, 3, 4};
  EXPECT_FALSE(beginPaint(window, &clip));
  EXPECT_TRUE(clip.isEmpty());
  // Without endPaint, the window's context is still the whole client area.
  WindowDc* dc = getWindowDc(window);
  EXPECT_EQ(dcClipBox(dc).width(), 200);
  releaseWindowDc(window, dc);
  // The clip is empty here and adds nothing: the bounds found below still start at 5.
  invalidateRect(window, &clip, false);
  WinRect small{5, 5, 8, 8};
  invalidateRect(window, &small, false);
  EXPECT_TRUE(beginPaint(window, &clip));
  EXPECT_EQ(clip.left, 5);
  dc = getWindowDc(window);
  EXPECT_EQ(dcClipBox(dc).width(), 3);
  releaseWindowDc(window, dc);
  endPaint(window);
}

TEST_F(PaintTest, DestroyingAWindowDuringUseLeavesItsContextHarmless) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  WindowDc* dc = getWindowDc(window);
  destroyWindow(window);
  // The context outlives its window: it reports no window and no pixels, drawing on it is allowed,
  // and it is still released.
  EXPECT_EQ(dcWindow(dc), nullptr);
  dcFillRect(dc, {0, 0, 10, 10}, 0);
  EXPECT_EQ(dcPixels(dc).pixels, nullptr);
  releaseWindowDc(window, dc);
}

}  // namespace
