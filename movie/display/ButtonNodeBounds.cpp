// The window-space bounds of an interactive node: what focus rectangles
// and tracked areas are drawn and measured around.
#include "movie/display/DisplayNode.h"

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/ButtonRecords.h"
#include "movie/display/DisplayList.h"
#include "movie/display/TextFieldInput.h"
#include "movie/host/MovieOwner.h"
#include "movie/render/ShapeParser.h"
#include "movie/timeline/MovieInstance.h"

namespace {

// The hit-area records of a button, each measured through a node made for
// the measurement alone and deleted after it.
IntRect hitAreaBounds(const DisplayNode& button, const Matrix2D& chain, bool local) {
  IntRect out;
  MovieInstance* owner = button.definition->owner;
  if (owner == nullptr) return out;
  ButtonRecordReader records(*button.definition);
  ButtonRecord record;
  while (records.next(&record)) {
    if ((record.flags & ButtonRecordBit::kHitArea) == 0) continue;
    DefinitionRecord* definition = owner->findDefinition(record.definitionId);
    if (definition == nullptr) continue;
    DisplayNode* probe = newButtonRecordNode(button, record, *definition);
    if (probe == nullptr) return out;
    if (local) {
      const bool text = definition->kind == DefinitionKind::kEditText || definition->kind == DefinitionKind::kStaticText;
      if (!text) out = IntRect::unite(out, probe->localBounds(StrokeMode::kOff));
    } else {
      Matrix2D own = record.matrix;
      Matrix2D outer = chain;
      out = IntRect::unite(out, probe->contentBoundsUnder(Matrix2D::concat(&own, &outer)));
    }
    // The probe was never in the tree: nothing is to forget it.
    probe->stage = nullptr;
    probe->timeline = nullptr;
    delete probe;
  }
  return out;
}

}  // namespace

void DisplayNode::interactiveStageBounds(IntRect* out, bool local) const {
  *out = IntRect();
  if (definition == nullptr) return;
  // No node renders through a cache surface, so the chain is the node's
  // matrix, its ancestors' and the view's.
  Matrix2D own = matrix;
  Matrix2D outer = ancestorMatrixToStage(*this);
  const Matrix2D chain = Matrix2D::concat(&own, &outer);
  if (isSpriteLike()) {
    Matrix2D identity;
    identity.setIdentity(MatrixForm::kFixed);
    // Local bounds are in the node's own space: the scaling grid divides them.
    *out = local ? subtreeBounds(identity, BoundsMatrix::kIdentity, BoundsPrecision::kExact)
                 : boundsInSpace(BoundsSpace::kWindow, BoundsPrecision::kDefinition);
    return;
  }
  switch (definition->kind) {
    case DefinitionKind::kEditText: {
      MovieOwner* owner = stage != nullptr ? stage->player() : nullptr;
      IntRect field = localBounds(StrokeMode::kOn);
      if (owner != nullptr && owner->textFieldInput().hasField(*this)) field = owner->textFieldInput().fieldBounds(*this);
      *out = Matrix2D::transformBounds(chain, field);
      return;
    }
    case DefinitionKind::kButton:
      *out = hitAreaBounds(*this, chain, local);
      return;
    default:
      return;
  }
}
