// Player: its stage and root movie, the levels chained behind the root, the
// import targets, the load-target instances and clearing everything.
#include <strings.h>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/DisplayNodeExtras.h"
#include "movie/display/PlacementRecord.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ClipEventList.h"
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
  // A root the caller made stays the caller's: only the movies the player
  // made go.
  if (m_stage != nullptr) {
    unloadAllLevels();
  } else {
    deleteLevelsBehindRoot();
    deleteDetachedMovies();
  }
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
  deleteLevelsBehindRoot();
  if (MovieInstance* root = rootMovie()) root->releaseContents();
  deleteDetachedMovies();
}

void Player::deleteLevelsBehindRoot() {
  MovieInstance* root = rootMovie();
  if (root == nullptr) return;
  while (MovieInstance* movie = root->nextLevel()) {
    root->setNextLevel(movie->nextLevel());
    delete movie;
  }
}

void Player::deleteDetachedMovies() {
  while (MovieInstance* target = m_importTargets) {
    m_importTargets = target->nextLevel();
    delete target;
  }
  // The levels' trees, which showed the movies loaded into clips, have
  // gone; a node still shown in a tree the player does not own names the
  // movie and its definition, and goes first.
  while (MovieInstance* movie = m_clipMovies) {
    m_clipMovies = movie->nextLevel();
    DisplayNode* node = movie->displayNode();
    if (node != nullptr && node->parent != nullptr && stage() != nullptr) {
      (void)stage()->removeObjectAtDepth(node->parent.get(), node->depth);
    }
    delete movie;
  }
}

void Player::clearAll() {
  if (m_clearing) return;
  m_clearing = true;
  stopPlayback();
  unloadAllLevels();
  m_runState.clearStarted();
  updateLayout(LayoutRedraw::kRequest);
  if (MovieInstance* root = rootMovie()) putVersionText(*root);
  clearTextBindings();
  m_clearing = false;
}

// ---------------------------------------------------------------------------
// Load targets

namespace {

// A fresh instance of the player's for a load: its own defining movie with
// a script face, attached to the stage but shown nowhere and chained into
// no list. No level number names it, so it never becomes the stage's root.
constexpr int32_t kUnplacedLevel = -1;

MovieInstance* newLoadTarget(Player& player) {
  return MovieInstance::createMovie(player.stage(), &player, kUnplacedLevel);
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

// ---------------------------------------------------------------------------
// A movie loaded into a clip

namespace {

// The definition id of a movie loaded into a clip: the definition stands
// for the movie's root in its own table.
constexpr uint16_t kLoadedClipId = 0xFFFD;

// The placement that puts a new clip where node stands.
PlacementRecord placementLike(const DisplayNode& node, DefinitionRecord& definition) {
  PlacementRecord record;
  record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
  record.definition = &definition;
  record.depth = node.depth;
  record.matrix = node.matrix;
  const ColourTransform& colour = node.colourTransform();
  record.colourTransform = colour;
  record.flags |= PlacementFlag::kHasColourTransform;
  record.ratio = node.extras->ratio;
  if ((node.flags & DisplayNodeFlag::kPlacedByScript) != 0) record.flags |= PlacementFlag::kPlacedByScript;
  record.scriptTransform = (node.flags & DisplayNodeFlag::kScriptTransform) != 0 ? 1 : 0;
  record.scriptOption = (node.flags & DisplayNodeFlag::kScriptOption) != 0 ? 1 : 0;
  const ScriptValue name = node.name.value();
  if (name.isAtom() && (node.flags & DisplayNodeFlag::kGeneratedName) == 0) {
    record.name = name;
    record.flags |= PlacementFlag::kHasName;
  }
  if (node.extras->clipDepth != 0) {
    record.clipDepth = node.extras->clipDepth;
    record.flags |= PlacementFlag::kHasClipDepth;
  }
  record.version = node.movieVersion();
  // The clip's handler blocks stay with its place: they point into the
  // parent's movie data, which outlives the replacement. The block is read
  // again with the version it was first read with.
  if (const MovieInstance* old = node.ownTimeline()) takeClipActions(old->clipEvents(), *old, record);
  return record;
}

}  // namespace

MovieInstance* Player::replaceClipWithLoadTarget(MovieInstance& clip) {
  StageView* view = stage();
  DisplayNode* node = clip.displayNode();
  if (view == nullptr || node == nullptr || node->parent == nullptr) return nullptr;
  // A level is loaded into through prepareLevel: its movie stays in the
  // level chain, which a clip put in its place would not be.
  if (node->parent == view->rootNode()) return nullptr;
  // A clip parked for removal stands for the sibling at its level number.
  const bool lookedUp = node->depth < 0;
  if (lookedUp) {
    DisplayNode* sibling = node->nextSibling.get();
    while (sibling != nullptr && sibling->depth != clip.level()) sibling = sibling->nextSibling.get();
    if (sibling == nullptr || sibling->ownTimeline() == nullptr) return nullptr;
    node = sibling;
  }
  DisplayNode* parent = node->parent.get();
  MovieInstance* movie = MovieInstance::createMovie(view, this, node->depth);
  if (movie == nullptr) return nullptr;
  DefinitionRecord* definition = movie->definitions().create(kLoadedClipId, movie);
  if (definition == nullptr) {
    delete movie;
    return nullptr;
  }
  definition->setKind(DefinitionKind::kSpriteCopy);
  definition->flags |= DefinitionRecord::kMadeAtRunTime;
  if (node->definition != nullptr) {
    definition->bounds = node->definition->bounds;
    definition->edgeBounds = node->definition->edgeBounds;
  }
  const PlacementRecord record = placementLike(*node, *definition);
  view->setReplacing(lookedUp);
  (void)view->removeObjectAtDepth(parent, node->depth);
  view->setReplacing(false);
  DisplayNode* placed = view->placeObject(parent, record);
  if (placed == nullptr || movie->displayNode() != placed) {
    if (placed != nullptr) (void)view->removeObjectAtDepth(parent, record.depth);
    delete movie;
    return nullptr;
  }
  movie->setNextLevel(m_clipMovies);
  m_clipMovies = movie;
  return movie;
}
