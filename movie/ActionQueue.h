// ActionQueue: a first-in first-out list of action records, which can be closed for good.
#pragma once

#include <cstdint>

#include "movie/ActionRecord.h"
#include "runtime/Memory.h"

// The queue owns its heap records (an embedded record is only unlinked,
// see ActionRecord::Storage). A closed queue refuses every record from then
// on (an abort closes the stage's queues for the life of the stage).
class ActionQueue : public EngineObject {
 public:
  ActionQueue() = default;
  ~ActionQueue() { clear(); }
  ActionQueue(const ActionQueue&) = delete;
  ActionQueue& operator=(const ActionQueue&) = delete;

  // Takes the record at the tail; false when the queue is closed or the
  // record is null (a refused heap record is deleted).
  [[nodiscard]] bool append(ActionRecord* record);
  ActionRecord* front() const { return m_head; }
  bool isEmpty() const { return m_head == nullptr; }
  int32_t count() const { return m_count; }
  // Removes the head record (deleting a heap record).
  void popFront();
  // Deletes every record.
  void clear();
  // Deletes every record and refuses records from now on.
  void close() {
    clear();
    m_closed = true;
  }
  bool isClosed() const { return m_closed; }

 private:
  ActionRecord* m_head = nullptr;
  ActionRecord* m_tail = nullptr;
  int32_t m_count = 0;
  bool m_closed = false;
};
