// Player: its answers about clip values, on the clip references of the
// movie model.
#include "player/Player.h"

#include <cstdint>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayNode.h"
#include "movie/script/ClipReference.h"
#include "movie/script/ClipTargetPaths.h"
#include "movie/timeline/MovieInstance.h"
#include "runtime/values/NumberText.h"
#include "runtime/values/ScriptValue.h"

// ---------------------------------------------------------------------------
// The player's answers about clip values
// ---------------------------------------------------------------------------

MovieInstance* Player::clipOfValue(ScriptValue value) const { return ::clipOfValue(value); }

// The :: picks the free function; without it this method would call itself.
ScriptValue Player::clipReferenceValue(ScriptObject& clipFace) { return ::clipReferenceValue(clipFace); }

// Reads the object the record holds at present and does not call resolve, unlike resolveClipValue.
// Null means that the value has no reference record or that the record gives no object.
ScriptObject* Player::liveClipFace(ScriptValue value) const {
  const ClipReferenceRecord* record = value.clipReferenceRecord();
  return record != nullptr ? record->object() : nullptr;
}

// The access mode is handed to the record, which decides the result; a value without a record
// gives null.
ScriptObject* Player::resolveClipValue(ScriptValue value, ReferenceAccess access) {
  ClipReferenceRecord* record = value.clipReferenceRecord();
  return record != nullptr ? record->resolve(access) : nullptr;
}

int Player::clipVersion(const MovieInstance& clip) const { return clip.version(); }

// The level alone is not enough: the clip must also be a movie.
bool Player::isGlobalsMovie(const MovieInstance& clip) const {
  return clip.isMovie() && clip.level() == kGlobalsLevel;
}

// A clip without a node and a node without a parent both pass null on, so clipObjectOfNode settles
// the answer for them.
ScriptObject* Player::parentClipObject(const MovieInstance& clip) const {
  DisplayNode* node = clip.displayNode();
  DisplayNode* parent = node != nullptr ? node->parent.get() : nullptr;
  return ::clipObjectOfNode(parent);
}

// True for buttons, static text and edit text; a sprite, or a value with no clip or no display
// node, gives false.
bool Player::isClipOfObjectKind(ScriptValue value) const {
  MovieInstance* clip = ::clipOfValue(value);
  DisplayNode* node = clip != nullptr ? clip->displayNode() : nullptr;
  if (node == nullptr) return false;
  const uint8_t kind = node->kindCode();
  return kind == static_cast<uint8_t>(DefinitionKind::kButton) || kind == static_cast<uint8_t>(DefinitionKind::kStaticText) ||
         kind == static_cast<uint8_t>(DefinitionKind::kEditText);
}
