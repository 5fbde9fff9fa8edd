// StageView: the display list it owns, the stage operations it forwards
// there, the action queues it fills for the interpreter, and the choice of
// the run state it shares with its player.
#include "movie/display/StageView.h"

#include <cassert>

#include "movie/timeline/ActionRequests.h"
#include "runtime/interpreter/ActionQueue.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/display/DisplayList.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/host/MovieOwner.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Collector.h"

StageView::~StageView() {
  delete m_displayList;
  releaseSurface();
  // The interpreter outlives the stage; it must not carry out removals on
  // a stage that has gone.
  if (m_interpreter != nullptr && m_interpreter->stage() == this) m_interpreter->setStage(nullptr);
  // Null unless collector() ran while no player was attached; deleting null does nothing.
  delete m_standalone.collector;
}

Collector* StageView::collector() {
  if (m_player != nullptr) return &m_player->collector();
  // A failed create leaves the field null, so the next call tries again.
  if (m_standalone.collector == nullptr) m_standalone.collector = Collector::create(nullptr);
  return m_standalone.collector;
}

// A failure leaves the stage without display list, player or surface, so the call can be repeated.
// The interpreter is stored only after everything else has worked, so a failed attach does not
// change which one serves the stage.
bool StageView::attachPlayer(MovieOwner& player) {
  // A second call succeeds without looking at its argument: the stage stays with the first player.
  if (m_displayList != nullptr) return true;
  // An interpreter given through attachInterpreter wins, and the player is then not asked for its
  // own.
  InterpreterState* interpreter = m_interpreter != nullptr ? m_interpreter : player.ensureInterpreterState();
  if (interpreter == nullptr) return false;
  DisplayList* list = new DisplayList(player.collector(), &player, this);
  if (list == nullptr) return false;
  if (!list->initialise()) {
    delete list;
    return false;
  }
  // List and player are set before makeSurface, which links the list's root to the surface. If
  // that fails both are taken back, and the list is deleted before the surface is released, the
  // same order as in the destructor.
  m_displayList = list;
  m_player = &player;
  if (!makeSurface(player)) {
    delete m_displayList;
    m_displayList = nullptr;
    m_player = nullptr;
    releaseSurface();
    return false;
  }
  m_interpreter = interpreter;
  // An interpreter that already serves another stage keeps it. The destructor matches this by
  // clearing the link only when it names this stage.
  if (interpreter->stage() == nullptr) interpreter->setStage(this);
  return true;
}

DisplayList& StageView::displayList() const {
  // The assert is gone in builds with NDEBUG, so callers have to test hasDisplayList() themselves.
  assert(m_displayList != nullptr);
  return *m_displayList;
}

DisplayNode* StageView::rootNode() const { return m_displayList != nullptr ? m_displayList->root() : nullptr; }

DisplayNode* StageView::placeObject(DisplayNode* parent, const PlacementRecord& record) {
  return m_displayList != nullptr ? m_displayList->placeObject(parent, record) : nullptr;
}

DisplayNode* StageView::modifyObjectAt(DisplayNode* parent, const PlacementRecord& record) {
  return m_displayList != nullptr ? m_displayList->modifyObjectAt(parent, record) : nullptr;
}

DisplayNode* StageView::removeObjectAtDepth(DisplayNode* parent, int32_t depth) {
  return m_displayList != nullptr ? m_displayList->removeObjectAtDepth(parent, depth) : nullptr;
}

bool StageView::removeNodeAt(ChildSlot* slot) { return m_displayList != nullptr && m_displayList->removeNodeAt(slot); }

void StageView::beginChildRebuild(DisplayNode* node) {
  if (m_displayList != nullptr) m_displayList->beginChildRebuild(node);
}

void StageView::mergeRebuiltChildren() {
  if (m_displayList != nullptr) m_displayList->mergeRebuiltChildren();
}

void StageView::swapChildDepths(DisplayNode* parentA, int32_t depthA, DisplayNode* parentB, int32_t depthB) {
  if (m_displayList != nullptr) m_displayList->swapChildDepths(parentA, depthA, parentB, depthB);
}

void StageView::moveToRemovedDepth(DisplayNode* parent, DisplayNode* node) {
  if (m_displayList != nullptr) m_displayList->moveToRemovedDepth(parent, node);
}

void StageView::processDeferredRemovals() {
  if (m_displayList != nullptr) m_displayList->processDeferredRemovals();
}

JobRegistry* StageView::jobRegistry() const {
  // Once a player is attached, its answer counts even when it is null; a registry set earlier on
  // the stage's own record is no longer read.
  return m_player != nullptr ? m_player->jobRegistry() : m_standalone.jobRegistry;
}

void StageView::setJobRegistry(JobRegistry* registry) {
  // A player's jobs are always its host's.
  assert(m_player == nullptr);
  m_standalone.jobRegistry = registry;
}

// ---------------------------------------------------------------------------
// Action queues

ActionQueue* StageView::actionQueue(StageQueue which) const {
  // The queue is part of the interpreter, so the pointer is good only as long as that interpreter
  // lives.
  return m_interpreter != nullptr ? &m_interpreter->queue(which) : nullptr;
}

ScriptObject* StageView::clipScriptObject(MovieInstance& clip) { return clip.scriptObject(); }

void StageView::queueActions(StageQueue which, const uint8_t* code, int32_t available, MovieInstance* target) {
  ActionQueue* queue = actionQueue(which);
  // This test also guards the dereference of the target below, where its script object is fetched
  // for the request.
  if (queue == nullptr || target == nullptr) return;
  ActionRequest request;
  request.code = code;
  request.available = available;
  request.target = target;
  request.targetObject = clipScriptObject(*target);
  // A refused record is dropped; the frame goes on without it.
  (void)enqueueAction(*queue, m_player, request);
}

void StageView::queueFrameActions(const uint8_t* code, int32_t available, MovieInstance* target) {
  queueActions(StageQueue::kNormal, code, available, target);
}

void StageView::queueInitActions(const uint8_t* code, int32_t available, MovieInstance* target) {
  queueActions(StageQueue::kUrgent, code, available, target);
}

// References are dropped in three places: the interpreter's stage queues, its chain of call
// frames, and the display list's timelines. The first two need an interpreter, the last a display
// list, and each is skipped when its holder is absent.
void StageView::purgeMovie(const MovieInstance* movie) {
  if (movie == nullptr) return;
  if (m_interpreter != nullptr) {
    for (int which = 0; which < kStageQueueCount; ++which) {
      (void)m_interpreter->queue(static_cast<StageQueue>(which)).clearMovie(movie, KeepHandlers::kNo);
    }
    // The walk goes from the top frame through every caller, since a frame further down may still
    // target the movie when control returns to it.
    for (CallFrame* frame = m_interpreter->topFrame(); frame != nullptr; frame = frame->next.get()) {
      if (frame->queue() != nullptr) (void)frame->queue()->clearMovie(movie, KeepHandlers::kNo);
      if (frame->setTarget.get() == movie) {
        // The override and its active flag are cleared together; the flag left set would mark an
        // override that names no movie.
        frame->setTarget = nullptr;
        frame->setTargetActive = false;
      }
      if (frame->thisTarget.get() == movie) frame->thisTarget = nullptr;
    }
  }
  // This stands outside the interpreter test, so the movie leaves the timelines even on a stage
  // that runs no script.
  if (m_displayList != nullptr) (void)m_displayList->timelines().remove(movie);
}
