// StageRenderSupport: a movie played on a player without a window and drawn
// into the player's offscreen buffer frame by frame, and the comparison of
// such a frame with a cairo image of the same scene.
#pragma once

#if ENGINE_HAVE_CAIRO
#include <cairo.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "movie/display/DisplayNode.h"
#include "movie/host/HostContext.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "render/PixelBuffer.h"
#include "tests/support/MovieBuilder.h"

namespace stage_render {

// The host of a player without a window: window and buffer of a fixed
// size, drawing always possible, every buffer counts as shown.
class HeadlessPlayer : public Player {
 public:
  HeadlessPlayer(HostContext& host, int32_t width, int32_t height) : Player(host), m_size{0, width, 0, height} {}
  IntRect clientRect() override { return m_size; }
  IntRect bufferRect() override { return m_size; }
  bool canDraw() override { return true; }
  bool presentBuffer() override { return true; }

 private:
  IntRect m_size;
};

// A movie loaded into a headless player with a window of the given size;
// the root start shows its first frame. root is null when no player could
// be made.
struct PlayedStage {
  HeadlessPlayer* player = nullptr;
  MovieInstance* root = nullptr;
  ByteVector bytes;

  PlayedStage(ByteVector movie, int32_t width, int32_t height, int quality = 2) : bytes(std::move(movie)) {
    player = Player::createHosted<HeadlessPlayer>(HostContext::process(), bytes[3], width, height);
    if (player == nullptr) return;
    player->setQuality(quality);
    root = player->rootMovie();
    HostStream stream{root, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    onStreamDone(player, stream);
  }
  ~PlayedStage() { delete player; }
  PlayedStage(const PlayedStage&) = delete;
  PlayedStage& operator=(const PlayedStage&) = delete;

  // Brings the offscreen buffer up to date; the buffer, or null.
  PixelBuffer* draw() {
    if (player == nullptr || !player->prepareDisplayBuffer(Player::BufferRedraw::kYes)) return nullptr;
    return player->displayBuffer();
  }
  // The next frame, then the redraw.
  PixelBuffer* step() {
    if (player == nullptr || !player->playFrame()) return nullptr;
    return draw();
  }
  // The root's first child becomes the mask of the second, by node links;
  // false when the root has fewer than two children.
  bool linkFirstChildAsMask() {
    DisplayNode* root = this->root != nullptr ? this->root->displayNode() : nullptr;
    DisplayNode* mask = root != nullptr ? root->firstChild.get() : nullptr;
    DisplayNode* content = mask != nullptr ? mask->nextSibling.get() : nullptr;
    if (content == nullptr) return false;
    content->setMaskLink(mask);
    mask->setMaskLink(content);
    mask->setFlagBits(DisplayNodeFlag::kIsMask, true);
    mask->invalidate();
    content->invalidate();
    return true;
  }
};

// Channel differences of two images of the same size.
struct Difference {
  double mean = 0;       // mean absolute difference per channel (0..255)
  int largest = 0;       // the largest channel difference
  double overShare = 0;  // share of pixels with a channel beyond the "over" threshold
  int width = 0, height = 0;
  std::string describe() const {
    char text[160];
    std::snprintf(text, sizeof text, "%d x %d: mean %.3f, largest %d, %.3f%% of pixels over the threshold", width,
                  height, mean, largest, overShare * 100);
    return text;
  }
};

// The red, green and blue bytes of pixel (x, y) of an engine buffer of 32
// bits a pixel (bytes b, g, r, then one not compared).
inline const uint8_t* enginePixel(const PixelBuffer& buffer, int x, int y) {
  ptrdiff_t step = 0;
  const uint8_t* row = buffer.pixelAddress(IntRect{0, 1, y, y + 1}, &step);
  return row + 4 * x;
}

#if ENGINE_HAVE_CAIRO
// Compares the engine's frame with a cairo image (opaque, so premultiplied
// and straight colours agree).
inline Difference compare(PixelBuffer& engine, cairo_surface_t* cairo, int over) {
  Difference d;
  const int w = cairo_image_surface_get_width(cairo), h = cairo_image_surface_get_height(cairo);
  d.width = w, d.height = h;
  if (engine.width != w || engine.height != h || !engine.lockBits()) {
    engine.unlockBits();
    d.mean = d.largest = 9999;
    return d;
  }
  const uint8_t* data = cairo_image_surface_get_data(cairo);
  const int stride = cairo_image_surface_get_stride(cairo);
  int64_t sum = 0, overCount = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* e = enginePixel(engine, x, y);
      const uint8_t* c = data + static_cast<ptrdiff_t>(y) * stride + 4 * x;
      int worst = 0;
      for (int k = 0; k < 3; ++k) {
        const int diff = std::abs(static_cast<int>(e[k]) - static_cast<int>(c[k]));
        sum += diff;
        worst = std::max(worst, diff);
      }
      d.largest = std::max(d.largest, worst);
      if (worst > over) ++overCount;
    }
  }
  engine.unlockBits();
  d.mean = static_cast<double>(sum) / (3.0 * w * h);
  d.overShare = static_cast<double>(overCount) / (static_cast<double>(w) * h);
  return d;
}
#endif

}  // namespace stage_render
