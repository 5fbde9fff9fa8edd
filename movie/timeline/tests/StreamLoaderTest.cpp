// The stream loader: movies fed in chunks of every size, plain and
// compressed, reach the all-loaded state with their definitions; bad
// headers, corrupt zlib data and malformed tags end in the failure states.
#include "movie/timeline/StreamLoader.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "movie/script/ClipScriptObject.h"
#include "movie/format/Inflater.h"
#include "movie/host/JobRegistry.h"
#include "movie/timeline/MovieInstance.h"
#include "tests/support/TestPlayer.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoaderDisplayHooks.h"
#include "net/SecurityContext.h"
#include "net/SecurityManager.h"
#include "tests/support/ChunkFeeder.h"
#include "tests/support/MovieBuilder.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"

namespace {

// A stage with a root movie fed through the host stream callbacks.
struct Load {
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), nullptr, 0);
  HostStream stream{movie, 0, false, 0};

  ~Load() { delete movie; }
  void feed(const ByteVector& bytes, int32_t chunk) {
    ChunkFeeder feeder(bytes.data(), static_cast<int32_t>(bytes.size()), chunk);
    const uint8_t* data = nullptr;
    int32_t length = 0;
    while (feeder.next(&data, &length)) onHostStreamData(stream, data, length);
  }
  void finish() { onStreamDone(nullptr, stream); }
};

ShapeBuilder squareShape() {
  ShapeBuilder shape;
  shape.setFill0(shape.addSolidFill(0xFF0000FF));
  shape.rectangle({0, 200, 0, 200});
  return shape;
}

// Three frames, each defining a shape and placing it.
MovieBuilder threeFrameMovie() {
  MovieBuilder movie(8);
  const ShapeBuilder shape = squareShape();
  for (uint16_t id = 1; id <= 3; ++id) {
    movie.defineShape(2, id, shape);
    movie.placeObject(id, id, Matrix2D{});
    movie.showFrame();
  }
  return movie;
}

TEST(StreamLoader, ChunksOfEverySizeReachAllLoadedWithEveryDefinition) {
  const MovieBuilder builder = threeFrameMovie();
  for (MovieCompression compression : {MovieCompression::kPlain, MovieCompression::kZlib}) {
    const ByteVector bytes = builder.build(compression);
    const ByteVector plain = builder.build(MovieCompression::kPlain);
    for (int32_t chunk : {1, 2, 3, 7, 64, 65536}) {
      SCOPED_TRACE(testing::Message() << "compressed " << (compression == MovieCompression::kZlib) << " chunk "
                                      << chunk);
      Load load;
      load.feed(bytes, chunk);
      MovieInstance& movie = *load.movie;
      EXPECT_EQ(movie.loadState(), 0);
      EXPECT_EQ(movie.bytesReceived(), static_cast<int32_t>(plain.size()));
      EXPECT_EQ(movie.framesLoaded(), MovieInstance::kAllFramesLoaded);
      EXPECT_EQ(movie.frameCount(), 3);
      EXPECT_EQ(movie.frameIntervalMs(), 83);
      EXPECT_EQ(std::memcmp(movie.data(), plain.data(), plain.size()), 0);
      EXPECT_TRUE(load.stage->runState().started());
      EXPECT_EQ(movie.runToFrame(2), 0);
      for (uint16_t id = 1; id <= 3; ++id) {
        const DefinitionRecord* shape = movie.findDefinition(id);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->kind, DefinitionKind::kShape);
        EXPECT_EQ(shape->bounds, (IntRect{0, 200, 0, 200}));
      }
      EXPECT_FALSE(load.stage->runState().aborted());
      load.finish();
      EXPECT_EQ(movie.inflater(), nullptr);
    }
  }
}

// A movie of a stage without a player has no script face to reach it:
// it lives from the stage's own collector, which collects while the movie
// loads and plays, until the movie is deleted.
TEST(StreamLoader, AMovieWithoutAPlayerOutlivesCollectionsOfItsStagesCollector) {
  const ByteVector bytes = threeFrameMovie().build(MovieCompression::kZlib);
  Load load;
  ASSERT_NE(load.movie, nullptr);
  Collector* collector = load.stage->collector();
  ASSERT_NE(collector, nullptr);
  ChunkFeeder feeder(bytes.data(), static_cast<int32_t>(bytes.size()), 16);
  const uint8_t* data = nullptr;
  int32_t length = 0;
  while (feeder.next(&data, &length)) {
    onHostStreamData(load.stream, data, length);
    collector->collect();
  }
  collector->collect();
  MovieInstance& movie = *load.movie;
  EXPECT_EQ(movie.framesLoaded(), MovieInstance::kAllFramesLoaded);
  EXPECT_EQ(movie.runToFrame(2), 0);
  collector->collect();
  for (uint16_t id = 1; id <= 3; ++id) EXPECT_NE(movie.findDefinition(id), nullptr) << id;
  load.finish();
}

