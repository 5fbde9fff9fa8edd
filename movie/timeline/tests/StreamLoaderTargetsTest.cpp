// Where a load's bytes go when they are not this timeline's movie: object,
// level and policy targets, images and sounds for the media wrapper, the
// host's package download; and what connection streams tell their listener.
#include "movie/timeline/StreamLoaderTargets.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movie/host/HostContextTexts.h"
#include "movie/timeline/MovieInstance.h"
#include "tests/support/TestPlayer.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "net/SecurityManager.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MovieBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Records what the loader hands on.
class RecordingHooks final : public LoadTargetHooks {
 public:
  struct Media {
    MediaType type;
    Bytes bytes;
  };
  void wrapMedia(MovieInstance&, MediaType type, const uint8_t* bytes, int32_t length) override {
    media.push_back({type, Bytes(bytes, bytes + length)});
  }
  void wrapStreamingAudio(MovieInstance&, const uint8_t* bytes, int32_t length) override {
    streamed.insert(streamed.end(), bytes, bytes + length);
    ++streamedCalls;
  }
  void receiveTargetData(MovieInstance&, const uint8_t* bytes, int32_t length) override {
    targetData.insert(targetData.end(), bytes, bytes + length);
    ++targetCalls;
  }

  std::vector<Media> media;
  Bytes streamed;
  int32_t streamedCalls = 0;
  Bytes targetData;
  int32_t targetCalls = 0;
};

// A movie at level 1 of a stage without a player (so that it is not the
// root, which would start playing), with the hooks and a security registry.
struct TargetLoad {
  TargetLoad() {
    stage->runState().setLoadTargetHooks(&hooks);
    stage->runState().setSecurityManager(&security);
  }
  // A load that finished other than as a movie deleted its loader and
  // cleared the stream's target.
  ~TargetLoad() { delete stream.target; }
  void feed(const Bytes& bytes, size_t chunk) {
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      const size_t length = bytes.size() - at < chunk ? bytes.size() - at : chunk;
      onHostStreamData(stream, bytes.data() + at, static_cast<int32_t>(length));
    }
  }

  RecordingHooks hooks;
  SecurityManager security;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), nullptr, 1);
  HostStream stream{movie, 0, false, 0};
};

// Two compressed-audio frames of 417 bytes (version 1, layer 3, 128 kbit/s,
// 44.1 kHz, no padding).
Bytes twoAudioFrames() {
  Bytes frames(2 * 417, 0);
  for (size_t at : {size_t{0}, size_t{417}}) {
    frames[at] = 0xFF;
    frames[at + 1] = 0xFB;
    frames[at + 2] = 0x90;
    frames[at + 3] = 0x64;
  }
  return frames;
}

Bytes withSignature(std::initializer_list<uint8_t> signature, size_t length) {
  Bytes bytes(signature);
  while (bytes.size() < length) bytes.push_back(static_cast<uint8_t>(bytes.size()));
  return bytes;
}

TEST(StreamLoaderTargets, CompletedMediaIsWrappedWithItsTypeUnderTheDataContext) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t flags;
    int32_t kind;
    MediaType type;
  };
  const Case cases[] = {
      {"jpeg", withSignature({0xFF, 0xD8, 0xFF, 0xE0}, 300), 0, MovieInstance::kKindJpeg, MediaType::kJpeg},
      {"png", withSignature({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 300), 0, MovieInstance::kKindPng,
       MediaType::kPng},
      {"gif", withSignature({'G', 'I', 'F', '8', '9', 'a'}, 300), 0, MovieInstance::kKindGif, MediaType::kGif},
      {"complete audio", twoAudioFrames(), MovieInstance::kStreamCompleteAudio, MovieInstance::kKindCompleteAudio,
       MediaType::kCompleteAudio},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{7}, c.bytes.size()}) {
      SCOPED_TRACE(testing::Message() << c.what << " in chunks of " << chunk);
      TargetLoad load;
      load.stream.flags = c.flags;
      onHostStreamLength(load.stream, static_cast<int32_t>(c.bytes.size()));
      load.feed(c.bytes, chunk);
      EXPECT_EQ(load.movie->loadKind(), c.kind);
      EXPECT_NE(load.movie->securityContext(), nullptr);
      EXPECT_TRUE(load.hooks.media.empty());
      onStreamDone(nullptr, load.stream);
      ASSERT_EQ(load.hooks.media.size(), 1u);
      EXPECT_EQ(load.hooks.media[0].type, c.type);
      EXPECT_EQ(load.hooks.media[0].bytes, c.bytes);
      EXPECT_EQ(load.movie->sniffLength(), 0);
      EXPECT_EQ(load.movie->data(), nullptr);
      EXPECT_TRUE(load.hooks.targetData.empty());
    }
  }
}

