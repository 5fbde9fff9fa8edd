// PlayerLoadTargets: the player's side of the loads that are not movies: a
// loaded image or sound becomes a movie of its timeline.
#pragma once

#include <cstdint>

#include "movie/timeline/StreamLoaderTargets.h"

class MovieInstance;

// The load-target hooks a player installs in its run state.
class PlayerLoadTargets final : public LoadTargetHooks {
 public:
  // A completed image or sound is written into a one-frame movie that the
  // timeline then loads.
  void wrapMedia(MovieInstance& movie, MediaType type, const uint8_t* bytes, int32_t length) override;
  // Streamed sound becomes a streaming-sound movie part by part.
  void wrapStreamingAudio(MovieInstance& movie, const uint8_t* bytes, int32_t length) override;
  // Streams to a script object's stream handler come with the loader
  // objects of the built-in classes; until then nothing takes them.
  void receiveTargetData(MovieInstance& movie, const uint8_t* bytes, int32_t length) override;
};
