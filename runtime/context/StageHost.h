// StageHost: what the interpreter asks of the layer that owns the stage and
// its movies. The player answers it.
#pragma once

#include <cstdint>

class ActionRecord;
class ConstantPool;
class InterpreterState;
class MovieInstance;

// The runtime holds movies only as opaque MovieInstance pointers; which
// movie an action runs for, which movie's data holds its code, the pools
// cached per movie and the stage's deferred work go through this interface.
class StageHost {
 public:
  // The movie an action runs for: its target's defining movie, or the
  // stage's root movie for a record without a target (null without a stage).
  virtual MovieInstance* actionMovieOf(InterpreterState& state, const ActionRecord& record) = 0;
  // The movie whose loaded data holds the record's code; none for a record
  // without code or run under a built-in context.
  virtual MovieInstance* movieOwningCode(InterpreterState& state, const ActionRecord& record) = 0;
  // Both answers at once, actionMovieOf's first, as the interpreter's loop
  // asks them for every action it starts or resumes (twice for each call).
  struct ActionMovies {
    MovieInstance* action;
    MovieInstance* code;
  };
  virtual ActionMovies actionMovies(InterpreterState& state, const ActionRecord& record) {
    MovieInstance* action = actionMovieOf(state, record);
    return ActionMovies{action, movieOwningCode(state, record)};
  }
  // The clip removals the stage deferred while scripts ran go now (the end
  // of every outermost interpreter run calls it); nothing without a stage.
  virtual void processDeferredRemovals(InterpreterState& state) = 0;
  // The pool of a constant-pool operand inside movie's loaded data, shared by
  // every action of the movie whose operand is those same bytes (the movie's
  // cache, keyed by the operand's position); an operand outside the data, or
  // no movie, gets a pool of its own. Null when memory fails.
  [[nodiscard]] virtual ConstantPool* constantPoolForOperand(MovieInstance* movie, const uint8_t* operand,
                                                             int32_t length, int movieVersion) = 0;

 protected:
  ~StageHost() = default;
};
