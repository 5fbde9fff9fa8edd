// ActionQueue: appending, popping and clearing records.
#include "movie/ActionQueue.h"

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
