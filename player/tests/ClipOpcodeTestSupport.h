// ClipOpcodeTestSupport: a movie of square clips played on a player's
// stage, and code run at once as an action of one of its clips, for the
// clip-opcode and drag tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "movie/timeline/ActionRequests.h"
#include "player/tests/ClipEventTestSupport.h"

namespace clipopcodes {

using namespace clipevents;

inline constexpr uint16_t kSquare = 1;
// A sprite that holds one square clip, named inner, at its origin.
inline constexpr uint16_t kHolder = 11;
// The square's side, twips.
inline constexpr int32_t kSide = 400;

// One clip the root places: the square sprite (or the holder) at depth,
// scaled (16.16) and at (x, y) twips.
struct RootClip {
  const char* name;
  uint16_t depth;
  int32_t x = 0;
  int32_t y = 0;
  int32_t scale = 0x10000;
  uint16_t id = kSprite;
};

// A movie whose root places the given clips of a sprite that shows one
// filled square (0..kSide twips on each axis), or of the holder.
inline MovieBuilder squaresMovie(int version, std::initializer_list<RootClip> clips) {
  MovieBuilder builder(version);
  ShapeBuilder square;
  square.setFill0(square.addSolidFill(0xFF3366CC));
  square.rectangle({0, kSide, 0, kSide});
  builder.defineShape(2, kSquare, square);
  TimelineBuilder sprite;
  sprite.placeObject(kSquare, 1, Matrix2D());
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kSprite, sprite);
  TimelineBuilder holder;
  Placement inner;
  inner.id = kSprite;
  inner.name = "inner";
  inner.matrix = Matrix2D();
  holder.placeObject2(inner);
  holder.showFrame();
  holder.end();
  builder.defineSprite(kHolder, holder);
  for (const RootClip& clip : clips) {
    Placement placement;
    placement.depth = clip.depth;
    placement.id = clip.id;
    placement.name = clip.name;
    placement.matrix = Matrix2D::makeFixed(clip.scale, 0, 0, clip.scale, clip.x, clip.y);
    builder.placeObject2(placement);
  }
  builder.showFrame();
  return builder;
}

// Runs code (ended here) at once as an action of target.
inline void runOn(PlayedMovie& p, MovieInstance& target, BytecodeAssembler code) {
  code.end();
  const ByteVector bytes = toBytes(code);
  ActionRequest request;
  request.code = bytes.data();
  request.available = static_cast<int32_t>(bytes.size());
  request.target = &target;
  request.targetObject = target.scriptObject();
  ActionQueue* queue = p.stage->actionQueue(StageQueue::kNormal);
  ASSERT_NE(queue, nullptr);
  ASSERT_TRUE(enqueueAction(*queue, p.player, request));
  p.run();
}

// The node named name among parent's children, or null.
inline DisplayNode* childNamed(Player& player, DisplayNode* parent, const char* name) {
  for (DisplayNode* n = parent->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
    if (!n->name.value().isAtom()) continue;
    char* text = player.valueToCString(n->name.value());
    const bool same = std::string(text) == name;
    freeMemory(text);
    if (same) return n;
  }
  return nullptr;
}

inline int32_t childCount(const DisplayNode* parent) {
  int32_t count = 0;
  for (const DisplayNode* n = parent->firstChild.get(); n != nullptr; n = n->nextSibling.get()) ++count;
  return count;
}

}  // namespace clipopcodes
