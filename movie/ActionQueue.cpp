// ActionQueue: appending, popping and clearing records, enqueue with its
// acceptance rules, and moving and purging a movie's records.
#include "movie/ActionQueue.h"

#include "movie/MovieInstance.h"
#include "movie/Player.h"
#include "net/SecurityContext.h"
#include "runtime/ScriptObject.h"

namespace {

// A queue owns its heap records; an embedded one belongs to its container.
void discardRecord(ActionRecord* record) {
  if (!record->isEmbedded()) delete record;
}

}  // namespace

bool ActionQueue::append(ActionRecord* record) {
  if (record == nullptr) return false;
  if (m_closed) {
    discardRecord(record);
    return false;
  }
  record->m_next = nullptr;
  if (m_tail != nullptr) {
    m_tail->m_next = record;
  } else {
    m_head = record;
  }
  m_tail = record;
  m_count += 1;
  return true;
}

void ActionQueue::popFront() {
  ActionRecord* record = m_head;
  if (record == nullptr) return;
  m_head = record->m_next;
  if (m_head == nullptr) m_tail = nullptr;
  m_count -= 1;
  record->m_next = nullptr;
  discardRecord(record);
}

void ActionQueue::clear() {
  while (m_head != nullptr) popFront();
}

// ---------------------------------------------------------------------------
// Enqueue

bool ActionQueue::enqueue(Player* player, const ActionRequest& request) {
  if (m_closed) return false;
  MovieInstance* target = request.target;
  if (target != nullptr && request.specialId != ActionRecord::kNoSpecialId) {
    // Handler methods by event name are a version 6 feature.
    if (target->definingMovie()->version() < 6) return false;
  }
  SecurityContext* context = request.context;
  if (context == nullptr) {
    if (target == nullptr || request.targetObject == nullptr) return false;
    context = request.targetObject->securityContext();
    if (context == nullptr) return false;
  }
  // The player's own start-up code runs under built-in contexts; an action
  // queued under one while a movie of version 7 or later of the same domain
  // runs takes that movie's context instead.
  bool builtIn = request.builtInContext;
  if (builtIn && player != nullptr) {
    SecurityContext* current = player->currentSecurityContext();
    if (current != nullptr && current->movieVersion() >= 7 && SecurityContext::sameOwner(current, context)) {
      context = current;
      builtIn = false;
    }
  }
  auto* record = new ActionRecord();
  if (record == nullptr) return false;
  record->setCode(request.code, request.available, request.limit);
  record->setTarget(target);
  if (request.targetObject != nullptr) record->setTargetObject(request.targetObject);
  record->setSpecialId(request.specialId);
  record->setSecurityContext(context);
  record->setBuiltInContext(builtIn);
  if (target != nullptr) record->setVersion(target->definingMovie()->version());
  return append(record);
}

// ---------------------------------------------------------------------------
// Moving and purging

void ActionQueue::prepend(ActionQueue& other) {
  if (&other == this || other.m_head == nullptr) return;
  other.m_tail->m_next = m_head;
  if (m_head == nullptr) m_tail = other.m_tail;
  m_head = other.m_head;
  m_count += other.m_count;
  other.m_head = nullptr;
  other.m_tail = nullptr;
  other.m_count = 0;
}

bool ActionQueue::isHandlerMethodRecord(const ActionRecord& record, const MovieInstance& movie) {
  (void)movie;
  return record.specialId() == kLoadHandlerId || record.specialId() == kUnloadHandlerId;
}

bool ActionQueue::clearMovie(const MovieInstance* movie, KeepHandlers keep, HandlerRecordTest test) {
  if (movie == nullptr) return false;
  if (test == nullptr) test = &isHandlerMethodRecord;
  bool answer = false;
  for (ActionRecord* record = m_head; record != nullptr; record = record->m_next) {
    if (record->target() != movie) continue;
    if (keep == KeepHandlers::kYes) {
      answer = test(*record, *movie);
      if (answer) continue;
    }
    record->purge();
  }
  return answer;
}

void ActionQueue::moveMovieRecords(const MovieInstance* movie, ActionQueue& destination, KeepHead keepHead) {
  if (movie == nullptr || &destination == this) return;
  ActionRecord* previous = nullptr;
  ActionRecord* record = m_head;
  if (keepHead == KeepHead::kYes && record != nullptr) {
    previous = record;
    record = record->m_next;
  }
  while (record != nullptr) {
    ActionRecord* next = record->m_next;
    if (record->target() != movie) {
      previous = record;
      record = next;
      continue;
    }
    if (previous != nullptr) {
      previous->m_next = next;
    } else {
      m_head = next;
    }
    if (m_tail == record) m_tail = previous;
    m_count -= 1;
    record->m_next = nullptr;
    // A closed destination refuses the record, which then goes.
    (void)destination.append(record);
    record = next;
  }
}