TEST(StreamLoader, RootStartsBeforeTheLastChunkAndFramesCountAsTheyLoad) {
  const ByteVector bytes = threeFrameMovie().build(MovieCompression::kPlain);
  Load load;
  ChunkFeeder feeder(bytes.data(), static_cast<int32_t>(bytes.size()), 1);
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t startedAt = -1;
  std::vector<int32_t> framesSeen;
  while (feeder.next(&data, &length)) {
    onHostStreamData(load.stream, data, length);
    if (startedAt < 0 && load.stage->runState().started()) startedAt = feeder.delivered();
    const int32_t frames = load.movie->framesLoaded();
    if (framesSeen.empty() || framesSeen.back() != frames) framesSeen.push_back(frames);
  }
  ASSERT_GT(startedAt, 0);
  EXPECT_LT(startedAt, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(load.movie->currentFrame(), 0);
  EXPECT_EQ(framesSeen, (std::vector<int32_t>{-1, 0, 1, 2, 3, MovieInstance::kAllFramesLoaded}));
}

// Once the first chunk has named a movie, every chunk goes straight to the
// movie path; the movie is activated after each of them, so the root starts
// as soon as its first frame is in. Activated only when its kind is found,
// a root whose first chunk held more than two bytes would never start, and
// one fed byte by byte only on its third byte, long before any frame.
TEST(StreamLoader, TheRootStartsWhenItsFirstFrameArrivesWhateverTheChunks) {
  struct Case {
    MovieCompression compression;
    int32_t chunk;
  } cases[] = {
      {MovieCompression::kPlain, 1},  {MovieCompression::kPlain, 3},  {MovieCompression::kPlain, 7},
      {MovieCompression::kPlain, 64}, {MovieCompression::kZlib, 1},   {MovieCompression::kZlib, 64},
  };
  const MovieBuilder builder = threeFrameMovie();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "compressed " << (c.compression == MovieCompression::kZlib) << ", chunk "
                                    << c.chunk);
    const ByteVector bytes = builder.build(c.compression);
    Load load;
    ChunkFeeder feeder(bytes.data(), static_cast<int32_t>(bytes.size()), c.chunk);
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t framesAtStart = -1;
    while (feeder.next(&data, &length)) {
      onHostStreamData(load.stream, data, length);
      if (framesAtStart < 0 && load.stage->runState().started()) framesAtStart = load.movie->framesLoaded();
    }
    // Started with the first frame in, before the stream was done.
    EXPECT_EQ(framesAtStart, 1);
    EXPECT_EQ(load.movie->currentFrame(), 0);
    load.finish();
  }
}

TEST(Inflater, AStepWithoutInputWaitsInsteadOfFinishing) {
  const uint8_t text[] = "a body that is deflated and inflated again in pieces";
  const ByteVector deflated = deflateBytes(text, sizeof text);
  Inflater* inflater = Inflater::create();
  ASSERT_NE(inflater, nullptr);
  uint8_t out[sizeof text] = {};
  // No input at all: zlib reports that it cannot progress, which is not
  // the end of the stream.
  EXPECT_EQ(inflater->inflateChunk(deflated.data(), 0, out, sizeof out), 0);
  EXPECT_FALSE(inflater->isFinished());
  int32_t produced = 0;
  for (size_t at = 0; at < deflated.size(); ++at) {
    produced += inflater->inflateChunk(deflated.data() + at, 1, out + produced, static_cast<int32_t>(sizeof out) - produced);
  }
  EXPECT_EQ(produced, static_cast<int32_t>(sizeof text));
  EXPECT_EQ(std::memcmp(out, text, sizeof text), 0);
  EXPECT_TRUE(inflater->isFinished());
  EXPECT_FALSE(inflater->hasFailed());
  EXPECT_EQ(inflater->inflateChunk(deflated.data(), 4, out, sizeof out), 0);
  delete inflater;
}

