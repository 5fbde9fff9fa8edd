// MovieInstance: a timeline (a movie's or a sprite's tags read frame by
// frame) and, for a movie, the loading state, data buffer and definitions.
#pragma once

#include <cstdint>

#include "base/IntRect.h"
#include "movie/script/ClipScriptObjectLink.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/definitions/DefinitionTable.h"
#include "movie/format/MovieReader.h"
#include "movie/timeline/Timeline.h"
#include "net/Url.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"
#include "runtime/values/ScriptValue.h"

class ActionQueue;
class AtomMap;
class AudioMixer;
class ClipReference;
class ExportTable;
class PointerVector;
class DisplayNode;
class Inflater;
class LoadTargetHooks;
class PackageDownload;
class MovieOwner;
class ScriptObject;
class SecurityContext;
class SoundStreamState;
class StreamedAudioMovie;
enum class MediaType : uint8_t;
enum class SoundMetadataKind : uint8_t;
class StageView;
class TextKeyHashTable;

// One use of a movie's data buffer beside the movie's own, taken by
// MovieInstance::shareData and ended by MovieInstance::dropSharedData; the
// buffer stays until every use has ended.
struct SharedMovieData {
  uint8_t* data = nullptr;
  int32_t* useCount = nullptr;
  StageView* stage = nullptr;  //!< whose interpreter runs hold the release back
};

// A movie instance exists in two forms: a sprite's timeline reads the tags
// of a sprite definition inside its defining movie's data; a movie (the
// root, a level, a movie loaded into a clip) owns its data, loads it and
// keeps the definitions its tags make.
//
// Timelines are collected objects whose lifetime their owners decide (the
// display list, the player, the loader): each one is a root of its
// collector until it is deleted, so the collector never finalises a live
// timeline and marks what its fields reach.
class MovieInstance : public GcObject {
 public:
  // ---- Load kinds (bits of loadKind) ----
  static constexpr int32_t kKindUnknown = 0;
  static constexpr int32_t kKindMovie = 1;
  static constexpr int32_t kKindJpeg = 2;
  static constexpr int32_t kKindCompleteAudio = 4;
  static constexpr int32_t kKindStreamingAudio = 8;
  static constexpr int32_t kKindPng = 16;
  static constexpr int32_t kKindGif = 32;
  static constexpr int32_t kKindPackage = 64;
  // Host stream flags copied into streamFlags.
  static constexpr uint32_t kStreamConnection = 0x200;
  static constexpr uint32_t kStreamStreamingAudio = 0x800;
  static constexpr uint32_t kStreamCompleteAudio = 0x1000;
  // Load states.
  static constexpr int16_t kLoadBadHeader = -1;
  static constexpr int16_t kLoadNoMemory = -2;
  // The load state of a clip timeline without frames of its own (a
  // button's, an edit text's, a video's): every seek reports the end.
  static constexpr int16_t kLoadNoFrames = 2;
  // framesLoaded once every byte is in.
  static constexpr int32_t kAllFramesLoaded = 16000;
  // Bytes the loader waits for before it reads the frame header (or the
  // whole movie when it is shorter).
  static constexpr int32_t kFrameHeaderWait = 35;
  static constexpr int32_t kHeaderBytes = 8;
  // Ids of run-time definitions.
  static constexpr uint16_t kMovieRootId = 0xFFFE;
  // Levels whose movies get no security context of their own: the hidden
  // levels of the player's own movies (from kFirstPlayerLevel; in the later
  // revision from kFirstPlayerLevelLater) and the settings level.
  static constexpr int32_t kFirstPlayerLevel = 0x7EFFFFFE;
  static constexpr int32_t kFirstPlayerLevelLater = 0x7EFFFFFD;
  static constexpr int32_t kSettingsLevel = 15999;
  // Clip events the timelines send.
  static constexpr int32_t kEventLoad = 0x1;
  static constexpr int32_t kEventEnterFrame = 0x2;
  static constexpr int32_t kEventData = 0x100;

  // A movie at a level of the stage; null when memory is exhausted. A movie
  // at level 0 becomes the stage's root movie. With a player the stage gets
  // its display list (when it has none yet); without one the timelines play
  // without display nodes.
  [[nodiscard]] static MovieInstance* createMovie(StageView* stage, MovieOwner* player, int32_t level);
  // The timeline of a sprite definition of definingMovie, shown at depth.
  // The timeline of a clip that has no frames of its own (a button from
  // version 6, an edit text from version 6, a video), shown at depth: no
  // data, frame count 0, load state kLoadNoFrames, definingMovie's script
  // context. Null when memory is exhausted.
  [[nodiscard]] static MovieInstance* createClipTimeline(MovieInstance& definingMovie, int32_t depth);
  // A movie of its own (with a definition table) that plays source's data
  // without copying it, for a duplicate of a loaded movie's clip, shown at
  // depth; null when source has not received all of its data or memory is
  // exhausted.
  [[nodiscard]] static MovieInstance* createSharedMovie(MovieInstance& source, int32_t depth);
  [[nodiscard]] static MovieInstance* createSprite(MovieInstance& definingMovie, const DefinitionRecord& sprite,
                                                   int32_t depth);
  virtual ~MovieInstance();
  MovieInstance(const MovieInstance&) = delete;
  MovieInstance& operator=(const MovieInstance&) = delete;

