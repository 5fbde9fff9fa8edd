// MovieInstance: the movie path of a load: the header, the data buffer,
// inflation, the frame header, frame counting and activation.
#include "movie/timeline/MovieInstance.h"

#include <cstring>

#include "movie/script/ClipScriptObject.h"
#include "movie/format/Inflater.h"
#include "movie/host/JobRegistry.h"
#include "movie/host/MovieOwner.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoaderDisplayHooks.h"
#include "movie/timeline/StreamLoaderTargets.h"
#include "net/SecurityContext.h"
#include "net/SecurityManager.h"
#include "net/UrlVariables.h"
#include "runtime/memory/Revision.h"

namespace {

constexpr uint8_t kPlainSignature[3] = {'P', 'M', 'V'};
constexpr uint8_t kCompressedSignature[3] = {'Z', 'M', 'V'};
// The first tag that may hold back the frame header while incomplete.
constexpr int32_t kFileAttributesTag = 69;
constexpr int32_t kShowFrameTag = 1;
// Bytes that must follow the frame rectangle before the header is read:
// rate, count and the first tag's header.
constexpr int32_t kBytesAfterRect = 10;
// The header is read once more than this many bytes are in.
constexpr int32_t kFrameHeaderMinimum = 20;

}  // namespace

void MovieInstance::receiveData(const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return;
  if (!loadsMovie()) {
    // Data for an object, a stream to an object, a policy file or the
    // variables of a path or a level is collected for whoever finishes
    // those loads (LoadFinishData.cpp).
    receiveTargetData(bytes, length);
    return;
  }
  if (m_streamedAudio != nullptr) {
    // A streaming-sound movie declares no real length and grows part by
    // part (MovieInstanceStreamedAudio.cpp).
    receiveStreamedAudioMovie(bytes, length);
    return;
  }
  if (m_loadState != 0) return;
  if (m_dataLength < 0) {
    if (!gatherHeader(&bytes, &length)) return;
    if (!startBuffer()) return;
  }
  storeBody(bytes, length);
  if (!m_headerParsed) {
    if (!examineFrameHeader()) return;
    applySecurity();
    if (m_loadState != 0) return;
    decodeLoadVariables();
  }
  parseHeaderAndCountFrames();
}

// Collects the first 8 bytes across chunks and checks them; false while
// they are incomplete or when the header is refused.
bool MovieInstance::gatherHeader(const uint8_t** bytes, int32_t* length) {
  const int32_t take = *length < kHeaderBytes - m_headerCount ? *length : kHeaderBytes - m_headerCount;
  std::memcpy(m_headerBytes + m_headerCount, *bytes, static_cast<size_t>(take));
  m_headerCount += take;
  *bytes += take;
  *length -= take;
  if (m_headerCount < kHeaderBytes) return false;
  delete m_inflater;
  m_inflater = nullptr;
  const bool plain = std::memcmp(m_headerBytes, kPlainSignature, 3) == 0;
  const bool compressed = std::memcmp(m_headerBytes, kCompressedSignature, 3) == 0;
  const int32_t version = m_headerBytes[3];
  if ((!plain && !compressed) || (version == 0 && isLaterRevision())) {
    m_loadState = kLoadBadHeader;
    return false;
  }
  const int32_t previousVersion = this->version();
  m_version = version;
  m_caseSensitive = version > 6;
  if (isLaterRevision() && version == 8 && isRootMovie()) m_stage->runState().setVersion8Root();
  // Outside any call frame code runs by the root movie's version.
  if (version > 0 && isRootMovie() && m_player != nullptr && m_player == m_stage->player()) {
    m_player->setRootMovieVersion(version);
  }
  reencodeUrl(previousVersion);
  const uint32_t announced = static_cast<uint32_t>(m_headerBytes[4]) | static_cast<uint32_t>(m_headerBytes[5]) << 8 |
                             static_cast<uint32_t>(m_headerBytes[6]) << 16 |
                             static_cast<uint32_t>(m_headerBytes[7]) << 24;
  // A length of 2^31 or more reads as negative and is refused with the
  // lengths below 8.
  const int32_t dataLength = static_cast<int32_t>(announced);
  if (dataLength < kHeaderBytes) {
    m_loadState = kLoadBadHeader;
    return false;
  }
  m_compressed = compressed;
  m_dataLength = dataLength;
  return true;
}