TEST(StreamLoader, CompressedBodyWaitsWhenAChunkEndsAtTheHeader) {
  // The first chunk is exactly the 8-byte header: the inflater then gets no
  // input, which must not finish it.
  const ByteVector bytes = threeFrameMovie().build(MovieCompression::kZlib);
  Load load;
  onHostStreamData(load.stream, bytes.data(), 8);
  ASSERT_NE(load.movie->inflater(), nullptr);
  onHostStreamData(load.stream, bytes.data() + 8, 0);
  EXPECT_FALSE(load.movie->inflater()->isFinished());
  onHostStreamData(load.stream, bytes.data() + 8, static_cast<int32_t>(bytes.size()) - 8);
  EXPECT_EQ(load.movie->framesLoaded(), MovieInstance::kAllFramesLoaded);
}

TEST(StreamLoader, HeaderChecks) {
  struct Case {
    const char* name;
    ByteVector bytes;
    int16_t loadState;
  };
  ByteVector lowerCase = threeFrameMovie().build();
  lowerCase[0] = 'p';
  ByteVector third = threeFrameMovie().build();
  third[0] = 'L';
  MovieBuilder shortLength;
  shortLength.setDeclaredLength(7);
  MovieBuilder negativeLength;
  negativeLength.setDeclaredLength(0x80000000u);
  const Case cases[] = {
      {"lower-case signature", lowerCase, MovieInstance::kLoadBadHeader},
      {"third signature", third, MovieInstance::kLoadBadHeader},
      {"length below 8", shortLength.build(), MovieInstance::kLoadBadHeader},
      {"length of 2^31", negativeLength.build(), MovieInstance::kLoadBadHeader},
  };
  for (const Case& c : cases) {
    for (int32_t chunk : {1, 3, 1000}) {
      SCOPED_TRACE(testing::Message() << c.name << " chunk " << chunk);
      Load load;
      load.feed(c.bytes, chunk);
      EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindMovie);
      EXPECT_EQ(load.movie->loadState(), c.loadState);
      EXPECT_EQ(load.movie->data(), nullptr);
      EXPECT_FALSE(load.stage->runState().started());
      EXPECT_EQ(load.movie->processOneTag(), c.loadState);
      load.finish();
    }
  }
}

TEST(StreamLoader, AMovieLargerThanMemoryIsOutOfMemory) {
  MovieBuilder huge;
  huge.setDeclaredLength(0x7FFFFFF0u);
  Load load;
  load.feed(huge.build(), 4096);
  // Either the block came (and the movie waits for its bytes) or it did not.
  if (load.movie->loadState() != 0) {
    EXPECT_EQ(load.movie->loadState(), MovieInstance::kLoadNoMemory);
  } else {
    EXPECT_LT(load.movie->framesLoaded(), MovieInstance::kAllFramesLoaded);
  }
}

TEST(StreamLoader, AMovieWhoseBufferCannotBeHadIsOutOfMemory) {
  ByteVector bytes = threeFrameMovie().build();
  Load load;
  // The first allocation the feed makes is the buffer for the movie's bytes.
  setAllocationFailureCountdown(1);
  load.feed(bytes, static_cast<int32_t>(bytes.size()));
  setAllocationFailureCountdown(0);
  EXPECT_EQ(load.movie->loadState(), MovieInstance::kLoadNoMemory);
  EXPECT_EQ(load.movie->data(), nullptr);
  EXPECT_EQ(load.movie->processOneTag(), MovieInstance::kLoadNoMemory);
  load.finish();
}

TEST(StreamLoader, DataPastTheAnnouncedLengthIsDropped) {
  MovieBuilder builder;
  builder.showFrame();
  ByteVector bytes = builder.build();
  const int32_t length = static_cast<int32_t>(bytes.size());
  bytes.resize(bytes.size() + 40, 0xEE);
  Load load;
  load.feed(bytes, 5);
  EXPECT_EQ(load.movie->bytesReceived(), length);
  EXPECT_EQ(load.movie->framesLoaded(), MovieInstance::kAllFramesLoaded);
}

TEST(StreamLoader, FrameRateAndFileAttributes) {
  struct Case {
    uint16_t rate;
    int32_t interval;
  };
  for (const Case c : {Case{0x0C00, 83}, Case{0, 1}, Case{0x0100, 1000}, Case{0x1E00, 33}}) {
    MovieBuilder builder(8, {0, 11000, 0, 8000}, c.rate);
    builder.fileAttributes(0x9);
    builder.showFrame();
    Load load;
    load.feed(builder.build(), 1);
    EXPECT_EQ(load.movie->frameIntervalMs(), c.interval) << c.rate;
    EXPECT_EQ(load.movie->fileFlags(), 0x9u);
    EXPECT_EQ(load.movie->frameRect(), (IntRect{0, 11000, 0, 8000}));
    EXPECT_EQ(load.stage->frameWidth(), 11000);
  }
}

