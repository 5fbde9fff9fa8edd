// The player's offscreen buffer: made only when the host can draw and has a
// size, at that size, and shown only when the host says so.
#include <gtest/gtest.h>

#include "movie/host/HostContext.h"
#include "player/Player.h"
#include "render/PixelBuffer.h"

namespace {

class Host : public Player {
 public:
  explicit Host(HostContext& host) : Player(host) {}
  IntRect clientRect() override { return size; }
  IntRect bufferRect() override { return size; }
  bool canDraw() override { return drawable; }
  bool presentBuffer() override { return shown; }
  IntRect size{0, 64, 0, 48};
  bool drawable = true;
  bool shown = true;
};

TEST(PlayerDisplayBuffer, MadeAtTheHostsSizeOnlyWhenTheHostCanDraw) {
  Host* player = Player::createHosted<Host>(HostContext::process(), 8);
  ASSERT_NE(player, nullptr);
  player->drawable = false;
  EXPECT_FALSE(player->prepareDisplayBuffer(Player::BufferRedraw::kYes));
  EXPECT_EQ(player->displayBuffer(), nullptr);
  // A window without a size: nothing to draw, and that is no failure.
  player->drawable = true;
  player->size = IntRect{0, 0, 0, 0};
  EXPECT_TRUE(player->prepareDisplayBuffer(Player::BufferRedraw::kYes));
  EXPECT_EQ(player->displayBuffer(), nullptr);
  player->size = IntRect{0, 64, 0, 48};
  player->shown = false;
  EXPECT_FALSE(player->prepareDisplayBuffer(Player::BufferRedraw::kNo));
  PixelBuffer* buffer = player->displayBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->width, 64);
  EXPECT_EQ(buffer->height, 48);
  // The buffer stays; later calls bring it up to date.
  player->shown = true;
  EXPECT_TRUE(player->prepareDisplayBuffer(Player::BufferRedraw::kYes));
  EXPECT_EQ(player->displayBuffer(), buffer);
  delete player;
}

}  // namespace
