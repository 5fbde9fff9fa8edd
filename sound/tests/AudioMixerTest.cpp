// The mixer's channel list: the start rule, the mixer's reference on each
// linked channel, and the stops by movie, name, sound and for all.
#include "sound/AudioMixer.h"

#include <vector>

#include <gtest/gtest.h>

#include "sound/MixerChannel.h"
#include "sound/SoundSource.h"
#include "tests/support/LeakCheck.h"

namespace {

// A mixer and the timelines that start its channels. The fixture keeps one
// reference on every channel it makes, so stopped channels can still be
// looked at; it drops them at the end.
class AudioMixerTest : public testing::Test {
 protected:
  void SetUp() override {
    mixer.init(nullptr);
  }
  void TearDown() override {
    mixer.stopAll();
    for (MixerChannel* c : channels) c->release();
  }
  // A channel of the movie playing the source under the name, started with
  // the priority; null when the mixer refused it.
  MixerChannel* start(MovieInstance* movie, int32_t priority, const SoundSource* source = nullptr,
                      const char* name = nullptr) {
    MixerChannel* channel = MixerChannel::create(movie);
    channel->setSound(source, name);
    channels.push_back(channel);
    return mixer.startChannel(channel, priority) ? channel : nullptr;
  }

  AudioMixer mixer;
  // The mixer tells movies apart by address alone and never looks inside
  // one, so two distinct addresses stand for two movies.
  char movieMarkers[2] = {};
  MovieInstance* first = reinterpret_cast<MovieInstance*>(&movieMarkers[0]);
  MovieInstance* second = reinterpret_cast<MovieInstance*>(&movieMarkers[1]);
  std::vector<MixerChannel*> channels;
};

TEST_F(AudioMixerTest, StartRuleLimitsAllChannelsAndThoseOfOlderMovies) {
  struct Case {
    const char* what;
    int32_t alreadyPlaying;  // started first, each with alreadyPriority
    int32_t alreadyPriority;
    int32_t newPriority;
    bool admitted;
  };
  const Case cases[] = {
      {"an empty mixer admits a version-5 sound", 0, 5, 5, true},
      {"seven older sounds leave room for an eighth", 7, 7, 7, true},
      {"eight older sounds refuse a ninth", 8, 7, 7, false},
      {"eight older sounds still admit a version-8 sound", 8, 6, 8, true},
      {"31 newer sounds leave room for a 32nd", 31, 8, 8, true},
      {"32 sounds refuse any more", 32, 8, 8, false},
      {"32 sounds refuse an older one too", 32, 9, 5, false},
      {"newer sounds do not count among the older ones", 20, 8, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < c.alreadyPlaying; ++i) ASSERT_NE(start(first, c.alreadyPriority), nullptr);
    MixerChannel* newcomer = start(first, c.newPriority);
    EXPECT_EQ(newcomer != nullptr, c.admitted);
    EXPECT_EQ(mixer.channelCount(), c.alreadyPlaying + (c.admitted ? 1 : 0));
    mixer.stopAll();
    EXPECT_EQ(mixer.channelCount(), 0);
  }
}

TEST_F(AudioMixerTest, StoppedChannelsMakeRoomAndAreReapedAtTheNextStart) {
  std::vector<MixerChannel*> older;
  for (int32_t i = 0; i < AudioMixer::kMaxLowPriorityChannels; ++i) older.push_back(start(first, 6));
  EXPECT_EQ(start(first, 6), nullptr);
  // Marked stopped behind the mixer's back: no longer counted, still linked.
  older[0]->stop();
  EXPECT_EQ(mixer.channelCount(), AudioMixer::kMaxLowPriorityChannels - 1);
  EXPECT_NE(start(first, 6), nullptr);
  EXPECT_EQ(mixer.channelCount(), AudioMixer::kMaxLowPriorityChannels);
}

TEST_F(AudioMixerTest, TheMixerHoldsOneReferenceWhileAChannelIsLinked) {
  MixerChannel* channel = start(first, 8);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->references(), 2);
  EXPECT_TRUE(channel->isPlaying());
  EXPECT_EQ(channel->mixer(), &mixer);
  EXPECT_EQ(channel->priority(), 8);
  // A linked or stopped channel is not started again.
  EXPECT_FALSE(mixer.startChannel(channel, 8));
  channel->stop();
  EXPECT_TRUE(channel->isStopped());
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_EQ(channel->mixer(), nullptr);
  EXPECT_EQ(channel->references(), 1);
  EXPECT_FALSE(mixer.startChannel(channel, 8));

  // The mixer's reference is the last one once the starter lets go: the
  // reap deletes the channel.
  LeakCheckScope scope;
  MixerChannel* handedOver = MixerChannel::create(first);
  ASSERT_TRUE(mixer.startChannel(handedOver, 8));
  handedOver->release();
  EXPECT_EQ(mixer.channelCount(), 1);
  mixer.stopAll();
  EXPECT_EQ(mixer.channelCount(), 0);
  EXPECT_TRUE(scope.leftNothing());
}

TEST_F(AudioMixerTest, StopsByMovieByExportNameBySoundAndForAll) {
  const SoundSource drum;
  const SoundSource bell;
  MixerChannel* drumOfFirst = start(first, 8, &drum, "Drum");
  MixerChannel* bellOfFirst = start(first, 8, &bell, "Bell");
  MixerChannel* unnamedOfFirst = start(first, 8, &bell, nullptr);
  MixerChannel* drumOfSecond = start(second, 8, &drum, "Drum");
  ASSERT_EQ(mixer.channelCount(), 4);

  // The name compares without regard to case; a channel without one never
  // matches a name; the other movie's channels stay.
  mixer.stopMovieSounds(first, "dRUM");
  EXPECT_TRUE(drumOfFirst->isStopped());
  EXPECT_FALSE(bellOfFirst->isStopped());
  EXPECT_FALSE(unnamedOfFirst->isStopped());
  EXPECT_FALSE(drumOfSecond->isStopped());
  EXPECT_EQ(mixer.channelCount(), 3);

  EXPECT_TRUE(mixer.isPlaying(&bell));
  mixer.stopSound(&bell);
  EXPECT_TRUE(bellOfFirst->isStopped());
  EXPECT_TRUE(unnamedOfFirst->isStopped());
  EXPECT_FALSE(mixer.isPlaying(&bell));
  EXPECT_TRUE(mixer.isPlaying(&drum));

  MixerChannel* another = start(first, 8, &bell, nullptr);
  mixer.stopMovieSounds(first, nullptr);
  EXPECT_TRUE(another->isStopped());
  EXPECT_FALSE(drumOfSecond->isStopped());

  start(first, 8, &bell, "Bell");
  mixer.closeDevice();
  EXPECT_EQ(mixer.channelCount(), 0);
  EXPECT_FALSE(mixer.isDeviceOpen());
  for (MixerChannel* c : channels) EXPECT_TRUE(c->isStopped());
}

}  // namespace
