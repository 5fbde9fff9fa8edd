// Player: its stage and root movie, the levels chained behind the root, the
// import targets, the load-target instances and clearing everything.
#include <strings.h>

#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoaderTargets.h"
#include "net/Url.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// Level numbers from here up belong to the player's own hidden movies.
constexpr int32_t kFirstReservedLevel = MovieInstance::kFirstPlayerLevel;

}  // namespace

// ---------------------------------------------------------------------------
// The stage

StageView* Player::stage() const {
  if (m_stage != nullptr) return m_stage;
  return interpreterState() != nullptr ? interpreterState()->stage() : nullptr;
}

bool Player::makeOwnStage() {
  m_stage = new StageView();
  if (m_stage == nullptr || !m_stage->attachPlayer(*this)) return false;
  m_rootMovie = MovieInstance::createMovie(m_stage, this, 0);
  if (m_rootMovie == nullptr) return false;
  putVersionText(*m_rootMovie);
  return true;
}

void Player::releaseLevels() {
  if (stage() != nullptr) unloadAllLevels();
  delete m_rootMovie;
  m_rootMovie = nullptr;
  delete m_stage;
  m_stage = nullptr;
}

void Player::putVersionText(MovieInstance& movie) {
  ScriptObject* face = movie.scriptObject();
  if (face == nullptr) return;
  // The version text is no variable of the movie's author: the store needs
  // no context and goes past any watch.
  SecurityContext* running = currentSecurityContext();
  setCurrentSecurityContext(nullptr);
  (void)face->putStringByCString(PlayerNames::kVersionTextName, PlayerNames::kVersionText);
  setCurrentSecurityContext(running);
}

// ---------------------------------------------------------------------------
// Levels

MovieInstance* Player::findInChain(MovieInstance* first, int32_t number) {
  for (MovieInstance* movie = first; movie != nullptr; movie = movie->nextLevel()) {
    if (movie->level() == number) return movie;
  }
  return nullptr;
}

MovieInstance* Player::findImportTargetByUrl(const char* url) const {
  if (url == nullptr) return nullptr;
  Url wanted;
  if (!wanted.setText(url)) return nullptr;
  for (MovieInstance* movie = m_importTargets; movie != nullptr; movie = movie->nextLevel()) {
    if (strcasecmp(movie->url().text(), wanted.text()) == 0) return movie;
  }
  return nullptr;
}

MovieInstance* Player::prepareLevel(int32_t level, LevelContents contents, ReservedLevels reserved) {
  if (level < 0) return nullptr;
  if (level >= kFirstReservedLevel && reserved != ReservedLevels::kAllowed) return nullptr;
  MovieInstance* root = rootMovie();
  if (root == nullptr || stage() == nullptr) return nullptr;
  const bool keep = contents == LevelContents::kKeep;
  // A new movie at level 0 replaces everything the player shows.
  if (level == 0 && root->data() != nullptr && !keep && !m_clearing) clearAll();
  MovieInstance* movie = findInChain(root, level);
  if (movie != nullptr) {
    if (!keep && (movie->data() != nullptr || level != 0)) movie->releaseContents();
  } else {
    movie = MovieInstance::createMovie(stage(), this, level);
    if (movie == nullptr) return nullptr;
    movie->setNextLevel(root->nextLevel());
    root->setNextLevel(movie);
  }
  putVersionText(*movie);
  if (SecurityContext* running = currentSecurityContext()) {
    if (ScriptObject* face = movie->scriptObject()) face->setSecurityContext(running);
  }
  return movie;
}

void Player::unloadLevel(int32_t level) {
  if (level == 0) {
    clearAll();
    return;
  }
  MovieInstance* root = rootMovie();
  if (root == nullptr) return;
  for (MovieInstance* before = root; before->nextLevel() != nullptr; before = before->nextLevel()) {
    MovieInstance* movie = before->nextLevel();
    if (movie->level() != level) continue;
    before->setNextLevel(movie->nextLevel());
    delete movie;
    return;
  }
}

void Player::removeClipOrLevel(MovieInstance& instance) {
  DisplayNode* node = instance.displayNode();
  StageView* view = stage();
  if (node == nullptr || view == nullptr || node->parent == nullptr) return;
  if (node->parent == view->rootNode() && instance.isMovie()) {
    unloadLevel(instance.level());
    return;
  }
  (void)view->removeObjectAtDepth(node->parent, node->depth);
}

void Player::unloadAllLevels() {
  MovieInstance* root = rootMovie();
  if (root != nullptr) {
    while (MovieInstance* movie = root->nextLevel()) {
      root->setNextLevel(movie->nextLevel());
      delete movie;
    }
    root->releaseContents();
  }
  while (MovieInstance* target = m_importTargets) {
    m_importTargets = target->nextLevel();
    delete target;
  }
}

void Player::clearAll() {
  if (m_clearing) return;
  m_clearing = true;
  stopPlayback();
  unloadAllLevels();
  m_runState.clearStarted();
  updateLayout();
  if (MovieInstance* root = rootMovie()) putVersionText(*root);
  m_clearing = false;
}

// ---------------------------------------------------------------------------
// Load targets

namespace {

// A fresh instance of the player's for a load: its own defining movie with
// a script face, attached to the stage but shown nowhere and chained into
// no list. Level 0 is only a number here: the stage keeps its root.
MovieInstance* newLoadTarget(Player& player) {
  return MovieInstance::createMovie(player.stage(), &player, 0);
}

}  // namespace

MovieInstance* Player::newPackageDownloadTarget(PackageDownload& package) {
  MovieInstance* movie = newLoadTarget(*this);
  if (movie != nullptr) movie->setPackageDownload(&package);
  return movie;
}

MovieInstance* Player::newPolicyFileTarget() {
  MovieInstance* movie = newLoadTarget(*this);
  if (movie != nullptr) movie->setPolicyLoad(true);
  return movie;
}

MovieInstance* Player::newObjectLoadTarget(ScriptValue target) {
  MovieInstance* movie = newLoadTarget(*this);
  if (movie != nullptr && !movie->setLoadTarget(target)) {
    delete movie;
    return nullptr;
  }
  return movie;
}

MovieInstance* Player::newObjectStreamTarget(ScriptValue target) {
  MovieInstance* movie = newObjectLoadTarget(target);
  if (movie != nullptr) movie->setStreamToObject(true);
  return movie;
}

MovieInstance* Player::newImportTarget(int32_t number) {
  // Number 0 would make the instance the stage's root when it has none.
  if (number <= 0 || stage() == nullptr) return nullptr;
  MovieInstance* movie = MovieInstance::createMovie(stage(), this, number);
  if (movie == nullptr) return nullptr;
  movie->setImportSource(true);
  movie->setNextLevel(m_importTargets);
  m_importTargets = movie;
  return movie;
}
