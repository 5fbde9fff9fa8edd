// The display list under load: generated movies that place, move and
// remove 10,000 nodes per frame for 100 frames, and a backward seek that
// replays 1,000 frames and merges the rebuilt children.
//
// No outside implementation plays these movies, so the peer is the list's
// own walk from the front of the child list for every lookup, run on the
// same frames beside the cursor that normally serves the tags; the two
// depth orders show the cursor's common case (ascending depths, served by
// the child it remembers) and the falling one (served by its checkpoints).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "movie/display/DisplayList.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/format/MovieWriter.h"
#include "player/Player.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "runtime/memory/Collector.h"

namespace {

constexpr uint16_t kShapeId = 1;
constexpr uint16_t kSpriteId = 2;
// Tags whose bodies stay below 63 bytes take the two-byte header.
constexpr int32_t kTagShowFrame = 1;
constexpr int32_t kTagDefineShape = 2;
constexpr int32_t kTagPlaceObject = 4;
constexpr int32_t kTagPlaceObject2 = 26;
constexpr int32_t kTagRemoveObject2 = 28;
constexpr int32_t kTagDefineSprite = 39;

// Which end of the child list the frames work from.
enum class DepthOrder { kBackToFront, kFrontToBack };

int32_t bitsFor(int32_t value) {
  int32_t n = 1;
  while (n < 32 && (value >= (1 << (n - 1)) || value < -(1 << (n - 1)))) ++n;
  return n;
}

void writeTranslation(MovieWriter& w, int32_t tx, int32_t ty) {
  const int32_t n = std::max(bitsFor(tx), bitsFor(ty));
  w.beginBits();
  w.writeBits(0, 1);  // no scale
  w.writeBits(0, 1);  // no rotation
  w.writeBits(static_cast<uint32_t>(n), 5);
  w.writeBits(static_cast<uint32_t>(tx), n);
  w.writeBits(static_cast<uint32_t>(ty), n);
  w.endBits();
}

void emptyTag(MovieWriter& w, int32_t code) {
  w.openTag(code, TagForm::kShort);
  w.closeTag();
}

void defineShape(MovieWriter& w) {
  w.openTag(kTagDefineShape, TagForm::kShort);
  w.writeU16(kShapeId);
  w.writeRect({0, 200, 0, 200});
  w.writeU8(0);  // no fill styles
  w.writeU8(0);  // no line styles
  w.writeU8(0);  // zero index bits
  w.writeU8(0);  // the end record
  w.closeTag();
}

void place(MovieWriter& w, uint16_t id, int32_t depth, int32_t tx) {
  w.openTag(kTagPlaceObject, TagForm::kShort);
  w.writeU16(id);
  w.writeU16(static_cast<uint32_t>(depth));
  writeTranslation(w, tx, 0);
  w.closeTag();
}

void move(MovieWriter& w, int32_t depth, int32_t tx) {
  w.openTag(kTagPlaceObject2, TagForm::kShort);
  w.writeU8(0x05);  // move, matrix
  w.writeU16(static_cast<uint32_t>(depth));
  writeTranslation(w, tx, 0);
  w.closeTag();
}

void remove(MovieWriter& w, int32_t depth) {
  w.openTag(kTagRemoveObject2, TagForm::kShort);
  w.writeU16(static_cast<uint32_t>(depth));
  w.closeTag();
}

struct Movie {
  MovieWriter writer;
  int32_t frames = 0;

  Movie() {
    writer.writeBytes("PMV", 3);
    writer.writeU8(8);
    writer.writeU32(0);
    writer.writeRect({0, 11000, 0, 8000});
    writer.writeU16(0x0C00);
    writer.writeU16(0);  // frame count, filled in by finish
  }
  void showFrame() {
    emptyTag(writer, kTagShowFrame);
    ++frames;
  }
  void finish() {
    writer.writeU16(0);
    uint8_t* bytes = writer.mutableData();
    const uint32_t length = static_cast<uint32_t>(writer.length());
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    // The frame count sits after the rectangle, which the header writer
    // made 15 bits per side: 5 + 4 x 15 bits = 9 bytes.
    constexpr int32_t kFrameCountOffset = 8 + 9 + 2;
    bytes[kFrameCountOffset] = static_cast<uint8_t>(frames);
    bytes[kFrameCountOffset + 1] = static_cast<uint8_t>(frames >> 8);
  }
};

// Frame 0 places the nodes; odd frames move them all, even frames remove
// them all and place them again.
void writeChurnFrames(Movie& movie, int32_t nodes, int32_t frames, DepthOrder order) {
  const auto depthAt = [&](int32_t i) { return order == DepthOrder::kBackToFront ? i + 1 : nodes - i; };
  MovieWriter& w = movie.writer;
  for (int32_t i = 0; i < nodes; ++i) place(w, kShapeId, depthAt(i), i);
  movie.showFrame();
  for (int32_t frame = 1; frame < frames; ++frame) {
    if (frame % 2 == 1) {
      for (int32_t i = 0; i < nodes; ++i) move(w, depthAt(i), i + frame);
    } else {
      // Removals take the front of the list first in both orders; the
      // placements then walk it (back to front) or stop at once.
      for (int32_t i = 0; i < nodes; ++i) remove(w, i + 1);
      for (int32_t i = 0; i < nodes; ++i) place(w, kShapeId, depthAt(i), i);
    }
    movie.showFrame();
  }
}

struct Stage {
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;

