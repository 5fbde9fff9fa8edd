// Player: setting the display properties of clips by index, with the
// legacy-frame matrix arithmetic and the focus upkeep that moves and hides
// need.
#include <cmath>
#include <cstdlib>

#include "base/ColourTransform.h"
#include "base/IntPoint.h"
#include "base/Matrix2D.h"
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/render/ShapeParser.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "net/SecurityContext.h"
#include "player/Player.h"
#include "player/PlayerDisplayPropertySupport.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/values/FixedTrig.h"
#include "runtime/values/Numeric.h"

using display_properties::legacyColumn;
using display_properties::MatrixColumn;

namespace {

namespace Index = DisplayPropertyIndex;

constexpr double kTwipsPerPixel = 20.0;
constexpr double kFixedOne = 65536.0;
constexpr int kAngleBits = 16;
// Percent to the colour transform's 8.8 alpha multiplier.
constexpr double kAlphaPerPercent = 2.56;
// A legacy scale change within this many 16.16 units of the column's
// length leaves the matrix alone, so that reading and writing back the same
// scale does not wear the matrix down.
constexpr int64_t kLegacyScaleTolerance = 16;
// The same for a rotation: the rebuilt matrix is kept only when some
// element differs by more than this (16.16 units, or 1/4096 in float form).
constexpr int32_t kLegacyRotationFixedTolerance = 16;
constexpr double kLegacyRotationFloatTolerance = 1.0 / 4096;
// Quality levels above this are best: 1 asks for high and 2 for best, and
// a fraction between them goes to the nearer one.
constexpr double kBestQualityThreshold = 1.5;

bool isKind(const DisplayNode& node, DefinitionKind kind) { return node.kindCode() == static_cast<uint8_t>(kind); }

// A 16.16 element into the matrix's word in its form.
uint32_t elementWord(int32_t fixed, MatrixForm form) {
  return form == MatrixForm::kFloat ? Matrix2D::floatWord(static_cast<float>(fixed / kFixedOne))
                                    : Matrix2D::fixedWord(fixed);
}

// A horizontal (first column) or vertical (second column) scale of t
// (16.16) in a legacy frame: the column keeps its direction and takes the
// length t. A change within the tolerance does nothing.
void setLegacyScale(Matrix2D& matrix, MatrixColumn column, int32_t scale, MatrixForm form) {
  const IntPoint current = legacyColumn(matrix, column, form);
  const int64_t change = static_cast<int64_t>(scale) - IntPoint::length(current);
  if (std::llabs(change) <= kLegacyScaleTolerance) return;
  if (column == MatrixColumn::kFirst) {
    const int32_t angle = fixedAtan2(current.y, current.x, kAngleBits, kAngleBits);
    matrix.a = elementWord(fixMul(scale, fixedCos(angle, kAngleBits, kAngleBits)), form);
    matrix.b = elementWord(fixMul(scale, fixedSin(angle, kAngleBits, kAngleBits)), form);
  } else {
    const int32_t angle = fixedAtan2(wrappingNeg32(current.x), current.y, kAngleBits, kAngleBits);
    matrix.c = elementWord(wrappingNeg32(fixMul(scale, fixedSin(angle, kAngleBits, kAngleBits))), form);
    matrix.d = elementWord(fixMul(scale, fixedCos(angle, kAngleBits, kAngleBits)), form);
  }
}

// A rotation of degrees in a legacy frame: both columns keep their lengths
// and the angle between them (the skew), the first turning to the angle.
// The matrix changes only when the result differs beyond the tolerance.
void setLegacyRotation(Matrix2D& matrix, double degrees, MatrixForm form) {
  const IntPoint first = legacyColumn(matrix, MatrixColumn::kFirst, form);
  Matrix2D turned = matrix;
  const IntPoint second = legacyColumn(turned, MatrixColumn::kSecond, form);
  const int32_t xLength = IntPoint::length(first);
  const int32_t yLength = IntPoint::length(second);
  const int32_t xAngle = fixedAtan2(first.y, first.x, kAngleBits, kAngleBits);
  const int32_t yAngle = fixedAtan2(wrappingNeg32(second.x), second.y, kAngleBits, kAngleBits);
  const int32_t angle = truncToInt32(degrees * kFixedOne);
  const int32_t yTurned = wrappingAdd32(angle, wrappingSub32(yAngle, xAngle));
  turned.a = elementWord(fixMul(xLength, fixedCos(angle, kAngleBits, kAngleBits)), form);
  turned.b = elementWord(fixMul(xLength, fixedSin(angle, kAngleBits, kAngleBits)), form);
  turned.c = elementWord(wrappingNeg32(fixMul(yLength, fixedSin(yTurned, kAngleBits, kAngleBits))), form);
  turned.d = elementWord(fixMul(yLength, fixedCos(yTurned, kAngleBits, kAngleBits)), form);
  const bool same = form == MatrixForm::kFloat
                        ? Matrix2D::nearlyEqualFloat(turned, matrix, kLegacyRotationFloatTolerance)
                        : Matrix2D::nearlyEqualFixed(turned, matrix, kLegacyRotationFixedTolerance);
  if (!same) matrix = turned;
}

// Moves the node's x or y to twips. An edit text's translation is set so
// that the corner of its text rectangle, not its origin, lands there.
void setPosition(DisplayNode& node, int32_t index, double pixels) {
  int32_t translation = truncToInt32(pixels * kTwipsPerPixel);
  if (isKind(node, DefinitionKind::kEditText)) {
    const IntRect content = node.localBounds(StrokeMode::kOn);
    if (!content.isEmpty()) {
      const IntPoint corner = Matrix2D::transformVector(node.matrix, IntPoint{content.xmin, content.ymin});
      translation = wrappingSub32(translation, index == Index::kX ? corner.x : corner.y);
    }
  }
  int32_t& component = index == Index::kX ? node.matrix.tx : node.matrix.ty;
  if (component == translation) return;
  component = translation;
  node.invalidate();
}

void setAlpha(DisplayNode& node, double percent) {
  // The multiplier field is 16 bits wide: the low half of the conversion.
  const auto multiplier = static_cast<int16_t>(truncToInt32(percent * kAlphaPerPercent));
  if (multiplier == node.colourTransform().alpha.multiplier) return;
  ColourTransform transform = node.colourTransform();
  transform.alpha.multiplier = multiplier;
  transform.updateFlags();
  node.setColourTransform(transform);
  node.invalidate();
}

// A node that goes out of sight gives up the focus held by it or by a node
// inside it: the highlight drawn around the focus goes, and the stage
// forgets the focus node and its rectangle.
void dropFocusWithin(DisplayNode& node) {
  StageView* view = node.stageView();
  if (view == nullptr || !view->hasDisplayList()) return;
  DisplayList& list = view->displayList();
  DisplayNode* focus = list.focusNode();
  if (focus == nullptr || !focus->isInSubtreeOf(&node)) return;
  view->invalidateFocusHighlight(focus);
  list.setFocusNode(nullptr);
  view->setFocusRect(IntRect{});
}

// Shows or hides the node; nothing when it already is so.
void setVisible(DisplayNode& node, bool visible) {
  if (node.hasFlag(DisplayNodeFlag::kVisible) == visible) return;
  node.setFlagBits(DisplayNodeFlag::kVisible, visible);
  node.setFlagBits(DisplayNodeFlag::kCompositeChanged, true);
  if (!visible) dropFocusWithin(node);
  node.invalidate();
}

// The new name takes effect: set-target overrides that named the clip end
// with no clip (their frames' clip opcodes do nothing until the override
// ends), a null name stops there, any other becomes the node's name, and
// every path and binding made from the old name is dropped.
void renameClip(Player& player, MovieInstance& clip, DisplayNode& node, ScriptValue value) {
  const ScriptValue name = player.toAtom(value);
  if (InterpreterState* state = player.interpreterState()) {
    for (CallFrame* frame = state->topFrame(); frame != nullptr; frame = frame->next.get()) {
      if (frame->setTarget.get() == &clip) frame->setTarget = nullptr;
    }
  }
  if (value.unwrapped().isNull()) return;
  node.name.store(name);
  DisplayNode::forgetPathsInSubtree(node);
  DisplayNode::rebindTextFieldsInSubtree(node);
}

}  // namespace

