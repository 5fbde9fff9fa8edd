// ClipReference: a weak link to a script object with the target path its
// clip had, and the object's reference record that clip values point at.
#pragma once

#include <cstdint>

#include "runtime/GcObject.h"
#include "runtime/WeakLink.h"

class MovieInstance;
class Player;
class ScriptObject;

// Whether resolving a reference asks the current security context first.
enum class ReferenceAccess : uint8_t { kCheck, kSkip };

// Long-lived engine records point at a clip's script face through a
// reference, which neither keeps the face alive nor follows it blindly:
// once the face has died, or has lost its clip, the reference looks its
// path up again from the root, so a clip loaded again under the same path
// is found again. The path is taken when the reference is made; renaming
// or moving the clip later is not followed.
//
// A reference is a collected object made beside its target (the object's
// extra record holds it); the collector finalises it.
class ClipReference : public GcObject {
 public:
  // A reference to object; null when memory fails.
  [[nodiscard]] static ClipReference* create(ScriptObject& object);
  ~ClipReference() override;

  // The dot-separated target path of the object's clip when the reference
  // was made; null for an object that had no clip.
  const char* path() const { return m_path; }
  // The object while it lives; for a reference made for a clip, only
  // while the object still has its clip.
  ScriptObject* liveTarget() const;
  // The live target (refused, as null, when the current security context
  // may not reach it, unless the check is skipped); when the target is
  // gone, the object the path names from the root, unchecked.
  ScriptObject* resolve(ReferenceAccess access);

 protected:
  explicit ClipReference(ScriptObject& object);

 private:
  // The script face of the clip the path names from the root movie's
  // clip (level 0), without variable lookups; null when it names none.
  ScriptObject* resolvePathFromRoot(Player& player) const;

  WeakLink m_weakCell;      //!< the target; cleared by the collector when the target is freed
  WeakLink m_stageRoot;     //!< the root node of the stage the clip was shown on, while it lives
  char* m_path = nullptr;   //!< allocMemory text, owned; null without a clip
};

// The record an object keeps for the clip values that name it (tag 3
// values point at it): a reference with the object itself. The object is
// read through the reference's weak link, which the collector clears when
// the object is freed, so a record that outlives its object never names
// freed storage.
class ClipReferenceRecord final : public ClipReference {
 public:
  [[nodiscard]] static ClipReferenceRecord* create(ScriptObject& object);
  ~ClipReferenceRecord() override = default;

  // The object the record was made for, while it lives.
  ScriptObject* object() const { return m_object.getAs<ScriptObject>(); }

 private:
  explicit ClipReferenceRecord(ScriptObject& object);

  WeakLink m_object;  //!< the record's object
};
