// Player: panning the zoomed view with the pointer, never past the frame.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/Matrix2D.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"

namespace {

// The shift of the window's side pair (low, high) that keeps it inside the
// frame's pair, as close to wanted as that allows; no shift is always
// allowed, so that a frame smaller than the window stays where it is.
int64_t allowedShift(int64_t wanted, int64_t frameLow, int64_t frameHigh, int64_t low, int64_t high) {
  const int64_t least = std::min<int64_t>(frameLow - low, 0);
  const int64_t most = std::max<int64_t>(frameHigh - high, 0);
  return std::clamp(wanted, least, most);
}

int32_t clampedSum(int32_t value, int64_t shift) {
  const int64_t sum = static_cast<int64_t>(value) + shift;
  return static_cast<int32_t>(
      std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void Player::panTo(const IntPoint& point) {
  StageView* view = stage();
  const MovieInstance* root = rootMovie();
  const IntRect client = clientRect();
  if (view == nullptr || root == nullptr || client.isEmpty()) return;
  const Matrix2D toWindow = view->getViewMatrix();
  const IntRect frame = Matrix2D::transformBounds(toWindow, root->frameRect());
  if (frame.isEmpty()) return;
  const int64_t dx = allowedShift(static_cast<int64_t>(m_input.panStart.x) - point.x, frame.xmin, frame.xmax,
                                  client.xmin, client.xmax);
  const int64_t dy = allowedShift(static_cast<int64_t>(m_input.panStart.y) - point.y, frame.ymin, frame.ymax,
                                  client.ymin, client.ymax);
  const IntRect shown{clampedSum(client.xmin, dx), clampedSum(client.xmax, dx), clampedSum(client.ymin, dy),
                      clampedSum(client.ymax, dy)};
  m_viewRect = Matrix2D::transformBounds(Matrix2D::invert(toWindow, toWindow.representation), shown);
  updateLayout(LayoutRedraw::kRequest);
  m_input.panStart = point;
}
