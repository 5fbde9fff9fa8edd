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
//
// A movie that goes away purges its records from every queue, and a tree
// of thousands of clips goes one clip at a time, each with records queued
// behind thousands of others. So that this is not quadratic, a long queue
// counts its records by target (a purge for a movie without records reads
// none), and every walk starts past the purged records at its front. A
// record knows its queue and reports the changes to its target or to its
// purged state, so the counts are exact wherever a record is changed.
class ActionQueue : public EngineObject {
 public:
  ActionQueue();
  ~ActionQueue();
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
  // The queued records that target the movie (purged records have none).
  int32_t countFor(const MovieInstance* movie) const;
  // Records read by the purges and moves since the queue was made: what
  // the counts and the skipped front save shows here.
  int64_t recordsRead() const { return m_recordsRead; }

  // Queues up to this long keep no counts: a walk of them is cheaper.
  static constexpr int32_t kCountedLength = 16;

 private:
  friend class ActionRecord;
  // Open addressing with linear probing; a key without records leaves.
  // first, when set, is the earliest of the target's records: a purge of
  // the target starts there. It is cleared when that record leaves the
  // target, or when a record takes the target from an unknown place.
  struct TargetCount {
    const MovieInstance* target;
    int32_t count;
    ActionRecord* first;
  };
  struct TargetCounts {
    TargetCount* entries = nullptr;
    uint32_t capacity = 0;  //!< a power of two, or 0 while not counting
    uint32_t used = 0;
  };
  void link(ActionRecord& record);
  void unlink(ActionRecord& record);
  // position tells where the record joins the target: at the tail of
  // the queue (after every record of the target), or elsewhere.
  enum class Position : uint8_t { kLast, kUnknown };
  void addTarget(const MovieInstance* target, ActionRecord& record, Position position);
  void removeTarget(const MovieInstance* target, const ActionRecord& record);
  TargetCount* findTarget(const MovieInstance* target) const;
  // Counting starts once the queue is long; false when memory failed (the
  // queue then walks until it empties).
  bool startCounting();
  void stopCounting();
  bool isCounting() const { return m_targets.capacity != 0; }
  // The first record a walk must read: every record before it is purged.
  ActionRecord* firstLive() const { return m_firstLive != nullptr ? m_firstLive : m_head.get(); }
  // Moves the start of walks past the purged records that now lead.
  void skipPurgedFront();

  // m_head and m_tail stay side by side: they are the root range.
  GcField<ActionRecord> m_head;
  GcField<ActionRecord> m_tail;
  int32_t m_count = 0;
  bool m_closed = false;
  bool m_countingLost = false;  //!< counting could not start; walks read everything
  // A record of the queue (its list holds it) with only purged records in
  // front of it; null: start at the head.
  ActionRecord* m_firstLive = nullptr;
  TargetCounts m_targets;
  int64_t m_recordsRead = 0;
  GcRoot m_root;  //!< registered only outside collected memory
};
