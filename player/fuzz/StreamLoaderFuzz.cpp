// libFuzzer target for the stream loader: arbitrary bytes delivered as a
// movie in chunks, then the timeline played on a stage with a display list,
// sought backwards and searched.
//
// The first input byte picks the chunk size and whether the rest is taken
// as a compressed body behind a valid header, so both the plain and the
// inflating paths see arbitrary data. The second picks the stream's audio
// flags and what the load is for (the movie, a level's variables, a policy
// file or a package), so the sniffing paths and the hand-over of collected
// bytes see arbitrary data too. The sanitizers catch reads outside the
// data; the checks below catch broken contracts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "movie/display/DisplayList.h"
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "movie/timeline/StreamLoaderTargets.h"

namespace {

// Milliseconds a fuzzed movie's script may run before it is stopped.
constexpr int32_t kMostFuzzTimelines = 1024;
constexpr int32_t kFuzzScriptTimeLimitMs = 20;

void require(bool condition) {
  if (!condition) std::abort();
}

// Reads every byte it is handed, so a hand-over past the collected bytes
// shows under the sanitizers. Streamed sound is wrapped as the player
// wraps it, so its movie grows, is read and played like any other.
class TouchingHooks final : public LoadTargetHooks {
 public:
  void wrapMedia(MovieInstance&, MediaType, const uint8_t* bytes, int32_t length) override { touch(bytes, length); }
  void wrapStreamingAudio(MovieInstance& movie, const uint8_t* bytes, int32_t length) override {
    touch(bytes, length);
    movie.wrapAudioAsMovie(bytes, length);
  }
  void receiveTargetData(MovieInstance&, const uint8_t* bytes, int32_t length) override { touch(bytes, length); }
  uint32_t sum = 0;

