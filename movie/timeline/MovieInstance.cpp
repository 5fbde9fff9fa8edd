// MovieInstance: construction, teardown, versions and the reset of a timeline.
#include "movie/timeline/MovieInstance.h"

#include <cstring>

#include "movie/display/ChildList.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/format/Inflater.h"
#include "movie/display/StageView.h"
#include "runtime/text/TextKeyHashTable.h"
#include "movie/host/HostContext.h"
#include "movie/host/MovieOwner.h"
#include "movie/timeline/ExportTable.h"
#include "movie/timeline/StreamedAudioMovie.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/memory/PointerVector.h"
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"
#include "sound/SoundStreamState.h"

MovieInstance::MovieInstance(StageView* stage, MovieOwner* player, TimelineRole role)
    : m_stage(stage), m_player(player), m_isMovie(role == TimelineRole::kMovie) {
  m_selfRoot.setRange(&m_self, sizeof m_self);
  m_definingMovie = this;
  reset();
}

MovieInstance* MovieInstance::createMovie(StageView* stage, MovieOwner* player, int32_t level) {
  if (stage != nullptr && player != nullptr && !stage->attachPlayer(*player)) return nullptr;
  // The player's collector, else the stage's own.
  Collector* collector = player != nullptr ? &player->collector() : (stage != nullptr ? stage->collector() : nullptr);
  if (collector == nullptr) return nullptr;
  MovieInstance* movie = new (*collector) MovieInstance(stage, player, TimelineRole::kMovie);
  if (movie == nullptr) return nullptr;
  movie->m_level = level;
  movie->releaseContents();
  movie->m_loadEventFired = false;
  // A movie of a player is its own defining movie and gets its script face
  // now; scripts reach it (and its frame actions run on it) through that.
  if (!movie->attachToDefiningMovie(*movie)) {
    delete movie;
    return nullptr;
  }
  if (level == 0 && stage != nullptr && stage->rootMovie() == nullptr) {
    stage->setRootMovie(movie);
    if (player != nullptr) player->enterRootMovieScope(*movie);
  }
  return movie;
}

MovieInstance* MovieInstance::createClipTimeline(MovieInstance& definingMovie, int32_t depth) {
  MovieInstance* timeline =
      new (definingMovie) MovieInstance(definingMovie.m_stage, definingMovie.m_player, TimelineRole::kClip);
  if (timeline == nullptr) return nullptr;
  timeline->m_level = depth;
  // No data and no frames: the timeline exists for its script face.
  timeline->m_frameCount = 0;
  timeline->m_loadState = kLoadNoFrames;
  if (!timeline->attachToDefiningMovie(definingMovie)) {
    delete timeline;
    return nullptr;
  }
  return timeline;
}

MovieInstance* MovieInstance::createSharedMovie(MovieInstance& source, int32_t depth) {
  if (!source.m_isMovie || !source.isLoadedCompletely() || !source.m_frameHeaderRead) return nullptr;
  MovieInstance* movie = new (source) MovieInstance(source.m_stage, source.m_player, TimelineRole::kMovie);
  if (movie == nullptr) return nullptr;
  movie->m_level = depth;
  movie->releaseContents();
  movie->m_loadEventFired = false;
  SharedMovieData share;
  if (!source.shareData(&share) || !movie->attachToDefiningMovie(*movie)) {
    MovieInstance::dropSharedData(share);
    delete movie;
    return nullptr;
  }
  // The buffer is the source's; this movie's use of it ends with its
  // release, like any other shared use.
  movie->m_data = share.data;
  movie->m_dataUseCount = share.useCount;
  movie->m_dataLength = source.m_dataLength;
  movie->m_bytesReceived = source.m_bytesReceived;
  movie->m_totalReceived = source.m_totalReceived;
  movie->m_version = source.m_version;
  movie->m_caseSensitive = source.m_caseSensitive;
  movie->m_fileFlags = source.m_fileFlags;
  movie->m_compressed = source.m_compressed;
  movie->m_headerParsed = true;
  movie->m_frameHeaderRead = true;
  movie->m_frameRect = source.m_frameRect;
  movie->m_frameRate = source.m_frameRate;
  movie->m_frameInterval = source.m_frameInterval;
  movie->m_frameCount = source.m_frameCount;
  movie->m_framesLoaded = source.m_framesLoaded;
  movie->m_firstTag = source.m_firstTag;
  movie->m_scanPosition = source.m_scanPosition;
  movie->m_loadKind = source.m_loadKind;
  movie->m_securityContext = source.m_securityContext;
  movie->m_reader.attach(movie->m_data, movie->m_dataLength, movie->m_firstTag, movie->m_version,
                         movie->m_dataLength);
  movie->giveScriptObjectContext();
  return movie;
}

