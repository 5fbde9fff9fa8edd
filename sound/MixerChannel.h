// MixerChannel: one channel of the mixer; so far the state a timeline's
// streaming sound reads and the stop that a timeline asks for.
#pragma once

#include <cstdint>

#include "runtime/Memory.h"

class MovieInstance;

// A counted channel: whoever holds it (the mixer's channel list, a
// timeline's streaming-sound state, the caller setting it up) holds one
// reference, and the last release deletes it. Stopping only marks it; the
// mixer reaps stopped channels.
class MixerChannel : public EngineObject {
 public:
  // A channel with one reference, held by the caller, for the owner timeline.
  [[nodiscard]] static MixerChannel* create(MovieInstance* owner);
  MixerChannel(const MixerChannel&) = delete;
  MixerChannel& operator=(const MixerChannel&) = delete;

  void retain() { ++m_references; }
  // Drops one reference; the last deletes the channel.
  void release();
  int32_t references() const { return m_references; }

  MovieInstance* owner() const { return m_owner; }
  bool isPlaying() const { return m_playing; }
  void setPlaying() { m_playing = !m_stopped; }
  // Marks the channel stopped: it plays nothing more.
  void stop() {
    m_stopped = true;
    m_playing = false;
  }
  bool isStopped() const { return m_stopped; }

 private:
  explicit MixerChannel(MovieInstance* owner) : m_owner(owner) {}
  ~MixerChannel() = default;

  MovieInstance* m_owner;  //!< not owned
  int32_t m_references = 1;
  bool m_playing = false;
  bool m_stopped = false;
};
