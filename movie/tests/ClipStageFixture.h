// Shared set-up of the clip tests: a generated movie played on a stage
// with a player, whose timelines are given their script faces.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>

#include <gtest/gtest.h>

#include "movie/script/ClipScriptObject.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "tests/support/TestPlayer.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "runtime/text/ScriptString.h"
#include "tests/support/MovieBuilder.h"

namespace clipstage {

inline constexpr uint16_t kSquare = 1;
inline constexpr uint16_t kInner = 10;  // a sprite holding the square
inline constexpr uint16_t kOuter = 11;  // a sprite holding an inner sprite named "b"

inline Matrix2D at(int32_t tx, int32_t ty) {
  Matrix2D m;
  m.tx = tx;
  m.ty = ty;
  return m;
}

inline void placeNamed(TimelineBuilder& builder, uint16_t id, uint16_t depth, const char* name) {
  Placement placement;
  placement.depth = depth;
  placement.id = id;
  placement.matrix = at(0, 0);
  placement.name = name;
  builder.placeObject2(placement);
}

// Defines the square and both sprites.
inline void defineClips(TimelineBuilder& builder) {
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(0xFF0000FF));
  square.rectangle({0, 200, 0, 200});
  builder.defineShape(2, kSquare, square);
  TimelineBuilder inner;
  inner.placeObject(kSquare, 1, at(0, 0));
  inner.showFrame();
  inner.end();
  builder.defineSprite(kInner, inner);
  TimelineBuilder outer;
  placeNamed(outer, kInner, 1, "b");
  outer.showFrame();
  outer.end();
  builder.defineSprite(kOuter, outer);
}

// Frame 1: "a" (the outer sprite, holding "b") at depth 1, a second clip
// named "a" at depth 3 and "c" at depth 2. Frame 2 removes depth 2.
inline MovieBuilder twoFrameMovie(int version = 8) {
  MovieBuilder builder(version);
  defineClips(builder);
  placeNamed(builder, kOuter, 1, "a");
  placeNamed(builder, kInner, 2, "c");
  placeNamed(builder, kInner, 3, "a");
  builder.showFrame();
  builder.removeObject2(2);
  builder.showFrame();
  return builder;
}

// The first child of node whose instance name is name, or null.
inline DisplayNode* childNamed(DisplayNode* node, const char* name) {
  for (DisplayNode* child = node->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
    const ScriptValue childName = child->name.value();
    if (!childName.isAtom()) continue;
    char* text = childName.stringToMultibyte();
    const bool match = text != nullptr && std::strcmp(text, name) == 0;
    freeMemory(text);
    if (match) return child;
  }
  return nullptr;
}

struct ClipStage {
  Player* player;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;

  explicit ClipStage(const MovieBuilder& builder, int version = 8, int32_t level = 0)
      : player(Player::create(version)) {
    bytes = builder.build();
    movie = MovieInstance::createMovie(stage.get(), player, level);
    EXPECT_NE(movie, nullptr);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    // Only the root movie starts by itself; another level is shown at its
    // first frame here.
    if (movie->displayNode() == nullptr) (void)movie->seekFrame(0, SeekMode::kRunOn);
    attachFaces();
  }
  ~ClipStage() {
    delete movie;
    stage.reset();
    delete player;
  }

  // The timeline of the clip at the path of instance names below the
  // movie's node; the movie itself for an empty path.
  MovieInstance* clip(std::initializer_list<const char*> names) const {
    DisplayNode* node = movie->displayNode();
    for (const char* name : names) {
      if (node == nullptr) return nullptr;
      node = childNamed(node, name);
    }
    return node != nullptr ? node->timeline : nullptr;
  }
  ClipScriptObject* face(std::initializer_list<const char*> names) const {
    MovieInstance* timeline = clip(names);
    return timeline != nullptr ? timeline->scriptObject() : nullptr;
  }

  // Every timeline shown in the movie's subtree gets its script face.
  void attachFaces() { attachBelow(movie->displayNode()); }
  void attachBelow(DisplayNode* node) {
    if (node == nullptr) return;
    if (MovieInstance* own = node->ownTimeline()) {
      EXPECT_TRUE(own->attachToDefiningMovie(*own->definingMovie()));
    }
    for (DisplayNode* child = node->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
      attachBelow(child);
    }
  }
  void advance() {
    movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    attachFaces();
  }
};

}  // namespace clipstage
