// A player's queue of completion notices: it collects the notices of its
// channels and of the player itself, and deletes those left when it goes.
#include <vector>

#include <gtest/gtest.h>

#include "player/Player.h"
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"
#include "sound/SoundCompletion.h"

namespace {

// A notice that says which sound it stands for and when it goes.
class TestCompletion final : public SoundCompletion {
 public:
  TestCompletion(int32_t tag, std::vector<int32_t>* deleted) : tag(tag), m_deleted(deleted) {}
  ~TestCompletion() override { m_deleted->push_back(tag); }
  const int32_t tag;

 private:
  std::vector<int32_t>* m_deleted;
};

std::vector<int32_t> takeTags(SoundCompletionQueue& queue) {
  std::vector<int32_t> tags;
  while (SoundCompletion* completion = queue.takeFirst()) {
    tags.push_back(static_cast<TestCompletion*>(completion)->tag);
    delete completion;
  }
  return tags;
}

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