  bool isMovie() const { return m_isMovie; }
  StageView* stage() const { return m_stage; }
  MovieOwner* player() const { return m_player; }
  MovieInstance* definingMovie() const { return m_definingMovie; }
  int32_t level() const { return m_level; }
  // The level of a movie or the depth copy of a sprite's node; the display
  // list keeps it in step when it swaps depths.
  void setLevel(int32_t level) {
    m_level = level;
    forgetTargetPaths();
  }
  bool isRootMovie() const;
  // The player's levels chain behind the root movie, its import targets in
  // a chain of their own, through this link; not owned.
  MovieInstance* nextLevel() const { return m_nextLevel; }
  void setNextLevel(MovieInstance* next) { m_nextLevel = next; }
  // A movie load ended in success (finishLoad).
  bool isLoadCompleted() const { return m_loadCompleted; }
  // The node that shows this timeline, or null (none placed yet, or the
  // stage has no display list). The display list sets it when it binds the
  // node and clears it when the node goes; the node is held by the tree.
  DisplayNode* displayNode() const { return m_displayNode; }
  // A new node, or none, gives the timeline another place in the tree: the
  // paths it kept name the old one.
  void setDisplayNode(DisplayNode* node) {
    m_displayNode = node;
    forgetTargetPaths();
  }

  // ---- Target path cache ----
  // The path text last built for the separator ('/' or '.'), or null.
  const char* cachedTargetPath(char separator) const { return m_targetPaths[targetPathSlot(separator)]; }
  // Keeps text (an allocMemory block, owned from now on) for the separator.
  void cacheTargetPath(char separator, char* text) const {
    char*& slot = m_targetPaths[targetPathSlot(separator)];
    freeMemory(slot);
    slot = text;
  }
  // Drops both paths; a rename or a move of this clip or an ancestor calls it.
  void forgetTargetPaths() {
    for (char*& text : m_targetPaths) {
      freeMemory(text);
      text = nullptr;
    }
  }

  // ---- Script face (MovieInstanceScriptObject.cpp) ----
  // The object through which scripts see this timeline, or null (none made
  // yet, or the timeline has no player).
  ClipScriptObject* scriptObject() const { return m_scriptObject.get(); }
  ClipScriptObjectLink& scriptObjectLink() { return m_scriptObject; }
  // The defining movie becomes movie; a timeline without a script object
  // then gets one for movie's player. False when one was needed and could
  // not be made.
  [[nodiscard]] bool attachToDefiningMovie(MovieInstance& movie);
  // The timeline plays for player from now on and is its own defining
  // movie (a movie made apart from any stage); false when its script object
  // was needed and could not be made.
  [[nodiscard]] bool attachToPlayer(MovieOwner& player);
  // The timeline is shown on stage and plays for the stage's player, whose
  // script object it gets when it has none; false when that object could
  // not be made, or the stage could not take the player.
  [[nodiscard]] bool attachToStage(StageView& stage);
  // The script object runs under the defining movie's security context
  // once that movie has one (the load gives it when the header is read).
  void giveScriptObjectContext();

