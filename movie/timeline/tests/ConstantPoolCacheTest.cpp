// The constant pools of a movie's actions: operands in the movie's data
// share one cached pool; copies of the same bytes elsewhere do not.
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "movie/timeline/MovieInstance.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "runtime/interpreter/ConstantPool.h"
#include "tests/support/InterpreterTestSupport.h"
#include "tests/support/MovieBuilder.h"

namespace {

std::vector<const ConstantPool*> g_pools;
void notePool(NativeCall& call) {
  (void)call;
  g_pools.push_back(InterpreterFixture::current()->state->topFrame()->constantPool.get());
}

class ConstantPoolCacheFixture : public InterpreterFixture {
 public:
  void TearDown() override {
    delete movie;
    stage.reset();
    InterpreterFixture::TearDown();
    g_pools.clear();
  }
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;
};

TEST_F(ConstantPoolCacheFixture, ActionsOfOneMovieShareThePoolOfTheSameOperandBytes) {
  ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "note", &notePool, 0), nullptr);
  // The movie's code sees the global object of its domain.
  ASSERT_NE(player->defineNativeMethod(*globalOfUrlLessMovies(*player), "note", &notePool, 0), nullptr);
  BytecodeAssembler code;
  code.constantPool({"note", "unused"}).push({Item::integer(0), Item::constant(0)});
  code.op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop).end();
  const std::vector<uint8_t> action = code.finish();
  MovieBuilder builder(8);
  builder.doAction(ByteVector(action.begin(), action.end()));
  builder.showFrame();
  bytes = builder.build();
  movie = MovieInstance::createMovie(stage.get(), player, 0);
  ASSERT_NE(movie, nullptr);
  HostStream stream{movie, 0, false, 0};
  onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  ASSERT_NE(movie->data(), nullptr);
  // The movie's own first frame queued the action once already.
  ActionInterpreter::run(*state, NestedRun::kRefused);
  ASSERT_EQ(g_pools.size(), 1u);
  g_pools.clear();
  const uint8_t* data = movie->data();
  const uint8_t* end = data + movie->dataLength();
  const uint8_t* inMovie = std::search(data, end, action.begin(), action.end());
  ASSERT_NE(inMovie, end);
  // Twice from the movie's data, then once from a copy of the same bytes.
  for (const uint8_t* start : {inMovie, inMovie, action.data()}) {
    auto* record = new (player->collector()) ActionRecord();
    record->setCode(start, static_cast<int32_t>(action.size()), -1);
    record->setTargetObject(target);
    record->setTarget(movie);
    record->setVersion(8);
    ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
    ActionInterpreter::run(*state, NestedRun::kRefused);
    player->collector().collect();
  }
  ASSERT_EQ(g_pools.size(), 3u);
  EXPECT_NE(g_pools[0], nullptr);
  EXPECT_EQ(g_pools[0], g_pools[1]);
  EXPECT_NE(g_pools[2], g_pools[0]);
}

}  // namespace
