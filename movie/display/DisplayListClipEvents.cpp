// DisplayList: the clip events of placing and removing sprites, and the start of a placed clip's construction.
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/host/MovieOwner.h"
#include "movie/timeline/ActionRequests.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"

namespace {

constexpr int32_t kFirstConstructedVersion = 6;
// From this version the init object waits for the clip's construction.
constexpr int32_t kFirstInitObjectAtConstructionVersion = 7;

bool isSpriteKind(DefinitionKind kind) { return kind == DefinitionKind::kSprite || kind == DefinitionKind::kSpriteCopy; }

// Buttons, edit texts and videos are constructed as soon as they are placed.
bool isConstructedAtOnce(DefinitionKind kind) {
  return kind == DefinitionKind::kButton || kind == DefinitionKind::kEditText ||
         kind == DefinitionKind::kVideoStream;
}

}  // namespace

void DisplayList::takeClipScript(DisplayNode& node, MovieInstance& timeline, const PlacementRecord& record) {
  const int32_t version = record.version > 0 ? record.version : timeline.definingMovie()->version();
  // A block whose leading part does not fit gives the clip no handlers.
  if ((record.flags & PlacementFlag::kHasClipActions) != 0 && record.clipActions != nullptr &&
      timeline.clipEvents().setBlock(record.clipActions, record.clipActionsLength, version, nullptr)) {
    (void)timeline.clipEvents().dispatch(timeline, ClipEvent::kInitialise);
    // The load event goes now unless the clip has nothing to load; the
    // timeline's flag then keeps its load from sending it again.
    const DefinitionRecord& definition = *node.definition;
    const bool oldMovie = version < kFirstConstructedVersion;
    bool sendLoad = (definition.kind == DefinitionKind::kSprite && definition.sprite.tagDataLength > 0) || oldMovie;
    if (definition.kind == DefinitionKind::kSpriteCopy) {
      sendLoad = (definition.flags & DefinitionRecord::kMadeAtRunTime) == 0 || oldMovie;
    }
    if (sendLoad) {
      (void)timeline.clipEvents().dispatch(timeline, ClipEvent::kLoad);
      timeline.setFlags(TimelineFlag::kUnloaded);
    } else {
      timeline.clearFlags(TimelineFlag::kUnloaded);
    }
  }
  if (record.initObject == nullptr || m_player == nullptr || !m_player->isSameDomainAsNode(record.initObject)) return;
  timeline.setPendingInitObject(record.initObject);
  if (timeline.definingMovie()->version() < kFirstInitObjectAtConstructionVersion) timeline.applyInitObject();
}

bool ClipEventClient::dispatchUnload(DisplayNode& node) {
  MovieInstance* timeline = node.ownTimeline();
  if (timeline == nullptr) return false;
  return timeline->clipEvents().dispatch(*timeline, ClipEvent::kUnload);
}

void ClipEventClient::constructNode(DisplayNode& node) {
  constructClip(node);
  if (!m_list.isRebuilding()) return;
  for (DisplayNode* child = node.firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
    constructNode(*child);
  }
}

void ClipEventClient::constructClip(DisplayNode& node) {
  MovieInstance* clip = node.ownTimeline();
  if (clip == nullptr || node.definition == nullptr || node.hasFlag(DisplayNodeFlag::kConstructed)) return;
  if (node.definitionVersion() < kFirstConstructedVersion) return;
  node.flags |= DisplayNodeFlag::kConstructed;
  MovieOwner* player = m_list.player();
  if (player == nullptr) return;
  const DefinitionKind kind = node.definition->kind;
  const bool placedByRunningScript = node.hasFlag(DisplayNodeFlag::kPlacedByScript) && player->interpreterDepth() > 0;
  if (isConstructedAtOnce(kind) || placedByRunningScript) {
    if (isSpriteKind(kind)) {
      // The constructor sees the clip's first frame; the placement then
      // does not lay it out again.
      (void)clip->seekFrame(0, SeekMode::kRunOn);
      clip->setFlags(TimelineFlag::kSkipAdvance);
    }
    // Removal waits while the constructor runs: the node must outlive it.
    const bool wasRemoving = node.hasFlag(DisplayNodeFlag::kRemoving);
    node.flags |= DisplayNodeFlag::kRemoving;
    player->constructClipByClass(*clip);
    if (!wasRemoving) node.flags &= ~DisplayNodeFlag::kRemoving;
    return;
  }
  if (!isSpriteKind(kind)) return;
  StageView* stage = m_list.stage();
  ActionQueue* queue = stage != nullptr ? stage->actionQueue(StageQueue::kInit) : nullptr;
  if (queue == nullptr) return;
  ActionRequest request;
  request.target = clip;
  request.targetObject = StageView::clipScriptObject(*clip);
  (void)enqueueAction(*queue, player, request);
}