 private:
  void touch(const uint8_t* bytes, int32_t length) {
    require(length >= 0);
    for (int32_t i = 0; i < length; ++i) sum += bytes[i];
  }
};

constexpr uint32_t kStreamFlagChoices[4] = {0, MovieInstance::kStreamStreamingAudio,
                                            MovieInstance::kStreamCompleteAudio, 0};

// How far the fuzzed movie is played; enough to reach loops and the end.
constexpr int32_t kTicks = 24;

// The loader makes its data buffer as long as the header announces before
// any tag arrives. Announced lengths above this are cut to it: under the
// poisoning allocator a buffer of hundreds of megabytes costs most of an
// input's time, and past the end of the input's bytes the loader only
// waits for data, however far the announced end lies.
constexpr uint32_t kMaxAnnouncedLength = 1u << 21;
// Each source given the input makes targets of its own imports, and a
// relative address names a new target at every step of a chain (a/b, a/a/b,
// ...): a few steps play resolution and cycles; more only fill memory.
constexpr int32_t kMostImportSourcesFed = 8;

// The first child of the root that pointer input could track: a button or
// a sprite acting as one; null when there is none.
DisplayNode* firstPressable(MovieInstance& movie) {
  DisplayNode* root = movie.displayNode();
  for (DisplayNode* n = root != nullptr ? root->firstChild.get() : nullptr; n != nullptr; n = n->nextSibling.get()) {
    if (n->kindCode() == static_cast<uint8_t>(DefinitionKind::kButton) || n->actsAsButton()) return n;
  }
  return nullptr;
}

// Pointer steps over that node: every transition of the tracking.
constexpr struct {
  bool over;
  bool pressed;
} kPointerSteps[] = {{true, false}, {true, true},  {false, true}, {true, true},  {false, true},
                     {false, false}, {true, false}, {true, true}, {true, false}, {false, false}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const uint8_t control = data[0];
  const uint8_t mode = data[1];
  const int32_t chunk = 1 + (control & 0x3F) * 7;
  std::vector<uint8_t> bytes(data + 2, data + size);
  if ((control & 0x40) != 0 && bytes.size() >= 8) {
    // Keep the fuzzed header's version and length, force the compressed signature.
    bytes[0] = 'Z', bytes[1] = 'M', bytes[2] = 'V';
  }
  if (bytes.size() >= 8) {
    const uint32_t announced = static_cast<uint32_t>(bytes[4]) | static_cast<uint32_t>(bytes[5]) << 8 |
                               static_cast<uint32_t>(bytes[6]) << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    if (announced > kMaxAnnouncedLength && announced < 0x80000000u) {
      for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(kMaxAnnouncedLength >> (8 * i));
    }
  }

  // With a player the stage has a display list, so the place, move and
  // remove tags and the sprites' timelines are played too.
  Player* player = Player::create(8);
  require(player != nullptr);
  StageView* stage = new StageView();
  MovieInstance* movie = MovieInstance::createMovie(stage, player, 0);
  require(movie != nullptr);
  // A sprite that places itself at two depths doubles up to the timeline
  // bound, and every timeline runs its frames at each tick: a few hundred
  // bytes make minutes of work under the sanitizers. A lower bound plays
  // the same paths.
  if (stage->hasDisplayList()) stage->displayList().setMostSpriteTimelines(kMostFuzzTimelines);
  TouchingHooks hooks;
  PackageDownload package;
  stage->runState().setLoadTargetHooks(&hooks);
  // Frame actions of the input run; one that loops is stopped quickly.
  stage->runState().setTimeLimit(kFuzzScriptTimeLimitMs);
  const int32_t target = (mode >> 2) & 3;
  if (target == 1) require(movie->setLoadTarget(ScriptValue::smallInteger(1)));
  if (target == 2) movie->setPolicyLoad(true);
  if (target == 3) movie->setPackageDownload(&package);
  HostStream stream{movie, kStreamFlagChoices[mode & 3], false, 0};
  onHostStreamLength(stream, (control & 0x80) != 0 ? static_cast<int32_t>(bytes.size()) : -1);
  for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(chunk)) {
    const size_t left = bytes.size() - at;
    onHostStreamData(stream, bytes.data() + at, static_cast<int32_t>(left < size_t(chunk) ? left : size_t(chunk)));
    require(movie->bytesReceived() <= (movie->dataLength() < 0 ? 0 : movie->dataLength()) ||
            movie->data() == nullptr);
  }
  onStreamDone(nullptr, stream);
  // A load for another target than the movie deleted its loader.
  if (stream.target == nullptr) {
    player->releaseImportTargets();
    delete stage;
    delete player;
    return 0;
  }
  // Import tags of the input made hidden targets for their sources: each is
  // given the input again, so that resolution, aliases and cycles of
  // imports (a movie importing from itself) are played too.
  for (int32_t i = 0; i < player->importTargetCount() && i < kMostImportSourcesFed; ++i) {
    MovieInstance* source = player->importSourceAt(Player::kFirstImportLevel + i);
    if (source == nullptr || source->dataLength() >= 0) continue;
    HostStream sourceStream{source, 0, false, 0};
    onHostStreamData(sourceStream, bytes.data(), static_cast<int32_t>(bytes.size()));
    onStreamDone(nullptr, sourceStream);
  }

  for (int32_t tick = 0; tick < kTicks && !stage->isAborted(); ++tick) {
    movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  }
  // The tracking runs a node through every state, as the pointer would;
  // the frames after it run what the transitions queued.
  for (const auto& step : kPointerSteps) {
    if (stage->isAborted()) break;
    DisplayNode* node = step.over ? firstPressable(*movie) : nullptr;
    if (node != nullptr) {
      IntRect bounds;
      node->interactiveStageBounds(&bounds, false);
    }
    (void)stage->trackButton(node, step.pressed);
  }
  for (int32_t tick = 0; tick < 2 && !stage->isAborted(); ++tick) movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  if (!stage->isAborted()) movie->gotoFrame(1);
  if (!stage->isAborted()) (void)movie->findFrameLabel("a", 0);
  if (!stage->isAborted()) (void)MovieInstance::runFrameActions(movie, 2);
  if (movie->currentLabel() != nullptr) require(std::strlen(movie->currentLabel()) < bytes.size());
  // The stage's display list was made for the player, which goes last;
  // the levels that loads made behind the root, and the import targets,
  // go while their stage is there.
  while (MovieInstance* level = movie->nextLevel()) {
    movie->setNextLevel(level->nextLevel());
    delete level;
  }
  delete movie;
  player->releaseImportTargets();
  delete stage;
  delete player;
  return 0;
}
