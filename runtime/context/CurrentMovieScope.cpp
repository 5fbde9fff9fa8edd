// CurrentMovieScope: saving, setting and restoring the script context's
// current and code movies, and the chain of active guards.
#include "runtime/context/CurrentMovieScope.h"

#include "runtime/context/ScriptContext.h"

CurrentMovieScope::CurrentMovieScope(ScriptContext& player, MovieInstance* movie) { enter(player, movie, movie); }

// Walks from the newest guard, trailing one behind: with C, B, A chained and B leaving, C's link
// is set to A.
void CurrentMovieScope::unlinkOlder() {
  CurrentMovieScope* previous = nullptr;
  for (CurrentMovieScope* scope = m_context->topMovieScope(); scope != nullptr; scope = scope->m_next) {
    if (scope != this) {
      previous = scope;
      continue;
    }
    if (previous == nullptr) {
      m_context->setTopMovieScope(m_next);
    } else {
      previous->m_next = m_next;
    }
    break;
  }
  m_next = nullptr;
}

// Tests both fields separately, since one movie may be saved as both; restore then puts back null
// for it.
void CurrentMovieScope::forgetMovie(const MovieInstance* movie) {
  if (m_savedCurrent == movie) m_savedCurrent = nullptr;
  if (m_savedCode == movie) m_savedCode = nullptr;
}

void CurrentMovieScope::clear() {
  // Unlinking needs the context and next link, so it precedes their reset; the player's current
  // pair stays as set.
  if (m_active) unlink();
  m_next = nullptr;
  m_context = nullptr;
  m_savedCurrent = nullptr;
  m_savedCode = nullptr;
  m_active = false;
}
