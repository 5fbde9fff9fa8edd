// ActionQueueScheduler: pushing frames for the urgent and init queues.
#include "runtime/interpreter/ActionQueueScheduler.h"

#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InterpreterState.h"

namespace {

// The top frame serves that stage queue (a function frame serves its own).
bool topServes(InterpreterState& state, StageQueue which) {
  const CallFrame* top = state.topFrame();
  return top != nullptr && top->queue() == &state.queue(which);
}

// False means no frame could be created, and the stack is then left as it was.
bool pushQueueFrame(InterpreterState& state, StageQueue which) {
  CallFrame* frame = CallFrame::create(state.context(), &state.queue(which), CallFrame::QueueOwnership::kBorrowed);
  if (frame == nullptr) return false;
  state.pushCallFrame(frame);
  return true;
}

}  // namespace

// With both queues filled and no frame yet, init is pushed first and urgent second, so the urgent
// frame ends on top.
bool ActionQueueScheduler::scheduleUrgentFrames(InterpreterState& state) {
  if (state.context().scriptAborted()) return false;
  bool pushed = false;
  const bool noFrame = state.topFrame() == nullptr;
  if ((noFrame || topServes(state, StageQueue::kNormal)) && !state.queue(StageQueue::kInit).isEmpty()) {
    pushed = pushQueueFrame(state, StageQueue::kInit);
  }
  // The top is read again because the init push may have just changed it; a function frame or an
  // urgent frame on top blocks the push.
  const bool underUrgent = state.topFrame() == nullptr || topServes(state, StageQueue::kNormal) ||
                           topServes(state, StageQueue::kInit);
  if (underUrgent && !state.queue(StageQueue::kUrgent).isEmpty()) {
    // The push stands left of || so that it still runs when an init frame was pushed.
    pushed = pushQueueFrame(state, StageQueue::kUrgent) || pushed;
  }
  return pushed;
}