  // ---- Clip events and construction (ClipEventDispatch.cpp, ClipTimelineOperations.cpp) ----
  // The handler blocks of the clip's placement and the events sent this frame.
  ClipEventList& clipEvents() { return m_clipEvents; }
  const ClipEventList& clipEvents() const { return m_clipEvents; }
  // The construct handlers (clip event 0x40000) of the clip's blocks run at
  // once, nested, on a queue and call frame of their own; nothing is left
  // behind when there are none.
  void runConstructActions();
  // The init object that came with the clip's placement: held until
  // applyInitObject copies it onto the clip's script object. Null releases.
  void setPendingInitObject(ScriptObject* object);
  ScriptObject* pendingInitObject() const { return m_pendingInitObject; }
  // Every enumerable property of the pending init object goes onto the
  // clip: display properties through the player's display-property path,
  // other names as members of the script object; the object is then
  // released.
  void applyInitObject();
  // A copy of clip placed under parent's node at depth by script, named
  // name (undefined: no name), with clip's definition, matrix, colour
  // transform, clip depth, handler blocks and scaling rectangle; the init
  // object goes with the placement. A node already at that depth is
  // removed first. The new node, or null when nothing could be placed.
  static DisplayNode* duplicateClip(MovieInstance& parent, MovieInstance& clip, ScriptValue name, int32_t depth,
                                    ScriptObject* initObject);
  // What loading a movie into a clip does to the clip: kRemove takes it
  // away; kReplace puts an empty clip of a run-time sprite definition in
  // its place (depth, matrix, colour transform, display flags, handler
  // blocks, ratio and name), for the loaded movie to fill. The new node,
  // or null (kRemove, or nothing could be placed).
  enum class ClipReplacement : uint8_t { kRemove, kReplace };
  static DisplayNode* replaceClipWithLoadedMovie(MovieInstance& parent, MovieInstance& clip, ClipReplacement mode);
  // The script load request that loads this movie (not owned), and whether
  // that request's init callback has been sent.
  void setLoadRequest(void* request) { m_loadRequest = request; }
  void* loadRequest() const { return m_loadRequest; }
  void setInitEventSent() { m_initEventSent = true; }
  void clearInitEventSent() { m_initEventSent = false; }
  bool initEventSent() const { return m_initEventSent; }

  // ---- Constant pools ----
  // The interpreter's pools of this movie's constant-pool operands, keyed
  // by the operand's position in the data; the map is made on first use and
  // stays reachable (a root) while the movie lives.
  struct ConstantPoolCache {
    AtomMap* map = nullptr;
    GcRoot root;
  };
  ConstantPoolCache& constantPoolCache() { return m_constantPoolCache; }

  // ---- Versions ----
  // The cached version, else formatVersion.
  int32_t version() const { return m_version != 0 ? m_version : formatVersion(); }
  // The cached version when known; else, when the display node has a
  // parent, the version of the movie that shows that parent (0 when below
  // 6); else 8.
  int32_t formatVersion() const;
  // This timeline's cached version, or that of a movie above it (from each
  // display node's parent to its timeline's defining movie), is above 7.
  bool versionAbove7InChain() const;
  bool isCaseSensitive() const { return m_caseSensitive; }

  // ---- Loading (StreamLoader.cpp) ----
  // Also the package object's expected length for a package download.
  void setExpectedLength(int32_t length);
  // Where the data comes from; set before the first chunk.
  Url& url() { return m_url; }
  const Url& url() const { return m_url; }
  // The security context the load gave the movie, or null.
  SecurityContext* securityContext() const { return m_securityContext; }
  // The context of the movie that asked for the load, or null.
  void setRequesterContext(SecurityContext* context) { m_requesterContext = context; }
  // The id of the host job that feeds the load (0: none).
  void setJobId(int32_t id) { m_jobId = id; }
  int32_t jobId() const { return m_jobId; }
  void setStreamFlags(uint32_t flags) { m_streamFlags = flags; }
  // Sniffs and routes an arriving chunk.
  void receiveStreamData(const uint8_t* bytes, int32_t length);
  // The movie path: header, buffer, inflation, frame header.
  void receiveData(const uint8_t* bytes, int32_t length);
  void parseHeaderAndCountFrames();
  // Starts the root movie when its first frame can be shown, or sends
  // another timeline its load event.
  void activateLoaded();
  // The stream completed.
  void completeStreamData();
  // The end of a load (LoadFinish.cpp): a movie stays as a timeline; any
  // other load hands its data to its target and the loader deletes itself,
  // so that the caller must not touch it when told kLoaderDeleted.
  enum class LoadEnd : uint8_t { kTimelineKept, kLoaderDeleted };
  [[nodiscard]] LoadEnd finishLoad(bool success, int32_t version);
  bool isLoadedCompletely() const { return m_data != nullptr && m_bytesReceived >= m_dataLength; }

  // ---- Load targets (StreamLoader.cpp) ----
  // What the load is for: undefined (this timeline's movie), a script
  // object (the data is for that object), an integer (a level) or a
  // string (a target path, or a level name). The movie holds a reference
  // on an object target and a copy of a path's text, for which
  // loadTarget() stays undefined. Other values are refused (false), and a
  // path when its text cannot be had.
  [[nodiscard]] bool setLoadTarget(ScriptValue target);
  // The text of a path target, or null.
  const char* loadTargetPath() const { return m_loadTargetPath.text; }
  ScriptValue loadTarget() const { return m_loadTarget; }
  // The bytes go to the target object's stream handler as they arrive.
  void setStreamToObject(bool stream) { m_streamToObject = stream; }
  // The load fetches a policy file.
  void setPolicyLoad(bool policy) { m_policyLoad = policy; }
  // The URL a policy-file load asked for, kept beside url(), which is where
  // the data came from once redirects have moved it.
  Url& requestedUrl() { return m_requestedUrl; }
  const Url& requestedUrl() const { return m_requestedUrl; }
  // The bytes are for the host's pending package object (not owned; it
  // must outlive the load).
  void setPackageDownload(PackageDownload* package) { m_packageDownload = package; }
  PackageDownload* packageDownload() const { return m_packageDownload; }
  // The movie supplies imported definitions only.
  void setImportSource(bool source) { m_importSource = source; }
  bool isImportSource() const { return m_importSource; }

