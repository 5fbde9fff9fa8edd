// The mixer's set-up and the closing of its output device.
#include "sound/AudioMixer.h"

void AudioMixer::init(HostContext* host) {
  m_host = host;
  m_bufferCount = kDefaultBufferCount;
  m_bufferBytes = kDefaultBufferBytes;
  m_deviceOpen = false;
}

void AudioMixer::closeDevice() {
  // No channel can play yet and the device is never opened, so closing only
  // leaves the device closed.
  m_deviceOpen = false;
}