// Makes the data buffer and the inflater and copies the header in.
bool MovieInstance::startBuffer() {
  if (m_compressed) {
    m_inflater = Inflater::create();
    if (m_inflater == nullptr) {
      m_loadState = kLoadNoMemory;
      return false;
    }
  }
  m_data = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(m_dataLength) + 1));
  if (m_data == nullptr) {
    m_loadState = kLoadNoMemory;
    delete m_inflater;
    m_inflater = nullptr;
    return false;
  }
  std::memcpy(m_data, m_headerBytes, kHeaderBytes);
  m_data[m_dataLength] = 0;
  m_bytesReceived = kHeaderBytes;
  m_reader.attach(m_data, m_dataLength, kHeaderBytes, m_version, m_dataLength);
  return true;
}

// Copies or inflates the chunk into the room left; data past the announced
// length is dropped.
void MovieInstance::storeBody(const uint8_t* bytes, int32_t length) {
  const int32_t room = m_dataLength - m_bytesReceived;
  if (length <= 0 || room < 0) return;
  if (!m_compressed) {
    const int32_t take = length < room ? length : room;
    std::memcpy(m_data + m_bytesReceived, bytes, static_cast<size_t>(take));
    m_bytesReceived += take;
    return;
  }
  if (m_inflater == nullptr) return;
  m_bytesReceived += m_inflater->inflateChunk(bytes, length, m_data + m_bytesReceived, room);
  m_data[0] = kPlainSignature[0];
}

// Looks at the frame rectangle and the first tag; false to wait for more.
bool MovieInstance::examineFrameHeader() {
  if (m_bytesReceived < kFrameHeaderWait && m_bytesReceived < m_dataLength) return false;
  MovieReader reader(m_data, m_bytesReceived, kHeaderBytes, m_version, m_dataLength);
  (void)reader.readRect();
  // A whole movie may be shorter than the rectangle and ten more bytes;
  // it is read as it is: no more bytes will come, and waiting for them
  // would never show its frame.
  if (reader.position() > m_bytesReceived - kBytesAfterRect && m_bytesReceived < m_dataLength) return false;
  reader.skipBytes(4);
  const int32_t code = reader.readTagHeader(m_bytesReceived);
  if (code == MovieReader::kTagMalformed) return false;
  if (code == MovieReader::kTagIncomplete) {
    const int32_t waitingCode = static_cast<int32_t>(static_cast<uint32_t>(reader.tagCode()) >> 6);
    return waitingCode != kFileAttributesTag;
  }
  if (code == kFileAttributesTag && reader.tagEnd() - reader.position() >= 4) m_fileFlags = reader.readU32Unchecked();
  return true;
}

void MovieInstance::parseHeaderAndCountFrames() {
  // A movie shorter than the minimum is read once it is all in; it would
  // otherwise never show a frame.
  if ((m_bytesReceived > kFrameHeaderMinimum || m_bytesReceived >= m_dataLength) && !m_frameHeaderRead) {
    readFrameHeader();
  }
  if (m_bytesReceived >= m_dataLength) {
    m_framesLoaded = kAllFramesLoaded;
    return;
  }
  if (m_frameHeaderRead) countFrames();
}

