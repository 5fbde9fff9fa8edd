// StreamRequestQueue: the player's queue of stream requests, in the order
// they were made, drained once a tick.
#pragma once

#include <cstdint>

#include "runtime/memory/GcRoot.h"

class ScriptObject;
class StreamRequest;

// Whether a request for a target object takes the place of a queued one
// for the same object.
enum class SameTargetRule : uint8_t { kAppend, kReplace };

// Head and tail of the queue, and the request the innermost drain is
// handling, kept in a root range: a queued request is reachable until it
// is taken. The owner empties the queue (deleteAll) while the requests'
// collector still lives; requests left at destruction are not touched.
class StreamRequestQueue {
 public:
  StreamRequestQueue();
  ~StreamRequestQueue() = default;
  StreamRequestQueue(const StreamRequestQueue&) = delete;
  StreamRequestQueue& operator=(const StreamRequestQueue&) = delete;

  // Takes the request and puts it last. With kReplace, a request that has
  // a target object instead takes the place of the first queued request
  // for the same object, which is deleted.
  void add(StreamRequest* request, SameTargetRule rule);
  // The oldest request, now the caller's (it leaves the queue); null when
  // the queue is empty.
  [[nodiscard]] StreamRequest* takeFirst();
  // The request a drain is handling, recorded so that a drain run from
  // inside it continues after it.
  StreamRequest* current() const { return m_links.current; }
  void setCurrent(StreamRequest* request) { m_links.current = request; }
  bool isEmpty() const { return m_links.head == nullptr; }
  int32_t count() const;
  // The requests in queue order, for inspection.
  StreamRequest* first() const { return m_links.head; }
  static StreamRequest* next(const StreamRequest& request);
  // Deletes every queued request.
  void deleteAll();

 private:
  struct Links {
    StreamRequest* head = nullptr;
    StreamRequest* tail = nullptr;
    StreamRequest* current = nullptr;
  };
  Links m_links;
  GcRoot m_root;
};
