// PlayerStage: the player's answers to the interpreter's questions about the
// stage and its movies (StageHost).
#include <cstdint>

#include "movie/timeline/ConstantPoolCache.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "movie/display/StageView.h"
#include "runtime/interpreter/ActionRecord.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Revision.h"

// ---------------------------------------------------------------------------
// The movie an action runs for
// ---------------------------------------------------------------------------

MovieInstance* Player::actionMovieOf(InterpreterState& state, const ActionRecord& record) {
  MovieInstance* target = record.target();
  MovieInstance* actionMovie = target != nullptr ? target->definingMovie() : nullptr;
  if (actionMovie == nullptr && state.stage() != nullptr) actionMovie = state.stage()->rootMovie();
  return actionMovie;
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

// Whether the record runs a function's body, which runs from the
// function's own copy of its definition: a block of its own that lies
// inside no movie's data, so that the search for the movie holding the
// code would find nothing. Every call asks it twice, for the call and for
// the caller it returns to.
inline bool runsFunctionCopy(const InterpreterState& state, const ActionRecord& record) {
  return record.codeHolder() == ActionRecord::CodeHolder::kFunctionCopy ||
         state.disabledGuard == InterpreterState::DisabledGuard::kFunctionCodeHolder;
}

}  // namespace

MovieInstance* Player::movieOwningCode(InterpreterState& state, const ActionRecord& record) {
  const uint8_t* code = record.code();
  // The built-in class movie's code and built-in contexts' code belong to
  // no loaded movie.
  if (code == nullptr || record.builtInContext() || m_buildingGlobals) return nullptr;
  if (runsFunctionCopy(state, record)) return nullptr;
  ScriptContext& player = state.context();
  if (MovieInstance* current = player.currentMovie(); holdsCode(current, code)) return current;
  MovieInstance* target = record.target();
  MovieInstance* defining = target != nullptr ? target->definingMovie() : nullptr;
  if (holdsCode(defining, code)) return defining;
  // The first revision tries the movies chained from the root (the root
  // and the levels behind it) before the movies shown at the stage's
  // levels; the later one only the latter.
  if (!isLaterRevision()) {
    for (MovieInstance* level = rootMovie(); level != nullptr; level = level->nextLevel()) {
      if (holdsCode(level, code)) return level;
    }
  }
  return levelHoldingCode(state.stage(), code);
}

StageHost::ActionMovies Player::actionMovies(InterpreterState& state, const ActionRecord& record) {
  // The two answers without a virtual call each, and for a function's body
  // without the call of the search either.
  MovieInstance* action = Player::actionMovieOf(state, record);
  if (record.hasCode() && runsFunctionCopy(state, record)) return ActionMovies{action, nullptr};
  return ActionMovies{action, Player::movieOwningCode(state, record)};
}

// ---------------------------------------------------------------------------
// Stage upkeep and per-movie caches
// ---------------------------------------------------------------------------

void Player::processDeferredRemovals(InterpreterState& state) {
  if (StageView* stage = state.stage()) stage->processDeferredRemovals();
}

ConstantPool* Player::constantPoolForOperand(MovieInstance* movie, const uint8_t* operand, int32_t length,
                                             int movieVersion) {
  return ::constantPoolForOperand(*this, movie, operand, length, movieVersion);
}