void MovieInstance::readFrameHeader() {
  MovieReader reader(m_data, m_bytesReceived, kHeaderBytes, m_version, m_dataLength);
  m_frameRect = reader.readRect();
  const int32_t rate = reader.readU16Unchecked();
  m_frameRate = rate << 8;
  const int32_t frameCount = reader.readU16Unchecked();
  // A streaming-sound movie's header cannot know the sound: its wrapper
  // counts and times the frames as they come, so that the movie ends where
  // the sound does.
  if (m_streamedAudio == nullptr) {
    m_frameInterval = rate == 0 ? 1 : 65536000 / m_frameRate;
    m_frameCount = frameCount;
  }
  m_firstTag = reader.position();
  m_scanPosition = m_firstTag;
  m_reader.setPosition(m_firstTag);
  m_currentFrame = -1;
  m_currentLabel = nullptr;
  m_frameHeaderRead = true;
  if (m_framesLoaded < 0) m_framesLoaded = 0;
  if (isRootMovie()) m_stage->setFrameSize(m_frameRect.xmax - m_frameRect.xmin, m_frameRect.ymax - m_frameRect.ymin);
}

// Counts the show-frame tags that have arrived since the last scan.
void MovieInstance::countFrames() {
  MovieReader reader(m_data, dataExtent(), m_scanPosition, formatVersion(), dataExtent());
  for (;;) {
    const int32_t code = reader.readTagHeader(m_bytesReceived);
    if (code == MovieReader::kTagIncomplete) return;
    if (code == MovieReader::kTagMalformed) {
      setAborted();
      return;
    }
    m_scanPosition = reader.tagEnd();
    reader.setPosition(m_scanPosition);
    if (code == kShowFrameTag) {
      ++m_framesLoaded;
      sendClipEvent(kEventData);
    }
  }
}

// ---------------------------------------------------------------------------
// The URL, the security context and the variables of a load

// A URL typed for a movie of one side of the version-6 boundary is
// re-encoded when the movie turns out to be of the other side.
void MovieInstance::reencodeUrl(int32_t previousVersion) {
  if (!m_loadTarget.isUndefined() || m_url.isEmpty() || m_url.isChanged()) return;
  bool converted = true;
  if (previousVersion > 5 && m_version < 6) {
    converted = m_url.convertToCodePage();
  } else if (previousVersion <= 5 && m_version > 5) {
    converted = m_url.convertToUtf8();
  }
  // Without memory the URL keeps its text; it names the same place.
  (void)converted;
}

// Gives the movie the security context of its URL, then marks the header
// parsed. A local movie that a movie of the other local sandbox asked for
// is cancelled through its job when the host keeps the sandboxes apart.
void MovieInstance::applySecurity() {
  constexpr int32_t kMediaKinds = kKindJpeg | kKindCompleteAudio | kKindStreamingAudio | kKindPng | kKindGif;
  const int32_t firstPlayerLevel = isLaterRevision() ? kFirstPlayerLevelLater : kFirstPlayerLevel;
  const bool skipped = (m_loadKind & kMediaKinds) != 0 || m_level >= firstPlayerLevel || m_level == kSettingsLevel;
  SecurityManager* manager = m_stage != nullptr ? m_stage->runState().securityManager() : nullptr;
  bool cancel = false;
  if (!skipped && manager != nullptr) {
    const SecurityKind kind = m_url.isLocalFile() && (m_fileFlags & 1) != 0 ? SecurityKind::kLocalWithNetwork
                                                                             : SecurityKind::kLocalWithFiles;
    m_securityContext = manager->contextForUrl(m_url, m_version, kind);
    // The movie's script face acts under the context its movie now has.
    giveScriptObjectContext();
    const auto isLocal = [](SandboxKind sandbox) {
      return sandbox == SandboxKind::kLocalWithFiles || sandbox == SandboxKind::kLocalWithNetwork;
    };
    const SandboxKind own = manager->sandboxKind(m_securityContext);
    const SandboxKind asker = manager->sandboxKind(m_requesterContext);
    cancel = m_jobId != 0 && m_url.isLocalFile() && m_stage->runState().loadHost().separatesLocalSandboxes() &&
             m_requesterContext != nullptr && m_securityContext != nullptr && isLocal(asker) && isLocal(own) &&
             asker != own;
  }
  m_headerParsed = true;
  if (!cancel) return;
  JobRegistry* registry = m_stage->jobRegistry();
  Job* job = registry != nullptr ? registry->findActive(m_jobId) : nullptr;
  if (job != nullptr) job->cancel();
}

