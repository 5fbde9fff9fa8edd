// The host stream callbacks, the sniffers, the routing of arriving data and
// the load targets.
#include "movie/timeline/StreamLoader.h"

#include <cstring>

#include "movie/host/HostContextTexts.h"
#include "movie/format/Inflater.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/host/MovieOwner.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoaderTargets.h"
#include "net/SecurityContext.h"
#include "net/SecurityManager.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// The movie signatures, compared without letter case. The third is
// recognised as a movie but refused by the header check, which accepts the
// first two only.
constexpr char kMovieSignatures[3][4] = {"PMV", "ZMV", "LMV"};
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr char kGifSignatures[2][7] = {"GIF87a", "GIF89a"};
// Sound files may open with a metadata block under this marker; such data
// is left to the audio-metadata reader, not taken as bare frames.
constexpr char kAudioMetadataMarker[4] = "ID3";

// Changes ASCII letters only and does not depend on the locale.
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// Reads length bytes from both sides without a check, so the caller must have made sure they
// exist.
bool startsWithNoCase(const uint8_t* bytes, const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (upper(bytes[i]) != upper(static_cast<uint8_t>(text[i]))) return false;
  }
  return true;
}

// ---- Compressed-audio frame headers (layer 3) ----
constexpr int32_t kBitratesVersion1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
// In kilobits per second, used for versions 2 and 2.5 alike. The zeros at both ends are never
// used, because the header check refuses indexes 0 and 15.
constexpr int32_t kBitratesVersion2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
// In hertz: the row is versionClass, the column rateIndex. A rate index of 3 has no column and is
// refused before the lookup.
constexpr int32_t kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

}  // namespace

bool isMovieData(const uint8_t* bytes, int32_t length) {
  // Three bytes are compared below. A first chunk of one or two bytes therefore names no movie and
  // is collected until more arrives.
  if (length <= 2) return false;
  for (const char* signature : kMovieSignatures) {
    if (startsWithNoCase(bytes, signature, 3)) return true;
  }
  return false;
}

bool isPngData(const uint8_t* bytes, int32_t length) {
  return length >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0;
}

bool isGifData(const uint8_t* bytes, int32_t length) {
  if (length < 6) return false;
  for (const char* signature : kGifSignatures) {
    // Six bytes are compared; the seventh in each entry is the string's terminator.
    if (std::memcmp(bytes, signature, 6) == 0) return true;
  }
  return false;
}

