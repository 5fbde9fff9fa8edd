// A movie built by the test's builder, fed whole to a timeline on a stage of
// its own; the definition tests read what its tags filed.
#pragma once

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "tests/support/MovieBuilder.h"

struct LoadedMovie {
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), nullptr, 0);
  // Ends the builder's frame and feeds the movie.
  explicit LoadedMovie(MovieBuilder& builder) {
    builder.showFrame();
    const ByteVector bytes = builder.build();
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  ~LoadedMovie() { delete movie; }
  LoadedMovie(const LoadedMovie&) = delete;
  LoadedMovie& operator=(const LoadedMovie&) = delete;
  const DefinitionRecord* find(uint16_t id) const { return movie->findDefinition(id); }
  // The definition of id; a failure and an empty record when there is none.
  DefinitionRecord& definition(uint16_t id) {
    DefinitionRecord* record = movie->findDefinition(id);
    EXPECT_NE(record, nullptr) << "id " << id;
    static DefinitionRecord none;
    return record != nullptr ? *record : none;
  }
};