MovieInstance* MovieInstance::createSprite(MovieInstance& definingMovie, const DefinitionRecord& sprite,
                                           int32_t depth) {
  if (sprite.kind != DefinitionKind::kSprite || definingMovie.m_data == nullptr) return nullptr;
  MovieInstance* timeline =
      new (definingMovie) MovieInstance(definingMovie.m_stage, definingMovie.m_player, TimelineRole::kClip);
  if (timeline == nullptr) return nullptr;
  timeline->m_definingMovie = &definingMovie;
  timeline->m_level = depth;
  timeline->m_frameCount = sprite.sprite.frameCount;
  timeline->m_tagDataOffset = static_cast<int32_t>(sprite.data - definingMovie.m_data);
  timeline->m_tagDataEnd = timeline->m_tagDataOffset + sprite.sprite.tagDataLength;
  timeline->m_firstTag = timeline->m_tagDataOffset;
  timeline->m_bytesReceived = timeline->m_tagDataEnd;
  timeline->m_reader.attach(definingMovie.m_data, timeline->m_tagDataEnd, timeline->m_firstTag,
                            definingMovie.formatVersion(), timeline->m_tagDataEnd);
  // The sprite's script face runs under its defining movie's context.
  if (!timeline->attachToDefiningMovie(definingMovie)) {
    delete timeline;
    return nullptr;
  }
  return timeline;
}

MovieInstance::~MovieInstance() {
  // Queued records that name this timeline would run against freed memory.
  if (m_stage != nullptr) m_stage->purgeMovie(this);
  setPendingInitObject(nullptr);
  if (m_isMovie) {
    releaseContents();
    delete m_fontNames;
    delete m_exports;
    delete m_importSources;
    delete m_importers;
    for (ActionQueue* held : m_heldQueues) delete held;
    // An object target is let go; the target is a movie again.
    m_loadTarget.clear();
    if (m_stage != nullptr && m_stage->rootMovie() == this) m_stage->setRootMovie(nullptr);
  }
  stopSoundStream();
  // The channels this timeline started go with it: they point at it and
  // at its definitions.
  AudioMixer* audio = mixer();
  if (audio != nullptr) audio->stopMovieSounds(this, nullptr);
  delete m_soundStream;
  m_soundStream = nullptr;
  forgetTargetPaths();
  // The player's movie pair, and the guards that will put it back, stop
  // naming this timeline.
  if (m_player != nullptr) m_player->forgetMovie(*this);
}

bool MovieInstance::isRootMovie() const { return m_isMovie && m_stage != nullptr && m_stage->rootMovie() == this; }

namespace {

// The movie that shows the parent of the timeline's node: the defining
// movie of the parent's timeline; null when the timeline has no node, the
// node no parent, or the parent no timeline (the stage root).
const MovieInstance* movieShowingParent(const MovieInstance& timeline) {
  const DisplayNode* node = timeline.displayNode();
  if (node == nullptr) return nullptr;
  const DisplayNode* parent = node->parent;
  if (parent == nullptr || parent->timeline == nullptr) return nullptr;
  return parent->timeline->definingMovie();
}

}  // namespace

int32_t MovieInstance::formatVersion() const {
  if (m_version != 0) return m_version;
  const MovieInstance* above = movieShowingParent(*this);
  if (above != nullptr && above != this) {
    const int32_t parentVersion = above->version();
    return parentVersion < 6 ? 0 : parentVersion;
  }
  return 8;
}

bool MovieInstance::versionAbove7InChain() const {
  // The chain follows the display tree upwards, so its length is bounded by
  // the tree's depth; the bound only guards against a cycle.
  constexpr int32_t kMaxChain = 1024;
  const MovieInstance* timeline = this;
  for (int32_t i = 0; timeline != nullptr && i < kMaxChain; ++i) {
    if (timeline->m_version > 7) return true;
    const MovieInstance* above = movieShowingParent(*timeline);
    timeline = above != timeline ? above : nullptr;
  }
  return false;
}

// ---------------------------------------------------------------------------
// State and lifecycle

