// Movies whose one shape fills with a bitmap of each bitmap tag, played and
// drawn: the frame shows the source image, as the reference libraries
// decode it, over the background.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "player/tests/StageRenderSupport.h"
#include "tests/support/BitmapTagMovies.h"
#include "tests/support/MovieBuilder.h"

namespace {

using stage_render::PlayedStage;

using namespace bitmap_tag_movies;

// The largest channel difference between the frame and the image over white.
int largestDifference(PixelBuffer& frame, const Image& image) {
  if (frame.width != image.width || frame.height != image.height || !frame.lockBits()) return 9999;
  int largest = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* shown = stage_render::enginePixel(frame, x, y);
      const uint32_t word = image.words[static_cast<size_t>(y) * image.width + x];
      const int alpha = static_cast<int>(word >> 24);
      for (int k = 0; k < 3; ++k) {
        const int expected = static_cast<int>((word >> (8 * k)) & 0xFF) + 255 - alpha;
        largest = std::max(largest, std::abs(expected - static_cast<int>(shown[k])));
      }
    }
  }
  frame.unlockBits();
  return largest;
}

TEST(BitmapFillFrames, EveryBitmapTagShowsItsImage) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.image.words.empty());
    PlayedStage stage(movieOf(c.image, c.tags), c.image.width, c.image.height);
    ASSERT_NE(stage.root, nullptr);
    PixelBuffer* frame = stage.draw();
    ASSERT_NE(frame, nullptr);
    EXPECT_LE(largestDifference(*frame, c.image), c.tolerance);
  }
}

// A bitmap whose tag does not decode leaves its fill the red placeholder,
// as a fill that names no bitmap.
TEST(BitmapFillFrames, UndecodableBitmapsDrawRed) {
  Image white{8, 8, std::vector<uint32_t>(64, 0xFFFF0000u)};
  const Bytes notAnImage = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  PlayedStage stage(movieOf(white, [&](MovieBuilder& m) { m.tag(21, body(kBitmapId, notAnImage), TagHeaderForm::kLong); }),
                    8, 8);
  ASSERT_NE(stage.root, nullptr);
  PixelBuffer* frame = stage.draw();
  ASSERT_NE(frame, nullptr);
  EXPECT_LE(largestDifference(*frame, white), 0);
}

// Releasing unused pixels between frames: a shown shape's fill holds its
// bitmap, which keeps its pixels; once the shape has left the stage they
// go, and placing it again decodes them anew, to the same image.
TEST(BitmapFillFrames, ReleasedPixelsAreDecodedAgainWhenDrawnAgain) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const ByteVector movie = movieOf(c.image, c.tags, [](MovieBuilder& m) {
      m.removeObject2(1);
      m.showFrame();
      m.placeObject(kShapeId, 1, Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 0, 0));
      m.showFrame();
    });
    PlayedStage stage(movie, c.image.width, c.image.height);
    ASSERT_NE(stage.root, nullptr);
    const BitmapRecord& bitmap = stage.root->findDefinition(kBitmapId)->bitmap;
    PixelBuffer* frame = stage.draw();
    ASSERT_NE(frame, nullptr);
    ASSERT_LE(largestDifference(*frame, c.image), c.tolerance);
    stage.root->freeUnusedBitmaps();
    EXPECT_TRUE(bitmap.hasPixels()) << "the shown fill holds its bitmap";
    frame = stage.draw();
    ASSERT_NE(frame, nullptr);
    EXPECT_LE(largestDifference(*frame, c.image), c.tolerance) << "redrawn after the release";
    ASSERT_NE(stage.step(), nullptr);
    stage.root->freeUnusedBitmaps();
    EXPECT_FALSE(bitmap.hasPixels()) << "nothing on the stage uses the bitmap";
    frame = stage.step();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(bitmap.hasPixels());
    EXPECT_LE(largestDifference(*frame, c.image), c.tolerance) << "placed again";
  }
}