  // ---- Exports and imports (MovieInstanceImports.cpp) ----
  // Tag 56: each named definition of this movie is filed under its name.
  void readExports(MovieReader& body);
  // The definition exported under the name (any letter case): this movie's
  // exports, from version 6 also those of the movies it imported from,
  // then the same along the export chain; null when absent.
  DefinitionRecord* findExport(const char* name) const;
  // findExport from the defining movie, then from the next of its chain.
  DefinitionRecord* findExportFromRoot(const char* name) const;
  // The next movie whose exports are searched after this one's, or null.
  void setExportChain(MovieInstance* next) { m_exportChain = next; }
  // Tags 57 and 71: the definitions named by the tag's list are to come
  // from the movie at its URL; the movie's tags wait until they have.
  enum class ImportForm : uint8_t { kFirst, kSecond };
  void importTag(MovieReader& body, ImportForm form);
  // No import is pending; may resolve a pending one whose source is ready.
  // Asked before every tag, so the common answer is inline.
  bool importsReady() { return m_importLevel == -1 || pendingImportsReady(); }
  bool pendingImportsReady();
  // The source has loaded: resolves the pending import at once (there is
  // no permission to wait for), allowed by the sandbox's access rule from
  // version 6 and, below, only from a source of version 5 or less.
  void requestImportResolution(MovieInstance* source);
  // Hands the held actions back to the stage and, when allowed, makes an
  // alias for each listed id that the source exports.
  void resolveImports(MovieInstance* source, bool allowed);
  // The level (or import target) the pending import comes from; -1 none.
  int32_t importLevel() const { return m_importLevel; }
  // Movies this movie imported from.
  int32_t importSourceCount() const;
  // While an import is pending, the held queue that takes this movie's
  // records in place of the stage queue given; null otherwise.
  ActionQueue* heldQueueFor(const ActionQueue& stageQueue);
  // The load brings streaming audio, played as a movie of its own.
  bool isStreamingAudioMovie() const { return m_loadKind == kKindStreamingAudio; }
  // An object target's byte-total property becomes the length (0 when
  // negative); nothing for other targets.
  void setBytesTotalProperty(int32_t length);

  int16_t loadState() const { return m_loadState; }
  int32_t loadKind() const { return m_loadKind; }
  int32_t dataLength() const { return m_dataLength; }
  int32_t bytesReceived() const { return m_bytesReceived; }
  int32_t totalReceived() const { return m_totalReceived; }
  int32_t expectedLength() const { return m_expectedLength; }
  uint32_t streamFlags() const { return m_streamFlags; }
  int32_t framesLoaded() const { return m_framesLoaded; }
  bool isHeaderParsed() const { return m_headerParsed; }
  bool isFrameHeaderRead() const { return m_frameHeaderRead; }
  bool isCompressed() const { return m_compressed; }
  uint32_t fileFlags() const { return m_fileFlags; }
  const Inflater* inflater() const { return m_inflater; }
  const uint8_t* data() const { return m_data; }
  int32_t sniffLength() const { return m_sniffLength; }
  const IntRect& frameRect() const { return m_frameRect; }
  // 8.8 rate shifted left by 8.
  int32_t frameRate() const { return m_frameRate; }
  int32_t frameIntervalMs() const { return m_frameInterval; }
  bool loadEventFired() const { return m_loadEventFired; }
  // The frame rectangle's width and height in whole pixels.
  static constexpr int32_t kTwipsPerPixel = 20;
  int32_t frameWidthInPixels() const { return (m_frameRect.xmax - m_frameRect.xmin) / kTwipsPerPixel; }
  int32_t frameHeightInPixels() const { return (m_frameRect.ymax - m_frameRect.ymin) / kTwipsPerPixel; }

  // ---- Text rendering ----
  // The movie's two text-render words that the text render-settings
  // natives read and write: the first is kTextRenderNotSet until set, the
  // second kTextRenderDefault. A new load puts both back.
  static constexpr int32_t kTextRenderNotSet = 999;
  static constexpr int32_t kTextRenderDefault = 4;
  int32_t* textRenderSettings() { return m_textRenderSettings; }
  const int32_t* textRenderSettings() const { return m_textRenderSettings; }

