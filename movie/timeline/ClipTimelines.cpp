// MovieInstance: a clip's construct handlers, the init object of its
// placement, duplicating a clip and replacing it by a loaded movie.
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/ChildList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/PlacementRecord.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipReference.h"
#include "movie/host/MovieOwner.h"
#include "movie/render/DrawingCommandList.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"

void MovieInstance::runConstructActions() {
  MovieOwner* player = m_definingMovie != nullptr ? m_definingMovie->player() : nullptr;
  InterpreterState* state = m_stage != nullptr ? m_stage->interpreter() : nullptr;
  if (player == nullptr || state == nullptr || !m_clipEvents.hasBlocks()) return;
  // A frame pushed while script cannot run would stay on the stack.
  if (!state->started || player->scriptAborted()) return;
  auto* queue = new ActionQueue();
  if (queue == nullptr) return;
  ClipEventDispatch how;
  how.queue = queue;
  if (!m_clipEvents.dispatch(*this, ClipEvent::kConstruct, how)) {
    delete queue;
    return;
  }
  CallFrame* frame = CallFrame::create(*player, queue, CallFrame::QueueOwnership::kOwned);
  if (frame == nullptr) {
    delete queue;
    return;
  }
  state->pushCallFrame(frame);
  ActionInterpreter::run(*state, NestedRun::kAllowed);
}

void MovieInstance::setPendingInitObject(ScriptObject* object) {
  if (object == m_pendingInitObject) return;
  if (object != nullptr) object->addReference();
  ScriptObject* old = m_pendingInitObject;
  m_pendingInitObject = object;
  if (old != nullptr) old->release();
}

void MovieInstance::applyInitObject() {
  ScriptObject* init = m_pendingInitObject;
  if (init == nullptr) return;
  ClipScriptObject* face = m_scriptObject.get();
  MovieOwner* player = m_player != nullptr ? m_player : (m_definingMovie != nullptr ? m_definingMovie->player() : nullptr);
  if (face != nullptr && player != nullptr) {
    // The slots are read afresh each time: a setter that runs for one
    // property may change the init object.
    for (uint32_t i = 0; i < init->slotCount(); ++i) {
      const PropertySlot& slot = init->slots()[i];
      if (slot.isEmpty() || slot.hasAttribute(kAttributeDontEnum)) continue;
      const ScriptValue name = slot.keyValue();
      const ScriptValue value = slot.value();
      const int32_t index = player->displayPropertyIndexOfName(name);
      if (index >= 0) {
        player->setDisplayProperty(*this, index, value);
      } else {
        (void)face->put(name, value, 0);
      }
      if (m_pendingInitObject != init) break;
    }
  }
  setPendingInitObject(nullptr);
}

namespace {

// The id of the run-time sprite definitions that stand in for a movie
// loaded into a clip.
constexpr uint16_t kLoadedClipId = 0xFFFC;

}  // namespace

void takeClipActions(const ClipEventList& events, const MovieInstance& clip, PlacementRecord& record) {
  const uint8_t* actions = nullptr;
  int32_t length = 0;
  if (!events.newestBlock(&actions, &length)) return;
  record.flags |= PlacementFlag::kHasClipActions;
  record.clipActions = actions;
  record.clipActionsLength = length;
  const MovieInstance* movie = clip.definingMovie();
  const uint8_t* data = movie != nullptr ? movie->data() : nullptr;
  record.clipActionsPosition = data != nullptr ? static_cast<int32_t>(actions - data) : 0;
  record.version = events.version();
}

