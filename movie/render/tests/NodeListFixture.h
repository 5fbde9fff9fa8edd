// A player's display list without a stage, with a shape and a sprite
// definition to place, for tests of the nodes' drawing members.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/Matrix2D.h"
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/PlacementRecord.h"
#include "render/RasterEdge.h"
#include "runtime/memory/SmallBlockAllocator.h"
#include "tests/support/TestPlayer.h"

namespace node_list_test {

struct NodeListFixture {
  Player* player;
  std::unique_ptr<DisplayList> list;
  DefinitionRecord shape;
  DefinitionRecord sprite;
  // Blocks sized for one RasterEdge; the fixture hands out none itself, so a test that builds
  // edges passes this pool along.
  SizeClass pool{sizeof(RasterEdge)};

  explicit NodeListFixture(int32_t version = 8) : player(Player::create(version)) {
    // The list is built on the player's collector, so the player is created earlier, in the
    // initialiser list.
    list.reset(new DisplayList(player->collector(), player, nullptr));
    shape.id = 1;
    shape.kind = DefinitionKind::kShape;
    sprite.id = 2;
    sprite.kind = DefinitionKind::kSprite;
    // EXPECT, since ASSERT's return does not compile in a constructor; a failure is recorded and
    // the test body still runs.
    EXPECT_TRUE(list->initialise());
  }
  ~NodeListFixture() {
    // Members are destroyed only after this body, so without the reset the list would outlive the
    // player it was built on.
    list.reset();
    delete player;
  }
  NodeListFixture(const NodeListFixture&) = delete;
  NodeListFixture& operator=(const NodeListFixture&) = delete;

  DisplayNode* place(DisplayNode* parent, DefinitionRecord& definition, int32_t depth,
                     const Matrix2D& matrix = Matrix2D{}) {
    PlacementRecord record;
    record.definition = &definition;
    record.depth = depth;
    record.matrix = matrix;
    // Marks the definition and matrix as supplied, even when the matrix is the default argument.
    record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    return list->placeObject(parent, record);
  }
};

}  // namespace node_list_test