  // ---- Definitions (DefinitionTable) ----
  DefinitionTable& definitions() { return m_definitions; }
  DefinitionRecord* findDefinition(uint16_t id) const { return m_definingMovie->m_definitions.find(id); }
  [[nodiscard]] DefinitionRecord* createDefinition(uint16_t id) {
    return m_definingMovie->m_definitions.create(id, m_definingMovie);
  }
  void removeDefinition(uint16_t id);
  // Whether a display node shows a definition of the id.
  bool isDefinitionShown(uint16_t id) const;
  // The font filed under the key (style + 32, then the name), or null.
  DefinitionRecord* findFontByName(const char* name, uint8_t style) const;

  // ---- Tags (MovieInstanceTags.cpp) ----
  // Reads and handles one tag: TagResult, or the load state.
  int32_t processOneTag();

  // ---- Frames (Timeline.cpp) ----
  int32_t runToFrame(int32_t target);
  int32_t seekFrame(int32_t target, SeekMode mode);
  void advanceFrame(int32_t step, AdvanceMode mode);
  void gotoFrame(int32_t frame);
  void startPlaying(Rewind rewind);
  int32_t findFrameLabel(const char* name, int32_t fromFrame);
  // Queues frame n's action tags of clip; 1 when queued, 0 otherwise.
  static int32_t runFrameActions(MovieInstance* clip, int32_t frame);
  void reset();
  void clearDefinitions();
  void releaseContents();

  // ---- Streaming sound ----
  // The streaming-sound record, made on first use; null when memory fails.
  SoundStreamState* soundStreamState();
  // The record when one was made, else null.
  SoundStreamState* existingSoundStream() const { return m_soundStream; }
  // A channel plays this timeline's stream: start-sound and stream-block
  // tags are not acted on.
  bool hasStreamChannel() const;
  // Stops the streaming channel and resets the stream's state.
  void stopSoundStream();
  // Clears both playing flags (the timeline stops advancing) and stops the
  // streaming sound.
  void haltPlayback();
  // A stream-head tag (18, 45), body [bodyStart, tagEnd): the playback
  // format, the stream's format, frames per block and, for compressed
  // frames, the leading skip; the block fields are cleared.
  void readSoundStreamHead(int32_t bodyStart, int32_t tagEnd);
  // The stream-block tag just read (the timeline's reader stands in it)
  // was met while no channel plays the stream: starts the streaming
  // channel in the mixer, its feeder to read on from that tag's header.
  void startSoundStream();
  // The process mixer of the player's host, or null (no player).
  AudioMixer* mixer() const;
  // Starts a sound definition of the defining movie (aliases followed) on
  // a new mixer channel owned by this timeline. From a start-sound tag the
  // id (when soundId is -1) and the sound-info record are read from tag;
  // from script (no tag) an offset above 0 sets the in point and loops
  // above 0 the loop count. Nothing when the id names no sound or the
  // defining movie's sounds are off.
  void startEventSound(MovieReader* tag, int32_t soundId, double offsetSeconds, int32_t loops);
  // While set, the movie starts no event sounds.
  bool soundsOff() const { return m_soundsOff; }
  void setSoundsOff(bool off) { m_soundsOff = off; }

  // ---- The data buffer's shared use ----
  // Takes a use of the data buffer (none without data: false). The first
  // share gives the buffer a use count, with one use for the movie itself.
  [[nodiscard]] bool shareData(SharedMovieData* share);
  // Ends a use; the last frees the buffer (held back while the stage's
  // interpreter runs). The share is cleared.
  static void dropSharedData(SharedMovieData& share);
  // Uses of the data buffer; 0 while it was never shared.
  int32_t dataUseCount() const { return m_dataUseCount != nullptr ? *m_dataUseCount : 0; }

