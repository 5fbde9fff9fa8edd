// StreamLoaderTargets: where a load hands its data when it is not this
// timeline's movie: the media wrapper for images and sounds, the finishing
// of object, variable and policy-file loads, and the host's package object.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

class MovieInstance;

// The image type a completed media load is wrapped as (0 for a complete
// sound).
enum class MediaType : uint8_t {
  kCompleteAudio = 0,
  kJpeg = 1,
  kPng = 2,
  kGif = 3,
};

// What part of a sound the load's metadata reader is offered.
enum class SoundMetadataKind : uint8_t {
  kLeading = 2,   // bytes from the start of a sound, where a leading tag sits
  kWhole = 3,     // the complete sound
  kTrailing = 4,  // the last 128 bytes, where a trailing record sits
};

// The steps of a load that other parts of the player take. A player sets
// its hooks in its run state (PlayerRunState::setLoadTargetHooks); without
// them the loader only collects these bytes and lets them go.
class LoadTargetHooks {
 public:
  // A completed image or sound: the collected bytes become a one-frame
  // movie of the timeline. The bytes stay the loader's.
  virtual void wrapMedia(MovieInstance& movie, MediaType type, const uint8_t* bytes, int32_t length) = 0;
  // Streaming audio: bytes that arrived so far (the loader lets go of them).
  virtual void wrapStreamingAudio(MovieInstance& movie, const uint8_t* bytes, int32_t length) = 0;
  // A chunk of a load streamed to its target object (the object's stream
  // handler takes it with movie.expectedLength()); a last call without
  // bytes (null, 0) ends the stream. Other non-movie loads collect their
  // data in the movie itself.
  virtual void receiveTargetData(MovieInstance& movie, const uint8_t* bytes, int32_t length) = 0;
  // Bytes of a loaded sound for the metadata reader of the load's listener,
  // when that listener still resolves; loads without one ignore them. The
  // call may run script, which may end the load.
  virtual void offerSoundMetadata(MovieInstance& movie, const uint8_t* bytes, int32_t length, SoundMetadataKind kind) {
    (void)movie;
    (void)bytes;
    (void)length;
    (void)kind;
  }

 protected:
  ~LoadTargetHooks() = default;
};

// The host's pending package object, fed by a package download. The loader
// sets its counts and hands it the collected bytes when the stream is done.
class PackageDownload : public EngineObject {
 public:
  PackageDownload() = default;
  ~PackageDownload() { freeMemory(m_data); }
  PackageDownload(const PackageDownload&) = delete;
  PackageDownload& operator=(const PackageDownload&) = delete;

  int32_t receivedCount() const { return m_receivedCount; }
  void setReceivedCount(int32_t count) { m_receivedCount = count; }
  int32_t expectedLength() const { return m_expectedLength; }
  void setExpectedLength(int32_t length) { m_expectedLength = length; }
  const uint8_t* data() const { return m_data; }
  int32_t dataLength() const { return m_dataLength; }
  // Takes an allocMemory block of length bytes; an earlier one is freed.
  void takeData(uint8_t* data, int32_t length) {
    freeMemory(m_data);
    m_data = data;
    m_dataLength = length;
  }

 private:
  int32_t m_receivedCount = 0;
  int32_t m_expectedLength = -1;
  uint8_t* m_data = nullptr;  //!< owned, allocMemory
  int32_t m_dataLength = 0;
};
