// Player: the hidden movies that load the sources of import tags.
#include "player/Player.h"

#include "movie/timeline/MovieInstance.h"
#include "runtime/memory/PointerVector.h"
#include "runtime/text/CText.h"

MovieInstance* Player::findImportTargetByUrl(const char* url) const {
  if (m_importTargets == nullptr || url == nullptr) return nullptr;
  for (int32_t i = 0; i < m_importTargets->count(); ++i) {
    auto* target = static_cast<MovieInstance*>(m_importTargets->at(i));
    if (equalsNoCase(target->url().text(), url)) return target;
  }
  return nullptr;
}

int32_t Player::importTargetCount() const { return m_importTargets != nullptr ? m_importTargets->count() : 0; }

MovieInstance* Player::movieLoadedFrom(const char* url) {
  if (url == nullptr) return nullptr;
  MovieInstance* root = rootMovie();
  if (root != nullptr && equalsNoCase(root->url().text(), url)) return root;
  return findImportTargetByUrl(url);
}

MovieInstance* Player::importSourceAt(int32_t level) {
  if (level == 0) return rootMovie();
  if (m_importTargets == nullptr) return nullptr;
  for (int32_t i = 0; i < m_importTargets->count(); ++i) {
    auto* target = static_cast<MovieInstance*>(m_importTargets->at(i));
    if (target->level() == level) return target;
  }
  return nullptr;
}

int32_t Player::loadImportedMovie(MovieInstance& importer, const char* url, const char* referrer) {
  (void)referrer;
  if (url == nullptr || importer.stage() == nullptr) return -1;
  if (m_importTargets == nullptr) m_importTargets = new PointerVector();
  if (m_importTargets == nullptr) return -1;
  const int32_t level = kFirstImportLevel + m_importCounter;
  MovieInstance* target = MovieInstance::createMovie(importer.stage(), this, level);
  if (target == nullptr) return -1;
  target->setImportSource(true);
  if (!target->url().setText(url) || m_importTargets->append(target) < 0) {
    delete target;
    return -1;
  }
  ++m_importCounter;
  return level;
}

void Player::releaseImportTargets() {
  if (m_importTargets == nullptr) return;
  while (m_importTargets->count() > 0) {
    delete static_cast<MovieInstance*>(m_importTargets->removeAt(m_importTargets->count() - 1));
  }
  delete m_importTargets;
  m_importTargets = nullptr;
}
