// DisplayNodeExtras: the rarely used properties of a display node, in a
// record of their own that every node shares until its first write.
#pragma once

#include <cstdint>

#include "base/IntRect.h"
#include "base/ColourTransform.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"

class DisplayNode;
struct BitmapRecord;
class TextRenderSettings;
class EditableText;
class TextSelection;
class RenderSurface;
class DrawingCommandList;
class VideoDecoder;

// Every node points at the shared default record until a setter writes a
// value the default does not hold; then the node gets a record of its own,
// made from the defaults (never copied from the shared one, which never
// changes), so the first write loses nothing.
//
// The owned members (bitmap record, text settings, drop-target path, text
// selection, cache surface, drawing, video decoder) are released by the
// subsystems that make them; the record only keeps the links.
class DisplayNodeExtras : public GcObject {
 public:
  DisplayNodeExtras() { init(); }
  ~DisplayNodeExtras() override;

  // Every field to its default: the eight links null, tab index -1, focus
  // highlight -1, the identity colour transform, no scaling grid, blend
  // mode 1, and zero video frame, clip depth and ratio.
  void init();

  // The one record that nodes share before their first write. It lives for
  // the process: it holds no collected pointer and is never written.
  static DisplayNodeExtras& sharedDefault();
  bool isSharedDefault() const { return this == &sharedDefault(); }

  // ---- Links to collected objects (stored through the barrier) ----
  //! After removeChildrenWithUnload: the parent's first child at the last unlink.
  GcField<DisplayNode> firstSurvivingChild;
  //! On a masked node its mask; on a mask (IsMask) the node it masks.
  GcField<DisplayNode> maskLink;
  GcField<EditableText> editableText;

  // ---- Owned links ----
  BitmapRecord* bitmapRecord = nullptr;
  TextRenderSettings* textRenderSettings = nullptr;
  char* dropTargetPath = nullptr;  //!< '/'-separated target path under a dragged node
  TextSelection* textSelection = nullptr;
  RenderSurface* cacheSurface = nullptr;
  DrawingCommandList* drawing = nullptr;
  VideoDecoder* videoDecoder = nullptr;  //!< reference-counted

  // ---- Values ----
  int32_t tabIndex = -1;  //!< -1: none
  ColourTransform colourTransform;
  IntRect scalingGrid;           //!< twips in the node's space; empty when none
  uint16_t lastVideoFrame = 0;   //!< a new video node starts at 0xFFFF
  uint16_t clipDepth = 0;        //!< non-zero: clips following siblings up to this depth
  uint8_t blendMode = 1;         //!< 1..14, 1 normal
  int8_t focusHighlight = -1;    //!< -1 follows the stage; 0 or 1 override
  uint16_t ratio = 0;            //!< placement ratio (morph position and part of a placement's identity)

 private:
  struct SharedStorageTag {};
  explicit DisplayNodeExtras(SharedStorageTag) { init(); }
};
