// ClipPathFixture: the interpreter tests' movie with clips a (holding b), c
// and one named "a.b", played on a stage beside the interpreter, with every
// timeline given its script face.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "movie/script/ClipScriptObject.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "movie/script/TargetPath.h"
#include "net/SecurityContext.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/script/TargetPath.h"
#include "tests/support/InterpreterTestSupport.h"
#include "tests/support/MovieBuilder.h"

namespace clippath {

// A movie whose root holds clips a (holding b), c and one named "a.b".

inline constexpr uint16_t kInner = 11;
inline constexpr uint16_t kOuter = 10;

inline ByteVector clipMovie(int version) {
  MovieBuilder builder(version);
  TimelineBuilder inner;
  inner.showFrame();
  inner.end();
  builder.defineSprite(kInner, inner);
  TimelineBuilder outer;
  Placement b;
  b.depth = 1;
  b.id = kInner;
  b.name = "b";
  outer.placeObject2(b);
  outer.showFrame();
  outer.end();
  builder.defineSprite(kOuter, outer);
  for (auto [depth, id, name] : {std::tuple<uint16_t, uint16_t, const char*>{1, kOuter, "a"},
                                 {2, kInner, "c"},
                                 {3, kInner, "a.b"}}) {
    Placement placement;
    placement.depth = depth;
    placement.id = id;
    placement.name = name;
    builder.placeObject2(placement);
  }
  builder.showFrame();
  return builder.build();
}

// The movie played on a stage with the interpreter beside it; every
// timeline gets its script face.
class ClipPathFixture : public InterpreterFixture {
 public:
  void load(int version) { loadBytes(clipMovie(version)); }
  // Plays another movie the same way.
  void loadBytes(ByteVector data) {
    bytes = std::move(data);
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    ASSERT_NE(movie, nullptr);
    state->setStage(stage.get());
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(movie->displayNode(), nullptr);
    giveFaces(stage->rootNode());
  }
  void giveFaces(DisplayNode* node) {
    for (DisplayNode* child = node->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
      if (MovieInstance* clip = child->ownTimeline()) {
        ASSERT_TRUE(clip->attachToDefiningMovie(clip->definingMovie() != nullptr ? *clip->definingMovie() : *clip));
      }
      giveFaces(child);
    }
  }
  void TearDown() override {
    delete movie;
    stage.reset();
    InterpreterFixture::TearDown();
  }
  DisplayNode* node(const char* path) {
    TargetPathContext context;
    context.stageRoot = stage->rootNode();
    const TargetPathStop stop = TargetPath::walk(context, movie->displayNode(), path, player->atoms());
    return stop.rest == nullptr ? stop.node : nullptr;
  }
  std::string nameOf(const DisplayNode* found) {
    if (found == nullptr) return "none";
    if (found == movie->displayNode()) return "root";
    char* text = player->valueToCString(found->name.value());
    std::string name = text;
    freeMemory(text);
    return name;
  }
  // Runs code as an action of the root timeline (or of clip).
  void runOn(const BytecodeAssembler& code, ClipScriptObject* clip, int version) {
    queueAction(code.finish(), version);
    ActionRecord* record = state->queue(StageQueue::kNormal).front();
    record->setTargetObject(clip);
    record->setTarget(clip->attachedClip());
    ActionInterpreter::run(*state, NestedRun::kRefused);
  }

  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;
  // Security contexts of a test; members go after TearDown, so they outlive
  // the player and every object made under them.
  std::unique_ptr<SecurityContext> contexts[2];
};

}  // namespace clippath
