// MovieInstance: loaded images and sounds wrapped as movies and fed to the loader.
#include "movie/timeline/MovieInstance.h"

#include "movie/format/MovieWriter.h"
#include "movie/timeline/StreamLoaderTargets.h"
#include "movie/timeline/StreamedAudioMovie.h"
#include "movie/timeline/SyntheticMovie.h"
#include "runtime/values/Numeric.h"

void MovieInstance::offerSoundMetadata(const uint8_t* bytes, int32_t length, SoundMetadataKind kind) {
  LoadTargetHooks* hooks = loadTargetHooks();
  if (hooks != nullptr) hooks->offerSoundMetadata(*this, bytes, length, kind);
}

void MovieInstance::wrapImageAsMovie(const uint8_t* bytes, int32_t length, MediaType type) {
  if (bytes == nullptr || length <= 0 || !m_isMovie) return;
  {
    MovieWriter writer;
    // An image that does not decode writes nothing and shows nothing.
    if (type == MediaType::kCompleteAudio) {
      writeCompleteAudioMovie(writer, bytes, length, formatVersion());
    } else {
      (void)writeImageMovie(writer, bytes, length, type, formatVersion());
    }
    // A movie that memory cut short is fed as it is: the reader stops
    // where it breaks.
    if (writer.length() > 0) receiveData(writer.data(), writer.length());
  }
  offerSoundMetadata(bytes, length, SoundMetadataKind::kWhole);
}

void MovieInstance::wrapAudioAsMovie(const uint8_t* bytes, int32_t length) {
  // A load whose data is for a target (variables, an object) has no movie
  // to make of a sound: its bytes would reach the target as a movie's.
  if (bytes == nullptr || length <= 0 || !m_isMovie || !loadsMovie()) return;
  if (m_streamedAudio == nullptr) {
    m_streamedAudio = new StreamedAudioMovie();
    if (m_streamedAudio != nullptr && !m_streamedAudio->hasStorage()) {
      delete m_streamedAudio;
      m_streamedAudio = nullptr;
    }
    if (m_streamedAudio == nullptr) return;
  }
  LoadTargetHooks* hooks = loadTargetHooks();
  offerSoundMetadata(bytes, length, SoundMetadataKind::kLeading);
  // The listener's script may have ended the load.
  if (m_streamedAudio == nullptr) return;

  MovieWriter writer;
  StreamedAudioMovie::CallTotals totals;
  for (int32_t at = 0; at < length; at += StreamedAudioMovie::kPieceBytes) {
    const int32_t remaining = length - at;
    const int32_t piece = remaining < StreamedAudioMovie::kPieceBytes ? remaining : StreamedAudioMovie::kPieceBytes;
    m_streamedAudio->addPiece(bytes + at, piece);
    uint8_t trailer[StreamedAudioMovie::kTrailerBytes];
    if (hooks != nullptr && m_streamedAudio->copyTrailer(trailer)) {
      offerSoundMetadata(trailer, StreamedAudioMovie::kTrailerBytes, SoundMetadataKind::kTrailing);
      if (m_streamedAudio == nullptr) return;
    }
    m_streamedAudio->takeFrames(writer, formatVersion(), at + piece < length, totals, &m_frameCount);
  }
  m_streamedAudio->finishCall(writer, totals);
  if (totals.frames > 0) m_frameInterval = roundToInt(totals.durationMs / totals.frames);
  if (writer.length() > 0) receiveData(writer.data(), writer.length());
}
