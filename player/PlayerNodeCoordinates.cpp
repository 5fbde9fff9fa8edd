// Player: points and bounds of a display node carried between its own space
// and the stage, through the matrices of the node and its ancestors.
#include "base/IntPoint.h"
#include "base/IntRect.h"
#include "base/Matrix2D.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "player/Player.h"

namespace {

// Whether the node is drawn into a cache surface of its own, whose matrix
// then stands between the node and its parent. The engine makes no cache
// surfaces, so every node draws straight into its parent's target.
bool renderedThroughCache(const DisplayNode& node) {
  (void)node;
  return false;
}

// The matrix that places a node's cache surface in its parent's space;
// asked only of nodes renderedThroughCache answers for.
Matrix2D cacheSurfaceMatrix(const DisplayNode& node) {
  (void)node;
  Matrix2D identity;
  identity.setIdentity(MatrixForm::kFixed);
  return identity;
}

// Whether the node's own matrix joins the gathering: points of the node's
// space go through it, bounds take it from the node's subtree walk.
enum class OwnMatrix : uint8_t { kGathered, kLeftOut };

// The matrices from the node up to (not including) the stage root, each
// after those gathered below it, with the stage view's matrix last when
// asked for.
Matrix2D gatherToStage(const DisplayNode& node, OwnMatrix own, Player::StageSpace space) {
  Matrix2D gathered;
  gathered.setIdentity(MatrixForm::kFixed);
  const DisplayNode* stageRoot = node.stage != nullptr ? node.stage->root() : nullptr;
  for (const DisplayNode* at = &node; at != nullptr && at != stageRoot; at = at->parent.get()) {
    if (at == &node && own == OwnMatrix::kLeftOut) continue;
    if (renderedThroughCache(*at)) {
      Matrix2D surface = cacheSurfaceMatrix(*at);
      gathered = Matrix2D::concat(&gathered, &surface);
    }
    Matrix2D matrix = at->matrix;
    gathered = Matrix2D::concat(&gathered, &matrix);
  }
  const StageView* view = node.stageView();
  if (space == Player::StageSpace::kWindow && view != nullptr) {
    Matrix2D toWindow = view->getViewMatrix();
    gathered = Matrix2D::concat(&gathered, &toWindow);
  }
  return gathered;
}

}  // namespace

void Player::nodeToStagePoint(const DisplayNode& node, IntPoint* point, StageSpace space) {
  *point = Matrix2D::transformPoint(gatherToStage(node, OwnMatrix::kGathered, space), *point);
}

void Player::stageToNodePoint(const DisplayNode& node, IntPoint* point, StageSpace space) {
  const Matrix2D toStage = gatherToStage(node, OwnMatrix::kGathered, space);
  *point = Matrix2D::transformPoint(Matrix2D::invert(toStage, toStage.representation), *point);
}

void Player::nodeBoundsInSpace(DisplayNode& node, IntRect* out, StageSpace space) {
  // The node's own cache surface holds what is measured, so only the
  // ancestors' surfaces count; the subtree walk puts the node's matrix in
  // front of what was gathered above it.
  const Matrix2D above = gatherToStage(node, OwnMatrix::kLeftOut, space);
  *out = node.subtreeBounds(above, DisplayNode::BoundsMatrix::kNodeMatrix, DisplayNode::BoundsPrecision::kDefinition);
}