TEST(StreamLoaderTargets, StreamingAudioGoesOnAsItArrivesAndAudioWithoutFramesIsDropped) {
  {
    TargetLoad load;
    load.stream.flags = MovieInstance::kStreamStreamingAudio;
    onHostStreamLength(load.stream, -1);
    const Bytes frames = twoAudioFrames();
    load.feed(frames, 100);
    EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindStreamingAudio);
    EXPECT_EQ(load.hooks.streamed, frames);
    EXPECT_GT(load.hooks.streamedCalls, 1);
    EXPECT_EQ(load.movie->sniffLength(), 0);
    onStreamDone(nullptr, load.stream);
    EXPECT_TRUE(load.hooks.media.empty());
  }
  for (uint32_t flags : {MovieInstance::kStreamStreamingAudio, MovieInstance::kStreamCompleteAudio}) {
    SCOPED_TRACE(flags);
    TargetLoad load;
    load.stream.flags = flags;
    onHostStreamLength(load.stream, -1);
    Bytes noFrames(900, 0x11);
    noFrames[0] = 0xFF;  // one lone header byte that starts no frame
    load.feed(noFrames, 64);
    onStreamDone(nullptr, load.stream);
    EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindUnknown);
    EXPECT_TRUE(load.hooks.media.empty());
    EXPECT_TRUE(load.hooks.streamed.empty());
    EXPECT_TRUE(load.hooks.targetData.empty());
    EXPECT_EQ(load.movie->data(), nullptr);
  }
}

// Data that is not a movie and is for a level's variables is collected
// once the stream is done (it waits in the sniff buffer until then); a
// policy file is collected chunk by chunk, its movie header never parsed;
// both loaders delete themselves at the end.
TEST(StreamLoaderTargets, LevelAndPolicyTargetsTakeTheirDataInsteadOfTheMovie) {
  const std::string text = "name=value&other=2";
  const Bytes variables(text.begin(), text.end());
  {
    TargetLoad load;
    ASSERT_TRUE(load.movie->setLoadTarget(ScriptValue::smallInteger(3)));
    load.feed(variables, 5);
    EXPECT_EQ(load.movie->data(), nullptr);
    onStreamDone(nullptr, load.stream);
    EXPECT_TRUE(load.hooks.targetData.empty());
    EXPECT_EQ(load.stream.target, nullptr);
  }
  {
    TargetLoad load;
    load.movie->setPolicyLoad(true);
    const ByteVector movieBytes = MovieBuilder(8).build(MovieCompression::kPlain);
    const Bytes bytes(movieBytes.begin(), movieBytes.end());
    load.feed(bytes, 4);
    EXPECT_TRUE(load.hooks.targetData.empty());
    ASSERT_NE(load.movie->data(), nullptr);
    EXPECT_EQ(Bytes(load.movie->data(), load.movie->data() + load.movie->bytesReceived()), bytes);
    EXPECT_FALSE(load.movie->isHeaderParsed());
    onStreamDone(nullptr, load.stream);
    EXPECT_EQ(load.stream.target, nullptr);
  }
  {
    // Without hooks the bytes of a stream to an object are let go.
    TargetLoad load;
    load.stage->runState().setLoadTargetHooks(nullptr);
    load.movie->setStreamToObject(true);
    load.feed(variables, 3);
    EXPECT_EQ(load.movie->data(), nullptr);
    onStreamDone(nullptr, load.stream);
    EXPECT_TRUE(load.hooks.targetData.empty());
    EXPECT_EQ(load.stream.target, nullptr);
  }
}

