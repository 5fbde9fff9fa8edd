// What buttons and the sprites that act as buttons answer about themselves.
#include "movie/display/DisplayNode.h"

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/host/MovieOwner.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// The clip events of the button transitions: press to drag out.
constexpr uint32_t kButtonEventBits = 0x3FC00;

MovieOwner* ownerOf(const DisplayNode& node) { return node.stage != nullptr ? node.stage->player() : nullptr; }

}  // namespace

// Asks the player for the node's script member. An undefined value counts as not set and gives the
// fallback, while a defined value that converts to false overrides a true fallback.
bool DisplayNode::booleanMember(ScriptValue name, bool fallback) {
  MovieOwner* owner = ownerOf(*this);
  if (definition == nullptr || owner == nullptr || name.isUndefined()) return fallback;
  ScriptValue value;
  if (!owner->readNodeMember(*this, name, &value) || value.isUndefined()) return fallback;
  return owner->valueIsTrue(value);
}

bool DisplayNode::tracksAsMenu() {
  // The kind is checked before the flags are read, since in a record of another kind those bytes
  // belong to other contents.
  const bool byDefinition =
      definition != nullptr && definition->kind == DefinitionKind::kButton && definition->button.flags != 0;
  MovieOwner* owner = ownerOf(*this);
  if (owner == nullptr) return byDefinition;
  return booleanMember(owner->inputMemberName(MovieOwner::InputMember::kTrackAsMenu), byDefinition);
}

// Without a player no script can disable the node, so it counts as enabled.
bool DisplayNode::isEnabledForInput() {
  MovieOwner* owner = ownerOf(*this);
  if (owner == nullptr) return true;
  return booleanMember(owner->inputMemberName(MovieOwner::InputMember::kEnabled), true);
}

// Merges the timeline's clip events with the handlers on its script object, so either source alone
// is enough. The mask covers bits 10 to 17: events of 0x400 make the sprite a button, 0x200 does
// not.
bool DisplayNode::actsAsButton() const {
  if (!isSpriteLike()) return false;
  MovieInstance* own = ownTimeline();
  if (own == nullptr) return false;
  uint32_t events = own->clipEvents().allEventsMask();
  if (ScriptObject* face = own->scriptObject()) events |= face->eventHandlerMask();
  return (events & kButtonEventBits) != 0;
}
