// Player: the stage's layout in the window, the stage size its listeners
// read, and zooming the visible part of the root frame.
#include <algorithm>

#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/render/ViewTransform.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "runtime/values/Numeric.h"

namespace {

// Decides which part of the root frame the window shows and how the stage is fitted to it. The
// state shared here is m_viewRect, where empty means the whole frame, and m_scaleWord, which holds
// the scale mode among other bits. The zooming methods change these two and finish in
// updateLayout, which refreshes the recorded stage size before handing rectangle, window area,
// quality and scale word to the stage view. Zoom rectangles are in movie coordinates, while the
// client rectangle is in window coordinates.
constexpr int32_t kPixelTwips = 20;

int32_t width(const IntRect& r) { return wrappingSub32(r.xmax, r.xmin); }
int32_t height(const IntRect& r) { return wrappingSub32(r.ymax, r.ymin); }
// The subtractions wrap, so a rectangle with extreme sides can come out with a negative width; the
// sign is tested besides isEmpty.
bool isDegenerate(const IntRect& r) { return r.isEmpty() || width(r) <= 0 || height(r) <= 0; }

uint32_t scaleMode(uint32_t word) { return word & ScaleWord::kModeMask; }
// The no-scale mode gives way to show-all: a zoom scales the frame.
uint32_t leavingNoScale(uint32_t word) {
  // Only the mode bits are replaced; the other bits of the word survive.
  return scaleMode(word) == ScaleWord::kNoScale ? (word & ~ScaleWord::kModeMask) | ScaleWord::kShowAll : word;
}

// a + b, kept inside the range a rectangle side may take.
int32_t clampedSum(int64_t a, int64_t b) {
  // The sum is made in 64 bits, so it is clamped before it is narrowed and cannot wrap.
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, IntRect::kHugeMin, IntRect::kHugeMax));
}

// Moves one axis of [lo, hi) inside [frameLo, frameHi) where it fits.
void shiftInside(int32_t& lo, int32_t& hi, int32_t frameLo, int32_t frameHi) {
  // The span keeps its length while it moves: [50, 130) in a frame [0, 100) shifts by -30 to [20,
  // 100).
  if (hi > frameHi) {
    const int32_t by = frameHi - hi;
    lo = clampedSum(lo, by);
    hi = frameHi;
  }
  // The low side goes last and wins when the span is longer than the frame: [-20, 130) in [0, 100)
  // becomes [-50, 100), then [0, 150). The caller has to cut the excess.
  if (lo < frameLo) {
    const int32_t by = frameLo - lo;
    hi = clampedSum(hi, by);
    lo = frameLo;
  }
}

}  // namespace

void Player::updateLayout(LayoutRedraw redraw) {
  checkStageResize();
  StageView* view = stage();
  if (view != nullptr) {
    const IntRect client = clientRect();
    const MovieInstance* root = rootMovie();
    view->setNoSmoothing(root != nullptr && root->frameCount() > 1 && !view->bestQuality());
    // Above version 7 this second setNoSmoothing replaces the choice made from the frame count:
    // only quality 0 turns smoothing off.
    if (runningVersion() > 7) {
      view->setBestQuality(m_bestQuality);
      view->setNoSmoothing(m_quality == 0);
    }
    const IntRect frame = root != nullptr ? root->frameRect() : IntRect{};
    // No-scale mode ignores a stored zoom rectangle without clearing it.
    const bool wholeFrame = m_viewRect.isEmpty() || scaleMode(m_scaleWord) == ScaleWord::kNoScale;
    (void)view->setViewTransform(wholeFrame ? frame : m_viewRect, client, m_quality, m_scaleWord);
  }
  if (redraw == LayoutRedraw::kRequest) requestRedraw();
  if (redraw == LayoutRedraw::kNow) updateNow();
}

void Player::checkStageResize() {
  int32_t w = 0;
  int32_t h = 0;
  // In no-scale mode the stage is as large as the window; in other modes it has the root frame's
  // size in pixels. Without a client area or a root the size is 0 by 0.
  if (scaleMode(m_scaleWord) == ScaleWord::kNoScale) {
    const IntRect client = clientRect();
    if (!client.isEmpty()) {
      w = width(client);
      h = height(client);
    }
    // This compares with the previous size, so the fields may only be overwritten afterwards.
    if ((w != m_stageWidth || h != m_stageHeight) && !m_clearing) notifyStageResize();
  } else if (const MovieInstance* root = rootMovie()) {
    w = root->frameWidthInPixels();
    h = root->frameHeightInPixels();
  }
  m_stageWidth = w;
  m_stageHeight = h;
  // A shown focus rectangle follows the stage.
  StageView* view = stage();
  DisplayNode* focus = view != nullptr && view->hasDisplayList() ? view->displayList().focusNode() : nullptr;
  // A null view also leaves focus null, so the view is not dereferenced here.
  if (focus == nullptr || view->focusRect().isEmpty()) return;
  const int8_t own = focus->extras->focusHighlight;
  // A negative value defers to the view's highlight setting; zero or above is the node's own
  // choice.
  if (own < 0 ? view->highlightOn() : own != 0) view->invalidateFocusHighlight(focus);
}

