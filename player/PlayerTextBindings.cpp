// Player: keeping the bindings of clip variables to text fields: binding
// tags and pending changes on puts and reads, blank fields on deletes, and
// the lines of bound fields.
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "runtime/text/AtomMap.h"
#include "runtime/text/ByteString.h"
#include "runtime/values/IndirectCell.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/objects/ScriptObject.h"
#include "text/EditableTextBindings.h"

char* Player::canonicalVariablePath(const MovieInstance& clip, ScriptValue name) {
  name = name.unwrapped();
  if (!name.isString()) return nullptr;
  char* path = targetPathOf(clip, '/', TargetPathCache::kUse);
  if (path == nullptr) return nullptr;
  ByteString key;
  // A path from the root names level 0 first, so that the key is the same
  // from every level.
  bool built =
      (path[0] != '/' || key.append(ReservedNames::kLevelZeroTarget)) && key.append(path) && key.appendChar(':');
  freeMemory(path);
  char* nameText = name.stringToMultibyte();
  built = built && key.append(nameText);
  freeMemory(nameText);
  return built ? key.copyText() : nullptr;
}

PropertySlot* Player::tagClipVariable(ScriptObject& object, PropertySlot* slot, ScriptValue name) {
  const MovieInstance* clip = object.attachedClip();
  if (slot == nullptr || clip == nullptr || m_textBindings->isEmpty() || slot->value().cellTag().isAtom()) {
    return slot;
  }
  char* path = canonicalVariablePath(*clip, name);
  if (path == nullptr) return slot;
  const ScriptValue tag = intern(path);
  freeMemory(path);
  // Interning runs no script, so the slot is still where it was.
  (void)object.setBindingTag(*slot, tag);
  return slot;
}

PropertySlot* Player::noteClipVariableStored(ScriptObject& object, PropertySlot* slot, ScriptValue name) {
  const MovieInstance* clip = object.attachedClip();
  if (slot == nullptr || clip == nullptr || m_textBindings->isEmpty()) return slot;
  slot = tagClipVariable(object, slot, name);
  const ScriptValue tag = slot->value().cellTag();
  if (!tag.isAtom()) return slot;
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
  char* path = canonicalVariablePath(*clip, name);
  if (path == nullptr) return;
  m_textBindings->blank(path);
  freeMemory(path);
}

// Text fields are not part of the player yet, so no variable has a bound
// field whose lines could be read or scrolled.
bool Player::readBoundTextFieldLine(ScriptValue bindingTag, TextFieldLine line, ScriptValue* out) {
  (void)bindingTag;
  (void)line;
  (void)out;
  return false;
}

bool Player::scrollBoundTextField(ScriptValue bindingTag, ScriptValue value) {
  (void)bindingTag;
  (void)value;
  return false;
}

void Player::flushBoundEditableTexts() {
  AtomMap* pending = pendingVariables();
  // Most runs record no change: the set has then never been written.
  if (m_flushingBoundTexts || pending == nullptr || pending->count() == 0) return;
  // A field showing its value runs no script, so the set stands still
  // while it is walked.
  m_flushingBoundTexts = true;
  AtomMapCursor cursor(*pending);
  while (void* entry = cursor.next()) {
    const ScriptString* key = cursor.lastKey();
    const ScriptValue path = ScriptValue::fromPointer(key, ValueTag::kAtom);
    char* text = valueToCString(path);
    m_textBindings->deliver(text, static_cast<IndirectCell*>(entry)->value().unwrapped());
    freeMemory(text);
  }
  pending->clear();
  m_flushingBoundTexts = false;
}

void Player::flushBoundEditableText(const char* variablePath) {
  AtomMap* pending = pendingVariables();
  if (variablePath == nullptr || pending == nullptr) return;
  const ScriptValue path = intern(variablePath);
  void* entry = nullptr;
  if (!pending->find(path, activeNameComparison(), &entry)) return;
  const ScriptValue value = static_cast<IndirectCell*>(entry)->value().unwrapped();
  (void)pending->remove(path, activeNameComparison());
  m_textBindings->deliver(variablePath, value);
}

void Player::clearTextBindings() {
  m_textBindings->clear();
  if (AtomMap* pending = pendingVariables()) pending->clear();
}

bool Player::hasBoundTextFields() const { return !m_textBindings->isEmpty(); }
