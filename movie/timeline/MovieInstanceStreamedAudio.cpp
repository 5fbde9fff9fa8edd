// MovieInstance: the streaming-sound movie a streamed sound becomes: its
// parts collected in a growing buffer, counted as they arrive, and closed
// by an end tag when the stream ends.
#include <cstring>

#include "movie/format/MovieWriter.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamedAudioMovie.h"
#include "movie/timeline/SyntheticMovie.h"

namespace {

// The buffer is first sized at the stream's expected length times 3 / 2.
// The movie adds 12 bytes of tags to every frame, and a frame has 48 bytes
// or more, so the frames take at most 5 / 4 of the stream; the rest covers
// the opening and the zero block before the first frame for any stream
// past a few kilobytes, and the buffer is seldom copied.
constexpr int64_t kPresizeNumerator = 3;
constexpr int64_t kPresizeDenominator = 2;
// Room added past what a growing buffer must hold, so that a run of small
// parts does not copy the buffer each time.
constexpr int32_t kGrowthSlack = 2049;

}  // namespace

void MovieInstance::receiveStreamedAudioMovie(const uint8_t* bytes, int32_t length) {
  if (m_loadState == kLoadNoMemory) return;
  if (m_securityContext == nullptr) giveMediaContext(0);
  if (m_data == nullptr && m_expectedLength > 0) {
    const int64_t presize = static_cast<int64_t>(m_expectedLength) * kPresizeNumerator / kPresizeDenominator;
    // A length too large to pre-size for is grown into part by part.
    if (presize >= length && presize < INT32_MAX && !growStreamedAudioBuffer(presize)) {
      m_loadState = kLoadNoMemory;
      return;
    }
  }
  const int64_t needed = static_cast<int64_t>(m_bytesReceived) + length;
  if (m_data == nullptr || needed > m_targetDataCapacity) {
    if (!growStreamedAudioBuffer(needed + kGrowthSlack)) {
      // The timeline stops where its tags do; nothing more is taken.
      m_loadState = kLoadNoMemory;
      return;
    }
  }
  std::memcpy(m_data + m_bytesReceived, bytes, static_cast<size_t>(length));
  m_bytesReceived += length;
  m_data[m_bytesReceived] = 0;
  parseHeaderAndCountFrames();
}

// The new buffer holds what came so far; the timeline's reader moves to it
// at the tag it stands at (the first buffer: after the 8-byte header).
bool MovieInstance::growStreamedAudioBuffer(int64_t capacity) {
  if (capacity >= INT32_MAX) return false;
  uint8_t* larger = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(capacity) + 1));
  if (larger == nullptr) return false;
  const bool first = m_data == nullptr;
  if (!first && m_bytesReceived > 0) std::memcpy(larger, m_data, static_cast<size_t>(m_bytesReceived));
  larger[first ? 0 : m_bytesReceived] = 0;
  // The buffer is never shared while it grows (a share needs every byte
  // in) and holds no script code; its readers (the timeline's reader, a
  // stream channel's feeder) keep offsets, so nothing points into it.
  freeMemory(m_data);
  m_data = larger;
  m_targetDataCapacity = static_cast<int32_t>(capacity);
  if (first) {
    m_bytesReceived = 0;
    m_dataLength = kStreamedMovieLength;
  }
  const int32_t position = first ? kHeaderBytes : m_reader.position();
  m_reader.attach(m_data, m_targetDataCapacity, position, version(), m_targetDataCapacity);
  return true;
}

// The end tag goes through the receive path like every part; the movie is
// then complete, so every frame that came can be played to that tag.
void MovieInstance::closeStreamedAudioMovie() {
  if (m_streamedAudio == nullptr || !m_streamedAudio->headerWritten() || isLoadedCompletely()) return;
  {
    MovieWriter writer;
    writer.openTag(0, TagForm::kShort);
    writer.closeTag();
    if (writer.length() > 0) receiveData(writer.data(), writer.length());
  }
  if (m_loadState != 0 || m_data == nullptr) return;
  m_dataLength = m_bytesReceived;
  parseHeaderAndCountFrames();
}
