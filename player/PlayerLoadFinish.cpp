// Player: what finishing a load asks of the player: the clip or level that
// takes loaded variables.
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"

MovieInstance* Player::timelineAtPath(const char* path) {
  if (path == nullptr || rootMovie() == nullptr) return nullptr;
  return findClipByPath(nullptr, path);
}

MovieInstance* Player::timelineForLevel(int32_t level) {
  if (level < 0) return nullptr;
  if (MovieInstance* movie = findLevel(level)) return movie;
  return prepareLevel(level, LevelContents::kKeep, ReservedLevels::kRefused);
}
