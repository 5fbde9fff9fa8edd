// ActionQueue: appending, popping and clearing records, and moving and
// purging a movie's records.
#include "runtime/interpreter/ActionQueue.h"

#include "runtime/memory/Collector.h"

namespace {

// A queue owns its heap records; an embedded one belongs to its container.
void discardRecord(ActionRecord* record) {
  if (!record->isEmbedded()) delete record;
}

// The running sweep finalises the record (or the object that embeds it).
bool isDyingInSweep(const ActionRecord* record) {
  Collector* collector = Collector::owning(record);
  return collector != nullptr && collector->isCollecting() && collector->isDyingInSweep(record);
}

}  // namespace

ActionQueue::ActionQueue() {
  static_assert(sizeof(GcField<ActionRecord>) == sizeof(void*));
  if (Collector::owning(this) == nullptr) m_root.setRange(&m_head, 2 * sizeof(void*));
}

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
  ActionRecord* record = m_head.get();
  if (record == nullptr) return;
  m_head = record->m_next.get();
  if (m_head == nullptr) m_tail = nullptr;
  m_count -= 1;
  record->m_next = nullptr;
  discardRecord(record);
}

void ActionQueue::clear() {
  // A dying head means the queue's holder is dying too (a live queue keeps
  // its records reachable), and with it every record of the queue, which
  // the sweep finalises: the links are dropped without reading them.
  if (m_head != nullptr && isDyingInSweep(m_head.get())) {
    m_head = nullptr;
    m_tail = nullptr;
    m_count = 0;
    return;
  }
  while (m_head != nullptr) popFront();
}

// ---------------------------------------------------------------------------
// Moving and purging

void ActionQueue::prepend(ActionQueue& other) {
  if (&other == this || other.m_head == nullptr) return;
  other.m_tail->m_next = m_head.get();
  if (m_head == nullptr) m_tail = other.m_tail.get();
  m_head = other.m_head.get();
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
  for (ActionRecord* record = m_head.get(); record != nullptr; record = record->m_next.get()) {
    if (record->target() != movie) continue;
    if (keep == KeepHandlers::kYes) {
      answer = test(*record, *movie);
      if (answer) continue;
    }
    record->purge();
  }
  return answer;
}

void ActionQueue::clearCodeIn(const uint8_t* begin, const uint8_t* end) {
  for (ActionRecord* record = m_head.get(); record != nullptr; record = record->m_next.get()) {
    if (record->code() != nullptr && record->code() >= begin && record->code() < end) record->purge();
  }
}

void ActionQueue::moveMovieRecords(const MovieInstance* movie, ActionQueue& destination, KeepHead keepHead) {
  if (movie == nullptr || &destination == this) return;
  ActionRecord* previous = nullptr;
  ActionRecord* record = m_head.get();
  if (keepHead == KeepHead::kYes && record != nullptr) {
    previous = record;
    record = record->m_next.get();
  }
  while (record != nullptr) {
    ActionRecord* next = record->m_next.get();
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
