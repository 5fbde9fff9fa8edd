// ActionQueue: a first-in first-out list of action records, which can be
// closed for good, with the operations that move and purge the records of
// a movie that goes away.
#pragma once

#include <cstdint>

#include "runtime/interpreter/ActionRecord.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"

class MovieInstance;

// Whether clearMovie leaves a movie's own load and unload handlers queued.
enum class KeepHandlers : uint8_t { kNo, kYes };
// Whether moveMovieRecords leaves the head record where it is (it may be
// the one that runs).
enum class KeepHead : uint8_t { kNo, kYes };
// Tells whether a record is one of the movie's own load or unload
// handlers. The clip-event list answers that for plain code; without one,
// the handler-method records (special ids 0 and 2) are the only ones.
using HandlerRecordTest = bool (*)(const ActionRecord& record, const MovieInstance& movie);

// The queue owns its heap records (an embedded record is only unlinked,
// see ActionRecord::Storage). A closed queue refuses every record from then
// on (an abort closes the stage's queues for the life of the stage).
//
// Records are collected objects linked through collected fields. A queue
// inside a collected object (a call frame's) is scanned with it; any other
// queue (the stage's, a movie's held queues, a frame's own queue on the
// engine heap) registers its two links as a root range, so its records stay
// reachable wherever it lives. A queue that goes with its dying holder
// leaves its records, which die in the same sweep, to the collector.
class ActionQueue : public EngineObject {
 public:
  ActionQueue();
  ~ActionQueue() { clear(); }
  ActionQueue(const ActionQueue&) = delete;
  ActionQueue& operator=(const ActionQueue&) = delete;

  // Special ids of the load and unload handler methods.
  static constexpr int32_t kLoadHandlerId = 0;
  static constexpr int32_t kUnloadHandlerId = 2;

  // Takes the record at the tail; false when the queue is closed or the
  // record is null (a refused heap record is deleted). The movie layer
  // makes records from producers' requests (enqueueAction).
  [[nodiscard]] bool append(ActionRecord* record);
  // Puts every record of other in front of this queue's own, in their
  // order, and empties other.
  void prepend(ActionQueue& other);
  // Purges every record that targets the movie: it stays linked, without
  // code, target, special id or context, and is skipped when reached. With
  // kYes, the movie's own load and unload handlers (see HandlerRecordTest;
  // null: the default test) are left alone. Returns the last answer of
  // that test (false when it never ran).
  bool clearMovie(const MovieInstance* movie, KeepHandlers keep, HandlerRecordTest test = nullptr);
  // Purges every record whose code lies in [begin, end): the buffer that
  // holds it is about to go.
  void clearCodeIn(const uint8_t* begin, const uint8_t* end);
  // Unlinks every record that targets the movie and appends it to
  // destination, in order; with kYes the head record stays.
  void moveMovieRecords(const MovieInstance* movie, ActionQueue& destination, KeepHead keepHead);
  // The default HandlerRecordTest: the handler-method records of ids 0 and 2.
  static bool isHandlerMethodRecord(const ActionRecord& record, const MovieInstance& movie);
  ActionRecord* front() const { return m_head.get(); }
  bool isEmpty() const { return m_head == nullptr; }
  int32_t count() const { return m_count; }
  // Removes the head record (deleting a heap record).
  void popFront();
  // Removes every record (deleting the heap records).
  void clear();
  // Removes every record and refuses records from now on.
  void close() {
    clear();
    m_closed = true;
  }
  bool isClosed() const { return m_closed; }

 private:
  // m_head and m_tail stay side by side: they are the root range.
  GcField<ActionRecord> m_head;
  GcField<ActionRecord> m_tail;
  int32_t m_count = 0;
  bool m_closed = false;
  GcRoot m_root;  //!< registered only outside collected memory
};