// A bitmap definition freed while a shown shape fills with it: the shape's
// fills let go of its pixels and it draws as a fill without a bitmap.
TEST(BitmapFillFrames, AFreedBitmapLeavesTheFillsThatUsedIt) {
  Image image{4, 4, std::vector<uint32_t>(16, 0xFF2040A0u)};
  RecordWriter head;
  head.u8(5);
  head.u16(4);
  head.u16(4);
  Bytes rest = head.bytes();
  Bytes rows;
  for (int i = 0; i < 16; ++i) rows.insert(rows.end(), {0xFF, 0x20, 0x40, 0xA0});
  const Bytes packed = deflated(rows);
  rest.insert(rest.end(), packed.begin(), packed.end());
  const ByteVector movie = movieOf(
      image, [&](MovieBuilder& m) { m.tag(20, body(kBitmapId, rest), TagHeaderForm::kLong); },
      [](MovieBuilder& m) {
        RecordWriter freed;
        freed.u16(kBitmapId);
        m.tag(3, freed);
        m.showFrame();
      });
  PlayedStage stage(movie, 4, 4);
  ASSERT_NE(stage.root, nullptr);
  PixelBuffer* frame = stage.draw();
  ASSERT_NE(frame, nullptr);
  EXPECT_LE(largestDifference(*frame, image), 1);
  frame = stage.step();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(stage.root->findDefinition(kBitmapId), nullptr);
  EXPECT_LE(largestDifference(*frame, Image{4, 4, std::vector<uint32_t>(16, 0xFFFF0000u)}), 0);
}

}  // namespace

// Images loaded on their own into the root: the player writes a one-frame
// movie of the image's size around each, and the frame shows the image as
// the reference libraries decode it.
TEST(BitmapFillFrames, LoadedImagesPlayAsOneFrameMoviesOfTheirSize) {
  constexpr int kWidth = 24;
  constexpr int kHeight = 16;
  test_images::ImageLayout png;
  png.width = kWidth;
  png.height = kHeight;
  png.colourType = PNG_COLOR_TYPE_RGB;
  png.seed = 7;
  test_images::GifLayout gif;
  gif.screenWidth = gif.width = kWidth;
  gif.screenHeight = gif.height = kHeight;
  gif.seed = 5;
  const struct {
    const char* name;
    Bytes file;
    decltype(&image_oracles::pngOracle) oracle;
    int tolerance;
  } cases[] = {
      {"PNG", test_images::writePng(png), image_oracles::pngOracle, 2},
      {"GIF", test_images::writeGif(gif), image_oracles::gifOracle, 1},
      {"JPEG", test_images::compressImage(kWidth, kHeight, test_images::JpegLayout::kColour444).image,
       image_oracles::jpegOracle, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    image.words = c.oracle(c.file, &image.width, &image.height);
    ASSERT_EQ(image.width, kWidth);
    auto* player = Player::createHosted<stage_render::HeadlessPlayer>(HostContext::process(), 8, kWidth, kHeight);
    ASSERT_NE(player, nullptr);
    MovieInstance* root = player->rootMovie();
    HostStream stream{root, 0, false, 0};
    onHostStreamLength(stream, static_cast<int32_t>(c.file.size()));
    onHostStreamData(stream, c.file.data(), static_cast<int32_t>(c.file.size()));
    onStreamDone(player, stream);
    EXPECT_EQ(root->frameCount(), 1);
    EXPECT_EQ(root->frameWidthInPixels(), kWidth);
    EXPECT_EQ(root->frameHeightInPixels(), kHeight);
    ASSERT_TRUE(player->prepareDisplayBuffer(Player::BufferRedraw::kYes));
    ASSERT_NE(player->displayBuffer(), nullptr);
    EXPECT_LE(largestDifference(*player->displayBuffer(), image), c.tolerance);
    delete player;
  }
}
