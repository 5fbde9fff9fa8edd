// Streamed compressed audio wrapped as a streaming-sound movie: the first
// part's header and rate, one block per frame, frames that wait, noise and
// frames too large, fixed memory, and the metadata offers.
#include "movie/timeline/StreamedAudioMovie.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "movie/display/StageView.h"
#include "movie/format/MovieReader.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "movie/timeline/StreamLoaderTargets.h"
#include "net/SecurityManager.h"
#include "tests/support/LeakCheck.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A layer-3 frame of the header bytes, its body filled with fill.
Bytes audioFrame(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t fill) {
  const uint8_t header[4] = {0xFF, b1, b2, b3};
  AudioFrameHeader parsed;
  EXPECT_TRUE(parseAudioFrameHeader(header, &parsed));
  Bytes frame(static_cast<size_t>(parsed.sizeBits / 8), fill);
  std::memcpy(frame.data(), header, 4);
  return frame;
}

// Version 1, 128 kbit/s, 44.1 kHz, joint stereo: 417 bytes, 1152 samples,
// 26.12 ms.
Bytes frame417(uint8_t fill) { return audioFrame(0xFB, 0x90, 0x64, fill); }

Bytes frames417(int32_t count) {
  Bytes out;
  for (int32_t i = 0; i < count; ++i) {
    const Bytes frame = frame417(static_cast<uint8_t>(0x10 + i));
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

Bytes u16(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes u32(uint32_t v) { return concat({u16(v & 0xFFFF), u16(v >> 16)}); }
Bytes longTag(uint32_t code, const Bytes& body) {
  return concat({u16(code << 6 | 0x3F), u32(static_cast<uint32_t>(body.size())), body});
}
const Bytes kShowFrame = {0x40, 0x00};
Bytes block(uint32_t samples, const Bytes& data) { return longTag(19, concat({u16(samples), u16(samples), data})); }

// The part of the movie one call of the wrapper added to the timeline's
// data, when it added any.
void wrapAndCapture(MovieInstance& movie, const uint8_t* bytes, int32_t length, std::vector<Bytes>& parts) {
  const int32_t before = movie.data() != nullptr ? movie.bytesReceived() : 0;
  movie.wrapAudioAsMovie(bytes, length);
  if (movie.data() == nullptr || movie.bytesReceived() <= before) return;
  parts.emplace_back(movie.data() + before, movie.data() + movie.bytesReceived());
}

// Collects the movie bytes each call of the wrapper adds, and the metadata
// offers; an offer of the kind given may end the load (a new load's reset).
class CapturingHooks final : public LoadTargetHooks {
 public:
  void wrapMedia(MovieInstance&, MediaType, const uint8_t*, int32_t) override {}
  void wrapStreamingAudio(MovieInstance& movie, const uint8_t* bytes, int32_t length) override {
    wrapAndCapture(movie, bytes, length, parts);
  }
  void receiveTargetData(MovieInstance&, const uint8_t*, int32_t) override {}
  void offerSoundMetadata(MovieInstance& movie, const uint8_t* bytes, int32_t length,
                          SoundMetadataKind kind) override {
    offers.push_back({kind, Bytes(bytes, bytes + length)});
    if (endLoadOn == static_cast<int32_t>(kind)) movie.releaseContents();
  }
  struct Offer {
    SoundMetadataKind kind;
    Bytes bytes;
  };
  std::vector<Bytes> parts;
  std::vector<Offer> offers;
  int32_t endLoadOn = 0;
};

struct StreamedLoad {
  StreamedLoad() {
    stage->runState().setLoadTargetHooks(&hooks);
    stage->runState().setSecurityManager(&security);
  }
  ~StreamedLoad() { delete movie; }
  void wrap(const Bytes& bytes) {
    wrapAndCapture(*movie, bytes.data(), static_cast<int32_t>(bytes.size()), hooks.parts);
  }

  CapturingHooks hooks;
  SecurityManager security;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), nullptr, 1);
};

// The movie's opening: header (open-ended length), 200-twip frame, the
// rate, 1000 frames and the stream head.
Bytes movieStart(uint8_t version, uint32_t rate, uint8_t format, uint32_t samples) {
  // {0, 200, 0, 200} in 15-bit fields: 01111 then 0, 200, 0, 200.
  const Bytes rect = {0x78, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x64, 0x00};
  return concat({{'P', 'M', 'V', version, 0xFF, 0xFF, 0xFF, 0x7F}, rect, u16(rate), u16(1000),
                 longTag(18, concat({{format, static_cast<uint8_t>(0x20 | format)}, u16(samples), u16(0)}))});
}

// Ten frames of 26.12 ms in one call: the opening with 38 frames per
// second, a show-frame and a block per frame, a zero block before the
// first; the frame interval is the rounded mean of 26 ms.
TEST(StreamedAudioMovie, FramesOfOneCallFollowTheOpening) {
  StreamedLoad load;
  const Bytes input = frames417(10);
  load.wrap(input);
  ASSERT_EQ(load.hooks.parts.size(), 1u);
  Bytes expected = movieStart(8, 0x2600, 0x0F, 1152);
  for (int32_t i = 0; i < 10; ++i) {
    expected = concat({expected, kShowFrame});
    if (i == 0) expected = concat({expected, block(1152, Bytes(417, 0))});
    expected = concat({expected, block(1152, Bytes(input.begin() + 417 * i, input.begin() + 417 * (i + 1)))});
  }
  EXPECT_EQ(load.hooks.parts[0], expected);
  EXPECT_EQ(load.movie->frameCount(), 10);
  EXPECT_EQ(load.movie->frameIntervalMs(), 26);
  ASSERT_NE(load.movie->streamedAudio(), nullptr);
  EXPECT_TRUE(load.movie->streamedAudio()->headerWritten());
  EXPECT_NEAR(load.movie->streamedAudio()->firstFrameDuration(), 1152000.0 / 44100, 1e-9);
  EXPECT_NEAR(load.movie->streamedAudio()->totalDuration(), 10 * 1152000.0 / 44100, 1e-9);
  EXPECT_EQ(load.movie->streamedAudio()->ring().held(), 0);
}

// One frame per call: the opening, stream head and zero block come with
// the first only; each later call adds one show-frame and one block. The
// header's version follows the timeline's version, and a single-channel
// frame clears the stereo bit.
TEST(StreamedAudioMovie, LaterCallsAddOneFrameEach) {
  StreamedLoad load;
  // Version 2, 64 kbit/s, 22.05 kHz, one channel: 208 bytes, 576 samples.
  const Bytes frames[3] = {audioFrame(0xF3, 0x80, 0xC4, 1), audioFrame(0xF3, 0x80, 0xC4, 2),
                           audioFrame(0xF3, 0x80, 0xC4, 3)};
  for (const Bytes& frame : frames) load.wrap(frame);
  ASSERT_EQ(load.hooks.parts.size(), 3u);
  // 576 samples at 22.05 kHz: 26.12 ms, 38 frames per second.
  EXPECT_EQ(load.hooks.parts[0], concat({movieStart(8, 0x2600, 0x0A, 576), kShowFrame, block(576, Bytes(208, 0)),
                                         block(576, frames[0])}));
  EXPECT_EQ(load.hooks.parts[1], concat({kShowFrame, block(576, frames[1])}));
  EXPECT_EQ(load.hooks.parts[2], concat({kShowFrame, block(576, frames[2])}));
  EXPECT_EQ(load.movie->frameCount(), 3);
}

// Bytes that start no frame, and a header that no frame follows once the
// next four bytes are in, are consumed one by one; a frame waits while the
// call brings more and its successor's header has not arrived.
TEST(StreamedAudioMovie, NoiseIsSkippedAndIncompleteFramesWait) {
  StreamedLoad load;
  const Bytes lone = {0xFF, 0xFB, 0x90, 0x64, 0x00, 0x00, 0x00, 0x00};
  const Bytes input = concat({{0x00, 0xFF, 0x12}, frames417(2), lone, Bytes(417, 0x33), frames417(1)});
  // The last frame is cut: 300 of its bytes arrive in this call.
  load.wrap(Bytes(input.begin(), input.end() - 117));
  ASSERT_EQ(load.hooks.parts.size(), 1u);
  EXPECT_EQ(load.movie->frameCount(), 2);
  load.wrap(Bytes(input.end() - 117, input.end()));
  EXPECT_EQ(load.movie->frameCount(), 3);
  ASSERT_EQ(load.hooks.parts.size(), 2u);
  EXPECT_EQ(load.hooks.parts[1], concat({kShowFrame, block(1152, frames417(1))}));
  EXPECT_EQ(load.movie->streamedAudio()->ring().held(), 0);
}

// A frame longer than 1050 bytes is never wrapped: 1050 of its bytes are
// dropped and the call ends; one of 1045 bytes is wrapped.
TEST(StreamedAudioMovie, FramesOverTheLimitAreDropped) {
  {
    StreamedLoad load;
    // Version 1, 256 kbit/s, 32 kHz: 1152 bytes.
    const Bytes big = audioFrame(0xFB, 0xD8, 0x64, 0x44);
    ASSERT_EQ(big.size(), 1152u);
    load.wrap(concat({big, big}));
    EXPECT_TRUE(load.hooks.parts.empty());
    EXPECT_EQ(load.movie->frameCount(), 0);
    EXPECT_EQ(load.movie->streamedAudio()->ring().held(), 2 * 1152 - 1050);
    EXPECT_FALSE(load.movie->streamedAudio()->headerWritten());
  }
  StreamedLoad load;
  // Version 1, 320 kbit/s, 44.1 kHz, padded: 1045 bytes.
  const Bytes large = audioFrame(0xFB, 0xE2, 0x64, 0x44);
  ASSERT_EQ(large.size(), 1045u);
  load.wrap(concat({large, large}));
  EXPECT_EQ(load.movie->frameCount(), 2);
}

// Input far larger than the ring goes through it in pieces, so no frame is
// lost.
TEST(StreamedAudioMovie, LongInputPassesThroughTheRingInPieces) {
  StreamedLoad load;
  const Bytes input = frames417(60);  // 25,020 bytes
  load.wrap(input);
  EXPECT_EQ(load.movie->frameCount(), 60);
  ASSERT_EQ(load.hooks.parts.size(), 1u);
  // Every frame's bytes are in the movie, in order, after the zero block.
  const Bytes& movie = load.hooks.parts[0];
  const Bytes opening = movieStart(8, 0x2600, 0x0F, 1152);
  size_t at = opening.size() + kShowFrame.size() + block(1152, Bytes(417, 0)).size();
  for (int32_t i = 0; i < 60; ++i) {
    const Bytes expected = block(1152, Bytes(input.begin() + 417 * i, input.begin() + 417 * (i + 1)));
    ASSERT_LE(at + expected.size(), movie.size());
    EXPECT_EQ(Bytes(movie.begin() + static_cast<std::ptrdiff_t>(at),
                    movie.begin() + static_cast<std::ptrdiff_t>(at + expected.size())),
              expected)
        << i;
    at += expected.size() + kShowFrame.size();
  }
}

// The chunk is offered whole as a leading tag, then the ring's last 128
// bytes after each piece as a trailing record. An offer whose script ends
// the load stops the call: nothing is written and the ring is gone.
TEST(StreamedAudioMovie, MetadataIsOfferedAndAnOfferMayEndTheLoad) {
  {
    StreamedLoad load;
    const Bytes input = frames417(3);
    load.wrap(input);
    ASSERT_EQ(load.hooks.offers.size(), 2u);
    EXPECT_EQ(load.hooks.offers[0].kind, SoundMetadataKind::kLeading);
    EXPECT_EQ(load.hooks.offers[0].bytes, input);
    EXPECT_EQ(load.hooks.offers[1].kind, SoundMetadataKind::kTrailing);
    EXPECT_EQ(load.hooks.offers[1].bytes, Bytes(input.end() - 128, input.end()));
  }
  for (SoundMetadataKind kind : {SoundMetadataKind::kLeading, SoundMetadataKind::kTrailing}) {
    SCOPED_TRACE(static_cast<int>(kind));
    StreamedLoad load;
    load.hooks.endLoadOn = static_cast<int32_t>(kind);
    load.wrap(frames417(3));
    EXPECT_TRUE(load.hooks.parts.empty());
    EXPECT_EQ(load.movie->streamedAudio(), nullptr);
  }
}

// Through the loader: a streaming-audio load fed in small chunks hands on
// a movie whose frames and blocks are the sound's, and a load that ends
// half way leaves nothing behind.
TEST(StreamedAudioMovie, StreamedLoadBecomesAMovieChunkByChunk) {
  LeakCheckScope scope;
  {
    StreamedLoad load;
    HostStream stream{load.movie, MovieInstance::kStreamStreamingAudio, false, 0};
    onHostStreamLength(stream, -1);
    const Bytes input = frames417(8);
    for (size_t at = 0; at < input.size(); at += 300) {
      const size_t length = input.size() - at < 300 ? input.size() - at : 300;
      onHostStreamData(stream, input.data() + at, static_cast<int32_t>(length));
    }
    EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindStreamingAudio);
    EXPECT_EQ(load.movie->frameCount(), 8);
    Bytes movie;
    for (const Bytes& part : load.hooks.parts) movie.insert(movie.end(), part.begin(), part.end());
    MovieReader reader(movie.data(), static_cast<int32_t>(movie.size()), 21, 8, static_cast<int32_t>(movie.size()));
    int32_t shows = 0;
    Bytes audio;
    for (int32_t at = 21; at < static_cast<int32_t>(movie.size());) {
      reader.setPosition(at);
      const int32_t code = reader.readTagHeader(static_cast<int32_t>(movie.size()));
      ASSERT_GE(code, 0);
      if (code == 1) ++shows;
      if (code == 19) audio.insert(audio.end(), movie.begin() + reader.position() + 4, movie.begin() + reader.tagEnd());
      at = reader.tagEnd();
    }
    EXPECT_EQ(shows, 8);
    EXPECT_EQ(audio, concat({Bytes(417, 0), input}));
    // Half of a frame is in the ring when the movie goes.
    onHostStreamData(stream, input.data(), 200);
  }
  EXPECT_TRUE(scope.leftNothing());
}