void MovieInstance::reset() {
  clearFlags(TimelineFlag::kEnded | TimelineFlag::kSkipAdvance | TimelineFlag::kSilentReplay);
  m_currentFrame = -1;
  m_currentLabel = nullptr;
  m_bytesReceived = 0;
  stopSoundStream();
  setFlags(TimelineFlag::kLoop | TimelineFlag::kPlaying | TimelineFlag::kPlayingMirror);
  m_frameCount = 0;
  m_loadState = 0;
}

void MovieInstance::rewindToFirstTag() {
  m_reader.setPosition(m_firstTag);
  m_currentFrame = -1;
  m_currentLabel = nullptr;
  clearFlags(TimelineFlag::kEnded);
}

void MovieInstance::clearDefinitions() {
  removeRootNode();
  // Importers stop naming these definitions before they go.
  clearImportsAndExports();
  m_definitions.clear();
  releaseJpegTables();
  delete m_inflater;
  m_inflater = nullptr;
  if (m_fontNames != nullptr) m_fontNames->clear();
  rewindToFirstTag();
}

// The movie's node goes from the stage root before the definitions it and
// its children show are freed.
void MovieInstance::removeRootNode() {
  if (m_displayNode == nullptr || !m_isMovie || m_stage == nullptr || m_stage->rootNode() == nullptr) return;
  DisplayNode& root = *m_stage->rootNode();
  if (ChildList::childAtDepth(root, m_level) == m_displayNode) {
    (void)m_stage->removeObjectAtDepth(&root, m_level);
    return;
  }
  // Another node stands first at the level (older movies stack nodes at one
  // depth): this movie's own node goes by its own link, and the other stays.
  ChildSlot* slot = ChildList::slotOf(root, m_displayNode);
  if (slot != nullptr && !m_displayNode->hasFlag(DisplayNodeFlag::kRemoving)) (void)m_stage->removeNodeAt(slot);
}

void MovieInstance::freeSniffBuffer() {
  freeMemory(m_sniffBuffer);
  m_sniffBuffer = nullptr;
  m_sniffLength = 0;
  m_sniffCapacity = 0;
}

// Also resets a movie for a new load.
void MovieInstance::releaseContents() {
  detachFromJob();
  clearDefinitions();
  stopSoundStream();
  releaseDataBuffer();
  m_reader.attach(nullptr, 0, 0, -1, MovieReader::kDefaultEndLimit);
  reset();
  clearScriptObjectProperties();
  m_dataLength = -1;
  m_framesLoaded = -1;
  m_scanPosition = 0;
  m_headerCount = 0;
  m_headerParsed = false;
  m_frameHeaderRead = false;
  m_compressed = false;
  m_fileFlags = 0;
  m_firstTag = 0;
  m_totalReceived = 0;
  freeSniffBuffer();
  delete m_streamedAudio;
  m_streamedAudio = nullptr;
  m_expectedLength = -1;
  m_loadKind = kKindUnknown;
  m_streamFlags = 0;
  m_securityContext = nullptr;
  m_textRenderSettings[0] = kTextRenderNotSet;
  m_textRenderSettings[1] = kTextRenderDefault;
  m_loadCompleted = false;
  // A new load has a listener of its own, if any.
  m_loadListener = nullptr;
  m_targetDataCapacity = 0;
}

// ---------------------------------------------------------------------------
// The data buffer

void MovieInstance::freeDataBuffer(uint8_t* data, StageView* stage) {
  if (data == nullptr) return;
  if (stage != nullptr) {
    stage->runState().releaseWhenIdle(data);
  } else {
    freeMemory(data);
  }
}

void MovieInstance::releaseDataBuffer() {
  uint8_t* data = m_data;
  int32_t* useCount = m_dataUseCount;
  m_data = nullptr;
  m_dataUseCount = nullptr;
  if (useCount != nullptr) {
    SharedMovieData own{data, useCount, m_stage};
    dropSharedData(own);
    return;
  }
  freeDataBuffer(data, m_stage);
}

bool MovieInstance::shareData(SharedMovieData* share) {
  if (m_data == nullptr || share == nullptr) return false;
  if (m_dataUseCount == nullptr) {
    m_dataUseCount = static_cast<int32_t*>(allocMemory(sizeof(int32_t)));
    if (m_dataUseCount == nullptr) return false;
    *m_dataUseCount = 1;
  }
  ++*m_dataUseCount;
  *share = {m_data, m_dataUseCount, m_stage};
  return true;
}

void MovieInstance::dropSharedData(SharedMovieData& share) {
  if (share.useCount == nullptr) return;
  if (--*share.useCount == 0) {
    freeMemory(share.useCount);
    freeDataBuffer(share.data, share.stage);
  }
  share = {};
}

