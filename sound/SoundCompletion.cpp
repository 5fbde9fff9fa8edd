// SoundCompletion: the queue of the notices of finished sounds.
#include "sound/SoundCompletion.h"

// Keeps a first-in, first-out list linked through the notices themselves, with head, tail and
// count changed together under m_lock; destruction drains it through takeFirst.
SoundCompletionQueue::~SoundCompletionQueue() {
  while (SoundCompletion* completion = takeFirst()) delete completion;
}

void SoundCompletionQueue::append(SoundCompletion* completion) {
  if (completion == nullptr) return;
  std::lock_guard<std::mutex> guard(m_lock);
  completion->m_next = nullptr;
  if (m_tail != nullptr) {
    m_tail->m_next = completion;
  } else {
    m_head = completion;
  }
  m_tail = completion;
  ++m_count;
}

SoundCompletion* SoundCompletionQueue::takeFirst() {
  std::lock_guard<std::mutex> guard(m_lock);
  SoundCompletion* completion = m_head;
  if (completion == nullptr) return nullptr;
  m_head = completion->m_next;
  // Without this, the tail would still point at the notice just handed out, and the next append
  // would link to it while m_head stayed null.
  if (m_head == nullptr) m_tail = nullptr;
  completion->m_next = nullptr;
  --m_count;
  return completion;
}

int32_t SoundCompletionQueue::count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_count;
}