// The tags of a streaming-sound movie in the timeline's data, from its
// first tag: show-frame count, the bytes of its blocks in order, and
// whether it closes with the end tag as the last two bytes.
struct StreamedTags {
  int32_t shows = 0;
  Bytes audio;
  bool endsWithEndTag = false;
};
StreamedTags readStreamedTags(const MovieInstance& movie) {
  StreamedTags tags;
  const int32_t length = movie.bytesReceived();
  MovieReader reader(movie.data(), length, movie.firstTag(), 8, length);
  for (int32_t at = movie.firstTag(); at < length;) {
    reader.setPosition(at);
    const int32_t code = reader.readTagHeader(length);
    if (code < 0) break;
    if (code == 1) ++tags.shows;
    if (code == 19) tags.audio.insert(tags.audio.end(), movie.data() + reader.position() + 4, movie.data() + reader.tagEnd());
    if (code == 0) tags.endsWithEndTag = reader.tagEnd() == length;
    at = reader.tagEnd();
  }
  return tags;
}

// A streamed sound fed in chunks of many sizes, its length announced or
// not: its frames can be played as they arrive, the end of the stream
// closes the movie with an end tag, and the movie has as many frames as
// the sound, not the placeholder its header declares: it ends, and a
// play from its end starts it again, where the sound ends.
TEST(StreamedAudioMovie, AStreamedSoundPlaysAsAMovieThatEndsWithTheSound) {
  const Bytes input = concat({{0x00, 0x01}, frames417(20)});
  for (const size_t chunk : {size_t{1}, size_t{50}, size_t{417}, size_t{1000}, size_t{5001}, input.size()}) {
    for (const bool announced : {true, false}) {
      SCOPED_TRACE(testing::Message() << "chunk " << chunk << (announced ? ", length announced" : ""));
      LeakCheckScope scope;
      {
        StreamedLoad load;
        MovieInstance& movie = *load.movie;
        HostStream stream{&movie, MovieInstance::kStreamStreamingAudio, false, 0};
        onHostStreamLength(stream, announced ? static_cast<int32_t>(input.size()) : -1);
        const uint8_t* firstBuffer = nullptr;
        bool bufferMoved = false;
        for (size_t at = 0; at < input.size(); at += chunk) {
          const size_t length = input.size() - at < chunk ? input.size() - at : chunk;
          onHostStreamData(stream, input.data() + at, static_cast<int32_t>(length));
          if (firstBuffer == nullptr) firstBuffer = movie.data();
          bufferMoved = bufferMoved || movie.data() != firstBuffer;
          if (at + length < input.size() / 2 || movie.framesLoaded() <= 0) continue;
          // Half way in, the frames counted so far play.
          EXPECT_EQ(movie.framesLoaded(), movie.frameCount());
          EXPECT_EQ(movie.seekFrame(movie.framesLoaded() - 1, SeekMode::kRunOn), TagResult::kDone);
          EXPECT_EQ(movie.currentFrame(), movie.framesLoaded() - 1);
        }
        ASSERT_GT(movie.framesLoaded(), 0);
        EXPECT_LT(movie.framesLoaded(), MovieInstance::kAllFramesLoaded);
        // A buffer sized from the announced length takes the whole movie.
        if (announced) {
          EXPECT_FALSE(bufferMoved);
        }
        onStreamDone(nullptr, stream);

        EXPECT_EQ(movie.loadState(), 0);
        EXPECT_TRUE(movie.isLoadCompleted());
        EXPECT_TRUE(movie.isLoadedCompletely());
        EXPECT_EQ(movie.framesLoaded(), MovieInstance::kAllFramesLoaded);
        EXPECT_EQ(movie.frameCount(), 20);
        EXPECT_EQ(movie.frameIntervalMs(), 26);
        const StreamedTags tags = readStreamedTags(movie);
        EXPECT_EQ(tags.shows, 20);
        EXPECT_EQ(tags.audio, concat({Bytes(417, 0), frames417(20)}));
        EXPECT_TRUE(tags.endsWithEndTag);
        EXPECT_EQ(movie.streamedAudio()->startTime(), -1);

        // Played from the start, the movie stops after its 20th frame.
        EXPECT_EQ(movie.seekFrame(0, SeekMode::kRebuild), TagResult::kDone);
        int32_t advances = 0;
        while (movie.hasFlag(TimelineFlag::kPlaying) && advances < 100) {
          movie.clearFlags(TimelineFlag::kLoop);
          movie.advanceFrame(1, AdvanceMode::kIfPlaying);
          ++advances;
        }
        EXPECT_EQ(movie.currentFrame(), 19);
        EXPECT_EQ(advances, 20);
        movie.startPlaying(Rewind::kAtEnd);
        EXPECT_EQ(movie.currentFrame(), 0);
      }
      EXPECT_TRUE(scope.leftNothing());
    }
  }
}

