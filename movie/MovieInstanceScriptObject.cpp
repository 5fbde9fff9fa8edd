// MovieInstance: the timeline's tie to its defining movie and its script face.
#include "movie/MovieInstance.h"
#include "movie/Player.h"
#include "runtime/ClipScriptObject.h"

bool MovieInstance::attachToDefiningMovie(MovieInstance& movie) {
  m_definingMovie = &movie;
  if (m_scriptObject.get() != nullptr) return true;
  Player* player = movie.player();
  if (player == nullptr) return true;
  ClipScriptObject* face = ClipScriptObject::create(*player, *this);
  if (face == nullptr) return false;
  m_scriptObject.hold(face);
  return true;
}
