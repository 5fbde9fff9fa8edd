// ActionQueueScheduler: which stage queue the interpreter serves next: the
// frames it pushes for waiting urgent and init records.
#pragma once

class InterpreterState;

// Urgent records run before init records, which run before normal ones.
// A running action is never interrupted; between two actions the higher
// queues are served first. A queue frame is pushed only above a frame of a
// lower stage queue (or on an empty frame list), never above a function
// call's frame, so a called function runs to its end first.
class ActionQueueScheduler {
 public:
  // Pushes a frame serving the init queue when the frame list is empty or
  // its top frame serves the normal queue and init records wait; then one
  // serving the urgent queue when the list is empty or the top frame serves
  // the normal or init queue and urgent records wait. Nothing while script
  // is stopped. True when a frame was pushed (a failed allocation pushes
  // nothing).
  [[nodiscard]] static bool scheduleUrgentFrames(InterpreterState& state);
};
