// Player: the hidden movies that load the sources of import tags.
#include "player/Player.h"

#include "movie/timeline/MovieInstance.h"
#include "runtime/text/CText.h"

int32_t Player::importTargetCount() const {
  int32_t count = 0;
  for (MovieInstance* movie = m_importTargets; movie != nullptr; movie = movie->nextLevel()) ++count;
  return count;
}

MovieInstance* Player::movieLoadedFrom(const char* url) {
  if (url == nullptr) return nullptr;
  for (MovieInstance* level = rootMovie(); level != nullptr; level = level->nextLevel()) {
    if (equalsNoCase(level->url().text(), url)) return level;
  }
  return findImportTargetByUrl(url);
}

MovieInstance* Player::importSourceAt(int32_t level) {
  if (MovieInstance* movie = findLevel(level)) return movie;
  return findImportTarget(level);
}

int32_t Player::loadImportedMovie(MovieInstance& importer, const char* url, const char* referrer) {
  (void)referrer;
  if (url == nullptr || importer.stage() == nullptr) return -1;
  // The target goes on the importer's stage, which is the player's own
  // unless a caller gave the player its stage.
  const int32_t number = kFirstImportLevel + m_importCounter;
  MovieInstance* target = MovieInstance::createMovie(importer.stage(), this, number);
  if (target == nullptr) return -1;
  target->setImportSource(true);
  if (!target->url().setText(url)) {
    delete target;
    return -1;
  }
  target->setNextLevel(m_importTargets);
  m_importTargets = target;
  ++m_importCounter;
  return number;
}

void Player::releaseImportTargets() {
  while (MovieInstance* target = m_importTargets) {
    m_importTargets = target->nextLevel();
    delete target;
  }
}
