// A definition-freeing tag and the nodes that show the definition: the
// definition stays while a node shows it, through play, a backward seek's
// rebuild and the movie's teardown.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "movie/definitions/DefinitionTable.h"
#include "movie/timeline/MovieInstance.h"
#include "tests/support/TestPlayer.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "tests/support/MovieBuilder.h"

namespace {

constexpr int32_t kTagFreeDefinition = 3;

// A root movie on a stage with a player and a display list, as the loader
// fuzz target makes it; the bytes arrive in chunks of the given size.
class PlayedMovie {
 public:
  PlayedMovie(const uint8_t* bytes, size_t size, int32_t chunk) {
    m_player = Player::create(8);
    m_stage = new StageView();
    m_movie = MovieInstance::createMovie(m_stage, m_player, 0);
    if (m_player == nullptr || m_movie == nullptr) return;
    m_stage->runState().setTimeLimit(20);
    HostStream stream{m_movie, 0, false, 0};
    onHostStreamLength(stream, static_cast<int32_t>(size));
    for (size_t at = 0; at < size; at += static_cast<size_t>(chunk)) {
      const size_t left = size - at;
      onHostStreamData(stream, bytes + at, static_cast<int32_t>(left < size_t(chunk) ? left : size_t(chunk)));
    }
    onStreamDone(nullptr, stream);
  }
  ~PlayedMovie() {
    delete m_movie;
    delete m_stage;
    delete m_player;
  }
  PlayedMovie(const PlayedMovie&) = delete;
  PlayedMovie& operator=(const PlayedMovie&) = delete;

  bool made() const { return m_movie != nullptr; }
  MovieInstance& movie() { return *m_movie; }
  void play(int32_t ticks) {
    for (int32_t tick = 0; tick < ticks && !m_stage->isAborted(); ++tick) m_movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  }
  void seekToFirstFrame() {
    if (!m_stage->isAborted()) m_movie->gotoFrame(1);
  }

 private:
  Player* m_player = nullptr;
  StageView* m_stage = nullptr;
  MovieInstance* m_movie = nullptr;
};

// Inputs the loader fuzz target reported, minimised; the first two bytes
// are the target's chunk and mode choices, the rest the movie.
struct FuzzFinding {
  const char* what;
  std::vector<uint8_t> input;
};

const FuzzFinding kFindings[] = {
    {"a sprite frees its own definition, then the movie is deleted",
     {0x85, 0x00, 0x50, 0x4D, 0x56, 0x08, 0x00, 0x05, 0x5F, 0x3A, 0x2F, 0x2F, 0xA0, 0x4E, 0x1C, 0x33, 0x80, 0x00,
      0xD9, 0x09, 0x02, 0x00, 0x02, 0x01, 0x00, 0x07, 0xC8, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00,
      0x2F, 0x2F, 0x0E, 0xA0, 0x00, 0x40, 0x00, 0x00, 0x00, 0x05, 0x01, 0x02, 0x00, 0x01, 0x01, 0x00}},
};

TEST(FreedDefinition, TheLoaderFuzzFindingsPlayAndTearDownCleanly) {
  for (const FuzzFinding& finding : kFindings) {
    const std::vector<uint8_t>& input = finding.input;
    PlayedMovie played(input.data() + 2, input.size() - 2, 1 + (input[0] & 0x3F) * 7);
    ASSERT_TRUE(played.made()) << finding.what;
    played.play(24);
    // The sprite that freed its definition is still placed and still
    // shows it.
    EXPECT_NE(played.movie().definitions().findFiled(2), nullptr) << finding.what;
    played.seekToFirstFrame();
  }
}

ShapeBuilder square() {
  ShapeBuilder shape;
  shape.setFill0(shape.addSolidFill(0xFF2040A0));
  shape.rectangle({0, 200, 0, 200});
  return shape;
}

RecordWriter idBody(uint16_t id) {
  RecordWriter body;
  body.u16(id);
  return body;
}

// A sprite (2) whose first frame frees itself, the shape it shows (1) and
// a shape no node shows (3).
ByteVector selfFreeingSpriteMovie(int version) {
  MovieBuilder movie(version);
  movie.defineShape(2, 1, square());
  movie.defineShape(2, 3, square());
  TimelineBuilder sprite;
  sprite.placeObject(1, 1, Matrix2D());
  sprite.tag(kTagFreeDefinition, idBody(2));
  sprite.tag(kTagFreeDefinition, idBody(1));
  sprite.tag(kTagFreeDefinition, idBody(3));
  sprite.showFrame();
  sprite.showFrame();
  movie.defineSprite(2, sprite);
  movie.placeObject(2, 1, Matrix2D());
  movie.showFrame();
  movie.removeObject2(1);
  movie.placeObject(2, 2, Matrix2D());
  movie.showFrame();
  movie.showFrame();
  return movie.build();
}

TEST(FreedDefinition, StaysWhileShownThroughPlaySeekAndTeardown) {
  for (int version : {5, 8}) {
    const ByteVector bytes = selfFreeingSpriteMovie(version);
    for (int32_t chunk : {7, 4096}) {
      PlayedMovie played(bytes.data(), bytes.size(), chunk);
      ASSERT_TRUE(played.made());
      played.play(2);
      DefinitionTable& table = played.movie().definitions();
      EXPECT_NE(table.findFiled(2), nullptr) << version;
      EXPECT_NE(table.findFiled(1), nullptr) << version;
      EXPECT_EQ(table.findFiled(3), nullptr) << version << ": a definition no node shows is freed";
      played.seekToFirstFrame();
      played.play(3);
      played.seekToFirstFrame();
    }
  }
}

}  // namespace
