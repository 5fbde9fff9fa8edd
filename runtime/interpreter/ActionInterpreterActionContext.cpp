// ActionInterpreter's action context: the movie pair one action runs
// under, with the owning movie of its code asked of the stage host.
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/context/CurrentMovieScope.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/context/ScriptContext.h"

MovieInstance* ActionInterpreter::movieOwningCode(InterpreterState& state, const ActionRecord& record) {
  return state.context().movieOwningCode(state, record);
}

void ActionInterpreter::enterActionContext(CurrentMovieScope& scope, InterpreterState& state, MovieInstance* movie,
                                           const ActionRecord& record) {
  if (scope.isActive()) return;
  scope.enter(state.context(), movie, movieOwningCode(state, record));
}
