// ClipReference: a weak link to a script object with the target path its
// clip had, and the object's reference record that clip values point at.
#pragma once

#include <cstdint>

#include "runtime/context/ClipHost.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/GcRef.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/memory/WeakLink.h"

class MovieInstance;
class MovieOwner;
class ScriptObject;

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
  ScriptObject* resolvePathFromRoot(MovieOwner& player) const;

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

// Whether a list node holds a count on its target object or borrows the
// reference of another holder.
enum class NodeCount : uint8_t { kHeld, kBorrowed };

// A link of the engine's clip lists (listeners, timers, sounds): the
// target's reference record, the next link (counted) and a data word of the
// list's owner. A node that holds its count keeps the target object alive
// while the list does; the clip itself may still go, and resolving then
// follows the record's path.
class ClipReferenceListNode final : public CountedObject {
 public:
  // A node for target, in front of next (null ends the list); null when
  // memory fails. A held node raises the target's count (a pinned count
  // stays pinned).
  [[nodiscard]] static ClipReferenceListNode* create(ScriptObject& target, ClipReferenceListNode* next, void* data,
                                                     NodeCount count);
  // Releases the held count on the record's object (unless borrowed), then
  // the next link; objects that die in the same sweep are left to the
  // collector.
  ~ClipReferenceListNode() override;

  ClipReferenceRecord* record() const { return m_record.get(); }
  ClipReferenceListNode* next() const { return m_next.get(); }
  void* data() const { return m_data; }
  bool isBorrowed() const { return m_count == NodeCount::kBorrowed; }

  // The record's object as ClipReference::resolve finds it, with the access
  // check; null for a node without a record.
  ScriptObject* resolve() const;
  // The first clip of the list from first on that resolves, exists and is
  // not the hidden clip that carries the globals; null when none does.
  static MovieInstance* firstLiveClip(const ClipReferenceListNode* first);

 private:
  ClipReferenceListNode(ClipReferenceRecord& record, ScriptObject& target, ClipReferenceListNode* next, void* data,
                        NodeCount count);

  GcField<ClipReferenceRecord> m_record;  //!< the target's record; keeps it alive while the node lives
  GcRef<ClipReferenceListNode> m_next;    //!< the next link, counted
  void* m_data = nullptr;                 //!< the list owner's word, not owned
  NodeCount m_count = NodeCount::kHeld;
};

// The object's clip-reference record and its plain weak reference, each
// made on first use beside the object (in its extra record); null when
// memory fails.
ClipReferenceRecord* clipReferenceOf(ScriptObject& object);
ClipReference* weakReferenceOf(ScriptObject& object);
// The clip reference (tag 3) of a clip's script face: the face's reference
// record (ScriptObject::clipRef); undefined when no record can be had.
ScriptValue clipReferenceValue(ScriptObject& clipFace);
// The clip behind a value: a clip reference is resolved (with the access
// check) and the object found asked for its clip; an object is asked
// directly; null for other values and when resolving fails.
MovieInstance* clipOfValue(ScriptValue value);