  explicit Stage(Movie& source) {
    // The movie brings the stage its display list.
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    movie->clearFlags(TimelineFlag::kLoop);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, source.writer.data(), source.writer.length());
  }
  ~Stage() {
    delete movie;
    stage.reset();
    delete player;
  }
  DisplayList& list() const { return stage->displayList(); }
};

void churn(benchmark::State& state, DepthOrder order, DisplayList::DepthLookup lookup) {
  const int32_t nodes = static_cast<int32_t>(state.range(0));
  const int32_t frames = static_cast<int32_t>(state.range(1));
  Movie source;
  defineShape(source.writer);
  writeChurnFrames(source, nodes, frames, order);
  source.finish();
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Stage> stage(new Stage(source));
    stage->list().setDepthLookup(lookup);
    state.ResumeTiming();
    for (int32_t frame = 1; frame < frames; ++frame) stage->movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    benchmark::DoNotOptimize(stage->list().root()->firstChild.get());
    state.PauseTiming();
    stage.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes) * frames);
}

using Lookup = DisplayList::DepthLookup;
void BM_ChurnBackToFront(benchmark::State& state) { churn(state, DepthOrder::kBackToFront, Lookup::kCursor); }
void BM_ChurnFrontToBack(benchmark::State& state) { churn(state, DepthOrder::kFrontToBack, Lookup::kCursor); }
// The peer: the same frames with every lookup walking from the front of the list.
void BM_ChurnBackToFrontWalkFromFront(benchmark::State& state) {
  churn(state, DepthOrder::kBackToFront, Lookup::kFromFront);
}
void BM_ChurnFrontToBackWalkFromFront(benchmark::State& state) {
  churn(state, DepthOrder::kFrontToBack, Lookup::kFromFront);
}

BENCHMARK(BM_ChurnBackToFront)->Args({1000, 100})->Args({10000, 100})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChurnBackToFrontWalkFromFront)
    ->Args({1000, 100})
    ->Args({10000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ChurnFrontToBack)->Args({1000, 100})->Args({10000, 100})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChurnFrontToBackWalkFromFront)
    ->Args({1000, 100})
    ->Args({10000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A sprite that lives through every frame, and shapes that move on each:
// seeking from the last frame to the one before replays all the others and
// keeps the sprite through the merge.
void BM_BackwardSeek(benchmark::State& state) {
  const int32_t frames = static_cast<int32_t>(state.range(0));
  const int32_t shapes = static_cast<int32_t>(state.range(1));
  Movie source;
  MovieWriter& w = source.writer;
  defineShape(w);
  MovieWriter spriteTags;
  place(spriteTags, kShapeId, 1, 0);
  emptyTag(spriteTags, kTagShowFrame);
  spriteTags.writeU16(0);
  w.openTag(kTagDefineSprite, TagForm::kShort);
  w.writeU16(kSpriteId);
  w.writeU16(1);
  w.writeBytes(spriteTags.data(), spriteTags.length());
  w.closeTag();
  place(w, kSpriteId, 1, 0);
  for (int32_t i = 0; i < shapes; ++i) place(w, kShapeId, i + 2, 0);
  source.showFrame();
  for (int32_t frame = 1; frame < frames; ++frame) {
    for (int32_t i = 0; i < shapes; ++i) move(w, i + 2, frame);
    source.showFrame();
  }
  source.finish();
  Stage stage(source);
  (void)stage.movie->seekFrame(frames - 1, SeekMode::kRunOn);
  if (stage.movie->currentFrame() != frames - 1 || stage.list().isAborted()) {
    state.SkipWithError("the generated movie did not play to its last frame");
    return;
  }
  for (auto _ : state) {
    stage.movie->gotoFrame(frames - 2);
    stage.movie->gotoFrame(frames - 1);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
}

BENCHMARK(BM_BackwardSeek)->Args({1000, 10})->Args({1000, 100})->Unit(benchmark::kMillisecond);

}  // namespace
