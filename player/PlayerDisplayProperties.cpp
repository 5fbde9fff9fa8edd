// Player: reading the display properties of clips by index.
#include <algorithm>
#include <cmath>

#include "base/IntPoint.h"
#include "base/Matrix2D.h"
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/render/ShapeParser.h"
#include "movie/timeline/MovieInstance.h"
#include "player/PlayerDisplayPropertySupport.h"
#include "player/Player.h"
#include "runtime/text/AtomTable.h"
#include "runtime/values/FixedTrig.h"
#include "runtime/values/Numeric.h"

namespace {

namespace Index = DisplayPropertyIndex;

constexpr double kTwipsPerPixel = 20.0;
constexpr double kFixedOne = 65536.0;
// The largest 16.16 column length whose percent (length * 100) still fits
// in 32 bits; longer columns read as this.
constexpr int32_t kMaxScaleLength = 21474836;
// The colour transform's alpha multiplier for 100 percent (8.8).
constexpr double kFullAlpha = 256.0;

bool isKind(const DisplayNode& node, DefinitionKind kind) { return node.kindCode() == static_cast<uint8_t>(kind); }

// Buttons and edit texts have clips without frames of their own.
bool hasFramelessClip(const DisplayNode& node) {
  return isKind(node, DefinitionKind::kButton) || isKind(node, DefinitionKind::kEditText);
}

// The node's position: the top-left corner of its content for shapes,
// morph shapes and edit texts (a shape's origin is wherever its author drew
// it), else the matrix translation. Content without extent has no corner:
// the translation stands.
IntPoint displayedPosition(const DisplayNode& node) {
  // Setting an edit text's position subtracts the same transformed corner that is added here, so
  // writing and reading agree on which point is meant.
  const IntPoint translation{node.matrix.tx, node.matrix.ty};
  if (!isKind(node, DefinitionKind::kShape) && !isKind(node, DefinitionKind::kMorphShape) &&
      !isKind(node, DefinitionKind::kEditText)) {
    return translation;
  }
  const IntRect content = node.localBounds(StrokeMode::kOn);
  if (content.isEmpty()) return translation;
  // With no scale or rotation, a corner at (100, 40) and a translation of (200, 60) give (300,
  // 100) twips, which read as x 15 and y 5.
  return Matrix2D::transformPoint(node.matrix, IntPoint{content.xmin, content.ymin});
}

// The subtraction is done in 64 bits because the extent of two 32-bit edges may not fit in 32.
// Edges at -2000000000 and 2000000000 are 4000000000 twips apart, or 200000000 pixels.
double extentPixels(int32_t low, int32_t high) {
  return static_cast<double>(static_cast<int64_t>(high) - low) / kTwipsPerPixel;
}

// The timeline's movie is of version 8 or later.
bool timelineAbove7(const DisplayNode* node) {
  // A null at any step, be it node, timeline or movie, counts as not above 7.
  const MovieInstance* timeline = node != nullptr ? node->timeline : nullptr;
  const MovieInstance* movie = timeline != nullptr ? timeline->definingMovie() : nullptr;
  return movie != nullptr && movie->version() > 7;
}

// Whether the slash path of the node's clip is built afresh: when the
// clip's top (its level root, or the first node on the way up that holds
// the script option) or that top's parent plays in a movie of version 8
// or later.
TargetPathCache slashPathCache(const DisplayNode& node) {
  const DisplayNode* stageRoot = node.stage != nullptr ? node.stage->root() : nullptr;
  const DisplayNode* top = &node;
  // The climb only moves to a parent that exists and is not the stage's root, so top is never null
  // and ends at the latest just below that root.
  while (!top->hasFlag(DisplayNodeFlag::kScriptOption)) {
    const DisplayNode* parent = top->parent.get();
    if (parent == nullptr || parent == stageRoot) break;
    top = parent;
  }
  // A rebuilt path is not just uncached: targetPathOf also ends it at nodes whose flags word reads
  // as negative, so the choice can change the text.
  return timelineAbove7(top) || timelineAbove7(top->parent.get()) ? TargetPathCache::kRebuild : TargetPathCache::kUse;
}

}  // namespace

// ---------------------------------------------------------------------------
// Legacy-frame matrix columns
// ---------------------------------------------------------------------------