TEST(StreamLoaderTargets, APackageDownloadCountsItsBytesAndGetsThemWhenDone) {
  TargetLoad load;
  PackageDownload package;
  load.movie->setPackageDownload(&package);
  const Bytes bytes = withSignature({'P', 'K', 3, 4}, 1000);
  onHostStreamLength(load.stream, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(package.expectedLength(), 1000);
  load.feed(bytes, 300);
  EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindPackage);
  EXPECT_EQ(package.receivedCount(), 1000);
  EXPECT_EQ(package.data(), nullptr);
  onStreamDone(nullptr, load.stream);
  ASSERT_NE(package.data(), nullptr);
  ASSERT_EQ(package.dataLength(), 1000);
  EXPECT_EQ(std::memcmp(package.data(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(load.stream.target, nullptr);
  EXPECT_TRUE(load.hooks.targetData.empty());
}

// An object target collects every chunk at once (its kind is decided by
// the target, not the bytes) and learns the announced length and the count
// so far as properties.
TEST(StreamLoaderTargets, AnObjectTargetGetsItsChunksAndTheTotalLength) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  {
    TargetLoad load;
    ScriptObject* object = player->newScriptObject(0);
    ASSERT_NE(object, nullptr);
    ScriptValue target;
    target.setObject(object);
    ASSERT_TRUE(load.movie->setLoadTarget(target));
    // A text target is a path: its text is kept, and the value is not.
    TargetLoad pathLoad;
    ASSERT_NE(pathLoad.movie, nullptr);
    EXPECT_FALSE(pathLoad.movie->setLoadTarget(player->intern("_layer0")));  // no player to read it with
    EXPECT_TRUE(load.movie->loadTarget().isObject());

    const ScriptValue name = player->intern(kBytesTotalPropertyName);
    for (int32_t length : {1234, -5, 0}) {
      SCOPED_TRACE(length);
      onHostStreamLength(load.stream, length);
      PropertySlot* slot = object->findPropertyNamed(name);
      ASSERT_NE(slot, nullptr);
      ASSERT_TRUE(slot->value().isNumber());
      EXPECT_EQ(slot->value().numberValue(), length < 0 ? 0 : length);
      EXPECT_TRUE(slot->isNotDeletable());
    }

    const std::string text = "<reply/>";
    load.feed(Bytes(text.begin(), text.end()), 3);
    EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindMovie);
    EXPECT_TRUE(load.hooks.targetData.empty());
    ASSERT_NE(load.movie->data(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(load.movie->data())), text);
    PropertySlot* loaded = object->findPropertyByCString(kBytesLoadedPropertyName);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->value().numberValue(), static_cast<double>(text.size()));
    // A movie target has no such property to set.
    ASSERT_TRUE(load.movie->setLoadTarget(ScriptValue::undefined()));
    onHostStreamLength(load.stream, 77);
    EXPECT_EQ(object->findPropertyNamed(name)->value().numberValue(), 0);
  }
  delete player;
}

// ---------------------------------------------------------------------------
// Connection streams

class RecordingListener final : public ConnectionListener, public StreamCloser {
 public:
  void streamEnded(HostStream&) override { events.push_back("ended"); }
  void streamFailed(HostStream&, const char* message) override { events.push_back(std::string("failed: ") + message); }
  void closeStream(HostStream&) override { events.push_back("closed"); }

  std::vector<std::string> events;
};

TEST(ConnectionStreams, TheListenerHearsTheEndOrTheFailureAndTheHostClosesTheStream) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t announced;  // -1: never announced
    bool fail;
    std::vector<std::string> events;
  };
  const std::string failed = std::string("failed: ") + kConnectionFailedText + "404" + kConnectionFailedSuffix;
  const Case cases[] = {
      {"ended, length unknown", MovieInstance::kStreamConnection, -1, false, {"ended", "closed"}},
      {"ended, length announced", MovieInstance::kStreamConnection, 50, false, {"ended", "closed"}},
      {"failed", MovieInstance::kStreamConnection, -1, true, {failed}},
      {"not a connection stream: ended", 0, -1, false, {"closed"}},
      {"not a connection stream: failed", 0, -1, true, {}},
  };
  const std::string reply = "result=ok";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TargetLoad load;
    RecordingListener listener;
    load.stream.flags = c.flags;
    load.stream.httpStatus = 404;
    load.stream.listener = &listener;
    load.stream.closer = &listener;
    if (c.announced >= 0) onHostStreamLength(load.stream, c.announced);
    load.feed(Bytes(reply.begin(), reply.end()), 4);
    if (c.fail) {
      onStreamFailed(nullptr, load.stream);
      onStreamFailed(nullptr, load.stream);  // a second report finds the stream done
    } else {
      onStreamEnd(nullptr, load.stream);
      EXPECT_EQ(load.movie->expectedLength(), c.announced >= 0 ? c.announced : static_cast<int32_t>(reply.size()));
    }
    EXPECT_EQ(listener.events, c.events);
  }
}

TEST(ConnectionStreams, TheFailureMessageKeepsInsideItsBuffer) {
  const std::string whole = std::string(kConnectionFailedText) + "-2147483648" + kConnectionFailedSuffix;
  char message[128];
  formatConnectionFailure(INT32_MIN, message, static_cast<int32_t>(sizeof message));
  EXPECT_EQ(std::string(message), whole);
  for (int32_t size : {1, 2, 10, static_cast<int32_t>(whole.size())}) {
    SCOPED_TRACE(size);
    char small[64];
    std::memset(small, 'x', sizeof small);
    formatConnectionFailure(INT32_MIN, small, size);
    EXPECT_EQ(std::string(small), whole.substr(0, static_cast<size_t>(size - 1)));
    EXPECT_EQ(small[size], 'x');
  }
  formatConnectionFailure(200, nullptr, 10);  // nothing to write into
}

