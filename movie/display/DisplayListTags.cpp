// DisplayList: the place, move and remove tags of a timeline, read into
// placement records and applied under the timeline's display node.
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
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

// ORDER: filter type bytes of a place tag's filter list
enum FilterType : uint8_t {
  kFilterShadow = 0,
  kFilterBlur = 1,
  kFilterGlow = 2,
  kFilterBevel = 3,
  kFilterGradientGlow = 4,
  kFilterConvolution = 5,
  kFilterColourMatrix = 6,
  kFilterGradientBevel = 7,
};

// Bytes of each fixed-size effect record after its type byte.
constexpr int32_t kShadowBytes = 23;
constexpr int32_t kBlurBytes = 9;
constexpr int32_t kGlowBytes = 15;
constexpr int32_t kBevelBytes = 27;
constexpr int32_t kColourMatrixBytes = 80;
// A gradient effect: per stop a colour and a ratio, then its blurs, angle,
// distance, strength and flag byte.
constexpr int32_t kGradientStopBytes = 5;
constexpr int32_t kGradientTailBytes = 19;
// A convolution: its size bytes, divisor and bias, then four bytes a cell,
// the default colour and a flag byte.
constexpr int32_t kConvolutionHeadBytes = 10;
constexpr int32_t kConvolutionCellBytes = 4;
constexpr int32_t kConvolutionTailBytes = 5;

// Passes over count bytes, marking the reader's error when they are not
// all inside the tag.
void skipBytes(MovieReader& body, int32_t count) {
  if (static_cast<int64_t>(body.position()) + count > body.tagEnd()) {
    body.setPosition(body.tagEnd());
    (void)body.readU8();  // past the end: sets the error
    return;
  }
  body.setPosition(body.position() + count);
}

// Reads past a filter list, effect by effect, so that the fields behind it
// are read from their place. The effects themselves belong to the surface
// cache, which builds them from the same bytes when a node caches.
void skipFilterList(MovieReader& body) {
  const int32_t count = body.readU8();
  for (int32_t i = 0; i < count && !body.hasError(); ++i) {
    switch (body.readU8()) {
      case kFilterShadow: skipBytes(body, kShadowBytes); break;
      case kFilterBlur: skipBytes(body, kBlurBytes); break;
      case kFilterGlow: skipBytes(body, kGlowBytes); break;
      case kFilterBevel: skipBytes(body, kBevelBytes); break;
      case kFilterColourMatrix: skipBytes(body, kColourMatrixBytes); break;
      case kFilterGradientGlow:
      case kFilterGradientBevel: {
        const int32_t stops = body.readU8();
        skipBytes(body, stops * kGradientStopBytes + kGradientTailBytes);
        break;
      }
      case kFilterConvolution: {
        const int32_t columns = body.readU8();
        const int32_t rows = body.readU8();
        skipBytes(body, kConvolutionHeadBytes - 2 + columns * rows * kConvolutionCellBytes + kConvolutionTailBytes);
        break;
      }
      default:
        // An unknown type counts as an entry with no record.
        break;
    }
  }
}

bool isBitmapKind(DefinitionKind kind) {
  return kind == DefinitionKind::kBitmap || kind == DefinitionKind::kRuntimeBitmap;
}

}  // namespace

void DisplayList::applyPlaceTag(MovieInstance& timeline, DisplayNode& node, int32_t code, int32_t start,
                                int32_t end) {
  const MovieReader& own = timeline.reader();
  if (own.data() == nullptr || start < 0 || end < start || end > own.dataSize()) return;
  MovieReader body(own.data(), end, start, own.version(), end);
  body.setTagEnd(end);
  PlacementRecord placement;
  placement.sourceMovie = &timeline;
  if (isVersion8Context()) placement.matrix.setIdentity(MatrixForm::kFloat);
  if (code == kTagPlaceObject) {
    const uint16_t id = body.readU16();
    placement.depth = body.readU16();
    placement.matrix = body.readMatrix();
    placement.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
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
  if ((flags2 & 0x01) != 0) skipFilterList(body);
  if ((flags2 & 0x02) != 0) placement.blendMode = body.readU8();
  if ((flags2 & 0x04) != 0) placement.cacheFlag = body.readU8();
  if ((flags & PlacementFlag::kHasClipActions) != 0 && !body.hasError()) {
    placement.clipActions = own.data() + body.position();
    placement.clipActionsLength = end - body.position();
    placement.clipActionsPosition = body.position();
  }
  if (body.hasError()) return;
  placement.version = timeline.definingMovie()->formatVersion();
  if ((flags & PlacementFlag::kMove) != 0) {
    (void)modifyObjectAt(&node, placement);
  } else {
    (void)placeObject(&node, placement);
  }
}

void DisplayList::applyRemoveTag(DisplayNode& node, int32_t code, int32_t start, int32_t end,
                                 const MovieInstance& timeline) {
  const MovieReader& own = timeline.reader();
  if (own.data() == nullptr || start < 0 || end < start || end > own.dataSize()) return;
  MovieReader body(own.data(), end, start, own.version(), end);
  body.setTagEnd(end);
  if (code == kTagRemoveObject) (void)body.readU16();
  const int32_t depth = body.readU16();
  if (body.hasError()) return;
  (void)removeObjectAtDepth(&node, depth);
}
