// A player's queue of completion notices: it collects the notices of its
// channels and of the player itself, and deletes those left when it goes.
#include <vector>

#include <gtest/gtest.h>

#include "player/Player.h"
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"
#include "sound/SoundCompletion.h"
#include "sound/tests/TestCompletions.h"

namespace {

TEST(SoundCompletion, APlayersQueueCollectsTheNoticesOfItsChannels) {
  std::vector<int32_t> deleted;
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  MixerChannel* channel = MixerChannel::create(nullptr);
  channel->setCompletion(new TestCompletion(7, &deleted), &player->soundCompletions());
  AudioMixer mixer;
  mixer.init(nullptr);
  ASSERT_TRUE(mixer.startChannel(channel, 8));
  channel->release();
  player->queueSoundCompletion(new TestCompletion(8, &deleted));
  mixer.stopAll();
  EXPECT_EQ(takeTags(player->soundCompletions()), (std::vector<int32_t>{8, 7}));
  player->queueSoundCompletion(new TestCompletion(9, &deleted));
  delete player;
  EXPECT_EQ(deleted, (std::vector<int32_t>{8, 7, 9}));
}

}  // namespace