// A stream that fails part way keeps the frames that came, closed by the
// end tag, so they play to their end; the load does not complete.
TEST(StreamedAudioMovie, AStreamThatFailsKeepsTheFramesThatCame) {
  StreamedLoad load;
  HostStream stream{load.movie, MovieInstance::kStreamStreamingAudio, false, 0};
  onHostStreamLength(stream, -1);
  const Bytes input = frames417(6);
  // Five frames and part of the sixth arrive.
  onHostStreamData(stream, input.data(), static_cast<int32_t>(input.size()) - 100);
  onStreamFailed(nullptr, stream);
  MovieInstance& movie = *load.movie;
  EXPECT_FALSE(movie.isLoadCompleted());
  EXPECT_TRUE(movie.isLoadedCompletely());
  EXPECT_EQ(movie.frameCount(), 5);
  const StreamedTags tags = readStreamedTags(movie);
  EXPECT_EQ(tags.shows, 5);
  EXPECT_TRUE(tags.endsWithEndTag);
  EXPECT_EQ(movie.seekFrame(5, SeekMode::kRunOn), TagResult::kEnded);
  EXPECT_EQ(movie.currentFrame(), 4);
}

// Streamed sound in a load whose data is for a level's variables makes no
// movie: nothing reaches the target, and the loader goes at the end.
TEST(StreamedAudioMovie, ALoadForVariablesMakesNoMovieOfASound) {
  LeakCheckScope scope;
  {
    StreamedLoad load;
    ASSERT_TRUE(load.movie->setLoadTarget(ScriptValue::smallInteger(3)));
    HostStream stream{load.movie, MovieInstance::kStreamStreamingAudio, false, 0};
    onHostStreamLength(stream, -1);
    const Bytes input = frames417(4);
    onHostStreamData(stream, input.data(), static_cast<int32_t>(input.size()));
    EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindStreamingAudio);
    EXPECT_EQ(load.movie->streamedAudio(), nullptr);
    EXPECT_EQ(load.movie->data(), nullptr);
    onStreamDone(nullptr, stream);
    EXPECT_EQ(stream.target, nullptr);
    load.movie = nullptr;  // deleted itself
  }
  EXPECT_TRUE(scope.leftNothing());
}

