// StreamRequestQueue: appending, replacing and taking queued requests.
#include "movie/host/StreamRequestQueue.h"

#include "movie/host/StreamRequest.h"

// Keeps requests as a singly linked list threaded through their m_next, with the links in one root
// range so that the collector reaches the queue from here. add links a request in and takeFirst
// unlinks the head; head and tail are null together when the queue is empty.
StreamRequestQueue::StreamRequestQueue() { m_root.setRange(&m_links, sizeof(m_links)); }

void StreamRequestQueue::add(StreamRequest* request, SameTargetRule rule) {
  if (request == nullptr) return;
  request->m_next = nullptr;
  if (rule == SameTargetRule::kReplace && request->targetObject() != nullptr) {
    StreamRequest* previous = nullptr;
    for (StreamRequest* queued = m_links.head; queued != nullptr; queued = queued->m_next.get()) {
      if (queued->targetObject() != request->targetObject()) {
        previous = queued;
        continue;
      }
      // The new request R inherits the old one's place: with A, B, C queued and B matched, the
      // order becomes A, R, C.
      request->m_next = queued->m_next.get();
      if (previous != nullptr) {
        previous->m_next = request;
      } else {
        m_links.head = request;
      }
      // Without this the tail would still name the request deleted next.
      if (m_links.tail == queued) m_links.tail = request;
      delete queued;
      return;
    }
  }
  if (m_links.tail != nullptr) {
    m_links.tail->m_next = request;
  } else {
    m_links.head = request;
  }
  m_links.tail = request;
}

StreamRequest* StreamRequestQueue::takeFirst() {
  StreamRequest* request = m_links.head;
  if (request == nullptr) return nullptr;
  m_links.head = request->m_next.get();
  if (m_links.head == nullptr) m_links.tail = nullptr;
  // A taken request must not lead back into the queue.
  request->m_next = nullptr;
  return request;
}

int32_t StreamRequestQueue::count() const {
  int32_t count = 0;
  for (StreamRequest* request = m_links.head; request != nullptr; request = request->m_next.get()) ++count;
  return count;
}

StreamRequest* StreamRequestQueue::next(const StreamRequest& request) { return request.m_next.get(); }

void StreamRequestQueue::deleteAll() {
  while (StreamRequest* request = takeFirst()) delete request;
}