// ---------------------------------------------------------------------------
// Streaming sound

SoundStreamState* MovieInstance::soundStreamState() {
  if (m_soundStream == nullptr) m_soundStream = new SoundStreamState();
  return m_soundStream;
}

bool MovieInstance::hasStreamChannel() const { return m_soundStream != nullptr && m_soundStream->hasChannel(); }

void MovieInstance::stopSoundStream() {
  if (m_soundStream != nullptr) m_soundStream->stop();
}

void MovieInstance::haltPlayback() {
  clearFlags(TimelineFlag::kPlaying | TimelineFlag::kPlayingMirror);
  stopSoundStream();
}

AudioMixer* MovieInstance::mixer() const { return m_player != nullptr ? m_player->host().mixer() : nullptr; }

namespace {

// The codec of compressed frames, whose head carries a leading skip.
constexpr uint8_t kCompressedFramesCodec = 2;
// Codecs above this are not streams the mixer can play.
constexpr uint8_t kHighestStreamCodec = 6;

}  // namespace

void MovieInstance::readSoundStreamHead(int32_t bodyStart, int32_t tagEnd) {
  SoundStreamState* state = soundStreamState();
  if (state == nullptr || m_reader.data() == nullptr) return;
  MovieReader body(m_reader.data(), tagEnd, bodyStart, m_reader.version(), tagEnd);
  const uint8_t playback = body.readU8();
  const uint8_t format = body.readU8();
  const uint16_t framesPerBlock = body.readU16();
  // A head cut short by its tag leaves the stream as it was.
  if (body.hasError()) return;
  state->playbackFormat = playback;
  SoundSource& source = state->source;
  source.format = format;
  source.sampleCount = framesPerBlock;
  source.seekSamples = 0;
  if ((format >> 4) == kCompressedFramesCodec) {
    const uint16_t skip = body.readU16();
    if (!body.hasError()) source.seekSamples = skip;
  }
  source.data = nullptr;
  source.dataLength = 0;
}

void MovieInstance::startSoundStream() {
  if (!hasFlag(TimelineFlag::kPlaying) || hasStreamChannel()) return;
  AudioMixer* audio = mixer();
  SoundStreamState* state = soundStreamState();
  if (audio == nullptr || state == nullptr || (state->source.format >> 4) > kHighestStreamCodec) return;
  MixerChannel* channel = MixerChannel::create(this);
  if (channel == nullptr) return;
  state->attachChannel(channel);
  channel->setSound(&state->source, nullptr);
  const int32_t frame = m_currentFrame > 0 ? m_currentFrame : 0;
  channel->setPlayedFrames(static_cast<int32_t>(state->source.sampleCount) * frame);
  channel->setStreamTimeline(this);
  state->ended = false;
  state->frameCounter = m_currentFrame;
  // The header may be of either length, so the feeder starts from where
  // the reader found it rather than a fixed distance before the body.
  state->readPosition = m_reader.tagStart();
  if (!audio->startChannel(channel, m_definingMovie->version())) {
    // Refused: the state lets the channel go again.
    state->attachChannel(nullptr);
  }
  channel->release();
}

// ---------------------------------------------------------------------------
// Fonts by name

DefinitionRecord* MovieInstance::findFontByName(const char* name, uint8_t style) const {
  const TextKeyHashTable* table = m_definingMovie->m_fontNames;
  if (table == nullptr || name == nullptr) return nullptr;
  const size_t nameLength = std::strlen(name);
  char* key = static_cast<char*>(allocMemory(nameLength + 2));
  if (key == nullptr) return nullptr;
  key[0] = static_cast<char>(style + 32);
  std::memcpy(key + 1, name, nameLength + 1);
  HashTable::Word value = 0;
  const bool found = table->find(key, &value);
  freeMemory(key);
  return found ? reinterpret_cast<DefinitionRecord*>(value) : nullptr;
}

bool MovieInstance::ensureFontNameTable() {
  MovieInstance* movie = m_definingMovie;
  if (movie->m_fontNames != nullptr) return true;
  // Fifteen buckets to start, case-insensitive, owning its keys.
  constexpr int32_t kFontNameBuckets = 15;
  movie->m_fontNames = new TextKeyHashTable(kFontNameBuckets, TextKeyHashTable::kOwnsKeys);
  if (movie->m_fontNames != nullptr && !movie->m_fontNames->hasBuckets()) {
    delete movie->m_fontNames;
    movie->m_fontNames = nullptr;
  }
  return movie->m_fontNames != nullptr;
}