TEST(StreamLoader, AnIncompleteFirstFileAttributesTagHoldsTheHeaderBack) {
  // A first tag of 40 body bytes is incomplete when 35 bytes are in: only
  // the file attributes wait for it.
  for (int32_t code : {69, 9}) {
    RecordWriter body;
    body.u32(1);
    for (int i = 0; i < 36; ++i) body.u8(0);
    MovieBuilder builder;
    builder.tag(code, body);
    builder.showFrame();
    const ByteVector bytes = builder.build();
    Load load;
    onHostStreamData(load.stream, bytes.data(), MovieInstance::kFrameHeaderWait);
    EXPECT_EQ(load.movie->isHeaderParsed(), code != 69) << code;
    onHostStreamData(load.stream, bytes.data() + MovieInstance::kFrameHeaderWait,
                     static_cast<int32_t>(bytes.size()) - MovieInstance::kFrameHeaderWait);
    EXPECT_TRUE(load.movie->isHeaderParsed());
    EXPECT_EQ(load.movie->fileFlags(), code == 69 ? 1u : 0u);
  }
}

// A whole movie shorter than the frame-header wait (35 bytes), or whose
// frame rectangle is followed by fewer than ten bytes, is read once all of
// it is in: waiting for bytes that never come would never show its frame.
// A movie that announces more than it has sent still waits.
TEST(StreamLoader, AMovieShorterThanTheHeaderWaitStillShowsItsFrame) {
  struct Case {
    const char* what;
    IntRect frame;
    int32_t shapes;
    MovieCompression compression;
    int32_t chunk;
    int32_t announced;  // 0: the real length
    bool shown;
  } cases[] = {
      {"one empty frame", {0, 11000, 0, 8000}, 0, MovieCompression::kPlain, 1, 0, true},
      {"one empty frame in one chunk", {0, 11000, 0, 8000}, 0, MovieCompression::kPlain, 4096, 0, true},
      {"empty rectangle, under 21 bytes", {0, 0, 0, 0}, 0, MovieCompression::kPlain, 1, 0, true},
      {"compressed", {0, 11000, 0, 8000}, 0, MovieCompression::kZlib, 1, 0, true},
      {"longer than the wait", {0, 11000, 0, 8000}, 2, MovieCompression::kPlain, 1, 0, true},
      {"announces 1000 bytes", {0, 11000, 0, 8000}, 0, MovieCompression::kPlain, 1, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieBuilder builder(8, c.frame);
    const ShapeBuilder shape = squareShape();
    for (uint16_t id = 1; id <= c.shapes; ++id) builder.defineShape(2, id, shape);
    builder.showFrame();
    ByteVector bytes = builder.build(c.compression);
    const int32_t plainLength = static_cast<int32_t>(builder.build().size());
    ASSERT_EQ(plainLength < MovieInstance::kFrameHeaderWait, c.shapes == 0);
    if (c.announced > 0) {
      for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(c.announced >> (8 * i));
    }
    Load load;
    load.feed(bytes, c.chunk);
    EXPECT_EQ(load.movie->loadState(), 0);
    EXPECT_EQ(load.movie->isFrameHeaderRead(), c.shown);
    EXPECT_EQ(load.stage->runState().started(), c.shown);
    if (c.shown) {
      EXPECT_EQ(load.movie->currentFrame(), 0);
      EXPECT_EQ(load.movie->framesLoaded(), MovieInstance::kAllFramesLoaded);
      EXPECT_EQ(load.movie->frameCount(), 1);
    }
  }
}

TEST(StreamLoader, CorruptZlibDataFinishesTheInflaterAndKeepsCompleteFrames) {
  const MovieBuilder builder = threeFrameMovie();
  ByteVector bytes = builder.build(MovieCompression::kZlib);
  // Damage the stream two thirds in.
  const size_t damage = 8 + (bytes.size() - 8) * 2 / 3;
  for (size_t i = damage; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xA5 ^ i);
  Load load;
  load.feed(bytes, 3);
  MovieInstance& movie = *load.movie;
  ASSERT_NE(movie.inflater(), nullptr);
  EXPECT_TRUE(movie.inflater()->isFinished());
  EXPECT_TRUE(movie.inflater()->hasFailed());
  EXPECT_LT(movie.bytesReceived(), movie.dataLength());
  EXPECT_LT(movie.framesLoaded(), 3);
  const int32_t received = movie.bytesReceived();
  load.feed(bytes, 7);
  EXPECT_EQ(movie.bytesReceived(), received);
  load.finish();
  EXPECT_EQ(movie.inflater(), nullptr);
}

TEST(StreamLoader, TruncatedMovieKeepsItsCompleteFrames) {
  const ByteVector whole = threeFrameMovie().build();
  for (MovieCompression compression : {MovieCompression::kPlain, MovieCompression::kZlib}) {
    ByteVector bytes = threeFrameMovie().build(compression);
    bytes.resize(bytes.size() * 3 / 5);
    Load load;
    load.feed(bytes, 11);
    load.finish();
    EXPECT_EQ(load.movie->loadState(), 0);
    EXPECT_GE(load.movie->framesLoaded(), 0);
    EXPECT_LT(load.movie->framesLoaded(), 3);
    EXPECT_LT(load.movie->bytesReceived(), static_cast<int32_t>(whole.size()));
  }
}

TEST(StreamLoader, MalformedTagLengthSetsTheAbortFlag) {
  MovieBuilder builder;
  builder.showFrame();
  // A long-form header whose length has bit 31 set.
  builder.rawBytes({0x3F, 0x03, 0x00, 0x00, 0x00, 0x80});
  builder.showFrame();
  Load load;
  ByteVector bytes = builder.build();
  bytes.resize(bytes.size() + 64, 0);  // more than the header announces
  // Declared length covers the junk so that the scan meets it before the end.
  const uint32_t longer = static_cast<uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(longer >> (8 * i));
  onHostStreamData(load.stream, bytes.data(), static_cast<int32_t>(bytes.size()) - 1);
  EXPECT_TRUE(load.stage->runState().aborted());
}

// A tag that runs past the end of a complete movie holds that timeline
// where it is; nothing is aborted.
TEST(StreamLoader, ATagPastTheEndOfACompleteMovieWaits) {
  MovieBuilder builder;
  builder.showFrame();
  builder.rawBytes({0x7F, 0x00, 0x00, 0x10, 0x00, 0x00});  // a 4096-byte tag that is not there
  Load load;
  load.feed(builder.build(MovieCompression::kPlain, EndTag::kOmit), 1);
  EXPECT_EQ(load.movie->framesLoaded(), MovieInstance::kAllFramesLoaded);
  EXPECT_EQ(load.movie->runToFrame(5), TagResult::kWait);
  EXPECT_EQ(load.movie->currentFrame(), 0);
  EXPECT_EQ(load.movie->runToFrame(5), TagResult::kWait);
  EXPECT_FALSE(load.stage->runState().aborted());
}

// A stage with a player keeps no run state of its own: the limits a movie
// sets, the started and abort flags and the job registry are the player's,
// while a stage without a player has its own record.
TEST(StreamLoader, AStageWithAPlayerSharesThePlayersRunState) {
  MovieBuilder builder(8);
  RecordWriter limits;
  limits.u16(1000);
  limits.u16(100);  // seconds, above the longest time limit
  builder.tag(65, limits);
  builder.showFrame();
  builder.rawBytes({0x7F, 0x00, 0x00, 0x10, 0x00, 0x00});  // a 4096-byte tag that is not there
  const ByteVector bytes = builder.build(MovieCompression::kPlain, EndTag::kOmit);

  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  {
    StageView stage;
    MovieInstance* movie = MovieInstance::createMovie(&stage, player, 0);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(stage.player(), player);
    EXPECT_EQ(&stage.runState(), &player->runState());
    EXPECT_EQ(stage.jobRegistry(), player->jobRegistry());
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    onStreamDone(nullptr, stream);
    EXPECT_TRUE(player->started());
    EXPECT_EQ(player->recursionLimit(), 1000);
    EXPECT_EQ(player->timeLimit(), Player::kMaxTimeLimitMs);
    EXPECT_FALSE(player->aborted());
    EXPECT_EQ(movie->runToFrame(5), TagResult::kWait);
    stage.setAborted();
    EXPECT_TRUE(player->aborted());
    delete movie;
  }
  delete player;

  Load load;
  load.feed(bytes, 64);
  EXPECT_EQ(load.stage->player(), nullptr);
  EXPECT_TRUE(load.stage->runState().started());
  EXPECT_EQ(load.stage->runState().recursionLimit(), 1000);
  EXPECT_EQ(load.stage->runState().timeLimit(), PlayerRunState::kMaxTimeLimitMs);
}

TEST(Sniffers, RecogniseTheirSignatures) {
  const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
  EXPECT_TRUE(isPngData(png, 8));
  EXPECT_FALSE(isPngData(png, 7));
  EXPECT_TRUE(isGifData(reinterpret_cast<const uint8_t*>("GIF89a"), 6));
  EXPECT_TRUE(isGifData(reinterpret_cast<const uint8_t*>("GIF87a"), 6));
  EXPECT_FALSE(isGifData(reinterpret_cast<const uint8_t*>("GIF88a"), 6));
  EXPECT_TRUE(isMovieData(reinterpret_cast<const uint8_t*>("pmv"), 3));
  EXPECT_TRUE(isMovieData(reinterpret_cast<const uint8_t*>("zMv"), 3));
  EXPECT_FALSE(isMovieData(reinterpret_cast<const uint8_t*>("PM"), 2));
  // Two 417-byte frames (version 1, 128 kbps, 44.1 kHz, no padding) in a row.
  std::vector<uint8_t> audio(417 * 2 + 4, 0);
  for (size_t at : {size_t{0}, size_t{417}}) {
    audio[at] = 0xFF;
    audio[at + 1] = 0xFB;
    audio[at + 2] = 0x90;
    audio[at + 3] = 0x00;
  }
  EXPECT_TRUE(looksLikeCompressedAudio(audio.data(), static_cast<int32_t>(audio.size())));
  EXPECT_TRUE(looksLikeCompressedAudio(audio.data(), 417));
  EXPECT_FALSE(looksLikeCompressedAudio(audio.data(), 300));
  audio[0] = 'I', audio[1] = 'D', audio[2] = '3';
  EXPECT_FALSE(looksLikeCompressedAudio(audio.data(), static_cast<int32_t>(audio.size())));
}

TEST(Sniffers, OneByteFirstChunkAndImageKinds) {
  {
    Load load;
    load.feed(threeFrameMovie().build(), 1);
    EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindMovie);
    EXPECT_EQ(load.movie->framesLoaded(), MovieInstance::kAllFramesLoaded);
    EXPECT_EQ(load.movie->sniffLength(), 0);
  }
  const ByteVector png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  const ByteVector jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0};
  {
    Load load;
    load.feed(jpeg, 1);
    EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindJpeg);
    EXPECT_EQ(load.movie->sniffLength(), 6);
    load.finish();
    EXPECT_EQ(load.movie->sniffLength(), 0);
  }
  {
    // An unattached timeline counts as version 8 and knows PNG.
    Load load;
    load.feed(png, 3);
    EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindPng);
    load.finish();
  }
}

}  // namespace

