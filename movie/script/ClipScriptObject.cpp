// ClipScriptObject: the script face of a timeline clip, its link from the
// clip, and the clip's handler-method mask.
#include "movie/script/ClipScriptObject.h"

#include <new>

#include "movie/script/ClipReference.h"
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/host/MovieOwner.h"

namespace {

// Clip-event bits by handler index (bit n is index n).
constexpr uint32_t kLoadToKeyUpBits = 0x3F;        // indexes 0-5: load, frame, removal, mouse move, down, up
constexpr uint32_t kKeyBits = 0xC0;                // indexes 6-7
constexpr uint32_t kDataAndInitialiseBits = 0x300; // indexes 8-9
constexpr uint32_t kConstructBit = 0x40000;        // index 18

// Handler methods of clips older than this never run.
constexpr int32_t kFirstHandlerMethodVersion = 6;

}  // namespace

// ---------------------------------------------------------------------------
// The face
// ---------------------------------------------------------------------------

ClipScriptObject* ClipScriptObject::create(MovieOwner& player, MovieInstance& clip) {
  auto* face = new (player.collector()) ClipScriptObject(clip);
  if (face == nullptr) return nullptr;
  face->setSecurityContext(player.currentSecurityContext());
  face->setOverrideContext(player.currentOverrideContext());
  return face;
}

ClipScriptObject::~ClipScriptObject() {
  if (m_clip != nullptr) m_clip->scriptObjectLink().forget();
  m_clip = nullptr;
}

bool ClipScriptObject::clipVanished() const {
  if (m_clip != nullptr) return false;
  // Without a record there is no path to find the clip again by.
  auto* record = static_cast<ClipReferenceRecord*>(extra().clipReference.get());
  return record == nullptr || record->resolve(ReferenceAccess::kSkip) == nullptr;
}

uint32_t clipEventMaskForKind(uint8_t definitionKind, uint32_t mask) {
  switch (static_cast<DefinitionKind>(definitionKind)) {
    case DefinitionKind::kSprite:
    case DefinitionKind::kSpriteCopy:
    case DefinitionKind::kMovieRoot:
      return mask;
    case DefinitionKind::kButton:
      return mask & ~(kLoadToKeyUpBits | kDataAndInitialiseBits | kConstructBit);
    default:
      return mask & ~(kLoadToKeyUpBits | kKeyBits | kDataAndInitialiseBits | kConstructBit);
  }
}

uint32_t ClipScriptObject::computeEventHandlerMask() {
  if (m_clip == nullptr) return ScriptObject::computeEventHandlerMask();
  if (m_clip->version() < kFirstHandlerMethodVersion) return 0;
  const uint32_t mask = ScriptObject::computeEventHandlerMask();
  // Timelines shown by no node are movies and sprites, which take every event.
  const DisplayNode* node = m_clip->displayNode();
  if (node == nullptr || node->definition == nullptr) return mask;
  return clipEventMaskForKind(static_cast<uint8_t>(node->definition->kind), mask);
}

// ---------------------------------------------------------------------------
// The clip's link
// ---------------------------------------------------------------------------

void ClipScriptObjectLink::hold(ClipScriptObject* object) {
  reset();
  m_object = object;
  if (object != nullptr) object->addReference();
}

void ClipScriptObjectLink::reset() {
  ClipScriptObject* object = m_object;
  if (object == nullptr) return;
  m_object = nullptr;
  object->detachClip();
  object->release();
}