namespace display_properties {

// Returns the column in 16.16 whichever form is asked for, but first converts the matrix itself to
// that form. Reading a property in a legacy frame can therefore change how the node's matrix is
// stored. A float element of 1.5 comes back as 98304.
IntPoint legacyColumn(Matrix2D& matrix, MatrixColumn column, MatrixForm form) {
  if (form == MatrixForm::kFloat) {
    if (!matrix.isFloat()) matrix.toFloat();
    const float x = Matrix2D::asFloat(column == MatrixColumn::kFirst ? matrix.a : matrix.c);
    const float y = Matrix2D::asFloat(column == MatrixColumn::kFirst ? matrix.b : matrix.d);
    return IntPoint{truncToInt32(x * kFixedOne), truncToInt32(y * kFixedOne)};
  }
  if (matrix.isFloat()) matrix.toFixed();
  const uint32_t x = column == MatrixColumn::kFirst ? matrix.a : matrix.c;
  const uint32_t y = column == MatrixColumn::kFirst ? matrix.b : matrix.d;
  return IntPoint{Matrix2D::asFixed(x), Matrix2D::asFixed(y)};
}

}  // namespace display_properties

using display_properties::legacyColumn;
using display_properties::MatrixColumn;

// ---------------------------------------------------------------------------
// Getters
// ---------------------------------------------------------------------------

bool Player::getDisplayProperty(MovieInstance& clip, int32_t index, ScriptValue* out) {
  // The two failures differ: without a movie or a node, out is left untouched, while an index out
  // of range sets it to undefined.
  const MovieInstance* movie = clip.definingMovie();
  DisplayNode* node = clip.displayNode();
  if (movie == nullptr || node == nullptr) return false;
  if (index < 0 || index >= Index::kCount) {
    *out = ScriptValue::undefined();
    return false;
  }
  const int32_t version = movie->version();
  StageView* view = stage();
  switch (index) {
    // Frames count from zero inside the player and from one for script, so the first frame reads
    // as 1.
    case Index::kCurrentFrame:
      *out = numberValue(static_cast<double>(clip.currentFrame()) + 1.0);
      break;
    case Index::kTotalFrames:
      *out = numberValue(clip.frameCount());
      break;
    case Index::kTargetPath: {
      // The path is a copy owned by this call, so it is freed once the value has been set from it.
      char* path = targetPathOf(clip, '/', slashPathCache(*node));
      out->setText(atoms(), path, version);
      freeMemory(path);
      break;
    }
    // Only a clip that is itself a movie can be partly loaded; its count is capped at the frame
    // count. Other clips report all their frames.
    case Index::kFramesLoaded:
      *out = numberValue(clip.isMovie() ? std::min(clip.framesLoaded(), clip.frameCount()) : clip.frameCount());
      break;
    case Index::kName: {
      // A nameless clip reads as the empty text here, though a target path shows it as a question
      // mark.
      const ScriptValue name = node->name.value();
      *out = name.isAtom() ? name : atoms().emptyAtom();
      break;
    }
    case Index::kDropTarget:
      out->setText(atoms(), node->extras->dropTargetPath, version);
      break;
    case Index::kUrl: {
      const MovieInstance* owner = node->definition != nullptr ? node->definition->owner : nullptr;
      out->setText(atoms(), owner != nullptr ? owner->url().text() : "", version);
      break;
    }
    // Quality 2 reads as 2 with the best flag and 1 without it. Every other level, 1 included,
    // reads as 0.
    case Index::kQuality:
      *out = ScriptValue::smallInteger(m_quality != 2 ? 0 : (m_bestQuality ? 2 : 1));
      break;
    // Before version 6 each clip reports the stage's flag as the number 1 or 0. From version 6 a
    // movie root reports it as a boolean, and other clips report their own setting, where a
    // negative value means none was made and reads as null.
    case Index::kFocusRectangle: {
      const bool stageFlag = view != nullptr && view->highlightOn();
      if (version < 6) {
        *out = ScriptValue::smallInteger(stageFlag ? 1 : 0);
      } else if (isKind(*node, DefinitionKind::kMovieRoot)) {
        *out = ScriptValue::boolean(stageFlag);
      } else {
        const int8_t own = node->extras->focusHighlight;
        *out = own < 0 ? ScriptValue::null() : ScriptValue::boolean(own != 0);
      }
      break;
    }
    case Index::kSoundBufferTime:
      *out = numberValue(m_soundBufferTime);
      break;
    case Index::kQualityName:
      out->setText(atoms(), qualityName(), version);
      break;
    default:
      getDisplayPropertyNumeric(*node, index, out);
      break;
  }
  // This runs after the switch so that it replaces whatever was stored there. The call still
  // returns true, the property being known but without a value.
  if (hasFramelessClip(*node) && (index == Index::kCurrentFrame || index == Index::kTotalFrames ||
                                  index == Index::kFramesLoaded || index == Index::kDropTarget)) {
    *out = ScriptValue::undefined();
  }
  return true;
}