void Player::notifyStageResize() {
  // The stage's listeners are script objects of the stage class, which this
  // engine does not build: nobody is told.
}

void Player::zoom(int32_t factor, const IntPoint* point) {
  StageView* view = stage();
  const IntRect client = clientRect();
  if (view == nullptr || isDegenerate(client)) return;
  const Matrix2D toWindow = view->getViewMatrix();
  // The inverse view matrix takes window coordinates back to the movie, for the visible area and
  // for the given point alike.
  const Matrix2D toMovie = Matrix2D::invert(toWindow, toWindow.representation);
  const IntRect visible = Matrix2D::transformBounds(toMovie, client);
  if (visible.isEmpty()) return;
  m_viewRect = visible;
  // The factor scales the visible extent, not the picture: a factor below one shows less of the
  // frame and so enlarges it.
  const int32_t w = fixMul(width(visible), factor);
  const int32_t h = fixMul(height(visible), factor);
  IntPoint centre{static_cast<int32_t>((static_cast<int64_t>(visible.xmin) + visible.xmax) / 2),
                  static_cast<int32_t>((static_cast<int64_t>(visible.ymin) + visible.ymax) / 2)};
  if (point != nullptr) centre = Matrix2D::transformPoint(toMovie, *point);
  setZoomRect(w, h, centre.x, centre.y);
}

void Player::setZoomRect(int32_t w, int32_t h, int32_t centreX, int32_t centreY) {
  m_scaleWord = leavingNoScale(m_scaleWord);
  // A zoom never shows more than one pixel per twip.
  const IntRect client = clientRect();
  if (!client.isEmpty()) {
    w = std::max(w, width(client));
    h = std::max(h, height(client));
  }
  w = std::max(w, 0);
  h = std::max(h, 0);
  // Halving drops the odd unit: a width of 5 reaches 2 to each side and gives 4.
  IntRect shown{clampedSum(centreX, -(w / 2)), clampedSum(centreX, w / 2), clampedSum(centreY, -(h / 2)),
                clampedSum(centreY, h / 2)};
  const MovieInstance* root = rootMovie();
  const IntRect frame = root != nullptr ? root->frameRect() : IntRect{};
  if (!isDegenerate(frame)) {
    // For a frame from 0 to 4000, a width of 2000 centred on 500 spans -500 to 1500 and is moved
    // to 0 to 2000, so a zoom near an edge keeps its size.
    shiftInside(shown.xmin, shown.xmax, frame.xmin, frame.xmax);
    shiftInside(shown.ymin, shown.ymax, frame.ymin, frame.ymax);
  }
  shown = IntRect::intersect(shown, frame);
  const bool partOfFrame = !isDegenerate(shown) && (width(shown) < width(frame) || height(shown) < height(frame));
  if (partOfFrame) {
    m_viewRect = shown;
  } else {
    // A rectangle that covers the whole frame is stored as empty, which updateLayout reads as no
    // zoom.
    m_viewRect.setEmpty();
  }
  updateLayout(LayoutRedraw::kNow);
}

void Player::showAll() {
  m_scaleWord = leavingNoScale(m_scaleWord);
  m_viewRect.setEmpty();
  updateLayout(LayoutRedraw::kNow);
}

void Player::viewActualSize() {
  if ((m_scaleWord & ScaleWord::kActualSizeKeepsMode) != 0) {
    const IntRect client = clientRect();
    const int32_t w = client.isEmpty() ? 0 : width(client);
    const int32_t h = client.isEmpty() ? 0 : height(client);
    // One window pixel shows 20 twips from the origin: a client 300 wide gives a rectangle 6000
    // wide, and the scale mode stays.
    m_viewRect = IntRect{0, wrappingMul32(w, kPixelTwips), 0, wrappingMul32(h, kPixelTwips)};
  } else {
    m_viewRect.setEmpty();
    m_scaleWord = (m_scaleWord & ~ScaleWord::kModeMask) | ScaleWord::kNoScale;
  }
  updateLayout(LayoutRedraw::kNow);
}
