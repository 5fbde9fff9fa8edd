// A timeline's sounds in the mixer: the stream head read into the stream
// state, the streaming channel started for a block, and every channel of
// a timeline stopped when the timeline goes.
#include <gtest/gtest.h>

#include "movie/host/HostContext.h"
#include "movie/timeline/MovieInstance.h"
#include "tests/support/TestPlayer.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"
#include "sound/SoundStreamState.h"
#include "tests/support/MovieBuilder.h"

namespace {

constexpr int32_t kTagStreamHead = 18;
constexpr int32_t kTagStreamHead2 = 45;
constexpr int32_t kTagStreamBlock = 19;

// Where a tag sits in a movie's data.
struct TagPlace {
  int32_t start = -1;
  int32_t body = -1;
  int32_t end = -1;
};

// The nth tag of the code in the movie's own tags.
TagPlace findTag(const MovieInstance& movie, int32_t code, int32_t nth = 0) {
  MovieReader reader(movie.data(), movie.dataLength(), movie.firstTag(), movie.version(), movie.dataLength());
  for (;;) {
    const int32_t start = reader.position();
    const int32_t found = reader.readTagHeader(movie.bytesReceived());
    if (found < 0) return {};
    if (found == code && nth-- == 0) return {start, reader.position(), reader.tagEnd()};
    if (found == 0) return {};
    reader.setPosition(reader.tagEnd());
  }
}

// A root movie of a real player on its stage, fed whole.
struct PlayedMovie {
  explicit PlayedMovie(const MovieBuilder& builder) {
    const ByteVector bytes = builder.build(MovieCompression::kPlain);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    onStreamDone(nullptr, stream);
  }
  ~PlayedMovie() {
    delete movie;
    stage.reset();
    delete player;
  }
  AudioMixer& mixer() const { return *player->host().mixer(); }

  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), player, 0);
};

RecordWriter streamHead(uint8_t playback, uint8_t format, uint16_t framesPerBlock, int32_t skip) {
  RecordWriter head;
  head.u8(playback);
  head.u8(format);
  head.u16(framesPerBlock);
  if (skip >= 0) head.u16(static_cast<uint16_t>(skip));
  return head;
}

// Frame 0: the stream head; frame 1: nothing; frames 2 and 3: a block each.
MovieBuilder streamingMovie(uint8_t format) {
  MovieBuilder builder(8);
  builder.tag(kTagStreamHead2, streamHead(0x0A, format, 576, 40));
  builder.showFrame();
  builder.showFrame();
  const uint8_t block[16] = {};
  for (int frame = 2; frame <= 3; ++frame) {
    builder.tag(kTagStreamBlock, block, sizeof block);
    builder.showFrame();
  }
  return builder;
}

// Reads the timeline's tags one at a time up to the next tag of the code,
// as the tag dispatcher meets it; false when none comes.
bool stepToTag(MovieInstance& movie, int32_t code) {
  while (movie.processOneTag() == TagResult::kDone) {
    if (movie.reader().tagCode() == code) return true;
  }
  return false;
}

TEST(StreamingSound, TheStreamHeadFillsTheStreamState) {
  struct Case {
    const char* what;
    int32_t code;
    RecordWriter body;
    uint8_t playback;
    uint8_t format;
    uint32_t framesPerBlock;
    uint16_t skip;
  };
  Case cases[] = {
      {"compressed frames keep their leading skip", kTagStreamHead2, streamHead(0x0E, 0x2A, 1152, 300), 0x0E, 0x2A,
       1152, 300},
      {"other codecs have none", kTagStreamHead, streamHead(0x0E, 0x3A, 882, 300), 0x0E, 0x3A, 882, 0},
      {"a compressed head cut before its skip", kTagStreamHead, streamHead(0x06, 0x22, 576, -1), 0x06, 0x22, 576, 0},
      {"a head cut short changes nothing", kTagStreamHead, [] {
         RecordWriter w;
         w.u8(0x0E);
         w.u8(0x2A);
         return w;
       }(), SoundStreamState::kDefaultPlaybackFormat, 0, 0, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieBuilder builder(8);
    builder.tag(c.code, c.body);
    builder.showFrame();
    PlayedMovie played(builder);
    MovieInstance& movie = *played.movie;
    const TagPlace head = findTag(movie, c.code);
    ASSERT_GE(head.body, 0);
    movie.readSoundStreamHead(head.body, head.end);
    SoundStreamState* state = movie.existingSoundStream();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->playbackFormat, c.playback);
    EXPECT_EQ(state->source.format, c.format);
    EXPECT_EQ(state->source.sampleCount, c.framesPerBlock);
    EXPECT_EQ(state->source.seekSamples, c.skip);
    EXPECT_EQ(state->source.data, nullptr);
    EXPECT_EQ(state->source.dataLength, 0);
  }
}