// The caller must provide four readable bytes. For FF FB 90 00 the version bits are 3, the layer
// bits 1, the bitrate index 9 (128) and the rate index 0 (44100), which gives a frame of 417 bytes
// lasting 26 ms. On failure header is left untouched.
bool parseAudioFrameHeader(const uint8_t* bytes, AudioFrameHeader* header) {
  // A frame starts with eleven set bits: the whole first byte and the top three bits of the
  // second.
  if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
  const int32_t versionBits = (bytes[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  const int32_t layerBits = (bytes[1] >> 1) & 3;    // 1: layer 3
  const int32_t bitrateIndex = bytes[2] >> 4;
  const int32_t rateIndex = (bytes[2] >> 2) & 3;
  // Besides the reserved version and other layers, this refuses indexes for which the tables hold
  // no usable value, so the size below is never worked out from a zero bitrate.
  if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
  const int32_t versionClass = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
  const int32_t kbps = versionClass == 0 ? kBitratesVersion1[bitrateIndex] : kBitratesVersion2[bitrateIndex];
  const int32_t sampleRate = kSampleRates[versionClass][rateIndex];
  const int32_t padding = (bytes[2] >> 1) & 1;
  const int32_t samples = versionClass == 0 ? 1152 : 576;
  // samples / 8 is 144 or 72 and divides evenly; the division by the sample rate rounds down. 144
  // * 128 * 1000 / 44100 gives 417, and a set padding bit makes it 418.
  const int32_t bytesPerFrame = (samples / 8) * kbps * 1000 / sampleRate + padding;
  header->sizeBits = bytesPerFrame * 8;
  header->samplesPerFrame = samples;
  header->versionClass = versionClass;
  header->rateIndex = rateIndex;
  header->channelMode = bytes[3] >> 6;
  header->durationMs = samples * 1000 / sampleRate;
  return true;
}

// A single header match can occur by chance in other data, so a candidate counts only if a second
// header follows where its size says, or if it ends exactly with the data. The scan tries every
// offset, so leading bytes that are no frame are stepped over.
bool looksLikeCompressedAudio(const uint8_t* bytes, int32_t length) {
  if (length <= 3 || startsWithNoCase(bytes, kAudioMetadataMarker, 3)) return false;
  for (int32_t offset = 0; length - offset > 3; ++offset) {
    AudioFrameHeader header;
    if (!parseAudioFrameHeader(bytes + offset, &header)) continue;
    // Kept in a local because the second parse below writes into the same header.
    const int32_t size = header.sizeBits / 8;
    const int32_t remaining = length - offset;
    if (size == remaining) return true;
    // The next header must be present in full: after a 417-byte frame, 421 remaining bytes are
    // enough to test it and 420 are not.
    if (remaining >= size + 4 && parseAudioFrameHeader(bytes + offset + size, &header)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Host stream callbacks

void onHostStreamLength(HostStream& stream, int32_t length) {
  // The target is null once finishLoad has reported that the loader was deleted; callbacks that
  // still come in must then do nothing.
  if (stream.target == nullptr) return;
  stream.target->setExpectedLength(length);
  stream.target->setBytesTotalProperty(length);
  stream.target->setStreamFlags(stream.flags);
}

void onHostStreamData(HostStream& stream, const uint8_t* bytes, int32_t length) {
  MovieInstance* movie = stream.target;
  if (movie == nullptr || bytes == nullptr || length <= 0) return;
  movie->receiveStreamData(bytes, length);
  // Once a chunk has named a movie, the chunks after it go straight to the
  // movie path, which activates nothing: without this the root would not
  // start, nor a clip get its load event, before the stream completes, and
  // a movie whose first chunk was longer than two bytes would never start.
  // Activating again after the root started, or after a clip's load
  // event, changes nothing.
  if (movie->loadKind() == MovieInstance::kKindMovie) movie->activateLoaded();
}

namespace {

// A null player counts as version 0, so the done and failed callbacks can pass theirs on
// unchecked.
int32_t runningVersion(MovieOwner* player) { return player != nullptr ? player->runningVersion() : 0; }

bool isConnectionStream(const HostStream& stream) {
  return (stream.flags & MovieInstance::kStreamConnection) != 0 && stream.listener != nullptr;
}

// Appends text at *used, keeping room for the terminator.
void appendText(char* out, int32_t size, int32_t* used, const char* text) {
  while (*text != 0 && *used < size - 1) out[(*used)++] = *text++;
}

}  // namespace

void formatConnectionFailure(int32_t httpStatus, char* out, int32_t size) {
  if (out == nullptr || size <= 0) return;
  // Ten digits and a sign hold every 32-bit status.
  char digits[12];
  int32_t count = 0;
  // Widened before the sign is changed, because -2147483648 has no positive counterpart in 32
  // bits.
  int64_t value = httpStatus;
  const bool negative = value < 0;
  if (negative) value = -value;
  // Digits come out last first, so 503 is stored as 3, 0, 5 and copied back in reverse below.
  // Testing at the end makes a status of 0 print one digit.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char status[13];
  int32_t length = 0;
  if (negative) status[length++] = '-';
  while (count > 0) status[length++] = digits[--count];
  status[length] = 0;
  int32_t used = 0;
  appendText(out, size, &used, kConnectionFailedText);
  appendText(out, size, &used, status);
  appendText(out, size, &used, kConnectionFailedSuffix);
  // appendText stops at size - 1, so the terminator fits even when the text was cut short.
  out[used] = 0;
}

void onStreamDone(MovieOwner* player, HostStream& stream) {
  MovieInstance* movie = stream.target;
  // The collected data is delivered before finishLoad reports the load as finished. A connection
  // stream skips this step.
  if (movie != nullptr && (stream.flags & MovieInstance::kStreamConnection) == 0) movie->completeStreamData();
  // Set before finishLoad, so a failure reported for this stream afterwards is ignored by
  // onStreamFailed.
  stream.done = true;
  if (movie != nullptr && movie->finishLoad(true, runningVersion(player)) == MovieInstance::LoadEnd::kLoaderDeleted) {
    // The movie no longer exists here. Dropping the pointer keeps later callbacks on this stream
    // from using it.
    stream.target = nullptr;
  }
}

void onStreamEnd(MovieOwner*, HostStream& stream) {
  MovieInstance* movie = stream.target;
  // A length that was never announced is made up from what arrived: the bytes in the sniff buffer
  // if it holds some, else the count the movie path received. It goes through the usual length
  // callback, so the load target's property is updated too.
  if (movie != nullptr && movie->expectedLength() <= 0) {
    const int32_t collected = movie->sniffLength() > 0 ? movie->sniffLength() : movie->bytesReceived();
    onHostStreamLength(stream, collected);
  }
  if (isConnectionStream(stream)) stream.listener->streamEnded(stream);
  // Comes last, after the listener was told; the stream is not touched here once the closer has
  // had it.
  if (stream.closer != nullptr) stream.closer->closeStream(stream);
}

void onStreamFailed(MovieOwner* player, HostStream& stream) {
  // A stream that completed or already failed is reported only once.
  if (stream.done) return;
  if (isConnectionStream(stream)) {
    // The two texts and a status of at most eleven characters.
    char message[128];
    formatConnectionFailure(stream.httpStatus, message, static_cast<int32_t>(sizeof message));
    // The message lies on this function's stack, so a listener that needs it later must copy it.
    stream.listener->streamFailed(stream, message);
  }
  stream.done = true;
  if (stream.target != nullptr &&
      stream.target->finishLoad(false, runningVersion(player)) == MovieInstance::LoadEnd::kLoaderDeleted) {
    stream.target = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Load targets

bool MovieInstance::setLoadTarget(ScriptValue target) {
  // Stays null for a target that is not a string, which clears an older path below.
  char* path = nullptr;
  if (target.isString()) {
    // The text is copied: the string itself lives in collected memory,
    // which this record is not traced through.
    if (m_player == nullptr) return false;
    path = m_player->valueToCString(target);
    // An empty path names no target and is refused like a failed conversion.
    if (path == nullptr || path[0] == 0) {
      freeMemory(path);
      return false;
    }
    // A target is held either as a path or as a value: with a path, the stored value is undefined.
    target = ScriptValue::undefined();
  } else if (!target.isUndefined() && !target.isObject() && target.typeCode() != ValueType::kInteger) {
    return false;
  }
  // The old target is replaced only after the new one has passed every check, so a call that
  // returns false leaves the previous target in place.
  freeMemory(m_loadTargetPath.text);
  m_loadTargetPath.text = path;
  m_loadTarget.assign(target);
  return true;
}

void MovieInstance::setExpectedLength(int32_t length) {
  m_expectedLength = length;
  if (m_packageDownload != nullptr) m_packageDownload->setExpectedLength(length);
}

void MovieInstance::setBytesTotalProperty(int32_t length) {
  // Only a target held as an object gets the property; one given as a path or an integer is
  // skipped.
  if (!m_loadTarget.isObject()) return;
  ScriptObject* object = static_cast<ScriptObject*>(m_loadTarget.countedObject());
  MovieOwner* owner = MovieOwner::of(object->scriptContext());
  if (owner == nullptr) return;
  // A property that memory could not hold is not set; the load goes on.
  (void)object->putByCString(kBytesTotalPropertyName, owner->numberValue(length < 0 ? 0 : length),
                             kBytesTotalPropertyFlags);
}

// Null without a stage or when none are set, so callers test the result before use.
LoadTargetHooks* MovieInstance::loadTargetHooks() const {
  return m_stage != nullptr ? m_stage->runState().loadTargetHooks() : nullptr;
}

// Loaded images and sounds run under the context of loaded data from
// their URL, keeping the version of the context the movie had.
void MovieInstance::giveMediaContext(int32_t version) {
  SecurityManager* manager = m_stage != nullptr ? m_stage->runState().securityManager() : nullptr;
  if (manager == nullptr) return;
  SecurityContext* context = manager->contextForDataUrl(m_url, version);
  // Without memory the movie keeps the context it had.
  if (context != nullptr) m_securityContext = context;
}

// ---------------------------------------------------------------------------
// Arrival and sniffing

void MovieInstance::receiveStreamData(const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return;
  // Counts every byte that arrives, including those dropped further down.
  m_totalReceived += length;
  // Decided on the first chunk only. Once a sniff buffer exists, a later chunk that happens to
  // begin like a movie must not be taken for one; sniffKind judges the collected bytes from the
  // start instead. An object as load target makes the data a movie load whatever its first bytes
  // are.
  if (m_sniffBuffer == nullptr && m_loadKind == kKindUnknown &&
      (isMovieData(bytes, length) || m_loadTarget.isObject())) {
    m_loadKind = kKindMovie;
  }
  if (m_loadKind == kKindMovie || m_streamToObject || m_policyLoad) {
    // A stream asked for as audio does not play a movie: its bytes are dropped.
    if ((m_streamFlags & (kStreamStreamingAudio | kStreamCompleteAudio)) != 0) return;
    receiveData(bytes, length);
    return;
  }
  appendToSniffBuffer(bytes, length);
  // Repeated on each chunk until a kind is found. If the first chunk is "PM" and the next starts
  // with "V", the buffer then holds the whole signature.
  if (m_loadKind == kKindUnknown) sniffKind();
  if (m_packageDownload != nullptr) m_packageDownload->setReceivedCount(m_sniffLength);
  if (m_loadKind == kKindStreamingAudio && m_sniffLength > 0) {
    LoadTargetHooks* hooks = loadTargetHooks();
    if (hooks != nullptr) hooks->wrapStreamingAudio(*this, m_sniffBuffer, m_sniffLength);
    // Streaming audio is handed on chunk by chunk. Resetting the length, but not the buffer, lets
    // the next chunk reuse the same memory.
    m_sniffLength = 0;
  }
  activateLoaded();
}

void MovieInstance::appendToSniffBuffer(const uint8_t* bytes, int32_t length) {
  if (m_sniffBuffer == nullptr) {
    // The announced length is reserved at once when it exceeds the first chunk: with 10000
    // announced and 1460 received, 10000 bytes are allocated and later chunks need no copying.
    // Streaming audio is emptied after each chunk, so it only gets room for one.
    const bool unknownFirst = m_expectedLength < 0 || (m_streamFlags & kStreamStreamingAudio) != 0 ||
                              length >= m_expectedLength;
    m_sniffCapacity = unknownFirst ? length : m_expectedLength;
    m_sniffBuffer = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(m_sniffCapacity)));
    if (m_sniffBuffer == nullptr) {
      m_sniffCapacity = 0;
      return;
    }
  }
  // Added in 64 bits, since the sum of two 32-bit lengths could overflow.
  if (static_cast<int64_t>(m_sniffLength) + length > m_sniffCapacity) {
    // Grows by the chunk or by a fifth of what is held, whichever is larger, so many small chunks
    // don't each cause a copy. With 10000 bytes held and 500 arriving, the new capacity is 12000;
    // with 3000 arriving it is 13000.
    const int32_t growth = length > m_sniffLength / 5 ? length : m_sniffLength / 5;
    const int64_t wanted = static_cast<int64_t>(m_sniffLength) + growth;
    // The chunk is dropped when the size would not fit, or when memory runs out below; the bytes
    // collected so far stay intact.
    if (wanted > INT32_MAX) return;
    uint8_t* larger = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(wanted)));
    if (larger == nullptr) return;
    std::memcpy(larger, m_sniffBuffer, static_cast<size_t>(m_sniffLength));
    freeMemory(m_sniffBuffer);
    m_sniffBuffer = larger;
    m_sniffCapacity = static_cast<int32_t>(wanted);
  }
  std::memcpy(m_sniffBuffer + m_sniffLength, bytes, static_cast<size_t>(length));
  m_sniffLength += length;
}

// Tests the whole sniff buffer while the kind is unknown.
void MovieInstance::sniffKind() {
  const uint8_t* bytes = m_sniffBuffer;
  const int32_t length = m_sniffLength;
  if (bytes == nullptr) return;
  const bool audio = (m_streamFlags & (kStreamStreamingAudio | kStreamCompleteAudio)) != 0;
  // The movie test comes before the others, so movie data is recognised even on a package
  // download.
  if (isMovieData(bytes, length)) {
    m_loadKind = kKindMovie;
    if (!audio) {
      // Passes on everything collected so far, not just the newest chunk. The buffer may be freed
      // only after this, because bytes points into it.
      receiveData(bytes, length);
      activateLoaded();
      freeSniffBuffer();
    }
    return;
  }
  // JPEG is accepted for every movie version, while PNG and GIF below need version 8 or later.
  if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    m_loadKind = kKindJpeg;
  } else if (version() >= 8 && isPngData(bytes, length)) {
    m_loadKind = kKindPng;
  } else if (version() >= 8 && isGifData(bytes, length)) {
    m_loadKind = kKindGif;
  } else if (m_packageDownload != nullptr) {
    // A package has no signature test here: with a download waiting, whatever is not a movie or an
    // image is taken as its data.
    m_loadKind = kKindPackage;
  } else if (audio && looksLikeCompressedAudio(bytes, length)) {
    m_loadKind = (m_streamFlags & kStreamStreamingAudio) != 0 ? kKindStreamingAudio : kKindCompleteAudio;
  }
  // The kinds are separate bits, so one mask tests them together. Packages and data still unknown
  // keep the context they have.
  constexpr int32_t kMediaKinds = kKindJpeg | kKindCompleteAudio | kKindStreamingAudio | kKindPng | kKindGif;
  if ((m_loadKind & kMediaKinds) != 0) {
    // Read before giveMediaContext replaces the context it comes from.
    const int32_t contextVersion = m_securityContext != nullptr ? m_securityContext->movieVersion() : 0;
    giveMediaContext(contextVersion);
  }
}

void MovieInstance::completeStreamData() {
  // Data that was never recognised gets a context too, with version 0 instead of the one the movie
  // had.
  if (m_loadKind == kKindUnknown) giveMediaContext(0);
  LoadTargetHooks* hooks = loadTargetHooks();
  switch (m_loadKind) {
    case kKindJpeg:
    case kKindCompleteAudio:
    case kKindPng:
    case kKindGif: {
      const MediaType type = m_loadKind == kKindJpeg  ? MediaType::kJpeg
                             : m_loadKind == kKindPng ? MediaType::kPng
                             : m_loadKind == kKindGif ? MediaType::kGif
                                                      : MediaType::kCompleteAudio;
      // Images and complete audio are wrapped only here, because the hook needs the whole data.
      // Without hooks or a buffer nothing is wrapped, but the activation below still runs.
      if (hooks != nullptr && m_sniffBuffer != nullptr) hooks->wrapMedia(*this, type, m_sniffBuffer, m_sniffLength);
      activateLoaded();
      break;
    }
    // The sound itself was passed on as it arrived, so only the activation is left.
    case kKindStreamingAudio:
      activateLoaded();
      break;
    default:
      if ((m_streamFlags & (kStreamStreamingAudio | kStreamCompleteAudio)) != 0) {
        // Audio that never showed a frame is dropped.
      } else if (m_packageDownload != nullptr) {
        m_packageDownload->takeData(m_sniffBuffer, m_sniffLength);
        // The download now holds the buffer; clearing the pointer keeps freeSniffBuffer below from
        // releasing it.
        m_sniffBuffer = nullptr;
      } else if (m_sniffLength > 0) {
        // Bytes that matched no kind are still offered to the movie path once the stream is
        // complete. A movie recognised earlier normally has nothing left in the buffer and skips
        // this.
        receiveData(m_sniffBuffer, m_sniffLength);
        activateLoaded();
      }
      break;
  }
  freeSniffBuffer();
}

