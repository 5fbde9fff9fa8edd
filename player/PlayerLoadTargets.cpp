// PlayerLoadTargets: loaded images and sounds handed to the movie writer's
// wrappers.
#include "player/PlayerLoadTargets.h"

#include "movie/timeline/MovieInstance.h"

// Both wrapping hooks hand the bytes straight to the movie and keep nothing here between calls;
// the media type moves behind the length in the image call.
void PlayerLoadTargets::wrapMedia(MovieInstance& movie, MediaType type, const uint8_t* bytes, int32_t length) {
  movie.wrapImageAsMovie(bytes, length, type);
}

// What joins one part to the next must therefore be the movie's own state.
void PlayerLoadTargets::wrapStreamingAudio(MovieInstance& movie, const uint8_t* bytes, int32_t length) {
  movie.wrapAudioAsMovie(bytes, length);
}

void PlayerLoadTargets::receiveTargetData(MovieInstance& movie, const uint8_t* bytes, int32_t length) {
  (void)movie;
  (void)bytes;
  (void)length;
}