void Player::getDisplayPropertyNumeric(DisplayNode& node, int32_t index, ScriptValue* out) {
  // The form must match the one the setters use for legacy frames; both take it from the same
  // version 8 test.
  const MatrixForm legacyForm = isVersion8Context() ? MatrixForm::kFloat : MatrixForm::kFixed;
  switch (index) {
    case Index::kX:
      *out = numberValue(displayedPosition(node).x / kTwipsPerPixel);
      break;
    case Index::kY:
      *out = numberValue(displayedPosition(node).y / kTwipsPerPixel);
      break;
    case Index::kXScale:
    case Index::kYScale:
      if (inLegacyFrame()) {
        const MatrixColumn column = index == Index::kXScale ? MatrixColumn::kFirst : MatrixColumn::kSecond;
        // The scale is the length of the matrix column, where 65536 is 100 percent: a length of
        // 32768 reads as 32768 * 100 / 65536 = 50. Mirroring is lost, since a length has no sign.
        const int32_t length = IntPoint::length(legacyColumn(node.matrix, column, legacyForm));
        *out = numberValue(std::min(length, kMaxScaleLength) * 100 / kFixedOne);
      } else {
        *out = numberValue(index == Index::kXScale ? node.xScale : node.yScale);
      }
      break;
    // Setting alpha truncates to a whole multiplier, so a value may not read back exactly: 30
    // percent becomes 76.8, is stored as 76 and reads as 29.6875.
    case Index::kAlpha:
      *out = numberValue(node.colourTransform().alpha.multiplier * 100 / kFullAlpha);
      break;
    case Index::kVisible:
      *out = ScriptValue::boolean(node.hasFlag(DisplayNodeFlag::kVisible));
      break;
    case Index::kWidth:
    case Index::kHeight: {
      // The bounds are measured in the parent's space, so the clip's own scale and rotation count
      // towards its width and height.
      const IntRect bounds =
          node.boundsInSpace(DisplayNode::BoundsSpace::kParent, DisplayNode::BoundsPrecision::kDefinition);
      *out = numberValue(index == Index::kWidth ? extentPixels(bounds.xmin, bounds.xmax)
                                                : extentPixels(bounds.ymin, bounds.ymax));
      break;
    }
    case Index::kRotation:
      if (inLegacyFrame()) {
        // The rotation is the direction of the first column, in 16.16 degrees. A column of (0,
        // 65536) points along y and reads as 90.
        const IntPoint first = legacyColumn(node.matrix, MatrixColumn::kFirst, legacyForm);
        *out = numberValue(fixedAtan2(first.y, first.x, 16, 16) / kFixedOne);
      } else {
        // Within (-180, 180], the remainder keeping the dividend's sign.
        double degrees = std::fmod(node.rotation, 360.0);
        // One step of 360 is enough after the remainder: 270 becomes -90, -270 becomes 90, and 540
        // has already been reduced to 180, which stays.
        if (degrees > 180.0) {
          degrees -= 360.0;
        } else if (degrees < -180.0) {
          degrees += 360.0;
        }
        *out = numberValue(degrees);
      }
      break;
    case Index::kMouseX:
    case Index::kMouseY: {
      IntPoint point = mousePoint();
      // The mouse point is converted in place from the window to the node's own space, so the same
      // pointer position reads differently in clips that are moved, scaled or turned.
      stageToNodePoint(node, &point, StageSpace::kWindow);
      *out = numberValue((index == Index::kMouseX ? point.x : point.y) / kTwipsPerPixel);
      break;
    }
    // An index without a case leaves out as the caller passed it.
    default:
      break;
  }
}

// A missing node or movie and an index out of range all give 0, without converting the value that
// was left behind.
double Player::displayPropertyNumber(MovieInstance& clip, int32_t index) {
  ScriptValue value;
  if (!getDisplayProperty(clip, index, &value)) return 0.0;
  return toNumber(value);
}
