// Hit tests of display nodes by the fills they paint.
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/render/RenderState.h"

// Placeholders until the hit tests land: nothing is hit.
void DisplayNode::findHitNode(DisplayNode**, const RenderState&, const NineGrid*, const IntPoint&, bool, bool) {}
void DisplayNode::findInteractiveTarget(DisplayNode**, const RenderState&, const NineGrid*, const IntPoint&, bool,
                                        bool) {}
bool DisplayNode::shapeContainsPoint(const RenderState&, const NineGrid*, const IntPoint&, bool) { return false; }
DisplayNode* DisplayNode::subtreeContainsPoint(const RenderState&, const NineGrid*, const IntPoint&, SubtreeHitMode,
                                               int32_t*) {
  return nullptr;
}
void DisplayNode::sendPointerToText(const IntPoint&, bool) {}
DisplayNode* StageView::interactiveHitTest(const IntPoint&, bool) const { return nullptr; }
