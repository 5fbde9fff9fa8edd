// MovieInstance: the control tags that are not placements: init actions,
// tab positions, video frames and event sounds.
#include "movie/timeline/MovieInstance.h"

#include "movie/display/ChildList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/host/MovieOwner.h"
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"

namespace {

// Samples a second of the in point a script gives in seconds; the mixer
// counts every sound's positions at this rate.
constexpr double kInPointSamplesPerSecond = 44100.0;

}  // namespace

// A sprite's init actions run once per movie, before the frame actions of
// the frame that brings them, on the timeline whose tag this is; the
// definition is marked so that a second block for it is not queued.
// Silent replays queue them too: a forward seek passes frames whose init
// actions have not run yet.
void MovieInstance::queueInitActions(int32_t bodyStart, int32_t tagEnd) {
  MovieReader body(m_reader.data(), tagEnd, bodyStart, m_reader.version(), tagEnd);
  body.setTagEnd(tagEnd);
  const uint16_t id = body.readU16();
  if (body.hasError()) return;
  DefinitionRecord* sprite = findDefinition(id);
  if (sprite == nullptr || (sprite->flags & DefinitionRecord::kInitActionsQueued) != 0) return;
  sprite->flags |= DefinitionRecord::kInitActionsQueued;
  if (m_stage != nullptr) {
    const int32_t start = body.position();
    m_stage->queueInitActions(m_reader.data() + start, tagEnd - start, this);
  }
}

void MovieInstance::setTabIndexTag(int32_t bodyStart, int32_t tagEnd) {
  if (m_displayNode == nullptr) return;
  MovieReader body(m_reader.data(), tagEnd, bodyStart, m_reader.version(), tagEnd);
  body.setTagEnd(tagEnd);
  const int32_t depth = body.readU16();
  const int32_t index = body.readU16();
  if (body.hasError()) return;
  DisplayNode* child = ChildList::childAtDepth(*m_displayNode, depth);
  if (child != nullptr) child->setTabPosition(index);
}

// The frame's data stays in the movie data; the stream's slot for it is
// the frame number modulo the stream's frame count, so a stream of n
// frames keeps its last n.
void MovieInstance::storeVideoFrame(int32_t bodyStart, int32_t tagEnd) {
  MovieReader body(m_reader.data(), tagEnd, bodyStart, m_reader.version(), tagEnd);
  body.setTagEnd(tagEnd);
  const uint16_t id = body.readU16();
  const uint16_t frame = body.readU16();
  if (body.hasError()) return;
  DefinitionRecord* stream = findDefinition(id);
  if (stream == nullptr || stream->kind != DefinitionKind::kVideoStream) return;
  VideoStreamContents& video = stream->video;
  if (video.frameCount == 0 || video.frameData == nullptr || video.frameLength == nullptr) return;
  const int32_t slot = frame % video.frameCount;
  video.frameData[slot] = m_reader.data() + body.position();
  video.frameLength[slot] = tagEnd - body.position();
}

void MovieInstance::startEventSound(MovieReader* tag, int32_t soundId, double offsetSeconds, int32_t loops) {
  if (soundId < 0) {
    if (tag == nullptr) return;
    soundId = tag->readU16();
    if (tag->hasError()) return;
  }
  const DefinitionRecord* sound = findDefinition(static_cast<uint16_t>(soundId));
  if (sound == nullptr || sound->kind != DefinitionKind::kSound || m_definingMovie->soundsOff()) return;
  AudioMixer* audio = mixer();
  if (audio == nullptr) return;
  MixerChannel* channel = MixerChannel::create(this);
  if (channel == nullptr) return;
  channel->setSound(&sound->sound, sound->exportName);
  SoundInfo& playback = channel->playback();
  if (tag != nullptr) {
    tag->readSoundInfo(&playback);
  } else {
    if (offsetSeconds > 0) playback.inPoint = static_cast<uint32_t>(offsetSeconds * kInPointSamplesPerSecond);
    if (loops > 0) playback.loopCount = static_cast<uint32_t>(loops);
  }
  const int32_t version = m_player != nullptr ? m_player->runningVersion() : m_definingMovie->version();
  // A refused channel is only the caller's; the release below deletes it.
  (void)audio->startChannel(channel, version);
  channel->release();
}
