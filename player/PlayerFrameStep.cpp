// Player: one frame of the stage: every registered timeline steps one
// frame, then the queued actions run.
#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/MovieInstanceList.h"
#include "player/Player.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Memory.h"

bool Player::stepTimelines(const MovieInstance* synced) {
  StageView* view = stage();
  if (view == nullptr || !view->hasDisplayList()) return true;
  MovieInstanceList& timelines = view->displayList().timelines();
  // A step may place clips (their timelines join the list and wait for the
  // next frame) and remove others: the walk goes over the timelines there
  // were at its start and skips those that went meanwhile.
  int32_t count = 0;
  MovieInstanceList::Node* cursor = timelines.head();
  while (MovieInstanceList::step(&cursor) != nullptr) ++count;
  auto** snapshot = static_cast<MovieInstance**>(allocMemory(sizeof(MovieInstance*) * (count > 0 ? count : 1)));
  if (snapshot == nullptr) return false;
  cursor = timelines.head();
  for (int32_t i = 0; i < count; ++i) snapshot[i] = MovieInstanceList::step(&cursor);
  // Each step sends its timeline's enter-frame event.
  for (int32_t i = 0; i < count; ++i) {
    if (!timelines.contains(snapshot[i])) continue;
    if (waitsForItsSound(*snapshot[i], synced)) continue;
    snapshot[i]->advanceFrame(1, AdvanceMode::kIfPlaying);
  }
  freeMemory(snapshot);
  return true;
}

bool Player::playFrame() {
  if (!stepTimelines(nullptr)) return false;
  StageView* view = stage();
  if (view == nullptr || !view->hasDisplayList()) return true;
  // What the frame queued late runs before what it queued in order.
  ActionQueue* late = view->actionQueue(StageQueue::kLate);
  ActionQueue* normal = view->actionQueue(StageQueue::kNormal);
  if (late != nullptr && normal != nullptr) normal->prepend(*late);
  runQueuedActions();
  return true;
}
