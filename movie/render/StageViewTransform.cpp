// StageView: the view transform from movie twips to the rasterizer grid,
// its layout in the window, printing onto a page, and the scales that
// filters read from it.
#include <cmath>

#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/render/RenderTarget.h"
#include "render/Rasterizer.h"

namespace {

// A stage without a display list gets the fixed form; the list is asked for its version only once
// it is known to exist.
MatrixForm viewForm(const StageView& stage) {
  return stage.hasDisplayList() && stage.displayList().isVersion8Context() ? MatrixForm::kFloat : MatrixForm::kFixed;
}

}  // namespace

// Returns true only when a differing view was applied, and false when the view is locked or
// already current.
bool StageView::setViewTransform(const IntRect& frameRect, const IntRect& clientRect, int32_t quality,
                                 uint32_t scaleWord) {
  const int32_t currentFactor = m_rasterizer != nullptr ? m_rasterizer->aaFactor : m_view.factor;
  // A lock holds only while the factor stays the same. At factor 4, quality 2 gives 1 << 2 = 4 and
  // returns here, while quality 0 gives 1 and the whole layout is computed again.
  if (m_viewLocked != nullptr && currentFactor == viewFactorOfQuality(quality)) return false;
  ViewRequest request;
  request.frameRect = frameRect;
  request.clientRect = clientRect;
  request.quality = quality;
  request.scaleWord = scaleWord;
  request.form = viewForm(*this);
  request.noSmoothing = m_noSmoothing;
  request.bestQuality = m_bestQuality;
  const ViewSettings view = computeViewTransform(request);
  if (isCurrentView(view)) return false;
  applyView(view);
  return true;
}

bool StageView::fitToPage(const DisplayNode& node, const IntRect& rect, const IntRect& pageRect, int32_t quality) {
  Matrix2D toStage = node.matrix;
  const DisplayNode* root = rootNode();
  // Matrices are joined from the node outwards, and the walk stops before the root, whose own
  // matrix stays out of the product.
  for (const DisplayNode* a = node.parent; a != nullptr && a != root; a = a->parent) {
    Matrix2D own = a->matrix;
    toStage = Matrix2D::concat(&toStage, &own);
  }
  const ViewSettings view =
      computeFitToPage(toStage, rect, pageRect, quality, viewForm(*this), m_noSmoothing, m_bestQuality);
  if (isCurrentView(view)) return false;
  applyView(view);
  return true;
}

bool StageView::isCurrentView(const ViewSettings& view) const {
  if (!(view == m_view)) return false;
  // An equal stored view is not enough: a rasterizer that was swapped in may carry another factor
  // or other flags, and then the view must be applied again.
  return m_rasterizer == nullptr ||
         (m_rasterizer->aaFactor == view.factor && m_rasterizer->qualityFlags == view.qualityFlags);
}

void StageView::applyView(const ViewSettings& view) {
  m_view = view;
  if (Rasterizer* rasterizer = m_rasterizer) {
    rasterizer->qualityFlags = view.qualityFlags;
    rasterizer->indexedMode = view.indexedMode;
    // The surface's own rasterizer draws into the surface's buffer; one
    // swapped in keeps the target its owner bound.
    const bool own = m_surface != nullptr && rasterizer == &m_surface->rasterizer;
    rasterizer->setTarget(own ? m_surface->buffer : rasterizer->target, nullptr, view.factor);
  }
  if (m_surface != nullptr) {
    refreshTarget();
  } else if (DisplayNode* root = rootNode()) {
    root->invalidate();
  }
}

Matrix2D StageView::getViewMatrix() const { return viewToWindowMatrix(m_view); }

// Each scale is the length of a transformed unit axis, so rotation does not change it. The
// anti-aliasing factor is already divided out: 0.2 on a factor 4 grid counts as 0.05 before
// kViewScaleFactor.
StageView::FilterScale StageView::getViewScale() const {
  const Matrix2D m = getViewMatrix();
  FilterScale scale;
  scale.x = std::hypot(m.getA(), m.getB()) * kViewScaleFactor;
  scale.y = std::hypot(m.getC(), m.getD()) * kViewScaleFactor;
  // Written as a negated range test so that NaN also counts as outside.
  auto outside = [](double v) { return !(v >= kMinFrozenViewScale && v <= kMaxFrozenViewScale); };
  // On a frozen surface, one axis out of range discards both scales for the default FilterScale.
  if (m_surface != nullptr && m_surface->frozen != 0 && (outside(scale.x) || outside(scale.y))) return FilterScale{};
  return scale;
}
