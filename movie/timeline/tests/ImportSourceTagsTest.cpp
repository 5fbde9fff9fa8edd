// A movie that others import from: its root timeline only defines.
#include <gtest/gtest.h>

#include "movie/timeline/MovieInstance.h"
#include "tests/support/TestPlayer.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "tests/support/MovieBuilder.h"

namespace {

constexpr int32_t kTagBackground = 9;

struct LoadedMovie {
  explicit LoadedMovie(bool importSource = false) {
    // Set before the first byte is fed, so the flag already holds while the loader reads the tags.
    movie->setImportSource(importSource);
    MovieBuilder builder(8);
    RecordWriter colour;  // the stage keeps it as 0xAABBGGRR
    // Written red, green, blue: 0x11, 0x22, 0x33 come back as 0xFF332211, with the alpha byte
    // full.
    colour.u8(0x11);
    colour.u8(0x22);
    colour.u8(0x33);
    builder.tag(kTagBackground, colour);
    builder.showFrame();
    const ByteVector bytes = builder.build(MovieCompression::kPlain);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    onStreamDone(nullptr, stream);
  }
  ~LoadedMovie() {
    // The stage is reset by hand because its unique_ptr would otherwise outlive this body, and so
    // the player deleted below.
    delete movie;
    stage.reset();
    delete player;
  }
  // Members initialise in declaration order, and createMovie needs both the player and the stage,
  // so movie stays last.
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), player, 0);
};

TEST(ImportSourceTags, TheRootOfAnImportSourceRunsNoControlTags) {
  struct Case {
    const char* what;
    bool importSource;
    // Wider than 32 bits so that -1, expected when no background was set, cannot equal an opaque
    // colour such as 0xFF332211.
    int64_t background;
    bool hasNode;
  };
  const Case cases[] = {
      {"a plain movie sets the background and gets a node", false, 0xFF332211, true},
      {"an import source does neither", true, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedMovie loaded(c.importSource);
    MovieInstance& movie = *loaded.movie;
    EXPECT_EQ(movie.seekFrame(0, SeekMode::kRebuild), TagResult::kDone);
    EXPECT_EQ(movie.displayNode() != nullptr, c.hasNode);
    EXPECT_EQ(loaded.stage->backgroundColour(), c.background);
  }
}

}  // namespace
