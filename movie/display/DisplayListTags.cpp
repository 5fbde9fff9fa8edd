// DisplayList: the place, move and remove tags of a timeline, read into
// placement records and applied under the timeline's display node.
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/display/FilterListBytes.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/format/MovieReader.h"
#include "movie/host/MovieOwner.h"

namespace {

// ORDER: control tag codes
constexpr int32_t kTagPlaceObject = 4;
constexpr int32_t kTagRemoveObject = 5;
constexpr int32_t kTagPlaceObject2 = 26;
constexpr int32_t kTagRemoveObject2 = 28;
constexpr int32_t kTagPlaceObject3 = 70;

// Bits of the second flag byte that only the later revision reads.
constexpr uint32_t kFlags2ClassName = 0x08;
constexpr uint32_t kFlags2BitmapOnly = 0x10;

bool isBitmapKind(DefinitionKind kind) {
  return kind == DefinitionKind::kBitmap || kind == DefinitionKind::kRuntimeBitmap;
}

}  // namespace

// Decodes the tag body between start and end, offsets into the timeline's data, into one placement
// record, then hands it to placeObject or modifyObjectAt. The children are touched only after the
// whole body was read without error, so a truncated tag leaves them as they were.
void DisplayList::applyPlaceTag(MovieInstance& timeline, DisplayNode& node, int32_t code, int32_t start,
                                int32_t end) {
  const MovieReader& own = timeline.reader();
  if (own.data() == nullptr || start < 0 || end < start || end > own.dataSize()) return;
  // A second reader over the same bytes leaves the timeline's own reading position alone and is
  // bounded by this tag's end instead of the whole data.
  MovieReader body(own.data(), end, start, own.version(), end);
  body.setTagEnd(end);
  PlacementRecord placement;
  placement.sourceMovie = &timeline;
  // A tag that carries no matrix keeps this identity, already in the float form.
  if (isVersion8Context()) placement.matrix.setIdentity(MatrixForm::kFloat);
  // The oldest form has no flag bytes, so the flags are set here to describe what was read.
  if (code == kTagPlaceObject) {
    const uint16_t id = body.readU16();
    placement.depth = body.readU16();
    placement.matrix = body.readMatrix();
    placement.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    // No flag announces the colour transform in this form; bytes left before end do.
    if (body.position() < end) {
      placement.colourTransform = body.readColourTransform(AlphaForm::kWithoutAlpha);
      placement.flags |= PlacementFlag::kHasColourTransform;
    }
    placement.definition = timeline.findDefinition(id);
    if (body.hasError() || placement.definition == nullptr) return;
    (void)placeObject(&node, placement);
    return;
  }
  const uint32_t flags = body.readU8();
  const uint32_t flags2 = code == kTagPlaceObject3 ? body.readU8() : 0;
  placement.depth = body.readU16();
  // The second byte lands in bits 8 to 15: flags 0x06 with flags2 0x04 gives 0x0406.
  placement.flags = flags | flags2 << 8;
  // The later revision names a class before the definition; the class
  // belongs to that revision's second script engine, so only its text is
  // passed here.
  if (isLaterRevision() && (flags2 & kFlags2ClassName) != 0) (void)body.readStringChecked();
  if ((flags & PlacementFlag::kHasDefinition) != 0) {
    placement.definition = timeline.findDefinition(body.readU16());
    // A placement that names an absent definition does nothing at all.
    if (placement.definition == nullptr) return;
    if (isLaterRevision() && (flags2 & kFlags2BitmapOnly) != 0 && !isBitmapKind(placement.definition->kind)) return;
  }
  // The optional fields follow one another without offsets, so each one present must be read in
  // this order, even when its value goes unused.
  if ((flags & PlacementFlag::kHasMatrix) != 0) placement.matrix = body.readMatrix();
  if ((flags & PlacementFlag::kHasColourTransform) != 0) {
    placement.colourTransform = body.readColourTransform(AlphaForm::kWithAlpha);
  }
  if ((flags & PlacementFlag::kHasRatio) != 0) placement.ratio = body.readU16();
  if ((flags & PlacementFlag::kHasName) != 0) {
    const char* text = body.readStringChecked();
    if (text != nullptr && m_player != nullptr) placement.name = m_player->intern(text);
  }
  if ((flags & PlacementFlag::kHasClipDepth) != 0) placement.clipDepth = body.readU16();
  // The filters are not stored; they are passed over to reach the blend mode behind them.
  if ((flags2 & 0x01) != 0) skipFilterList(body);
  if ((flags2 & 0x02) != 0) placement.blendMode = body.readU8();
  if ((flags2 & 0x04) != 0) placement.cacheFlag = body.readU8();
  if ((flags & PlacementFlag::kHasClipActions) != 0 && !body.hasError()) {
    // The actions stay undecoded: the record points into the timeline's data and takes the rest of
    // the tag. With the position at 120 and end at 150, the length is 30.
    placement.clipActions = own.data() + body.position();
    placement.clipActionsLength = end - body.position();
    placement.clipActionsPosition = body.position();
  }
  if (body.hasError()) return;
  placement.version = timeline.definingMovie()->formatVersion();
  // The move bit alone decides, so a tag that also names a definition still goes to
  // modifyObjectAt.
  if ((flags & PlacementFlag::kMove) != 0) {
    (void)modifyObjectAt(&node, placement);
  } else {
    (void)placeObject(&node, placement);
  }
}

// Removal goes by depth alone, under the same range and error checks as a placement.
void DisplayList::applyRemoveTag(DisplayNode& node, int32_t code, int32_t start, int32_t end,
                                 const MovieInstance& timeline) {
  const MovieReader& own = timeline.reader();
  if (own.data() == nullptr || start < 0 || end < start || end > own.dataSize()) return;
  MovieReader body(own.data(), end, start, own.version(), end);
  body.setTagEnd(end);
  // The older form puts a definition id before the depth; it is read only to step over it.
  if (code == kTagRemoveObject) (void)body.readU16();
  const int32_t depth = body.readU16();
  if (body.hasError()) return;
  (void)removeObjectAtDepth(&node, depth);
}