namespace {

// Records what a load asks of the host.
struct RecordingHost final : LoadHost {
  const char* initial = nullptr;
  bool separates = false;
  int released = 0;
  std::vector<std::string> variables;
  const char* initialVariables() override { return initial; }
  void releaseInitialVariables() override { ++released; }
  bool separatesLocalSandboxes() override { return separates; }
  void setTimelineVariable(MovieInstance&, const char* name, const char* value) override {
    variables.push_back(std::string(name) + "=" + value);
  }
};

struct CountingJob final : Job {
  using Job::Job;
  int cancels = 0;
  void cancel() override { ++cancels; }
};

ByteVector movieWithFileFlags(int version, uint32_t flags) {
  MovieBuilder builder(version);
  RecordWriter attributes;
  attributes.u32(flags);
  builder.tag(69, attributes);
  builder.showFrame();
  return builder.build();
}

}  // namespace

TEST(StreamLoader, QueryAndInitialVariablesReachTheTimelineOnce) {
  RecordingHost host;
  host.initial = "colour=red&n=%34%32";
  Load load;
  load.stage->runState().setLoadHost(&host);
  ASSERT_TRUE(load.movie->url().setText("http://example.test/a.pmv?x=1&name=two+words&&=skipped&flag"));
  load.feed(threeFrameMovie().build(MovieCompression::kPlain), 5);
  const std::vector<std::string> expected = {"x=1", "name=two words", "flag=", "colour=red", "n=42"};
  EXPECT_EQ(host.variables, expected);
  EXPECT_EQ(host.released, 1);
}

