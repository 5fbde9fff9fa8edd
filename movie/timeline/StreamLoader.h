// The receiving end of a host stream: the five callbacks that feed a
// MovieInstance, and the sniffers that tell movies, images and compressed
// audio apart from their first bytes.
#pragma once

#include <cstdint>

class MovieInstance;
class MovieOwner;
struct HostStream;

// The receiver of a connection stream (flag kStreamConnection): the reply
// of a remote call. It is told when the stream ends, or given a message
// when it fails.
class ConnectionListener {
 public:
  virtual void streamEnded(HostStream& stream) = 0;
  // message: the failure text with the stream's HTTP status; it lives for
  // the call only.
  virtual void streamFailed(HostStream& stream, const char* message) = 0;

 protected:
  ~ConnectionListener() = default;
};

// The host side of a stream: asked to close the stream once it has ended.
class StreamCloser {
 public:
  virtual void closeStream(HostStream& stream) = 0;

 protected:
  ~StreamCloser() = default;
};

// The host's stream object as the loader sees it.
struct HostStream {
  MovieInstance* target = nullptr;
  uint32_t flags = 0;      //!< MovieInstance::kStream* bits
  bool done = false;
  int32_t httpStatus = 0;
  ConnectionListener* listener = nullptr;  //!< the connection listener of the stream's object, or null
  StreamCloser* closer = nullptr;          //!< null: nothing to close
};

// The failure message a connection listener gets: two fixed texts around
// the HTTP status. Writes at most size - 1 bytes and a terminator.
void formatConnectionFailure(int32_t httpStatus, char* out, int32_t size);

// The stream announced its length.
void onHostStreamLength(HostStream& stream, int32_t length);
// A chunk arrived. A movie load is activated after every chunk, so that
// the root movie starts as soon as its first frame is in.
void onHostStreamData(HostStream& stream, const uint8_t* bytes, int32_t length);
// The stream completed; the running version (player may be null: 0).
void onStreamDone(MovieOwner* player, HostStream& stream);
// The stream ended; a length never announced becomes what was collected.
void onStreamEnd(MovieOwner* player, HostStream& stream);
// The stream failed.
void onStreamFailed(MovieOwner* player, HostStream& stream);

// ---- Sniffers ----
// More than 2 bytes starting, letter case ignored, with a movie signature.
bool isMovieData(const uint8_t* bytes, int32_t length);
bool isPngData(const uint8_t* bytes, int32_t length);
bool isGifData(const uint8_t* bytes, int32_t length);
// Two compressed-audio frames in a row, or one that ends the data exactly.
bool looksLikeCompressedAudio(const uint8_t* bytes, int32_t length);

// A compressed-audio frame header.
struct AudioFrameHeader {
  int32_t sizeBits = 0;         //!< the whole frame, header included
  int32_t samplesPerFrame = 0;
  int32_t versionClass = 0;     //!< 0 version 1, 1 version 2, 2 version 2.5
  int32_t rateIndex = 0;
  int32_t channelMode = 0;
  int32_t durationMs = 0;
};
// Whether the four bytes start a valid layer-3 frame; fills header when so.
bool parseAudioFrameHeader(const uint8_t* bytes, AudioFrameHeader* header);