DisplayNode* MovieInstance::duplicateClip(MovieInstance& parent, MovieInstance& clip, ScriptValue name, int32_t depth,
                                          ScriptObject* initObject) {
  StageView* stage = parent.m_stage;
  DisplayNode* parentNode = parent.m_displayNode;
  const DisplayNode* source = clip.m_displayNode;
  if (stage == nullptr || parentNode == nullptr || source == nullptr || source->definition == nullptr) return nullptr;
  // Script holds the source through its reference record from now on.
  if (ClipScriptObject* face = clip.m_scriptObject.get()) (void)clipReferenceOf(*face);
  PlacementRecord record;
  record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix | PlacementFlag::kHasColourTransform |
                 PlacementFlag::kPlacedByScript;
  record.definition = source->definition;
  // A loaded movie's clip is copied as a movie of its own that plays the
  // same data.
  if (source->definition->kind == DefinitionKind::kSpriteCopy) record.flags |= PlacementFlag::kShareLoadedMovie;
  record.matrix = source->matrix;
  record.colourTransform = source->colourTransform();
  record.depth = depth;
  record.name = name;
  if (!name.isUndefined()) record.flags |= PlacementFlag::kHasName;
  if (source->clipDepth() != 0) {
    record.flags |= PlacementFlag::kHasClipDepth;
    record.clipDepth = source->clipDepth();
  }
  record.blendMode = 1;
  record.version = clip.version();
  takeClipActions(clip.m_clipEvents, clip, record);
  record.initObject = initObject;
  record.sourceMovie = &parent;
  // The node at the depth may be the source itself: nothing of it is read
  // once it is removed.
  const IntRect grid = source->extras->scalingGrid;
  // A source that the copy replaces hands its drawing over before it goes.
  DrawingCommandList* drawing = source->extras->drawing;
  DrawingCommandList* detached = nullptr;
  if (drawing != nullptr && ChildList::childAtDepth(*parentNode, depth) == source) {
    detached = drawing;
    clip.m_displayNode->setDrawing(nullptr);
  }
  (void)stage->removeObjectAtDepth(parentNode, depth);
  DisplayNode* copy = stage->placeObject(parentNode, record);
  if (copy != nullptr) {
    if (!grid.isEmpty()) copy->setExtrasRect(grid);
    if (drawing != nullptr) {
      if (DrawingCommandList* copied = drawing->clone(copy)) {
        copy->setDrawing(copied);
        // A node without its own extras record cannot hold the list.
        if (copy->extras->drawing != copied) delete copied;
      }
    }
  }
  delete detached;
  return copy;
}


DisplayNode* MovieInstance::replaceClipWithLoadedMovie(MovieInstance& parent, MovieInstance& clip,
                                                       ClipReplacement mode) {
  StageView* stage = parent.m_stage;
  DisplayNode* parentNode = parent.m_displayNode;
  DisplayNode* node = clip.m_displayNode;
  if (stage == nullptr || parentNode == nullptr || node == nullptr || node->definition == nullptr) return nullptr;
  const int32_t depth = node->depth;
  if (mode == ClipReplacement::kRemove) {
    (void)stage->removeObjectAtDepth(parentNode, depth);
    return nullptr;
  }
  DefinitionRecord* definition = parent.createDefinition(kLoadedClipId);
  if (definition == nullptr) return nullptr;
  definition->setKind(DefinitionKind::kSprite);
  definition->flags |= DefinitionRecord::kMadeAtRunTime;
  definition->data = parent.m_definingMovie->data();
  definition->dataLength = 0;
  definition->bounds = node->definition->bounds;
  definition->edgeBounds = node->definition->edgeBounds;

  PlacementRecord record;
  record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix | PlacementFlag::kHasColourTransform |
                 PlacementFlag::kHasRatio;
  record.definition = definition;
  record.depth = depth;
  record.matrix = node->matrix;
  record.colourTransform = node->colourTransform();
  record.scriptTransform = node->hasFlag(DisplayNodeFlag::kScriptTransform) ? 1 : 0;
  record.scriptOption = node->hasFlag(DisplayNodeFlag::kScriptOption) ? 1 : 0;
  record.ratio = node->ratio();
  if (node->hasFlag(DisplayNodeFlag::kPlacedByScript)) record.flags |= PlacementFlag::kPlacedByScript;
  const ScriptValue name = node->name.value();
  if (name.isAtom()) {
    record.flags |= PlacementFlag::kHasName;
    record.name = name;
  }
  record.blendMode = 1;
  record.version = parent.version();
  takeClipActions(clip.m_clipEvents, clip, record);
  record.sourceMovie = &parent;
  // The old clip goes first (or waits at its removed depth for its unload
  // handlers), which frees its depth for the new one.
  (void)stage->removeObjectAtDepth(parentNode, depth);
  return stage->placeObject(parentNode, record);
}

bool MovieInstance::attachToPlayer(MovieOwner& player) {
  m_player = &player;
  return attachToDefiningMovie(*this);
}

bool MovieInstance::attachToStage(StageView& stage) {
  m_stage = &stage;
  MovieOwner* player = stage.player();
  if (player == nullptr) return true;
  m_player = player;
  if (!stage.attachPlayer(*player)) return false;
  return attachToDefiningMovie(m_definingMovie != nullptr ? *m_definingMovie : *this);
}
