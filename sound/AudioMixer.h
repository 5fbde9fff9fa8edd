// AudioMixer: the one sound mixer of the process, held by the host runtime
// context. So far only its set-up and the closing of its output device.
#pragma once

#include <cstdint>

#include "runtime/Memory.h"

class HostContext;

class AudioMixer : public EngineObject {
 public:
  // The buffers the mixer cycles through and the bytes of each, until the
  // output device's capabilities say otherwise.
  static constexpr int32_t kDefaultBufferCount = 4;
  static constexpr int32_t kDefaultBufferBytes = 4096;

  AudioMixer() = default;
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Sets the mixer up for the host context, whose lock guards its channels:
  // the default buffer ring, no channels, the device closed.
  void init(HostContext* host);
  // Stops every channel and closes the output device. The host calls it
  // under its lock when it shuts down.
  void closeDevice();

  HostContext* host() const { return m_host; }
  int32_t bufferCount() const { return m_bufferCount; }
  int32_t bufferBytes() const { return m_bufferBytes; }
  bool isDeviceOpen() const { return m_deviceOpen; }

 private:
  HostContext* m_host = nullptr;
  int32_t m_bufferCount = 0;
  int32_t m_bufferBytes = 0;  //!< bytes of one output buffer
  bool m_deviceOpen = false;
};
