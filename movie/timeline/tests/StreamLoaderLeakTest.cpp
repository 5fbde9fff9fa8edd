// Truncated, corrupt and malformed movies fed to the stream loader, then
// torn down at every stage of the load, leave no engine block behind.
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "movie/timeline/MovieInstance.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "tests/support/ChunkFeeder.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MediaDefinitionTags.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/ImpossibleCounts.h"

namespace {

// How the host ends the stream before the movie is torn down.
enum class Ending {
  kDone,       // the stream completed
  kEndThenDone,  // the length was never announced
  kFailed,     // the stream failed
  kAbandoned,  // the movie is deleted in the middle of its load
};

constexpr Ending kEndings[] = {Ending::kDone, Ending::kEndThenDone, Ending::kFailed, Ending::kAbandoned};

// A stage with a root movie fed the bytes in chunks, its frames run as far
// as they go, then everything deleted.
void loadAndTearDown(const ByteVector& bytes, int32_t chunk, Ending ending) {
  StageView* stage = new StageView();
  ASSERT_NE(stage, nullptr);
  MovieInstance* movie = MovieInstance::createMovie(stage, nullptr, 0);
  ASSERT_NE(movie, nullptr);
  HostStream stream{movie, 0, false, 0};
  ChunkFeeder feeder(bytes.data(), static_cast<int32_t>(bytes.size()), chunk);
  const uint8_t* data = nullptr;
  int32_t length = 0;
  while (feeder.next(&data, &length)) onHostStreamData(stream, data, length);
  switch (ending) {
    case Ending::kDone:
      onStreamDone(nullptr, stream);
      break;
    case Ending::kEndThenDone:
      onStreamEnd(nullptr, stream);
      onStreamDone(nullptr, stream);
      break;
    case Ending::kFailed:
      onStreamFailed(nullptr, stream);
      break;
    case Ending::kAbandoned:
      break;
  }
  if (movie->loadState() == 0) (void)movie->runToFrame(100);
  delete movie;
  delete stage;
}

RecordWriter fontInfo(uint16_t fontId, const char* name, uint8_t flags) {
  RecordWriter info;
  info.u16(fontId);
  info.u8(static_cast<uint32_t>(std::strlen(name)));
  info.bytes(name, static_cast<int32_t>(std::strlen(name)));
  info.u8(flags);
  return info;
}

// A font with layout: two glyphs and a kerning table.
RecordWriter fontWithLayout(uint16_t id) {
  RecordWriter font;
  font.u16(id);
  font.u8(0x80);
  font.u8(0);
  font.u8(4);
  font.bytes("Mono", 4);
  font.u16(2);
  font.u16(6);
  font.u16(7);
  font.u16(8);
  font.u8(0);
  font.u8(0);
  font.u8('A');
  font.u8('B');
  font.u16(100);
  font.u16(20);
  font.u16(0);
  font.u16(500);
  font.u16(600);
  font.rect({0, 10, 0, 10});
  font.rect({0, 20, 0, 20});
  font.u16(2);
  font.u8('A');
  font.u8('B');
  font.u16(static_cast<uint16_t>(-40));
  font.u8('B');
  font.u8('A');
  font.u16(25);
  return font;
}

// Definitions of every kind that keeps memory of its own (shapes, sounds,
// a video, a sprite with a scaling grid, fonts with names and kerning, an
// edit text), spread over three frames, with a definition freed by tag 3
// and ids defined twice.
MovieBuilder richMovie() {
  MovieBuilder movie(8);
  ShapeBuilder shape;
  shape.setFill0(shape.addSolidFill(0xFF0000FF));
  shape.setLine(shape.addLineStyle(20, 0xFF00FF00));
  shape.rectangle({0, 200, 0, 200});
  movie.defineShape(2, 1, shape);
  movie.defineShape(32, 2, shape);
  movie.placeObject(1, 1, Matrix2D{});
  movie.showFrame();
  addSoundTags(movie, {0x3E, 0x2F});
  addVideoTag(movie);
  TimelineBuilder sprite;
  sprite.placeObject(1, 1, Matrix2D{});
  sprite.showFrame();
  sprite.showFrame();
  movie.defineSprite(21, sprite);
  RecordWriter grid;
  grid.u16(21);
  grid.rect({20, 40, 20, 40});
  movie.tag(78, grid);
  movie.placeObject(21, 2, Matrix2D{});
  movie.showFrame();
  RecordWriter font;
  font.u16(30);
  font.u16(0);
  movie.tag(10, font);
  movie.tag(13, fontInfo(30, "Serif", 0x26));
  movie.tag(48, fontWithLayout(40));
  RecordWriter edit;
  edit.u16(50);
  edit.rect({0, 100, 0, 20});
  edit.u8(0);
  edit.u8(0);
  movie.tag(37, edit);
  // The same ids again: the later definitions must not strand the earlier.
  movie.defineShape(2, 2, shape);
  movie.tag(48, fontWithLayout(40));
  movie.tag(13, fontInfo(30, "Sans", 0));
  RecordWriter freed;
  freed.u16(30);
  movie.tag(3, freed);
  movie.showFrame();
  return movie;
}

// The counts of the font, zone, video, name and sprite tags run far past
// their few bytes.
MovieBuilder impossibleCounts() {
  MovieBuilder movie;
  addImpossibleCountTags(movie);
  RecordWriter sprite;
  sprite.u16(63);
  sprite.u16(0xFFFF);
  movie.tag(39, sprite);
  movie.showFrame();
  return movie;
}

ByteVector withDeclaredLength(ByteVector bytes, uint32_t length) {
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  return bytes;
}

struct BadMovie {
  const char* name;
  ByteVector bytes;
};

std::vector<BadMovie> badMovies() {
  const MovieBuilder rich = richMovie();
  const ByteVector plain = rich.build();
  const ByteVector zlib = rich.build(MovieCompression::kZlib);
  std::vector<BadMovie> cases;
  cases.push_back({"whole, plain", plain});
  cases.push_back({"whole, compressed", zlib});
  ByteVector lowerCase = plain;
  lowerCase[0] = 'p';
  cases.push_back({"lower-case signature", lowerCase});
  ByteVector third = zlib;
  third[0] = 'L';
  cases.push_back({"unknown signature", third});
  cases.push_back({"length below 8", withDeclaredLength(plain, 7)});
  cases.push_back({"length of 2^31", withDeclaredLength(plain, 0x80000000u)});
  cases.push_back({"length past the data, plain", withDeclaredLength(plain, static_cast<uint32_t>(plain.size()) + 500)});
  cases.push_back({"length short of the data, compressed", withDeclaredLength(zlib, 40)});
  ByteVector cut = plain;
  cut.resize(plain.size() * 3 / 5);
  cases.push_back({"truncated, plain", cut});
  ByteVector cutZlib = zlib;
  cutZlib.resize(zlib.size() / 2);
  cases.push_back({"truncated, compressed", cutZlib});
  ByteVector damaged = zlib;
  for (size_t i = 8 + (zlib.size() - 8) * 2 / 3; i < damaged.size(); ++i) damaged[i] = static_cast<uint8_t>(0xA5 ^ i);
  cases.push_back({"corrupt zlib data", damaged});
  ByteVector badStream = zlib;
  badStream[8] = 0xFF;
  badStream[9] = 0xFF;
  cases.push_back({"corrupt zlib header", badStream});
  MovieBuilder pastTheEnd = richMovie();
  pastTheEnd.rawBytes({0x7F, 0x00, 0x00, 0x10, 0x00, 0x00});
  cases.push_back({"tag past the end", pastTheEnd.build(MovieCompression::kPlain, EndTag::kOmit)});
  cases.push_back(
      {"tag past the end, compressed", pastTheEnd.build(MovieCompression::kZlib, EndTag::kOmit)});
  MovieBuilder negativeTag = richMovie();
  negativeTag.rawBytes({0x3F, 0x03, 0x00, 0x00, 0x00, 0x80});
  negativeTag.showFrame();
  ByteVector negative = negativeTag.build();
  negative.resize(negative.size() + 64, 0);
  cases.push_back({"tag length with bit 31", withDeclaredLength(negative, static_cast<uint32_t>(negative.size()))});
  cases.push_back({"impossible counts", impossibleCounts().build()});
  return cases;
}

// The movie of the leak tests does build what it is meant to: its
// definitions hold memory until the movie goes.
TEST(StreamLoaderLeak, TheRichMovieHoldsItsDefinitionsUntilTornDown) {
  const ByteVector bytes = richMovie().build(MovieCompression::kZlib);
  // The first collector of the process makes the page-kind map, which lives
  // as long as the process: one is made before the scope.
  {
    StageView warm;
    ASSERT_NE(warm.collector(), nullptr);
  }
  LeakCheckScope scope;
  {
    StageView stage;
    MovieInstance* movie = MovieInstance::createMovie(&stage, nullptr, 0);
    ASSERT_NE(movie, nullptr);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(movie->framesLoaded(), MovieInstance::kAllFramesLoaded);
    // The definitions of later frames are read as the frames run.
    EXPECT_EQ(movie->runToFrame(100), TagResult::kEnded);
    EXPECT_EQ(movie->currentFrame(), 2);
    for (uint16_t id : {1, 2, 12, 13, 20, 21, 40, 50}) EXPECT_NE(movie->findDefinition(id), nullptr) << id;
    EXPECT_EQ(movie->findDefinition(30), nullptr);
    ASSERT_NE(movie->findDefinition(40), nullptr);
    EXPECT_NE(movie->findDefinition(40)->font.kerning, nullptr);
    EXPECT_GT(scope.blocksLeft(), 10);
    onStreamDone(nullptr, stream);
    delete movie;
  }
  EXPECT_TRUE(scope.leftNothing());
}

TEST(StreamLoaderLeak, BadMoviesLeaveNothingBehindAtAnyEnding) {
  const std::vector<BadMovie> cases = badMovies();
  for (const BadMovie& c : cases) {
    for (int32_t chunk : {1, 7, 1 << 20}) {
      for (Ending ending : kEndings) {
        SCOPED_TRACE(testing::Message() << c.name << ", chunk " << chunk << ", ending " << static_cast<int>(ending));
        EXPECT_TRUE(leavesNothingBehind([&] { loadAndTearDown(c.bytes, chunk, ending); }));
      }
    }
  }
}

TEST(StreamLoaderLeak, EveryTruncationLeavesNothingBehind) {
  const MovieBuilder rich = richMovie();
  for (MovieCompression compression : {MovieCompression::kPlain, MovieCompression::kZlib}) {
    const ByteVector whole = rich.build(compression);
    (void)leavesNothingBehind([&] { loadAndTearDown(whole, 5, Ending::kDone); });
    for (size_t length = 0; length < whole.size(); ++length) {
      const ByteVector cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
      for (Ending ending : {Ending::kDone, Ending::kAbandoned}) {
        LeakCheckScope scope;
        loadAndTearDown(cut, 5, ending);
        ASSERT_TRUE(scope.leftNothing()) << "compressed " << (compression == MovieCompression::kZlib) << ", cut at "
                                         << length << ", ending " << static_cast<int>(ending);
      }
    }
  }
}

TEST(StreamLoaderLeak, RandomlyCorruptedMoviesLeaveNothingBehind) {
  const MovieBuilder rich = richMovie();
  for (MovieCompression compression : {MovieCompression::kPlain, MovieCompression::kZlib}) {
    const ByteVector whole = rich.build(compression);
    (void)leavesNothingBehind([&] { loadAndTearDown(whole, 64, Ending::kDone); });
    std::mt19937 random(compression == MovieCompression::kPlain ? 7 : 8);
    for (int round = 0; round < 400; ++round) {
      ByteVector bad = whole;
      for (int flips = 0; flips < 3; ++flips) bad[8 + random() % (bad.size() - 8)] = static_cast<uint8_t>(random());
      LeakCheckScope scope;
      loadAndTearDown(bad, 64, Ending::kDone);
      ASSERT_TRUE(scope.leftNothing()) << "compressed " << (compression == MovieCompression::kZlib) << ", round "
                                       << round;
    }
  }
}

}  // namespace