  uint16_t flags() const { return m_flags; }
  void setFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags | bits); }
  void clearFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags & ~bits); }
  bool hasFlag(uint16_t bit) const { return (m_flags & bit) != 0; }
  int32_t currentFrame() const { return m_currentFrame; }
  int32_t frameCount() const { return m_frameCount; }
  const char* currentLabel() const { return m_currentLabel; }
  int32_t firstTag() const { return m_firstTag; }
  const MovieReader& reader() const { return m_reader; }

  // ---- Synthetic movies ----
  // A loaded image (kJpeg, kPng, kGif) or complete sound (kCompleteAudio)
  // becomes a one-frame movie written around the bytes and fed to
  // receiveData; the bytes are then offered to the load's sound-metadata
  // reader whole. An image whose header does not decode gives no movie.
  // The bytes stay the caller's.
  void wrapImageAsMovie(const uint8_t* bytes, int32_t length, MediaType type);
  // Streamed compressed-audio bytes: the frames complete so far become the
  // next part of a streaming-sound movie fed to receiveData; the rest waits
  // in a ring of fixed size for the next call.
  void wrapAudioAsMovie(const uint8_t* bytes, int32_t length);
  // The streaming-audio state, made by the first streamed chunk; null
  // before, and after a new load.
  const StreamedAudioMovie* streamedAudio() const { return m_streamedAudio; }

  // ---- Bitmap definitions ----
  // Bitmap tags (6, 20, 21, 35, 36): files a bitmap definition whose data
  // is the whole tag, header included, and decodes nothing.
  void defineBitmap(MovieReader& body);
  // Makes the definition's pixels present, decoding its tag anew; nothing
  // when it already has pixels of its own or shows someone else's. A tag
  // that does not decode leaves it without pixels.
  void decodeBitmap(DefinitionRecord& definition);
  // Tag 8: the defining movie's one set of JPEG tables, for tag 6. The
  // first set that the decoder takes stays; later ones are ignored. Each
  // tag-6 image is decoded from that set as it was read.
  void loadJpegTables(MovieReader& body);
  // Every bitmap of the defining movie that is not locked lets go of its
  // pixels; they are decoded again when next needed.
  void freeUnusedBitmaps();

  // ---- Finishing loads ----
  // The load waits for a permission decision before it completes: a
  // success that arrives meanwhile is only noted.
  void markDeferCompletion() {
    m_deferCompletion = true;
    m_completionPending = false;
  }
  bool isCompletionDeferred() const { return m_deferCompletion; }
  bool isCompletionPending() const { return m_completionPending; }
  // The permission decision: a refusal fails the load, an allowance
  // finishes a success that arrived while waiting; nothing once a movie
  // load completed.
  [[nodiscard]] LoadEnd resumeDeferredFinish(bool allowed);
  // The collected data of a non-movie load as internal (UTF-8) text: a new
  // allocMemory block the caller frees, or null without data or memory.
  enum class LoadedTextUse : uint8_t { kText, kVariables };
  [[nodiscard]] char* loadedDataAsText(LoadedTextUse use) const;
  // The object told through its load-ended method, with the outcome, when
  // this movie's load ends; null lets it go. False when memory fails.
  [[nodiscard]] bool setLoadListener(ScriptObject* listener);

 private:
  // A root movie or a clip timeline defined inside one.
  enum class TimelineRole : uint8_t { kMovie, kClip };
  MovieInstance(StageView* stage, MovieOwner* player, TimelineRole role);

  // StreamLoader.cpp
  void appendToSniffBuffer(const uint8_t* bytes, int32_t length);
  void sniffKind();
  [[nodiscard]] bool gatherHeader(const uint8_t** bytes, int32_t* length);
  [[nodiscard]] bool startBuffer();
  void storeBody(const uint8_t* bytes, int32_t length);
  [[nodiscard]] bool examineFrameHeader();
  void readFrameHeader();
  void reencodeUrl(int32_t previousVersion);
  void applySecurity();
  void decodeLoadVariables();
  void detachFromJob();
  void countFrames();
  void activateRoot();
  void sizeInlineObject();
  // The clip's script object, when it has one, is emptied (a new load).
  void clearScriptObjectProperties();
  void freeSniffBuffer();
  // The data is this timeline's movie: an undefined target, not streamed
  // to an object, not a policy file.
  bool loadsMovie() const {
    return m_loadTarget.isUndefined() && m_loadTargetPath.text == nullptr && !m_streamToObject && !m_policyLoad;
  }
  void giveMediaContext(int32_t version);
  LoadTargetHooks* loadTargetHooks() const;

  // MovieInstanceTags.cpp / DefinitionHandlers*.cpp
  int32_t dispatchDefinitionTag(int32_t code, MovieReader& body);
  bool handlesControlTags() const;
  void dispatchControlTag(int32_t code, int32_t bodyStart, int32_t tagEnd);
  void sendClipEvent(int32_t event);
  // MovieInstanceControlTags.cpp. Tag 59: queues a sprite's init actions
  // on the stage's urgent queue, once.
  void queueInitActions(int32_t bodyStart, int32_t tagEnd);
  // Tag 66: the first child at the depth gets the tab index.
  void setTabIndexTag(int32_t bodyStart, int32_t tagEnd);
  // Tag 61: a video stream's slot for the frame points at its data.
  void storeVideoFrame(int32_t bodyStart, int32_t tagEnd);
  // MovieInstanceImports.cpp
  ExportTable* exports();
  [[nodiscard]] bool noteImportSource(MovieInstance& source);
  void holdQueuedActions();
  void releaseHeldActions();
  void queueInitActionsOf(MovieInstance& source);
  void readImportSourceDefinitions();
  // Lets go of every import link, both ways, and of the export table.
  void clearImportsAndExports();
  void forgetImportSource(MovieInstance& source);
  DefinitionRecord* newDefinition(MovieReader& body, DefinitionKind kind);
  // The rest of the tag from the reader's position belongs to the record.
  static void keepData(DefinitionRecord& record, const MovieReader& body);
  void defineShape(MovieReader& body);
  void defineMorphShape(MovieReader& body);
  void defineButton(MovieReader& body);
  void setButtonExtra(MovieReader& body);
  void defineSprite(MovieReader& body);
  void defineFont(MovieReader& body);
  void setFontInfo(MovieReader& body);
  void defineFontWithLayout(MovieReader& body);
  void readFontLayout(DefinitionRecord& font, const uint8_t* table, int32_t tableStart, MovieReader& body);
  void readFontNameAndStyle(DefinitionRecord& font, MovieReader& body);
  void setFontAlignmentZones(MovieReader& body);
  void defineStaticText(MovieReader& body);
  void defineEditText(MovieReader& body);
  void setTextRenderSettings(MovieReader& body);
  void defineSound(MovieReader& body);
  void defineVideoStream(MovieReader& body);
  void setScriptLimits(MovieReader& body);
  void setScalingGrid(MovieReader& body);
  [[nodiscard]] bool ensureFontNameTable();
  void forgetFont(const DefinitionRecord* font);

  // Timeline.cpp
  [[nodiscard]] bool ensureRootNode();
  void removeRootNode();
  void rewindToFirstTag();
  void setAborted();
  // The movie lets go of its data buffer: freed unless shared uses remain.
  void releaseDataBuffer();
  static void freeDataBuffer(uint8_t* data, StageView* stage);

  // ---- Timeline fields ----
  // The word that makes this timeline a root while it lives.
  MovieInstance* m_self = this;
  GcRoot m_selfRoot;
  MovieReader m_reader;
  uint16_t m_flags = TimelineFlag::kResyncSound;
  int16_t m_loadState = 0;
  GcField<MovieInstance> m_definingMovie;
  int32_t m_firstTag = 0;
  int32_t m_bytesReceived = 0;   //!< end of the data present, as an offset in the data
  int32_t m_tagDataOffset = 0;   //!< offset of this timeline's tags in the defining movie's data
  int32_t m_tagDataEnd = 0;      //!< a sprite's: end of its tags in that data
  int32_t m_currentFrame = -1;
  int32_t m_frameCount = 0;
  int32_t m_level = 0;
  const char* m_currentLabel = nullptr;  //!< into the movie data
  StageView* m_stage = nullptr;
  MovieOwner* m_player = nullptr;
  GcField<DisplayNode> m_displayNode;
  SoundStreamState* m_soundStream = nullptr;  //!< owned; made on first use
  bool m_isMovie = false;

  // ---- Movie fields ----
  int32_t m_dataLength = -1;
  uint8_t* m_data = nullptr;     //!< m_dataLength + 1 bytes, owned
  int32_t* m_dataUseCount = nullptr;  //!< shared with the uses of shareData; null while unshared
  uint8_t m_headerBytes[kHeaderBytes] = {};
  int32_t m_headerCount = 0;
  uint32_t m_fileFlags = 0;
  bool m_headerParsed = false;
  bool m_frameHeaderRead = false;
  bool m_compressed = false;
  int32_t m_framesLoaded = -1;
  int32_t m_scanPosition = 0;
  IntRect m_frameRect{0, 1440, 0, 1440};
  int32_t m_frameRate = 0;       //!< 8.8 frames per second, shifted left by 8
  int32_t m_frameInterval = 0;   //!< milliseconds
  int32_t m_version = 0;         //!< 0 until the header says
  bool m_loadEventFired = false;
  bool m_caseSensitive = false;
  Inflater* m_inflater = nullptr;
  int32_t m_loadKind = kKindUnknown;
  uint8_t* m_sniffBuffer = nullptr;
  int32_t m_sniffLength = 0;
  int32_t m_sniffCapacity = 0;
  int32_t m_expectedLength = -1;
  int32_t m_totalReceived = 0;
  uint32_t m_streamFlags = 0;
  DefinitionTable m_definitions;
  TextKeyHashTable* m_fontNames = nullptr;  //!< made on first use
  MovieInstance* m_nextLevel = nullptr;     //!< not owned
  bool m_loadCompleted = false;
  Url m_url;
  Url m_requestedUrl;  //!< a policy load's
  SecurityContext* m_securityContext = nullptr;   //!< the security registry's
  SecurityContext* m_requesterContext = nullptr;  //!< the security registry's
  int32_t m_jobId = 0;
  ScriptValue m_loadTarget;  //!< holds a reference on an object
  PackageDownload* m_packageDownload = nullptr;  //!< not owned
  // Exports and imports.
  ExportTable* m_exports = nullptr;        //!< owned; made on first use
  PointerVector* m_importSources = nullptr;  //!< owned list of movies imported from; made on first use
  PointerVector* m_importers = nullptr;    //!< owned list of movies that import from this one
  GcField<MovieInstance> m_exportChain;  //!< not owned
  ActionQueue* m_heldQueues[4] = {};       //!< owned; made on first use
  int32_t m_importLevel = -1;
  int32_t m_importUrlOffset = -1;          //!< the current import tag's URL in the data; -1 none
  int32_t m_importTagEnd = 0;
  ImportForm m_importForm = ImportForm::kFirst;
  bool m_checkingImports = false;          //!< importsReady runs: guards a cycle of imports
  bool m_readingDefinitions = false;       //!< an import source reads its definitions
  bool m_streamToObject = false;
  bool m_policyLoad = false;
  bool m_importSource = false;
  bool m_soundsOff = false;
  int32_t m_textRenderSettings[2] = {kTextRenderNotSet, kTextRenderDefault};
  static int targetPathSlot(char separator) { return separator == '/' ? 0 : 1; }
  mutable char* m_targetPaths[2] = {};  //!< slash and dot forms, owned; a cache
  ClipEventList m_clipEvents;
  GcField<ScriptObject> m_pendingInitObject;  //!< one reference held
  void* m_loadRequest = nullptr;                //!< not owned
  bool m_initEventSent = false;

  // ---- Finishing loads ----
  // LoadFinishData.cpp: a chunk of a load whose target is not this
  // timeline's movie is collected (or handed to the object's stream).
  void receiveTargetData(const uint8_t* bytes, int32_t length);
  [[nodiscard]] bool appendTargetData(const uint8_t* bytes, int32_t length);
  void freeTargetData();
  // LoadFinish.cpp
  [[nodiscard]] LoadEnd finishMovieLoad(bool success);
  void finishPolicyLoad(bool success);
  // The data came from the URL the policy load asked for, or from under
  // one of the host's built-in addresses.
  bool policyFileCameFromItsUrl() const;
  void finishObjectLoad(ScriptObject& object, bool success, int32_t version);
  void finishVariablesLoad(int32_t version);
  void decodeVariablesInto(MovieInstance& timeline, int32_t version);
  struct OwnedText {
    OwnedText() = default;
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    ~OwnedText() { freeMemory(text); }
    char* text = nullptr;  //!< allocMemory
  };
  OwnedText m_loadTargetPath;
  GcField<ClipReference> m_loadListener;
  bool m_deferCompletion = false;
  bool m_completionPending = false;
  int32_t m_targetDataCapacity = 0;  //!< bytes of m_data a non-movie load may fill

  // Declared last, so that the face lets go of the clip before any other
  // member goes.
  ClipScriptObjectLink m_scriptObject;
  ConstantPoolCache m_constantPoolCache;

  // ---- Synthetic movies ----
  void offerSoundMetadata(const uint8_t* bytes, int32_t length, SoundMetadataKind kind);
  StreamedAudioMovie* m_streamedAudio = nullptr;  //!< owned; made on the first streamed chunk
  // MovieInstanceStreamedAudio.cpp: the parts of a streaming-sound movie
  // collect in a buffer that grows (m_targetDataCapacity bytes, one more
  // for a terminator), read as they arrive; the end of the stream closes
  // the movie with an end tag.
  void receiveStreamedAudioMovie(const uint8_t* bytes, int32_t length);
  [[nodiscard]] bool growStreamedAudioBuffer(int64_t capacity);
  void closeStreamedAudioMovie();
  // Bytes of m_data that readers may cover: the announced length of a
  // movie, the capacity of a streaming-sound movie's growing buffer.
  int32_t dataExtent() const { return m_streamedAudio != nullptr ? m_targetDataCapacity : m_dataLength; }

  // ---- Bitmap definitions ----
  void decodeLosslessBitmap(DefinitionRecord& definition, MovieReader& tag);
  void decodeImageBitmap(DefinitionRecord& definition, MovieReader& tag);
  [[nodiscard]] bool decodeJpegWithRetry(BitmapRecord& bitmap, const uint8_t* image, int32_t length,
                                         const uint8_t* tables, int32_t tablesLength);
  void releaseJpegTables();
  // A copy of the tag-8 bytes the decoder took. Every tag-6 image is
  // decoded by a decoder begun on them, so an image whose own data
  // redefines a table changes nothing for the next decoding.
  uint8_t* m_jpegTables = nullptr;  //!< owned (engine allocator), or null
  int32_t m_jpegTablesLength = 0;   //!< bytes at m_jpegTables
};