namespace {

// Hands decoded pairs to the host as variables of one timeline.
class TimelineVariables final : public UrlVariableSink {
 public:
  TimelineVariables(LoadHost& host, MovieInstance& timeline) : m_host(host), m_timeline(timeline) {}
  void setVariable(const char* name, const char* value) override { m_host.setTimelineVariable(m_timeline, name, value); }

 private:
  LoadHost& m_host;
  MovieInstance& m_timeline;
};

}  // namespace

// The variables of the URL's query, then, for the root movie, the host's
// initial variables.
void MovieInstance::decodeLoadVariables() {
  if (m_stage == nullptr) return;
  LoadHost& host = m_stage->runState().loadHost();
  TimelineVariables sink(host, *this);
  // Variables that memory could not hold are not set; the load goes on.
  if (m_loadTarget.isUndefined() && !m_url.isEmpty()) (void)decodeUrlVariables(sink, m_url.query(), m_version, host.loadedVariablesCodePage());
  if (!isRootMovie()) return;
  const char* initial = host.initialVariables();
  if (initial == nullptr || initial[0] == 0) return;
  const int32_t running = m_player != nullptr ? m_player->runningVersion() : m_version;
  (void)decodeUrlVariables(sink, initial, running, host.initialVariablesCodePage());
  host.releaseInitialVariables();
}

void MovieInstance::detachFromJob() {
  JobRegistry* registry = m_stage != nullptr ? m_stage->jobRegistry() : nullptr;
  if (registry != nullptr) registry->detachClientsOf(this);
  m_jobId = 0;
}

// ---------------------------------------------------------------------------
// Activation

void MovieInstance::activateLoaded() {
  if (isRootMovie()) {
    if (!m_stage->runState().started()) activateRoot();
    return;
  }
  if (hasFlag(TimelineFlag::kUnloaded) || m_displayNode == nullptr) return;
  if ((m_framesLoaded > 0 || isLoadedCompletely()) && !m_loadEventFired) {
    sendClipEvent(kEventLoad);
    m_loadEventFired = true;
  }
  if (m_frameHeaderRead) sizeInlineObject();
}

// A movie shown in a text field's inline object gives the field its frame
// size; the text layer behind the hooks knows where the node sits.
void MovieInstance::sizeInlineObject() {
  LoadDisplayHooks* hooks = m_stage != nullptr ? m_stage->runState().loadDisplayHooks() : nullptr;
  if (hooks != nullptr) hooks->sizeInlineObject(*this, frameWidthInPixels(), frameHeightInPixels());
}

void MovieInstance::activateRoot() {
  PlayerRunState& runState = m_stage->runState();
  LoadDisplayHooks* hooks = runState.loadDisplayHooks();
  // Until the first frame can be shown the stage is laid out for the
  // frame size the header gave.
  if (m_compressed && m_framesLoaded <= 0 && !isLoadedCompletely()) {
    if (hooks != nullptr) hooks->layOutStage();
    return;
  }
  const int32_t result = seekFrame(0, SeekMode::kRebuild);
  if ((result == TagResult::kWait || result < 0) && !isLoadedCompletely()) {
    if (hooks != nullptr) hooks->layOutStage();
    return;
  }
  runState.setStarted();
  if (hooks == nullptr) return;
  if (m_frameCount == 1) hooks->selectHighQualityIfAutomatic();
  hooks->refreshPointerPosition();
  hooks->startFrameClock(*this);
  hooks->layOutStage();
  hooks->runStartActions();
}

// ---------------------------------------------------------------------------
// A new load

void MovieInstance::clearScriptObjectProperties() {
  if (ClipScriptObject* face = m_scriptObject.get()) face->clearProperties();
}
