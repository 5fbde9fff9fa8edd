// Player's own movie scope: the root movie is the current movie and the
// code movie whenever no action names another.
#include "player/Player.h"

void Player::enterRootMovieScope(MovieInstance& root) {
  if (!m_rootMovieScope.isActive()) {
    m_rootMovieScope.enter(*this, &root, &root);
    return;
  }
  // A new root movie while the scope stands: the pair names it from now on
  // when no action runs, and again when the actions running now end (the
  // oldest guard above the player's own puts the pair back to it).
  CurrentMovieScope* above = nullptr;
  for (CurrentMovieScope* scope = topMovieScope(); scope != nullptr && scope != &m_rootMovieScope;
       scope = scope->next()) {
    above = scope;
  }
  if (above == nullptr) {
    setCurrentMovie(&root);
    setCodeMovie(&root);
  } else {
    above->setSaved(&root, &root);
  }
}

void Player::forgetMovie(const MovieInstance& movie) {
  for (CurrentMovieScope* scope = topMovieScope(); scope != nullptr; scope = scope->next()) scope->forgetMovie(&movie);
  if (currentMovie() == &movie) setCurrentMovie(nullptr);
  if (codeMovie() == &movie) setCodeMovie(nullptr);
}
