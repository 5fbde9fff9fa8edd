// Completion notices of finished sounds: a reaped channel hands its notice
// to its queue once, in reaping order; notices that never reach a queue, or
// that nobody takes, are deleted rather than lost or leaked.
#include "sound/SoundCompletion.h"

#include <vector>

#include <gtest/gtest.h>

#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"
#include "sound/tests/TestCompletions.h"
#include "tests/support/LeakCheck.h"

namespace {

TEST(SoundCompletion, ReapedChannelsQueueTheirNoticesInReapingOrderOnce) {
  std::vector<int32_t> deleted;
  SoundCompletionQueue queue;
  AudioMixer mixer;
  mixer.init(nullptr);
  MixerChannel* channels[3];
  for (int32_t i = 0; i < 3; ++i) {
    channels[i] = MixerChannel::create(nullptr);
    ASSERT_NE(channels[i], nullptr);
    channels[i]->setCompletion(new TestCompletion(i, &deleted), &queue);
    ASSERT_TRUE(mixer.startChannel(channels[i], 8));
    channels[i]->release();
  }
  // Playing channels give no notice.
  mixer.reapStoppedChannels();
  EXPECT_EQ(queue.count(), 0);
  channels[2]->stop();
  channels[0]->stop();
  EXPECT_EQ(queue.count(), 2);
  mixer.stopAll();
  EXPECT_EQ(takeTags(queue), (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(queue.count(), 0);
  EXPECT_EQ(mixer.channelCount(), 0);
  // Each notice went exactly once: taken and deleted by the taker.
  EXPECT_EQ(deleted, (std::vector<int32_t>{2, 0, 1}));
}

TEST(SoundCompletion, NoticesThatReachNoQueueOrNoTakerAreDeleted) {
  LeakCheckScope leaks;
  std::vector<int32_t> deleted;
  {
    SoundCompletionQueue queue;
    // A channel released before it was ever started deletes its notice.
    MixerChannel* unstarted = MixerChannel::create(nullptr);
    unstarted->setCompletion(new TestCompletion(1, &deleted), &queue);
    unstarted->release();
    EXPECT_EQ(deleted, (std::vector<int32_t>{1}));
    // A second notice replaces the first; without a queue none is kept.
    MixerChannel* channel = MixerChannel::create(nullptr);
    channel->setCompletion(new TestCompletion(2, &deleted), &queue);
    channel->setCompletion(new TestCompletion(3, &deleted), &queue);
    EXPECT_EQ(deleted, (std::vector<int32_t>{1, 2}));
    channel->setCompletion(new TestCompletion(4, &deleted), nullptr);
    EXPECT_FALSE(channel->hasCompletion());
    EXPECT_EQ(deleted, (std::vector<int32_t>{1, 2, 3, 4}));
    channel->setCompletion(new TestCompletion(5, &deleted), &queue);
    AudioMixer mixer;
    mixer.init(nullptr);
    ASSERT_TRUE(mixer.startChannel(channel, 8));
    channel->release();
    mixer.stopAll();
    EXPECT_EQ(queue.count(), 1);
    queue.append(nullptr);
    EXPECT_EQ(queue.count(), 1);
  }
  // The queue went with the notice nobody took.
  EXPECT_EQ(deleted, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(leaks.leftNothing());
}

}  // namespace