// ---------------------------------------------------------------------------
// Nothing is left behind

// Every kind of non-movie load, ended every way, returns what it took: the
// sniff buffer, the grown copies of it, the security contexts and the
// package object's data.
TEST(StreamLoaderTargets, EveryKindOfLoadEndedEveryWayLeavesNothingBehind) {
  enum class Ending { kDone, kFailed, kEndThenDone, kDeletedMidway };
  enum class Target { kNone, kLevel, kPolicy, kPackage };
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t flags;
    Target target;
  };
  const ByteVector movie = MovieBuilder(8).build(MovieCompression::kPlain);
  const Case cases[] = {
      {"jpeg", withSignature({0xFF, 0xD8}, 700), 0, Target::kNone},
      {"png", withSignature({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 700), 0, Target::kNone},
      {"complete audio", twoAudioFrames(), MovieInstance::kStreamCompleteAudio, Target::kNone},
      {"streaming audio", twoAudioFrames(), MovieInstance::kStreamStreamingAudio, Target::kNone},
      {"audio without frames", Bytes(700, 0x22), MovieInstance::kStreamCompleteAudio, Target::kNone},
      {"a movie in an audio stream", Bytes(movie.begin(), movie.end()), MovieInstance::kStreamStreamingAudio,
       Target::kNone},
      {"variables for a level", Bytes(700, 'a'), 0, Target::kLevel},
      {"a policy file", Bytes(700, '<'), 0, Target::kPolicy},
      {"a package", withSignature({'P', 'K'}, 700), 0, Target::kPackage},
  };
  for (const Case& c : cases) {
    for (Ending ending : {Ending::kDone, Ending::kFailed, Ending::kEndThenDone, Ending::kDeletedMidway}) {
      for (size_t chunk : {size_t{1}, size_t{64}}) {
        for (bool announced : {false, true}) {
          SCOPED_TRACE(testing::Message() << c.what << ", ending " << static_cast<int>(ending) << ", chunks of "
                                          << chunk << ", length announced " << announced);
          EXPECT_TRUE(leavesNothingBehind([&] {
            TargetLoad load;
            PackageDownload package;
            if (c.target == Target::kLevel) (void)load.movie->setLoadTarget(ScriptValue::smallInteger(2));
            if (c.target == Target::kPolicy) load.movie->setPolicyLoad(true);
            if (c.target == Target::kPackage) load.movie->setPackageDownload(&package);
            load.stream.flags = c.flags;
            onHostStreamLength(load.stream, announced ? static_cast<int32_t>(c.bytes.size()) : -1);
            if (ending == Ending::kDeletedMidway) {
              load.feed(Bytes(c.bytes.begin(), c.bytes.begin() + static_cast<ptrdiff_t>(c.bytes.size() / 2)), chunk);
              return;
            }
            load.feed(c.bytes, chunk);
            if (ending == Ending::kFailed) {
              onStreamFailed(nullptr, load.stream);
              return;
            }
            if (ending == Ending::kEndThenDone) onStreamEnd(nullptr, load.stream);
            onStreamDone(nullptr, load.stream);
          }));
        }
      }
    }
  }
}

// A sniff buffer that cannot be had, or cannot grow, loses bytes but never
// the load's footing: no crash, and nothing left behind.
TEST(StreamLoaderTargets, FailedSniffBufferAllocationsLeaveNothingBehind) {
  const Bytes jpeg = withSignature({0xFF, 0xD8}, 300);
  EXPECT_TRUE(failsCleanlyAtEveryAllocation(
      [&](size_t) {
        RecordingHooks hooks;
        SecurityManager security;
        std::unique_ptr<StageView> stage(new StageView());
        if (stage == nullptr) return false;
        stage->runState().setLoadTargetHooks(&hooks);
        stage->runState().setSecurityManager(&security);
        MovieInstance* movie = MovieInstance::createMovie(stage.get(), nullptr, 1);
        if (movie == nullptr) return false;
        HostStream stream{movie, 0, false, 0};
        for (size_t at = 0; at < jpeg.size(); at += 50) onHostStreamData(stream, jpeg.data() + at, 50);
        onStreamDone(nullptr, stream);
        delete movie;
        // Whole when every allocation was had; a lost chunk shows as less.
        return hooks.media.size() == 1 && hooks.media[0].bytes == jpeg;
      },
      [] {}));
}

}  // namespace
