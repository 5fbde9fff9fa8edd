// ActionInterpreter: runs the action bytecode of the stage's queues and
// frame list, and makes the calls of script and native functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/values/ScriptValue.h"

class ActionRecord;
class CallFrame;
class CurrentMovieScope;
class InterpreterState;
struct NativeCall;
class MovieInstance;
class ScriptObject;

// Whether a run may start while another one is active (calls from inside
// a running action allow it; the tick does not).
enum class NestedRun : uint8_t { kRefused, kAllowed };

// One call: the arguments of callFunction.
struct CallRequest {
  ScriptObject* object = nullptr;        //!< lookup object and this; none for a call by variable name
  MovieInstance* clip = nullptr;         //!< the clip the call belongs to
  ScriptObject* clipObject = nullptr;    //!< that clip's script object (the new frame's target)
  ScriptValue name;                      //!< method or variable name; undefined: call object itself
  int32_t argumentCount = 0;             //!< arguments waiting on the value stack, first on top
  bool construct = false;
  ScriptValue function;                  //!< a function given directly (undefined: look it up)
};

class ActionInterpreter {
 public:
  // Runs everything runnable: the frames above the one on top at entry,
  // and the records of the stage's queues.
  static void run(InterpreterState& state, NestedRun allowNested);

  // Calls a function. True when a script frame was pushed (the caller runs
  // the interpreter, or, inside an action, lets the loop run it). The
  // arguments always leave the value stack; the result, the constructed
  // object or undefined is pushed (a script function pushes its result
  // when its frame ends).
  [[nodiscard]] static bool callFunction(InterpreterState& state, const CallRequest& request);
  // callFunction, then a nested run when a frame was pushed.
  static void callAndRun(InterpreterState& state, const CallRequest& request);

  // Calls function on thisObject with the arguments (first first) and runs
  // it to its end; *result receives what it returned (undefined when
  // nothing). False when script was stopped meanwhile.
  static bool callForValue(InterpreterState& state, ScriptValue function, ScriptObject* thisObject,
                           const ScriptValue* arguments, int32_t argumentCount, ScriptValue* result);

  // A new array of the frame's arguments, with the callee name (the
  // frame's function) and the caller name (the function of the frame
  // below, or null); null when memory fails.
  static ScriptObject* buildArgumentsObject(InterpreterState& state, CallFrame& frame);
  // The accessor of a function frame's local object under the arguments
  // name: the read makes the arguments object on first use and keeps it in
  // the frame; the write replaces it.
  static void readArgumentsHook(NativeCall& call);
  static void writeArgumentsHook(NativeCall& call);

  // The tick count as a double, read as an unsigned 32-bit number.
  static double elapsedMilliseconds(InterpreterState& state);

  // The movie whose loaded data holds the record's code; none for a record
  // without code or run under a built-in context (the stage host answers).
  static MovieInstance* movieOwningCode(InterpreterState& state, const ActionRecord& record);
  // Once per action (an active scope makes it a no-operation): saves the
  // player's current and code movies in scope, and sets them to movie and
  // to the movie owning the record's code.
  static void enterActionContext(CurrentMovieScope& scope, InterpreterState& state, MovieInstance* movie,
                                 const ActionRecord& record);

  // Writes one instruction at position as text into out (always
  // terminated) and returns the position of the next one; length bounds
  // every read. A position at or past length returns length.
  static int32_t disassembleInstruction(const uint8_t* code, int32_t length, int32_t position, char* out,
                                        size_t outSize);
};
