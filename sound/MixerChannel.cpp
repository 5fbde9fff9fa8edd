// MixerChannel: making, stopping and releasing counted channels.
#include "sound/MixerChannel.h"

#include <cassert>

#include "sound/AudioMixer.h"
#include "sound/SoundCompletion.h"

MixerChannel* MixerChannel::create(MovieInstance* movie) { return new MixerChannel(movie); }

MixerChannel::~MixerChannel() {
  // The mixer holds a reference while the channel is linked, so the last
  // release always comes after the channel was reaped.
  assert(m_mixer == nullptr);
  delete m_completion;
}

void MixerChannel::setCompletion(SoundCompletion* completion, SoundCompletionQueue* queue) {
  delete m_completion;
  m_completion = queue != nullptr ? completion : nullptr;
  m_completionQueue = queue;
  if (queue == nullptr) delete completion;
}

void MixerChannel::release() {
  assert(m_references > 0);
  if (--m_references == 0) delete this;
}

void MixerChannel::stop() {
  m_stopped = true;
  if (m_mixer != nullptr) m_mixer->reapStoppedChannels();
}
