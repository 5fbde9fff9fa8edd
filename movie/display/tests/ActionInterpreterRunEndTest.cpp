// What the end of the outermost interpreter run carries out: clip removals
// that waited for the scripts (a clip whose unload handler runs stays
// parked until then).
#include <memory>

#include <gtest/gtest.h>

#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "tests/support/InterpreterTestSupport.h"
#include "tests/support/MovieBuilder.h"

namespace {

constexpr uint16_t kSprite = 10;
constexpr int32_t kHandlerDepth = 2;

// The sprite at kHandlerDepth has an unload handler.
class UnloadClient : public DisplayListClient {
 public:
  bool dispatchUnload(DisplayNode& node) override { return node.depth == kHandlerDepth; }
};

class RunEndFixture : public InterpreterFixture {
 public:
  void SetUp() override {
    InterpreterFixture::SetUp();
    MovieBuilder builder(8);
    TimelineBuilder sprite;
    sprite.showFrame();
    sprite.end();
    builder.defineSprite(kSprite, sprite);
    Placement placement;
    placement.depth = kHandlerDepth;
    placement.id = kSprite;
    placement.name = "s";
    builder.placeObject2(placement);
    builder.showFrame();
    bytes = builder.build();
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    ASSERT_NE(movie, nullptr);
    stage->displayList().setClient(&client);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(movie->displayNode(), nullptr);
    state->setStage(stage.get());
    current() = this;
  }
  void TearDown() override {
    delete movie;
    stage.reset();
    InterpreterFixture::TearDown();
  }
  static RunEndFixture& fixture() { return static_cast<RunEndFixture&>(*InterpreterFixture::current()); }
  // The native that removes the sprite and notes that it is still parked.
  static void removeSprite(NativeCall& call) {
    (void)call;
    RunEndFixture& self = fixture();
    (void)self.stage->removeObjectAtDepth(self.movie->displayNode(), kHandlerDepth);
    DisplayNode* first = self.movie->displayNode()->firstChild.get();
    self.parkedDepth = first != nullptr ? first->depth : 0;
  }
  int childCount() const {
    int count = 0;
    for (DisplayNode* child = movie->displayNode()->firstChild.get(); child != nullptr;
         child = child->nextSibling.get()) {
      count += 1;
    }
    return count;
  }

  UnloadClient client;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;
  int32_t parkedDepth = 0;
};

TEST_F(RunEndFixture, DeferredRemovalsWaitForTheEndOfTheOutermostRun) {
  ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "remove", &RunEndFixture::removeSprite, 0), nullptr);
  ASSERT_EQ(childCount(), 1);
  BytecodeAssembler code;
  code.callFunction("remove", {}).op(ActionOpcode::kPop);
  run(code);
  // While the run lasted the sprite waited at its removed depth.
  EXPECT_EQ(parkedDepth, DisplayDepth::removedDepth(kHandlerDepth));
  EXPECT_EQ(childCount(), 0);
}

}  // namespace
