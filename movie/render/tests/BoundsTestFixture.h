// Node trees for the bounds and scaling-grid tests: a bare display list,
// or a stage that plays a generated movie of a chosen version.
#pragma once

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/PlacementRecord.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/TestPlayer.h"

namespace bounds_test {

// The definitions outlive the fixtures whose nodes show them: declare them first.
inline std::unique_ptr<DefinitionRecord> makeDefinition(DefinitionKind kind, const IntRect& bounds,
                                                        const IntRect& edgeBounds) {
  std::unique_ptr<DefinitionRecord> definition(new DefinitionRecord());
  definition->setKind(kind);
  definition->bounds = bounds;
  definition->edgeBounds = edgeBounds;
  return definition;
}

inline Matrix2D scaled(double sx, double sy, int32_t tx = 0, int32_t ty = 0) {
  return Matrix2D::makeFloat(static_cast<float>(sx), 0, 0, static_cast<float>(sy), tx, ty);
}

inline Matrix2D rotated(double degrees, double scale = 1.0) {
  const double r = degrees * M_PI / 180.0;
  return Matrix2D::makeFloat(static_cast<float>(scale * std::cos(r)), static_cast<float>(scale * std::sin(r)),
                             static_cast<float>(-scale * std::sin(r)), static_cast<float>(scale * std::cos(r)), 0, 0);
}

inline PlacementRecord placement(DefinitionRecord& definition, int32_t depth, const Matrix2D& matrix) {
  PlacementRecord record;
  record.definition = &definition;
  record.depth = depth;
  record.matrix = matrix;
  record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
  return record;
}

// A display list without a stage or movie: its nodes have no timeline, so
// they measure as version-8 content and draw with no rasterizer.
struct BareList {
  Player* player = Player::create(8);
  std::unique_ptr<DisplayList> list{new DisplayList(player->collector(), player, nullptr)};

  BareList() { EXPECT_TRUE(list->initialise()); }
  ~BareList() {
    list.reset();
    delete player;
  }
  DisplayNode* place(DisplayNode* parent, DefinitionRecord& definition, int32_t depth, const Matrix2D& matrix) {
    return list->placeObject(parent != nullptr ? parent : list->root(), placement(definition, depth, matrix));
  }
};

// A stage playing an empty movie of the given version; nodes placed under
// its root share the movie's timeline and so its version.
struct MovieStage {
  Player* player;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;

  explicit MovieStage(int version, const MovieBuilder* builder = nullptr) : player(Player::create(version)) {
    MovieBuilder empty(version);
    empty.showFrame();
    bytes = (builder != nullptr ? *builder : empty).build();
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    EXPECT_NE(movie, nullptr);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  ~MovieStage() {
    delete movie;
    stage.reset();
    delete player;
  }
  DisplayList& list() { return stage->displayList(); }
  DisplayNode* place(DisplayNode* parent, DefinitionRecord& definition, int32_t depth, const Matrix2D& matrix) {
    return list().placeObject(parent != nullptr ? parent : movie->displayNode(), placement(definition, depth, matrix));
  }
};

}  // namespace bounds_test
