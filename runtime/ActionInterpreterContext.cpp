// ActionInterpreter's action context: which movie an action runs for, and
// which movie's loaded data holds its code.
#include "runtime/ActionInterpreterContext.h"

#include "movie/ActionRecord.h"
#include "movie/DisplayNode.h"
#include "movie/MovieInstance.h"
#include "runtime/ScriptContext.h"
#include "movie/StageView.h"
#include "runtime/ActionInterpreter.h"
#include "runtime/InterpreterState.h"
#include "runtime/Revision.h"

// ---------------------------------------------------------------------------
// The guard
// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------
// The movie that owns a record's code
// ---------------------------------------------------------------------------

namespace {

// Whether code lies strictly after the start of the movie's data and
// before its end. Addresses are compared as integers: the code usually
// belongs to another buffer.
bool holdsCode(const MovieInstance* movie, const uint8_t* code) {
  if (movie == nullptr || movie->data() == nullptr || movie->dataLength() <= 0) return false;
  const auto start = reinterpret_cast<uintptr_t>(movie->data());
  const auto end = start + static_cast<uintptr_t>(movie->dataLength());
  const auto position = reinterpret_cast<uintptr_t>(code);
  return position > start && position < end;
}

// The movie of each level shown on the stage, in stacking order; the first
// that holds code.
MovieInstance* levelHoldingCode(const StageView* stage, const uint8_t* code) {
  const DisplayNode* root = stage != nullptr ? stage->rootNode() : nullptr;
  if (root == nullptr) return nullptr;
  for (DisplayNode* level = root->firstChild.get(); level != nullptr; level = level->nextSibling.get()) {
    if (MovieInstance* movie = level->ownTimeline(); holdsCode(movie, code)) return movie;
  }
  return nullptr;
}

}  // namespace

MovieInstance* ActionInterpreter::movieOwningCode(InterpreterState& state, const ActionRecord& record) {
  const uint8_t* code = record.code();
  if (code == nullptr || record.builtInContext()) return nullptr;
  ScriptContext& player = state.context();
  if (MovieInstance* current = player.currentMovie(); holdsCode(current, code)) return current;
  MovieInstance* target = record.target();
  MovieInstance* defining = target != nullptr ? target->definingMovie() : nullptr;
  if (holdsCode(defining, code)) return defining;
  // The first revision tries the root movie (the head of the movies chained
  // from it) before the levels; the later one only the levels.
  MovieInstance* root = state.stage() != nullptr ? state.stage()->rootMovie() : nullptr;
  if (!isLaterRevision() && holdsCode(root, code)) return root;
  return levelHoldingCode(state.stage(), code);
}

void ActionInterpreter::enterActionContext(CurrentMovieScope& scope, InterpreterState& state, MovieInstance* movie,
                                           const ActionRecord& record) {
  if (scope.isActive()) return;
  scope.enter(state.context(), movie, movieOwningCode(state, record));
}