// Memory that fails at any step of a streamed load (the ring, the buffer
// and its growth, the end tag) leaves nothing behind, and a buffer that
// cannot grow ends the load: the timeline stops where its tags do.
TEST(StreamedAudioMovie, AllocationFailuresLeaveNothingBehind) {
  const Bytes input = frames417(12);
  EXPECT_TRUE(failsCleanlyAtEveryAllocation(
      [&](size_t) {
        CapturingHooks hooks;
        SecurityManager security;
        std::unique_ptr<StageView> stage(new StageView());
        if (stage == nullptr) return false;
        stage->runState().setLoadTargetHooks(&hooks);
        stage->runState().setSecurityManager(&security);
        std::unique_ptr<MovieInstance> owned(MovieInstance::createMovie(stage.get(), nullptr, 1));
        if (owned == nullptr) return false;
        MovieInstance& movie = *owned;
        HostStream stream{&movie, MovieInstance::kStreamStreamingAudio, false, 0};
        onHostStreamLength(stream, -1);
        for (size_t at = 0; at < input.size(); at += 1000) {
          const size_t length = input.size() - at < 1000 ? input.size() - at : 1000;
          onHostStreamData(stream, input.data() + at, static_cast<int32_t>(length));
        }
        onStreamDone(nullptr, stream);
        if (movie.loadState() != 0) {
          EXPECT_EQ(movie.loadState(), MovieInstance::kLoadNoMemory);
          EXPECT_EQ(movie.seekFrame(11, SeekMode::kRunOn), MovieInstance::kLoadNoMemory);
          return false;
        }
        return movie.isLoadedCompletely() && movie.frameCount() == 12 &&
               readStreamedTags(movie).audio == concat({Bytes(417, 0), input});
      },
      [] {}));
}

}  // namespace
