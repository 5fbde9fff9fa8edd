// MovieInstance: the timeline's tie to its defining movie and its script face.
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/host/MovieOwner.h"

bool MovieInstance::attachToDefiningMovie(MovieInstance& movie) {
  m_definingMovie = &movie;
  if (m_scriptObject.get() != nullptr) return true;
  MovieOwner* player = movie.player();
  if (player == nullptr) return true;
  ClipScriptObject* face = ClipScriptObject::create(*player, *this);
  if (face == nullptr) return false;
  m_scriptObject.hold(face);
  giveScriptObjectContext();
  return true;
}

void MovieInstance::giveScriptObjectContext() {
  ClipScriptObject* face = m_scriptObject.get();
  const MovieInstance* movie = m_definingMovie;
  // Until the defining movie's load has given it a context, the face keeps
  // the one it was made under.
  if (face == nullptr || movie == nullptr || movie->m_securityContext == nullptr) return;
  if (face->ownSecurityContext() != movie->m_securityContext) face->setSecurityContext(movie->m_securityContext);
}