TEST(StreamingSound, ABlockStartsTheStreamChannelOfAPlayingTimelineOnly) {
  PlayedMovie played(streamingMovie(0x2A));
  MovieInstance& movie = *played.movie;
  AudioMixer& mixer = played.mixer();
  const int32_t before = mixer.channelCount();
  const TagPlace head = findTag(movie, kTagStreamHead2);
  const TagPlace block = findTag(movie, kTagStreamBlock);
  movie.readSoundStreamHead(head.body, head.end);
  ASSERT_TRUE(stepToTag(movie, kTagStreamBlock));
  ASSERT_EQ(movie.currentFrame(), 1);

  movie.haltPlayback();
  movie.startSoundStream();
  EXPECT_FALSE(movie.hasStreamChannel());
  EXPECT_EQ(mixer.channelCount(), before);

  movie.startPlaying(Rewind::kNo);
  movie.startSoundStream();
  ASSERT_TRUE(movie.hasStreamChannel());
  SoundStreamState& state = *movie.existingSoundStream();
  MixerChannel* channel = state.channel();
  EXPECT_TRUE(channel->isPlaying());
  EXPECT_EQ(channel->streamTimeline(), &movie);
  EXPECT_EQ(channel->owner(), &movie);
  EXPECT_EQ(channel->priority(), 8);
  EXPECT_EQ(channel->source(), &state.source);
  EXPECT_EQ(channel->playedFrames(), 576);  // one block for each frame before
  EXPECT_EQ(channel->references(), 2);      // the stream state's and the mixer's
  // The feeder reads on from the block's header, whatever its length.
  EXPECT_EQ(state.readPosition, block.start);
  EXPECT_EQ(state.frameCounter, 1);
  EXPECT_EQ(mixer.channelCount(), before + 1);

  // Halting stops the stream and the mixer lets the channel go.
  movie.haltPlayback();
  EXPECT_FALSE(movie.hasStreamChannel());
  EXPECT_EQ(mixer.channelCount(), before);
}

TEST(StreamingSound, AStreamOfAnUnknownCodecIsNotStarted) {
  PlayedMovie played(streamingMovie(0x7A));
  MovieInstance& movie = *played.movie;
  const TagPlace head = findTag(movie, kTagStreamHead2);
  movie.readSoundStreamHead(head.body, head.end);
  ASSERT_TRUE(stepToTag(movie, kTagStreamBlock));
  movie.startPlaying(Rewind::kNo);
  movie.startSoundStream();
  EXPECT_FALSE(movie.hasStreamChannel());
}

// Channels point at the timeline that started them and at its sounds: a
// timeline that goes takes its own from the mixer and leaves the others.
TEST(StreamingSound, ATimelineThatGoesStopsItsChannelsInTheMixer) {
  PlayedMovie played(streamingMovie(0x2A));
  MovieInstance* level = MovieInstance::createMovie(played.stage.get(), played.player, 1);
  ASSERT_NE(level, nullptr);
  AudioMixer& mixer = played.mixer();
  const int32_t before = mixer.channelCount();

  MixerChannel* ofLevel = MixerChannel::create(level);
  MixerChannel* ofRoot = MixerChannel::create(played.movie);
  ASSERT_TRUE(mixer.startChannel(ofLevel, 8));
  ASSERT_TRUE(mixer.startChannel(ofRoot, 8));
  ofRoot->retain();  // the test's look after the starter lets go
  ofLevel->release();
  ofRoot->release();
  EXPECT_EQ(mixer.channelCount(), before + 2);

  delete level;
  EXPECT_EQ(mixer.channelCount(), before + 1);
  EXPECT_TRUE(ofRoot->isPlaying());
  delete played.movie;
  played.movie = nullptr;
  EXPECT_EQ(mixer.channelCount(), before);
  EXPECT_TRUE(ofRoot->isStopped());
  EXPECT_EQ(ofRoot->references(), 1);
  ofRoot->release();
}

// A sound definition that goes stops the channels playing it, before their
// pointers at its head and export name are left dangling.
TEST(StreamingSound, ASoundDefinitionThatGoesStopsItsChannels) {
  MovieBuilder builder(8);
  for (uint16_t id : {1, 2}) {
    RecordWriter sound;
    sound.u16(id);
    sound.u8(0x3E);  // codec 3, 44 kHz, 16-bit, mono
    sound.u32(4);
    sound.u32(0);
    sound.u32(0);
    builder.tag(14, sound);
  }
  builder.showFrame();
  PlayedMovie played(builder);
  MovieInstance& movie = *played.movie;
  AudioMixer& mixer = played.mixer();
  MixerChannel* channels[2] = {};
  for (uint16_t id : {1, 2}) {
    DefinitionRecord* sound = movie.findDefinition(id);
    ASSERT_NE(sound, nullptr);
    MixerChannel* channel = MixerChannel::create(&movie);
    channel->setSound(&sound->sound, id == 1 ? "first" : "second");
    ASSERT_TRUE(mixer.startChannel(channel, 8));
    channels[id - 1] = channel;
  }
  movie.removeDefinition(1);
  EXPECT_TRUE(channels[0]->isStopped());
  EXPECT_FALSE(channels[1]->isStopped());
  // Releasing the movie's contents frees the other definition too.
  movie.releaseContents();
  EXPECT_TRUE(channels[1]->isStopped());
  for (MixerChannel* channel : channels) {
    EXPECT_EQ(channel->references(), 1);
    channel->release();
  }
}

}  // namespace

// Through the tag loop: the head is read when met and the first block of
// a playing timeline starts the channel; a timeline replaying silently
// starts none.
TEST(StreamingSound, TheTagLoopReadsTheHeadAndStartsTheStreamAtTheFirstBlock) {
  PlayedMovie played(streamingMovie(0x2A));
  MovieInstance& movie = *played.movie;
  // Showing the first frame read the head.
  ASSERT_EQ(movie.currentFrame(), 0);
  ASSERT_NE(movie.existingSoundStream(), nullptr);
  EXPECT_EQ(movie.existingSoundStream()->source.sampleCount, 576u);
  EXPECT_FALSE(movie.hasStreamChannel());
  movie.startPlaying(Rewind::kNo);
  ASSERT_TRUE(stepToTag(movie, kTagStreamBlock));
  EXPECT_TRUE(movie.hasStreamChannel());
  movie.haltPlayback();

  PlayedMovie silent(streamingMovie(0x2A));
  silent.movie->startPlaying(Rewind::kNo);
  silent.movie->setFlags(TimelineFlag::kSilentReplay);
  ASSERT_TRUE(stepToTag(*silent.movie, kTagStreamBlock));
  EXPECT_FALSE(silent.movie->hasStreamChannel());
}