// Re-encoding happens once, and only when the movie's version crosses 6
// from the version the timeline had before (8 for an unattached movie).
TEST(StreamLoader, UrlIsReencodedAcrossTheVersion6Boundary) {
  for (const auto& [version, changed] : {std::pair{5, true}, std::pair{8, false}}) {
    Load load;
    ASSERT_TRUE(load.movie->url().setText("file:///movies/a.pmv"));
    load.feed(movieWithFileFlags(version, 0), 64);
    EXPECT_EQ(load.movie->url().isChanged(), changed) << version;
    EXPECT_STREQ(load.movie->url().text(), "file:///movies/a.pmv");
  }
}

// A local movie gets the sandbox its file flags ask for; one asked for by
// a movie of the other local sandbox is cancelled through its job when the
// host keeps the sandboxes apart.
TEST(StreamLoader, LocalSandboxFromFileFlagsAndCancelAcrossSandboxes) {
  struct Case {
    uint32_t fileFlags;
    bool separates;
    SandboxKind sandbox;
    int cancels;
  };
  for (const Case& c : {Case{1, true, SandboxKind::kLocalWithNetwork, 1}, Case{1, false, SandboxKind::kLocalWithNetwork, 0},
                        Case{0, true, SandboxKind::kLocalWithFiles, 0}}) {
    RecordingHost host;
    host.separates = c.separates;
    SecurityManager manager;
    JobRegistry registry;
    CountingJob* job = new CountingJob(registry, nullptr);
    Url askerUrl;
    ASSERT_TRUE(askerUrl.setText("file:///movies/asker.pmv"));
    SecurityContext* asker = manager.contextForUrl(askerUrl, 8, SecurityKind::kLocalWithFiles);
    Load load;
    load.stage->runState().setLoadHost(&host);
    load.stage->runState().setSecurityManager(&manager);
    load.stage->setJobRegistry(&registry);
    load.movie->setJobId(job->id());
    load.movie->setRequesterContext(asker);
    ASSERT_TRUE(load.movie->url().setText("file:///movies/b.pmv"));
    load.feed(movieWithFileFlags(8, c.fileFlags), 64);
    ASSERT_NE(load.movie->securityContext(), nullptr);
    EXPECT_EQ(manager.sandboxKind(load.movie->securityContext()), c.sandbox);
    EXPECT_TRUE(load.movie->isHeaderParsed());
    EXPECT_EQ(job->cancels, c.cancels);
    delete load.movie;
    load.movie = nullptr;
    job->markForRemoval();
  }
}

