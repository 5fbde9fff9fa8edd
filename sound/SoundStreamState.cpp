// SoundStreamState: attaching, stopping and releasing a timeline's stream channel.
#include "sound/SoundStreamState.h"

#include "sound/MixerChannel.h"

// Holds one channel reference and clears or replaces m_channel before stopping and releasing the
// old channel, on destruction too.
SoundStreamState::~SoundStreamState() { stop(); }

void SoundStreamState::attachChannel(MixerChannel* channel) {
  // Going on with the same channel would stop the one being attached.
  if (channel == m_channel) return;
  if (channel != nullptr) channel->retain();
  MixerChannel* previous = m_channel;
  m_channel = channel;
  if (previous != nullptr) {
    previous->stop();
    previous->release();
  }
}

void SoundStreamState::stop() {
  MixerChannel* channel = m_channel;
  m_channel = nullptr;
  if (channel != nullptr) {
    channel->stop();
    channel->release();
  }
  resetMode();
}