// ---------------------------------------------------------------------------
// Setters
// ---------------------------------------------------------------------------

void Player::setDisplayProperty(MovieInstance& clip, int32_t index, ScriptValue value) {
  // A privileged clip takes changes only from its own code.
  const ScriptObject* face = clip.scriptObject();
  const SecurityContext* owner = face != nullptr ? face->securityContext() : nullptr;
  const SecurityContext* running = currentSecurityContext();
  if (owner != nullptr && owner->isPrivileged() && running != nullptr && running != owner) return;
  DisplayNode* node = clip.displayNode();
  if (node == nullptr) return;
  const MovieInstance* movie = clip.definingMovie();
  const int32_t version = movie != nullptr ? movie->version() : clip.version();
  switch (index) {
    case Index::kTargetPath:
    case Index::kDropTarget:
    case Index::kUrl:
      return;
    case Index::kName:
      renameClip(*this, clip, *node, value);
      return;
    case Index::kFocusRectangle:
      // From version 6 a clip has a setting of its own: null and undefined
      // give it back to the stage's. A loaded movie's root sets the stage's.
      if (version > 5 && !isKind(*node, DefinitionKind::kMovieRoot)) {
        const ScriptValue setting = value.unwrapped();
        node->setFocusHighlight(setting.isNull() || setting.isUndefined() ? -1 : (valueToBoolean(setting) ? 1 : 0));
        if (StageView* view = node->stageView()) view->invalidateFocusHighlight(node);
        return;
      }
      break;
    case Index::kQualityName: {
      char* text = valueToCString(value);
      (void)setQualityByName(text);
      freeMemory(text);
      return;
    }
    default:
      break;
  }
  const double number = valueToNumber(value, true);
  if (!std::isnan(number)) setDisplayPropertyNumber(clip, index, number);
}

