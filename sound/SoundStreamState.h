// SoundStreamState: a timeline's streaming-sound record: the stream head's
// formats, the channel that plays the stream, and where its feeder stands.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"
#include "sound/SoundSource.h"

class MixerChannel;

// Made by a timeline on first use and owned by it. While a channel is
// attached, the timeline's start-sound and stream-block tags are not acted
// on: the attached channel plays the timeline's sound.
class SoundStreamState : public EngineObject {
 public:
  // The playback format before a stream head says otherwise: rate index 2,
  // 16-bit, stereo.
  static constexpr uint8_t kDefaultPlaybackFormat = 11;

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

  // ---- The stream head and the feeder's place ----
  // The head's first byte.
  uint8_t playbackFormat = kDefaultPlaybackFormat;
  // The stream as a sound: format, frames per block (sampleCount), the
  // current block (data, dataLength) and the compressed codec's leading
  // skip (seekSamples).
  SoundSource source;
  // The stream waits for enough loaded frames before it plays.
  bool waitingForData = false;
  // The feeder read the timeline's end tag.
  bool ended = false;
  // The timeline frame the feeder has reached.
  int32_t frameCounter = 0;
  // Where the feeder reads its next tag in the timeline's data.
  int32_t readPosition = 0;

 private:
  MixerChannel* m_channel = nullptr;  //!< one reference held
  int32_t m_mode = 0;                 //!< 0 not started
  bool m_moveOn = false;
};
