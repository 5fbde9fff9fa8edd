// Player: keeping the bindings of clip variables to text fields: binding
// tags and pending changes on puts, blank fields on deletes.
#include "movie/MovieInstance.h"
#include "movie/Player.h"
#include "runtime/AtomMap.h"
#include "runtime/ByteString.h"
#include "runtime/IndirectCell.h"
#include "runtime/PropertySlot.h"
#include "runtime/ScriptObject.h"
#include "text/EditableTextBindings.h"

namespace {

// A path from the root names level 0 first, so that the key is the same
// from every level.
constexpr const char* kLevelZeroTargetText = "_level0";

}  // namespace

char* Player::clipVariablePath(const MovieInstance& clip, ScriptValue name) {
  name = name.unwrapped();
  if (!name.isString()) return nullptr;
  char* path = targetPathOf(clip, '/', TargetPathCache::kUse);
  if (path == nullptr) return nullptr;
  ByteString key;
  bool built = (path[0] != '/' || key.append(kLevelZeroTargetText)) && key.append(path) && key.appendChar(':');
  freeMemory(path);
  char* nameText = name.stringToMultibyte();
  built = built && key.append(nameText);
  freeMemory(nameText);
  return built ? key.copyText() : nullptr;
}

PropertySlot* Player::noteClipVariableStored(ScriptObject& object, PropertySlot* slot, ScriptValue name) {
  const MovieInstance* clip = object.attachedClip();
  if (slot == nullptr || clip == nullptr || m_textBindings->isEmpty()) return slot;
  ScriptValue tag = slot->value().cellTag();
  if (!tag.isAtom()) {
    char* path = clipVariablePath(*clip, name);
    if (path == nullptr) return slot;
    tag = intern(path);
    freeMemory(path);
    // Interning runs no script, so the slot is still where it was.
    if (!object.setBindingTag(*slot, tag)) return slot;
  }
  IndirectCell* cell = slot->value().indirectCell();
  if (cell != nullptr && pendingVariables() != nullptr) {
    (void)pendingVariables()->insert(tag, cell, NameComparison::kExact);
  }
  return slot;
}

void Player::noteClipVariableDeleted(ScriptObject& object, ScriptValue name, ScriptValue bindingTag) {
  const MovieInstance* clip = object.attachedClip();
  if (clip == nullptr) return;
  if (bindingTag.isAtom() && pendingVariables() != nullptr) {
    (void)pendingVariables()->remove(bindingTag, NameComparison::kExact);
  }
  if (m_textBindings->isEmpty()) return;
  char* path = clipVariablePath(*clip, name);
  if (path == nullptr) return;
  m_textBindings->blank(path);
  freeMemory(path);
}