namespace {

// Counts what the loader asks of the display and the shell.
struct RecordingDisplayHooks final : LoadDisplayHooks {
  void selectHighQualityIfAutomatic() override { ++qualitySwitches; }
  void refreshPointerPosition() override { ++pointerRefreshes; }
  void sizeInlineObject(MovieInstance& movie, int32_t width, int32_t height) override {
    sized.push_back({&movie, width, height});
  }
  void startFrameClock(MovieInstance&) override { ++clockStarts; }
  void layOutStage() override { ++layouts; }
  void runStartActions() override { ++actionRuns; }
  void askForRedraw() override {}
  struct Size {
    MovieInstance* movie;
    int32_t width;
    int32_t height;
  };
  int32_t qualitySwitches = 0;
  int32_t pointerRefreshes = 0;
  int32_t clockStarts = 0;
  int32_t layouts = 0;
  int32_t actionRuns = 0;
  std::vector<Size> sized;
};

MovieBuilder framesMovie(int32_t frames, IntRect frame = {0, 11000, 0, 8000}) {
  MovieBuilder movie(8, frame);
  for (int32_t i = 0; i < frames; ++i) movie.showFrame();
  return movie;
}

}  // namespace

TEST(StreamLoader, StartingTheRootRefreshesThePointerAndAOneFrameMovieAsksForHighQuality) {
  struct Case {
    int32_t frames;
    int32_t qualitySwitches;
  };
  for (const Case& c : {Case{1, 1}, Case{3, 0}}) {
    const ByteVector bytes = framesMovie(c.frames).build(MovieCompression::kPlain);
    Load load;
    RecordingDisplayHooks hooks;
    load.stage->runState().setLoadDisplayHooks(&hooks);
    load.feed(bytes, 7);
    load.finish();
    ASSERT_TRUE(load.stage->runState().started());
    // Each happens once, when the root starts, however many chunks follow.
    EXPECT_EQ(hooks.qualitySwitches, c.qualitySwitches) << c.frames;
    EXPECT_EQ(hooks.pointerRefreshes, 1) << c.frames;
    EXPECT_EQ(hooks.clockStarts, 1) << c.frames;
    EXPECT_EQ(hooks.actionRuns, 1) << c.frames;
    EXPECT_GE(hooks.layouts, 1) << c.frames;
    // The root movie is no inline object.
    EXPECT_TRUE(hooks.sized.empty());
  }
}

