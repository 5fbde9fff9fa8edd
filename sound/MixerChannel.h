// MixerChannel: one channel of the mixer: what it plays, who started it,
// its link in the mixer's list and its counted references.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"
#include "sound/SoundInfo.h"
#include "sound/SoundSource.h"

class AudioMixer;
class MovieInstance;
class SoundCompletion;
class SoundCompletionQueue;

// A counted channel: whoever holds it (the mixer's list while it is linked,
// a timeline's streaming-sound state, the caller setting it up) holds one
// reference, and the last release deletes it. Stopping marks it; the mixer
// unlinks stopped channels when it reaps them.
class MixerChannel : public EngineObject {
 public:
  // A channel with one reference, held by the caller, started by movie (the
  // timeline whose sounds it counts among); null when memory fails.
  [[nodiscard]] static MixerChannel* create(MovieInstance* movie);
  MixerChannel(const MixerChannel&) = delete;
  MixerChannel& operator=(const MixerChannel&) = delete;

  void retain() { ++m_references; }
  // Drops one reference; the last deletes the channel.
  void release();
  int32_t references() const { return m_references; }

  // The timeline that started the channel.
  MovieInstance* owner() const { return m_movie; }
  // What the channel plays: the head of a sound definition (or of a
  // timeline's stream) and the definition's export name, or null. Both
  // belong to the definition's movie, which stops its channels before they go.
  void setSound(const SoundSource* source, const char* exportName) {
    m_source = source;
    m_exportName = exportName;
  }
  const SoundSource* source() const { return m_source; }
  const char* exportName() const { return m_exportName; }
  // The timeline whose streaming sound the channel plays, or null for an
  // event sound.
  MovieInstance* streamTimeline() const { return m_streamTimeline; }
  void setStreamTimeline(MovieInstance* timeline) { m_streamTimeline = timeline; }
  // Frames of the stream already behind the channel when it starts.
  int32_t playedFrames() const { return m_playedFrames; }
  void setPlayedFrames(int32_t frames) { m_playedFrames = frames; }
  // The notice the channel gives when it is reaped: the channel takes the
  // completion (an earlier one is deleted) and, when reaped, appends it to
  // queue (its player's); a channel deleted unreaped deletes it. A null
  // queue keeps no notice.
  void setCompletion(SoundCompletion* completion, SoundCompletionQueue* queue);
  bool hasCompletion() const { return m_completion != nullptr; }

  // The out point of a channel whose sound plays to its end.
  static constexpr uint32_t kNoOutPoint = 0x7FFFFFFF;
  // How an event sound plays: its in and out points, loops and envelope,
  // as its start-sound record or the script that started it set them.
  SoundInfo& playback() { return m_playback; }
  const SoundInfo& playback() const { return m_playback; }

  // The movie version the starter passed (see AudioMixer::startChannel).
  int32_t priority() const { return m_priority; }

  // Linked into a mixer's list and not stopped.
  bool isPlaying() const { return m_mixer != nullptr && !m_stopped; }
  // Marks the channel stopped and reaps its mixer; an unlinked channel is
  // only marked.
  void stop();
  bool isStopped() const { return m_stopped; }
  AudioMixer* mixer() const { return m_mixer; }

 private:
  friend class AudioMixer;
  explicit MixerChannel(MovieInstance* movie) : m_movie(movie) { m_playback.outPoint = kNoOutPoint; }
  ~MixerChannel();

  AudioMixer* m_mixer = nullptr;  //!< while linked; the mixer then holds a reference
  MixerChannel* m_next = nullptr;  //!< the mixer's list
  MovieInstance* m_movie;          //!< not owned
  MovieInstance* m_streamTimeline = nullptr;  //!< not owned
  const SoundSource* m_source = nullptr;      //!< not owned
  const char* m_exportName = nullptr;         //!< not owned
  SoundCompletion* m_completion = nullptr;    //!< owned until reaped
  SoundCompletionQueue* m_completionQueue = nullptr;  //!< not owned
  SoundInfo m_playback;
  int32_t m_references = 1;
  int32_t m_playedFrames = 0;
  int32_t m_priority = 0;
  bool m_stopped = false;
};
