// Player: dragging a clip with the pointer, within an optional rectangle.
#include <cstdint>
#include <limits>

#include "base/Matrix2D.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "runtime/memory/Memory.h"

namespace {

// Being 64 bits wide, it makes the product in pixelsToTwips a 64-bit one, which cannot overflow
// before the range checks.
constexpr int64_t kTwipsPerPixel = 20;

// Saturates at the int32_t limits instead of wrapping: 200,000,000 pixels would be 4,000,000,000
// twips and gives 2,147,483,647.
int32_t pixelsToTwips(int32_t pixels) {
  const int64_t twips = pixels * kTwipsPerPixel;
  if (twips > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (twips < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(twips);
}

int32_t clampInto(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

// Subtracts as unsigned numbers, so a result beyond the int32_t range wraps instead of being
// undefined signed overflow.
IntPoint difference(IntPoint p, IntPoint q) {
  return {static_cast<int32_t>(static_cast<uint32_t>(p.x) - static_cast<uint32_t>(q.x)),
          static_cast<int32_t>(static_cast<uint32_t>(p.y) - static_cast<uint32_t>(q.y))};
}

// The matrices of node's ancestors below the stage root, then the view's
// from twips to window pixels: the node's parent space to the window.
Matrix2D parentToWindow(const DisplayNode& node, const StageView& view) {
  Matrix2D gathered;
  gathered.setIdentity(MatrixForm::kFixed);
  const DisplayNode* stageRoot = view.rootNode();
  // Starts at the parent because the node's own tx and ty are already in parent space. Directly
  // below the stage root nothing is gathered, and the view matrix alone remains.
  for (const DisplayNode* a = node.parent; a != nullptr && a != stageRoot; a = a->parent) {
    Matrix2D own = a->matrix;
    gathered = Matrix2D::concat(&gathered, &own);
  }
  Matrix2D toWindow = view.getViewMatrix();
  return Matrix2D::concat(&gathered, &toWindow);
}

}  // namespace

void Player::beginNodeDrag(MovieInstance* clip, int32_t lockCentre, int32_t constrained, int32_t left, int32_t top,
                           int32_t right, int32_t bottom) {
  DisplayNode* node = clip != nullptr ? clip->displayNode() : nullptr;
  if (node == nullptr) return;
  m_drag.node = node;
  m_drag.startPending = true;
  node->setFlagBits(DisplayNodeFlag::kScriptTransform, true);
  m_drag.start = m_mousePoint;
  node->setFlagBits(DisplayNodeFlag::kDragLockCentre, lockCentre == 1);
  if (constrained == 1) {
    m_drag.bounds =
        IntRect::fromCorners(pixelsToTwips(left), pixelsToTwips(top), pixelsToTwips(right), pixelsToTwips(bottom));
  } else {
    // updateDrag takes an empty rectangle as no limit.
    m_drag.bounds.setEmpty();
  }
}

void Player::endNodeDrag() {
  if (m_drag.node == nullptr) return;
  // Must run while m_drag.node is still set, since updateDropTarget does nothing without it.
  updateDropTarget();
  m_drag.node = nullptr;
  m_drag.startPending = false;
}

// Unlike endNodeDrag, this ends the drag without looking for a drop target. The mouse and focus
// state forget the node even when it is not the dragged one.
void Player::forgetDisplayNode(DisplayNode& node) {
  forgetMouseNode(node);
  forgetFocusNode(node);
  if (m_drag.node != &node) return;
  m_drag.node = nullptr;
  m_drag.startPending = false;
}

void Player::updateDrag(const IntPoint& point) {
  DisplayNode* node = m_drag.node;
  StageView* view = stage();
  if (node == nullptr || view == nullptr) return;
  const Matrix2D toWindow = parentToWindow(*node, *view);
  const Matrix2D toParent = Matrix2D::invert(toWindow, toWindow.representation);
  const bool lockCentre = node->hasFlag(DisplayNodeFlag::kDragLockCentre);
  const IntPoint translation{node->matrix.tx, node->matrix.ty};
  // The movement is taken backwards, start minus point, and then subtracted, which adds it. At 20
  // twips to the pixel, with start x 100, point x 110 and tx 1000, the difference is -10 pixels or
  // -200 twips, and tx becomes 1200.
  IntPoint position = lockCentre ? Matrix2D::transformPoint(toParent, point)
                                 : difference(translation, Matrix2D::transformVector(toParent, difference(m_drag.start, point)));
  IntPoint pointer = point;
  if (!m_drag.bounds.isEmpty()) {
    position.x = clampInto(position.x, m_drag.bounds.xmin, m_drag.bounds.xmax);
    position.y = clampInto(position.y, m_drag.bounds.ymin, m_drag.bounds.ymax);
    // The pointer counts from where the clip stopped, so that coming back
    // from beyond the rectangle moves the clip at once.
    pointer = lockCentre ? Matrix2D::transformPoint(toWindow, position)
                         : difference(m_drag.start, Matrix2D::transformVector(toWindow, difference(translation, position)));
  }
  node->matrix.tx = position.x;
  node->matrix.ty = position.y;
  node->invalidate();
  // In the same example an xmax of 1100 stops the clip after 5 of the 10 pixels, so start becomes
  // 105, not 110. A pointer back at 109 still clamps to 1100; below 105 tx falls again.
  m_drag.start = pointer;
  updateDropTarget();
}

void Player::updateDropTarget() {
  DisplayNode* node = m_drag.node;
  if (node == nullptr) return;
  StageView* view = stage();
  DisplayNode* found = nullptr;
  if (view != nullptr) {
    // The dragged clip must not find itself under the pointer.
    const bool visible = node->hasFlag(DisplayNodeFlag::kVisible);
    node->setFlagBits(DisplayNodeFlag::kVisible, false);
    found = view->hitTest(m_mousePoint);
    // Puts back the saved value, since the dragged clip may have been hidden already.
    node->setFlagBits(DisplayNodeFlag::kVisible, visible);
  }
  char* old = node->extras->dropTargetPath;
  // The node lets go of the old path before it is freed. The early returns below then leave it
  // without a path.
  node->setDropTargetPath(nullptr);
  freeMemory(old);
  MovieInstance* clip = found != nullptr ? found->timeline : nullptr;
  if (clip == nullptr || clip->scriptObject() == nullptr) return;
  char* path = targetPathOf(*clip, '/', TargetPathCache::kUse);
  if (path == nullptr) return;
  node->setDropTargetPath(path);
  // A node whose extras record cannot be had keeps no path.
  if (node->extras->dropTargetPath != path) freeMemory(path);
}
