// StageView: the view transform from movie twips to the rasterizer grid,
// its layout in the window, printing onto a page, and the scales that
// filters read from it.
#include <cmath>

#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"

namespace {

MatrixForm viewForm(const StageView& stage) {
  return stage.hasDisplayList() && stage.displayList().isVersion8Context() ? MatrixForm::kFloat : MatrixForm::kFixed;
}

}  // namespace

bool StageView::setViewTransform(const IntRect& frameRect, const IntRect& clientRect, int32_t quality,
                                 uint32_t scaleWord) {
  if (m_viewLocked != nullptr && m_view.factor == viewFactorOfQuality(quality)) return false;
  ViewRequest request;
  request.frameRect = frameRect;
  request.clientRect = clientRect;
  request.quality = quality;
  request.scaleWord = scaleWord;
  request.form = viewForm(*this);
  request.noSmoothing = m_noSmoothing;
  request.bestQuality = m_bestQuality;
  const ViewSettings view = computeViewTransform(request);
  if (view == m_view) return false;
  applyView(view);
  return true;
}

bool StageView::fitToPage(const DisplayNode& node, const IntRect& rect, const IntRect& pageRect, int32_t quality) {
  Matrix2D toStage = node.matrix;
  const DisplayNode* root = rootNode();
  for (const DisplayNode* a = node.parent; a != nullptr && a != root; a = a->parent) {
    Matrix2D own = a->matrix;
    toStage = Matrix2D::concat(&toStage, &own);
  }
  const ViewSettings view =
      computeFitToPage(toStage, rect, pageRect, quality, viewForm(*this), m_noSmoothing, m_bestQuality);
  if (view == m_view) return false;
  applyView(view);
  return true;
}

void StageView::applyView(const ViewSettings& view) {
  m_view = view;
  if (DisplayNode* root = rootNode()) root->invalidate();
}

Matrix2D StageView::getViewMatrix() const { return viewToWindowMatrix(m_view); }

StageView::FilterScale StageView::getViewScale() const {
  const Matrix2D m = getViewMatrix();
  FilterScale scale;
  scale.x = std::hypot(m.getA(), m.getB()) * kViewScaleFactor;
  scale.y = std::hypot(m.getC(), m.getD()) * kViewScaleFactor;
  return scale;
}
