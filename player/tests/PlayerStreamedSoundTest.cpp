// A streamed sound loaded into a level through the player: the level plays
// a streaming-sound movie of the sound's frames and stops with the sound.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "movie/format/MovieReader.h"
#include "player/PlayerDisplayPropertySupport.h"
#include "player/tests/PlayerCoreFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Layer-3 frames of version 1, 128 kbit/s, 44.1 kHz: 417 bytes each, the
// body of the n-th filled with n.
Bytes soundFrames(int32_t count) {
  Bytes out;
  for (int32_t i = 0; i < count; ++i) {
    Bytes frame(417, static_cast<uint8_t>(i + 1));
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
    std::memcpy(frame.data(), header, 4);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

// The bytes of the stream blocks of a movie's data, in order.
Bytes blockBytes(const MovieInstance& movie) {
  Bytes audio;
  const int32_t length = movie.bytesReceived();
  MovieReader reader(movie.data(), length, movie.firstTag(), 8, length);
  for (int32_t at = movie.firstTag(); at < length;) {
    reader.setPosition(at);
    const int32_t code = reader.readTagHeader(length);
    if (code < 0) break;
    if (code == 19) audio.insert(audio.end(), movie.data() + reader.position() + 4, movie.data() + reader.tagEnd());
    at = reader.tagEnd();
  }
  return audio;
}

// Fed in chunks of several sizes, the sound becomes the level's movie: as
// many frames as the sound has (what scripts read as its total frames),
// every frame's bytes in its blocks, a node at the level, and playing it
// stops after the last frame.
TEST(PlayerStreamedSound, ALevelLoadOfAStreamedSoundPlaysItsFrames) {
  const Bytes sound = soundFrames(9);
  for (const size_t chunk : {size_t{3}, size_t{417}, size_t{2000}, sound.size()}) {
    SCOPED_TRACE(chunk);
    EXPECT_TRUE(leavesNothingBehind([&] {
      WatchedHost* player = makePlayer();
      ASSERT_NE(player, nullptr);
      MovieBuilder root(8);
      root.showFrame();
      feed(*player, *player->rootMovie(), root.build(), 64);
      MovieInstance* level = player->prepareLevel(2, LevelContents::kEmpty, ReservedLevels::kRefused);
      ASSERT_NE(level, nullptr);
      HostStream stream{level, MovieInstance::kStreamStreamingAudio, false, 0};
      onHostStreamLength(stream, static_cast<int32_t>(sound.size()));
      for (size_t at = 0; at < sound.size(); at += chunk) {
        const size_t size = at + chunk <= sound.size() ? chunk : sound.size() - at;
        onHostStreamData(stream, sound.data() + at, static_cast<int32_t>(size));
      }
      onStreamDone(player, stream);
      ASSERT_EQ(stream.target, level);

      EXPECT_EQ(level->loadKind(), MovieInstance::kKindStreamingAudio);
      EXPECT_TRUE(level->isLoadCompleted());
      EXPECT_EQ(level->frameCount(), 9);
      // The zero block that leads the stream, then the sound.
      Bytes expected(417, 0);
      expected.insert(expected.end(), sound.begin(), sound.end());
      EXPECT_EQ(blockBytes(*level), expected);
      level->clearFlags(TimelineFlag::kLoop);
      int32_t advances = 0;
      while (level->hasFlag(TimelineFlag::kPlaying) && advances < 50) {
        level->advanceFrame(1, AdvanceMode::kIfPlaying);
        ++advances;
      }
      // Nine frames, then the advance that meets the end tag.
      EXPECT_EQ(advances, 10);
      EXPECT_EQ(level->currentFrame(), 8);
      ASSERT_NE(level->displayNode(), nullptr);
      EXPECT_EQ(player->displayPropertyNumber(*level, DisplayPropertyIndex::kTotalFrames), 9);
      EXPECT_EQ(player->displayPropertyNumber(*level, DisplayPropertyIndex::kFramesLoaded), 9);
      delete player;
    }));
  }
}

}  // namespace
