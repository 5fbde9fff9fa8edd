// SoundStreamState: a timeline's streaming-sound record: the stream head's
// format, the channel that plays the stream, and the stream's mode.
#pragma once

#include <cstdint>

#include "runtime/Memory.h"

class MixerChannel;

// Made by a timeline on first use and owned by it. While a channel is
// attached, the timeline's start-sound and stream-block tags are not acted
// on: the attached channel plays the timeline's sound.
class SoundStreamState : public EngineObject {
 public:
  SoundStreamState() = default;
  // Stops and lets go of the attached channel.
  ~SoundStreamState();
  SoundStreamState(const SoundStreamState&) = delete;
  SoundStreamState& operator=(const SoundStreamState&) = delete;

  MixerChannel* channel() const { return m_channel; }
  bool hasChannel() const { return m_channel != nullptr; }
  // Takes a reference on the channel; an attached one is stopped and
  // released first.
  void attachChannel(MixerChannel* channel);
  // Stops the attached channel, releases it, and resets the stream's state.
  void stop();
  // Back to the state of a stream that has not started.
  void resetMode() {
    m_mode = 0;
    m_moveOn = false;
  }

  int32_t mode() const { return m_mode; }
  void setMode(int32_t mode) { m_mode = mode; }
  // The stream has fallen behind the timeline, which moves on without it.
  bool moveOn() const { return m_moveOn; }
  void setMoveOn(bool moveOn) { m_moveOn = moveOn; }

 private:
  MixerChannel* m_channel = nullptr;  //!< one reference held
  int32_t m_mode = 0;                 //!< 0 not started
  bool m_moveOn = false;
};
