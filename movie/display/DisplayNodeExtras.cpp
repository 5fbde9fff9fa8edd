// DisplayNodeExtras: the defaults and the shared record.
#include "movie/display/DisplayNodeExtras.h"

#include <new>

DisplayNodeExtras::~DisplayNodeExtras() = default;

void DisplayNodeExtras::init() {
  firstSurvivingChild = nullptr;
  maskLink = nullptr;
  editableText = nullptr;
  bitmapRecord = nullptr;
  textRenderSettings = nullptr;
  dropTargetPath = nullptr;
  textSelection = nullptr;
  cacheSurface = nullptr;
  drawing = nullptr;
  videoDecoder = nullptr;
  tabIndex = -1;
  colourTransform.setIdentity();
  scalingGrid.setEmpty();
  lastVideoFrame = 0;
  clipDepth = 0;
  blendMode = 1;
  focusHighlight = -1;
  ratio = 0;
}

DisplayNodeExtras& DisplayNodeExtras::sharedDefault() {
  // Static storage rather than a block of the general allocator: the record
  // is made once, on first use from any thread's first node, and outlives
  // every player, so no count of players has to decide when it goes.
  static DisplayNodeExtras record{SharedStorageTag{}};
  return record;
}
