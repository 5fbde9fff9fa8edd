// AudioMixer: the one sound mixer of the process, held by the host runtime
// context: its buffer ring, its list of channels and the rule that admits
// new ones, and the stops that movies and scripts ask for.
#pragma once

#include <cstdint>
#include <mutex>

#include "runtime/memory/Memory.h"

class HostContext;
class MixerChannel;
class MovieInstance;
struct SoundSource;

class AudioMixer : public EngineObject {
 public:
  // The buffers the mixer cycles through and the bytes of each, until the
  // output device's capabilities say otherwise.
  static constexpr int32_t kDefaultBufferCount = 4;
  static constexpr int32_t kDefaultBufferBytes = 4096;
  // Channels that may play at once.
  static constexpr int32_t kMaxActiveChannels = 32;
  // Sounds of movies up to kLowPriorityVersion share this many channels
  // among themselves: older movies were made for a mixer of that size.
  static constexpr int32_t kMaxLowPriorityChannels = 8;
  static constexpr int32_t kLowPriorityVersion = 7;

  AudioMixer() = default;
  // The channels still linked are stopped and reaped.
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Sets the mixer up for the host context: the default buffer ring, no
  // channels, the device closed.
  void init(HostContext* host);
  // Stops and reaps every channel and closes the output device. The host
  // calls it under the mixer's lock when it shuts down.
  void closeDevice();

  // Admits a channel: refused (false) when kMaxActiveChannels play, or when
  // the priority (the movie version in force) is kLowPriorityVersion or
  // less and kMaxLowPriorityChannels such channels play. An admitted
  // channel is appended to the list and the mixer takes a reference; the
  // caller keeps its own and releases it afterwards.
  [[nodiscard]] bool startChannel(MixerChannel* channel, int32_t priority);
  // Marks every channel stopped and reaps them: every movie falls silent.
  void stopAll();
  // Stops the channels that movie started; with a name, only those whose
  // sound's export name equals it without regard to case (a channel
  // without a name never matches one).
  void stopMovieSounds(const MovieInstance* movie, const char* name);
  // Stops every channel that plays the sound.
  void stopSound(const SoundSource* source);
  // An unstopped channel plays the sound.
  bool isPlaying(const SoundSource* source);
  // Unlinks the stopped channels and drops the mixer's reference on each;
  // a reaped channel's completion notice goes to its player's queue.
  void reapStoppedChannels();

  // Channels linked, stopped or not.
  int32_t channelCount();
  // The mixer's lock: it guards the channel list.
  std::recursive_mutex& lock() { return m_lock; }

  HostContext* host() const { return m_host; }
  int32_t bufferCount() const { return m_bufferCount; }
  int32_t bufferBytes() const { return m_bufferBytes; }
  bool isDeviceOpen() const { return m_deviceOpen; }

 private:
  HostContext* m_host = nullptr;
  MixerChannel* m_channels = nullptr;  //!< list in start order; one reference each
  std::recursive_mutex m_lock;
  int32_t m_bufferCount = 0;
  int32_t m_bufferBytes = 0;  //!< bytes of one output buffer
  bool m_deviceOpen = false;
};
