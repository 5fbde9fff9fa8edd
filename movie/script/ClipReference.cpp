// ClipReference: making, resolving and finalising references to script
// objects, and the clip values built on them.
#include "movie/script/ClipReference.h"

#include <new>

#include "movie/definitions/DefinitionTable.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/script/ClipTargetPaths.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/host/MovieOwner.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/script/ClipTargetPaths.h"
#include "runtime/values/NumberText.h"
#include "movie/script/TargetPath.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/values/ScriptValue.h"

// ---------------------------------------------------------------------------
// References
// ---------------------------------------------------------------------------

ClipReference* ClipReference::create(ScriptObject& object) { return new (object) ClipReference(object); }

ClipReference::ClipReference(ScriptObject& object) {
  m_weakCell.set(&object);
  MovieOwner* player = ownerMovieOwner(&object);
  const MovieInstance* clip = object.attachedClip();
  // A failed path leaves the reference without one: it then resolves only
  // while its target lives.
  if (player == nullptr || clip == nullptr) return;
  m_path = player->targetPathOf(*clip, '.', TargetPathCache::kUse);
  // The path is looked up again on the stage the clip was shown on; the
  // stage's root node is named weakly, as the target is.
  const DisplayNode* node = clip->displayNode();
  if (m_path != nullptr && node != nullptr && node->stage != nullptr) m_stageRoot.set(node->stage->root());
}

ClipReference::~ClipReference() {
  freeMemory(m_path);
  m_path = nullptr;
  m_weakCell.clear();
  m_stageRoot.clear();
}

ScriptObject* ClipReference::liveTarget() const {
  ScriptObject* target = m_weakCell.getAs<ScriptObject>();
  // A clip's face outlives its clip until the collector takes it; a
  // reference made for the clip counts such a face as gone.
  if (target != nullptr && m_path != nullptr && target->attachedClip() == nullptr) return nullptr;
  return target;
}

ScriptObject* ClipReference::resolve(ReferenceAccess access) {
  ScriptObject* target = liveTarget();
  if (target == nullptr) {
    MovieOwner* player = ownerMovieOwner(this);
    if (m_path == nullptr || player == nullptr) return nullptr;
    return resolvePathFromRoot(*player);
  }
  if (access == ReferenceAccess::kCheck) {
    const MovieOwner* player = ownerMovieOwner(target);
    if (player != nullptr && !player->isSameDomainAsNode(target)) return nullptr;
  }
  return target;
}

ScriptObject* ClipReference::resolvePathFromRoot(MovieOwner& player) const {
  auto* stageRoot = m_stageRoot.getAs<DisplayNode>();
  DisplayNode* rootClip = stageRoot != nullptr ? TargetPath::levelNode(stageRoot, 0) : nullptr;
  if (rootClip == nullptr) return nullptr;
  TargetPathContext context;
  context.stageRoot = stageRoot;
  context.legacy = player.inLegacyFrame();
  context.version = player.runningVersion();
  context.match = player.activeNameComparison();
  context.flags = kPathNoVariableLookups;
  const TargetPathStop stop = TargetPath::walk(context, rootClip, m_path, player.atoms());
  if (stop.node == nullptr || stop.rest != nullptr || stop.global) return nullptr;
  MovieInstance* clip = stop.node->ownTimeline();
  return clip != nullptr ? clip->scriptObject() : nullptr;
}

// ---------------------------------------------------------------------------
// Reference records
// ---------------------------------------------------------------------------

ClipReferenceRecord* ClipReferenceRecord::create(ScriptObject& object) {
  return new (object) ClipReferenceRecord(object);
}

ClipReferenceRecord::ClipReferenceRecord(ScriptObject& object) : ClipReference(object) { m_object.set(&object); }

// ---------------------------------------------------------------------------
// List nodes
// ---------------------------------------------------------------------------

ClipReferenceListNode* ClipReferenceListNode::create(ScriptObject& target, ClipReferenceListNode* next, void* data,
                                                     NodeCount count) {
  ClipReferenceRecord* record = clipReferenceOf(target);
  if (record == nullptr) return nullptr;
  return new (target) ClipReferenceListNode(*record, target, next, data, count);
}

ClipReferenceListNode::ClipReferenceListNode(ClipReferenceRecord& record, ScriptObject& target,
                                             ClipReferenceListNode* next, void* data, NodeCount count)
    : m_data(data), m_count(count) {
  m_record.assign(&record);
  m_next.assign(next);
  if (count == NodeCount::kHeld) target.addReference();
}

ClipReferenceListNode::~ClipReferenceListNode() {
  // Objects that die in the same sweep as the node may already be
  // finalised; their counts are the collector's and are left alone. The
  // record names its object weakly, so a freed object reads as null.
  const Collector& owner = collector();
  ClipReferenceRecord* record = m_record.get();
  ScriptObject* object = record != nullptr ? record->object() : nullptr;
  if (object != nullptr && m_count == NodeCount::kHeld && !owner.isDyingInSweep(object)) object->release();
  m_record.assign(nullptr);
  ClipReferenceListNode* next = m_next.get();
  if (next != nullptr && !owner.isDyingInSweep(next)) m_next.release();
}

ScriptObject* ClipReferenceListNode::resolve() const {
  ClipReferenceRecord* record = m_record.get();
  return record != nullptr ? record->resolve(ReferenceAccess::kCheck) : nullptr;
}

MovieInstance* ClipReferenceListNode::firstLiveClip(const ClipReferenceListNode* first) {
  for (const ClipReferenceListNode* node = first; node != nullptr; node = node->next()) {
    ScriptObject* candidate = node->resolve();
    MovieInstance* clip = candidate != nullptr ? candidate->attachedClip() : nullptr;
    // The hidden clip that carries the globals is never a list's clip.
    if (clip != nullptr && clip->level() != MovieInstance::kSettingsLevel) return clip;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Clip values
// ---------------------------------------------------------------------------

ClipReferenceRecord* clipReferenceOf(ScriptObject& object) {
  if (auto* record = static_cast<ClipReferenceRecord*>(object.extra().clipReference.get())) return record;
  ClipReferenceRecord* record = ClipReferenceRecord::create(object);
  if (record == nullptr) return nullptr;
  object.setClipReferenceRecord(record);
  // A record the extra could not take would be unreachable; the collector
  // takes it back.
  return object.extra().clipReference.get() == record ? record : nullptr;
}

ClipReference* weakReferenceOf(ScriptObject& object) {
  if (auto* reference = static_cast<ClipReference*>(object.extra().weakReference.get())) return reference;
  ClipReference* reference = ClipReference::create(object);
  if (reference == nullptr) return nullptr;
  object.setWeakReferenceRecord(reference);
  return object.extra().weakReference.get() == reference ? reference : nullptr;
}

ScriptValue clipReferenceValue(ScriptObject& clipFace) {
  ClipReferenceRecord* record = clipReferenceOf(clipFace);
  if (record == nullptr) return ScriptValue::undefined();
  return ScriptValue::fromPointer(record, ValueTag::kClipReference);
}

MovieInstance* clipOfValue(ScriptValue value) {
  value = value.unwrapped();
  if (ClipReferenceRecord* record = value.clipReferenceRecord()) {
    ScriptObject* object = record->resolve(ReferenceAccess::kCheck);
    return object != nullptr ? object->attachedClip() : nullptr;
  }
  if (value.isObject()) return static_cast<ScriptObject*>(value.countedObject())->attachedClip();
  return nullptr;
}
