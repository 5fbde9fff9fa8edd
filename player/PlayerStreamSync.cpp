// Player: keeping timelines in step with the streaming sounds they play:
// the synced timeline and its catch-up frames, and the timelines that wait
// for their sound.
#include <algorithm>
#include <cstdint>

#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/MovieInstanceList.h"
#include "player/Player.h"
#include "sound/MixerChannel.h"
#include "sound/SoundRates.h"
#include "sound/SoundStreamState.h"

namespace {

// A sound can run ahead of its timeline only as far as its blocks reach,
// and a movie sets how short a block is: a stream of a few samples a block
// would otherwise make one tick step tens of thousands of frames. This is
// several seconds of frames at the usual rates, far more than a sound
// plays ahead of a timeline that is merely slow.
constexpr int32_t kMostStreamFramesPerTick = 256;

// The channel that plays the timeline's streaming sound, while it plays
// and has not reached the stream's end; null otherwise, and for a movie
// that is itself a streaming sound (it keeps its own pace).
MixerChannel* playingStreamChannel(const MovieInstance& timeline) {
  const SoundStreamState* state = timeline.existingSoundStream();
  if (state == nullptr || !state->hasChannel() || state->ended) return nullptr;
  MixerChannel* channel = state->channel();
  if (!channel->isPlaying()) return nullptr;
  const MovieInstance* movie = timeline.definingMovie();
  if (movie != nullptr && (movie->streamFlags() & MovieInstance::kStreamStreamingAudio) != 0) return nullptr;
  return channel;
}

// The stream block the channel plays (one block per movie frame): the
// samples it played, to the nearest block.
int32_t streamBlockPosition(const MixerChannel& channel) {
  const SoundSource* source = channel.source();
  if (source == nullptr || source->sampleCount == 0) return 0;
  const int64_t block = source->sampleCount;
  return static_cast<int32_t>((int64_t{channel.playedFrames()} + block / 2) / block);
}

}  // namespace

Player::StreamSync Player::syncStreamSound(int64_t now) {
  StreamSync sync;
  StageView* view = stage();
  if (!hasSoundOutput() || view == nullptr || !view->hasDisplayList()) return sync;
  MovieInstanceList::Node* cursor = view->displayList().timelines().head();
  MovieInstance* timeline = nullptr;
  MixerChannel* channel = nullptr;
  while ((timeline = MovieInstanceList::step(&cursor)) != nullptr) {
    channel = playingStreamChannel(*timeline);
    if (channel != nullptr) break;
  }
  if (timeline == nullptr) return sync;
  sync.timeline = timeline;
  int64_t frames = int64_t{streamBlockPosition(*channel)} - timeline->currentFrame();
  if (runningVersion() >= 6) {
    // From version 6 a timeline whose ticks come late takes extra frames,
    // as many stream blocks as a frame and a half plus the lateness last.
    m_lateness.addSample(static_cast<int32_t>(std::clamp<int64_t>(now - m_nextFrameTime, INT32_MIN, INT32_MAX)));
    const SoundSource& source = timeline->existingSoundStream()->source;
    frames += m_lateness.catchUpFrames(frameInterval(), soundSamplesToMs(source.sampleCount, source.format));
  }
  sync.frames = static_cast<int32_t>(std::clamp<int64_t>(frames, -1, kMostStreamFramesPerTick));
  return sync;
}

bool Player::waitsForItsSound(MovieInstance& timeline, const MovieInstance* synced) {
  if (&timeline == synced) return false;
  MixerChannel* channel = playingStreamChannel(timeline);
  if (channel == nullptr || !hasSoundOutput()) return false;
  // It moves on once its sound reached its frame, or when its stream has
  // fallen behind for good and lets it go.
  if (streamBlockPosition(*channel) >= timeline.currentFrame()) return false;
  return !timeline.existingSoundStream()->moveOn();
}
