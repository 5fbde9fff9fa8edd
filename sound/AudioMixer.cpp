// AudioMixer: the channel list, the start rule, the stops and the reaping.
#include "sound/AudioMixer.h"

#include "runtime/text/CText.h"
#include "sound/MixerChannel.h"
#include "sound/SoundCompletion.h"

AudioMixer::~AudioMixer() { stopAll(); }

void AudioMixer::init(HostContext* host) {
  m_host = host;
  m_bufferCount = kDefaultBufferCount;
  m_bufferBytes = kDefaultBufferBytes;
  m_deviceOpen = false;
}

void AudioMixer::closeDevice() {
  stopAll();
  // No output device exists yet, so nothing was opened; closing leaves the
  // mixer silent with its device closed.
  m_deviceOpen = false;
}

bool AudioMixer::startChannel(MixerChannel* channel, int32_t priority) {
  if (channel == nullptr || channel->m_mixer != nullptr || channel->m_stopped) return false;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  int32_t active = 0;
  int32_t low = 0;
  for (const MixerChannel* c = m_channels; c != nullptr; c = c->m_next) {
    if (c->m_stopped) continue;
    ++active;
    if (c->m_priority <= kLowPriorityVersion) ++low;
  }
  if (active >= kMaxActiveChannels) return false;
  if (priority <= kLowPriorityVersion && low >= kMaxLowPriorityChannels) return false;
  reapStoppedChannels();
  channel->m_priority = priority;
  channel->retain();
  channel->m_mixer = this;
  channel->m_next = nullptr;
  MixerChannel** tail = &m_channels;
  while (*tail != nullptr) tail = &(*tail)->m_next;
  *tail = channel;
  return true;
}

void AudioMixer::stopAll() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (MixerChannel* c = m_channels; c != nullptr; c = c->m_next) c->m_stopped = true;
  reapStoppedChannels();
}

void AudioMixer::stopMovieSounds(const MovieInstance* movie, const char* name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (MixerChannel* c = m_channels; c != nullptr; c = c->m_next) {
    if (c->m_movie != movie) continue;
    if (name != nullptr && (c->m_exportName == nullptr || !equalsNoCase(c->m_exportName, name))) continue;
    c->m_stopped = true;
  }
  reapStoppedChannels();
}

void AudioMixer::stopSound(const SoundSource* source) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (MixerChannel* c = m_channels; c != nullptr; c = c->m_next) {
    if (c->m_source == source) c->m_stopped = true;
  }
  reapStoppedChannels();
}

bool AudioMixer::isPlaying(const SoundSource* source) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (const MixerChannel* c = m_channels; c != nullptr; c = c->m_next) {
    if (c->m_source == source && !c->m_stopped) return true;
  }
  return false;
}

void AudioMixer::reapStoppedChannels() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The stopped channels are unlinked first and released after, so a
  // release that deletes a channel never touches the list being walked.
  MixerChannel* reaped = nullptr;
  MixerChannel** link = &m_channels;
  while (*link != nullptr) {
    MixerChannel* c = *link;
    if (!c->m_stopped) {
      link = &c->m_next;
      continue;
    }
    *link = c->m_next;
    c->m_mixer = nullptr;
    // The player hears that the sound is done; the notice is its now.
    if (c->m_completion != nullptr) {
      c->m_completionQueue->append(c->m_completion);
      c->m_completion = nullptr;
    }
    c->m_next = reaped;
    reaped = c;
  }
  while (reaped != nullptr) {
    MixerChannel* c = reaped;
    reaped = c->m_next;
    c->m_next = nullptr;
    c->release();
  }
}

int32_t AudioMixer::channelCount() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  int32_t count = 0;
  for (const MixerChannel* c = m_channels; c != nullptr; c = c->m_next) ++count;
  return count;
}
