// EmptyMovie: a loaded movie of one empty frame, on a stage of its own
// without a player, that owns the definitions a test makes by hand.
#pragma once

#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "tests/support/MovieBuilder.h"

// A new movie of the version on stage (which has no player and outlives
// it), fed its whole file; the caller deletes it.
inline MovieInstance* loadEmptyMovie(StageView& stage, int version) {
  MovieBuilder builder(version);
  builder.showFrame();
  const ByteVector bytes = builder.build();
  MovieInstance* movie = MovieInstance::createMovie(&stage, nullptr, 0);
  if (movie == nullptr) return nullptr;
  HostStream stream{movie, 0, false, 0};
  onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  return movie;
}