TEST(StreamLoader, AMovieAtALevelGivesItsFrameSizeInPixelsToTheInlineObjectHook) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  {
    StageView stage;
    RecordingDisplayHooks hooks;
    MovieInstance* root = MovieInstance::createMovie(&stage, player, 0);
    MovieInstance* movie = MovieInstance::createMovie(&stage, player, 1);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(movie, nullptr);
    stage.runState().setLoadDisplayHooks(&hooks);
    // A rectangle of 8,020 by 1,999 twips: whole pixels, rounded down.
    const ByteVector bytes = framesMovie(20, {20, 8040, 0, 1999}).build(MovieCompression::kPlain);
    const int32_t firstChunk = static_cast<int32_t>(bytes.size()) - 2;
    HostStream stream{movie, 0, false, 0};
    // Without a display node nothing is sized.
    onHostStreamData(stream, bytes.data(), firstChunk);
    EXPECT_TRUE(hooks.sized.empty());
    ASSERT_TRUE(movie->isFrameHeaderRead());
    EXPECT_EQ(movie->frameWidthInPixels(), 401);
    EXPECT_EQ(movie->frameHeightInPixels(), 99);
    EXPECT_EQ(movie->seekFrame(0, SeekMode::kRebuild), TagResult::kDone);
    ASSERT_NE(movie->displayNode(), nullptr);
    onHostStreamData(stream, bytes.data() + firstChunk, 2);
    ASSERT_EQ(hooks.sized.size(), 1u);
    EXPECT_EQ(hooks.sized[0].movie, movie);
    EXPECT_EQ(hooks.sized[0].width, 401);
    EXPECT_EQ(hooks.sized[0].height, 99);
    EXPECT_EQ(hooks.qualitySwitches, 0);
    EXPECT_EQ(hooks.pointerRefreshes, 0);
    delete movie;
    delete root;
  }
  delete player;
}

TEST(StreamLoader, ARootMovieOfVersion8SetsThePlayersFlagInTheLaterRevision) {
  struct Case {
    EngineRevision revision;
    int version;
    int32_t level;
    bool flag;
  };
  const Case cases[] = {
      {EngineRevision::kLater, 8, 0, true},  {EngineRevision::kLater, 7, 0, false},
      {EngineRevision::kLater, 8, 1, false}, {EngineRevision::kBase, 8, 0, false},
  };
  for (const Case& c : cases) {
    if (c.revision != engineRevision()) continue;
    MovieBuilder builder(c.version);
    builder.showFrame();
    const ByteVector bytes = builder.build(MovieCompression::kPlain);
    std::unique_ptr<StageView> stage{new StageView()};
    MovieInstance* root = MovieInstance::createMovie(stage.get(), nullptr, 0);
    MovieInstance* movie = c.level == 0 ? root : MovieInstance::createMovie(stage.get(), nullptr, c.level);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(movie->loadState(), 0);
    EXPECT_EQ(stage->runState().hasVersion8Root(), c.flag) << c.version << " " << c.level;
    if (movie != root) delete movie;
    delete root;
  }
}

TEST(StreamLoader, ANewLoadPutsTheTextSettingsBackAndEmptiesTheClipsObject) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  {
    StageView stage;
    MovieInstance* movie = MovieInstance::createMovie(&stage, player, 0);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->textRenderSettings()[0], MovieInstance::kTextRenderNotSet);
    EXPECT_EQ(movie->textRenderSettings()[1], MovieInstance::kTextRenderDefault);
    ASSERT_TRUE(movie->attachToDefiningMovie(*movie));
    ClipScriptObject* face = movie->scriptObject();
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->putByCString("left", player->numberValue(1), 0), nullptr);
    movie->textRenderSettings()[0] = 1;
    movie->textRenderSettings()[1] = 0;
    movie->releaseContents();
    EXPECT_EQ(movie->textRenderSettings()[0], MovieInstance::kTextRenderNotSet);
    EXPECT_EQ(movie->textRenderSettings()[1], MovieInstance::kTextRenderDefault);
    // The face stays the clip's; only its properties go.
    EXPECT_EQ(movie->scriptObject(), face);
    EXPECT_EQ(face->findPropertyByCString("left"), nullptr);
    delete movie;
  }
  delete player;
}
