// SoundCompletion: the notice a mixer channel carries to tell its player
// that the sound finished, and the player's queue of such notices.
#pragma once

#include <cstdint>
#include <mutex>

#include "runtime/memory/Memory.h"

// What the sound is to report when its channel is done (the script sound
// object's completion); the script layer derives from it. The channel owns
// the notice until it is reaped, the queue after that, and whoever takes it
// from the queue then.
class SoundCompletion : public EngineObject {
 public:
  SoundCompletion() = default;
  virtual ~SoundCompletion() = default;
  SoundCompletion(const SoundCompletion&) = delete;
  SoundCompletion& operator=(const SoundCompletion&) = delete;

 private:
  friend class SoundCompletionQueue;
  SoundCompletion* m_next = nullptr;  //!< the queue's list
};

// The notices of reaped channels, in the order they were reaped. The mixer
// appends under its own lock, perhaps from the sound output's thread, and
// the player takes them on its own thread, so the queue has a lock of its
// own. Linking needs no memory, so a notice is never lost for the lack of it.
class SoundCompletionQueue {
 public:
  SoundCompletionQueue() = default;
  // Notices nobody took are deleted.
  ~SoundCompletionQueue();
  SoundCompletionQueue(const SoundCompletionQueue&) = delete;
  SoundCompletionQueue& operator=(const SoundCompletionQueue&) = delete;

  // Takes the notice (null: nothing) and puts it last.
  void append(SoundCompletion* completion);
  // The oldest notice, now the caller's; null when there is none.
  [[nodiscard]] SoundCompletion* takeFirst();
  int32_t count();

 private:
  std::mutex m_lock;
  SoundCompletion* m_head = nullptr;
  SoundCompletion* m_tail = nullptr;
  int32_t m_count = 0;
};
