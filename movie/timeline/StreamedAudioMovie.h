// StreamedAudioMovie: streamed compressed-audio bytes cut into frames and
// written as the next part of a streaming-sound movie.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"
#include "runtime/values/ByteRing.h"

class MovieWriter;

// The state a streaming-audio load keeps between chunks, in fixed memory:
// a ring of bytes not yet wrapped and the durations of the frames wrapped.
class StreamedAudioMovie : public EngineObject {
 public:
  static constexpr int32_t kRingBytes = 10000;
  // Input is written into the ring in pieces of at most this size.
  static constexpr int32_t kPieceBytes = 5000;
  // A frame longer than this is never wrapped; as many bytes are dropped.
  static constexpr int32_t kMaxFrameBytes = 1050;
  // The trailing record a metadata reader looks for at the end of a sound.
  static constexpr int32_t kTrailerBytes = 128;
  // Offset of the frame rate in the movie's first part: the 8-byte header
  // and the 9-byte frame rectangle come before it.
  static constexpr int32_t kRateOffset = 17;

  StreamedAudioMovie() = default;
  StreamedAudioMovie(const StreamedAudioMovie&) = delete;
  StreamedAudioMovie& operator=(const StreamedAudioMovie&) = delete;

  // False when the ring could not be allocated.
  bool hasStorage() const { return m_ring.capacity() > 0; }

  // What one call of the wrapper produced.
  struct CallTotals {
    int32_t frames = 0;
    double durationMs = 0;
    bool headerWritten = false;  //!< the movie's header came with this call
  };

  // Copies a piece (at most kPieceBytes) into the ring; a piece that does
  // not fit is lost.
  void addPiece(const uint8_t* bytes, int32_t length);
  // The last kTrailerBytes bytes of the ring into out; false while it holds
  // fewer.
  bool copyTrailer(uint8_t* out) const;
  // Wraps every whole frame the ring holds. moreInput: more of this call's
  // input follows, so a frame must be followed by the next frame's header
  // before it is taken. frameCount is the timeline's count, reset to 0 by
  // the movie's first frame and raised by one per frame.
  void takeFrames(MovieWriter& out, int32_t timelineVersion, bool moreInput, CallTotals& totals,
                  int32_t* frameCount);
  // Ends a call: adds its duration and, when the header came with it,
  // patches the frame rate to the whole frames per second wrapped.
  void finishCall(MovieWriter& out, const CallTotals& totals);

  bool headerWritten() const { return m_headerWritten; }
  // When the header was written; -1 once the stream has ended.
  int32_t startTime() const { return m_startTime; }
  void clearStartTime() { m_startTime = -1; }
  double firstFrameDuration() const { return m_firstFrameDuration; }
  double totalDuration() const { return m_totalDuration; }
  const ByteRing& ring() const { return m_ring; }

 private:
  void writeMovieStart(MovieWriter& out, int32_t timelineVersion, int32_t format, int32_t samplesPerFrame);

  ByteRing m_ring{kRingBytes};
  bool m_headerWritten = false;
  int32_t m_startTime = 0;           //!< milliseconds, low 31 bits, when the header was written
  double m_firstFrameDuration = 0;   //!< milliseconds
  double m_totalDuration = 0;        //!< milliseconds of every frame wrapped
  uint8_t m_frame[kMaxFrameBytes] = {};
};
