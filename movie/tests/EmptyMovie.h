// EmptyMovie: a loaded movie of one empty frame, on no stage and of no
// player, that owns the definitions a test makes by hand.
#pragma once

#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "tests/support/MovieBuilder.h"

// A new movie of the version, fed its whole file; the caller deletes it.
inline MovieInstance* loadEmptyMovie(int version) {
  MovieBuilder builder(version);
  builder.showFrame();
  const ByteVector bytes = builder.build();
  MovieInstance* movie = MovieInstance::createMovie(nullptr, nullptr, 0);
  if (movie == nullptr) return nullptr;
  HostStream stream{movie, 0, false, 0};
  onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  return movie;
}
