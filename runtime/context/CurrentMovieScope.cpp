// CurrentMovieScope: saving, setting and restoring the script context's
// current and code movies, and the chain of active guards.
#include "runtime/context/CurrentMovieScope.h"

#include "runtime/context/ScriptContext.h"

CurrentMovieScope::CurrentMovieScope(ScriptContext& player, MovieInstance* movie) { enter(player, movie, movie); }

void CurrentMovieScope::enter(ScriptContext& player, MovieInstance* current, MovieInstance* code) {
  if (m_active) return;
  m_context = &player;
  m_savedCurrent = player.currentMovie();
  m_savedCode = player.codeMovie();
  m_active = true;
  m_next = player.topMovieScope();
  player.setTopMovieScope(this);
  player.setCurrentMovie(current);
  player.setCodeMovie(code);
}

void CurrentMovieScope::restore() {
  if (!m_active) return;
  m_active = false;
  unlink();
  m_context->setCurrentMovie(m_savedCurrent);
  m_context->setCodeMovie(m_savedCode);
}

void CurrentMovieScope::unlink() {
  // Guards end in the reverse order of their start, so this is nearly
  // always the newest one.
  if (m_context->topMovieScope() == this) {
    m_context->setTopMovieScope(m_next);
    m_next = nullptr;
    return;
  }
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

void CurrentMovieScope::forgetMovie(const MovieInstance* movie) {
  if (m_savedCurrent == movie) m_savedCurrent = nullptr;
  if (m_savedCode == movie) m_savedCode = nullptr;
}

void CurrentMovieScope::clear() {
  if (m_active) unlink();
  m_next = nullptr;
  m_context = nullptr;
  m_savedCurrent = nullptr;
  m_savedCode = nullptr;
  m_active = false;
}