void Player::setDisplayPropertyNumber(MovieInstance& clip, int32_t index, double number) {
  DisplayNode* node = clip.displayNode();
  if (clip.definingMovie() == nullptr || std::isnan(number) || node == nullptr) return;
  setDisplayPropertyOnNode(*node, index, number);
}

void Player::setDisplayPropertyOnNode(DisplayNode& node, int32_t index, double number) {
  const MatrixForm legacyForm = isVersion8Context() ? MatrixForm::kFloat : MatrixForm::kFixed;
  // A moved, scaled or turned node keeps what script gave it through the
  // timeline's later moves, and a focus highlight around it follows it.
  auto markTransformed = [this, &node] {
    node.invalidate();
    node.setFlagBits(DisplayNodeFlag::kScriptTransform, true);
    refreshFocusHighlightFor(node);
  };
  switch (index) {
    case Index::kX:
    case Index::kY:
      setPosition(node, index, number);
      node.setFlagBits(DisplayNodeFlag::kScriptTransform, true);
      refreshFocusHighlightFor(node);
      break;
    case Index::kXScale:
    case Index::kYScale:
      if (inLegacyFrame()) {
        const MatrixColumn column = index == Index::kXScale ? MatrixColumn::kFirst : MatrixColumn::kSecond;
        setLegacyScale(node.matrix, column, truncToInt32(number / 100 * kFixedOne), legacyForm);
      } else {
        (void)node.setTransformProperty(static_cast<TransformProperty>(index), number);
      }
      markTransformed();
      break;
    case Index::kAlpha:
      setAlpha(node, number);
      node.setFlagBits(DisplayNodeFlag::kScriptTransform, true);
      break;
    case Index::kVisible:
      setVisible(node, number != 0);
      break;
    case Index::kWidth:
    case Index::kHeight:
      if (number >= 0) {
        (void)node.setTransformProperty(static_cast<TransformProperty>(index), number);
        markTransformed();
      }
      break;
    case Index::kRotation:
      if (inLegacyFrame()) {
        setLegacyRotation(node.matrix, number, legacyForm);
      } else {
        (void)node.setTransformProperty(TransformProperty::kRotation, number);
      }
      markTransformed();
      break;
    case Index::kQuality:
      m_quality = number == 0 ? 0 : 2;
      m_bestQuality = number > kBestQualityThreshold;
      m_autoQuality = false;
      updateLayout(LayoutRedraw::kNow);
      break;
    case Index::kFocusRectangle:
      if (StageView* view = node.stageView()) {
        view->setHighlightOn(number != 0);
        view->invalidateFocusHighlight(nullptr);
      }
      break;
    case Index::kSoundBufferTime:
      m_soundBufferTime = truncToInt32(number);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Focus highlight
// ---------------------------------------------------------------------------

void Player::refreshFocusHighlightFor(DisplayNode& node) {
  StageView* view = node.stageView();
  if (view == nullptr || !view->hasDisplayList()) return;
  DisplayNode* focus = view->displayList().focusNode();
  if (focus == nullptr || !focus->isInSubtreeOf(&node)) return;
  const int8_t own = focus->extras->focusHighlight;
  const bool shown = own < 0 ? view->highlightOn() : own != 0;
  if (!shown || view->focusRect().isEmpty()) return;
  // The highlight goes from where it was drawn to the focus node's new
  // place, its interactive bounds.
  view->invalidateFocusHighlight(focus);
}
