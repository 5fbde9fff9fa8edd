// ActionInterpreter's loop: run entry and exit, the frame and record loops,
// the instruction cycle, the dispatch table, the time check, and the calls
// and returns that go on inside the cycle.
#include <cassert>
#include <cstring>

#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionInterpreterParts.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionOpcodeList.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/context/CurrentMovieScope.h"
#include "runtime/values/FpuControlGuard.h"
#include "runtime/memory/Revision.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/context/SecurityScope.h"

void ActionInterpreter::run(InterpreterState& state, NestedRun allowNested) {
  ActionRun run(state, allowNested);
  run.execute();
}

double ActionInterpreter::elapsedMilliseconds(InterpreterState& state) {
  // The tick count is unsigned; a reading with its top bit set stays positive.
  return static_cast<double>(state.host().tickCount());
}

void ActionInterpreter::callAndRun(InterpreterState& state, const CallRequest& request) {
  const int32_t framesBefore = state.frameCount();
  if (!callFunction(state, request)) return;
  run(state, NestedRun::kAllowed);
  // A run that could not start (script not started or stopped) leaves the
  // call's frame behind; it goes now instead of running at a later tick,
  // out of its caller's context.
  while (state.frameCount() > framesBefore) state.popCallFrame();
}

ActionRun::ActionRun(InterpreterState& state, NestedRun allowNested)
    : m_state(state), m_context(state.context()), m_allowNested(allowNested) {
  m_registerRoot.setRange(m_localRegisters, sizeof m_localRegisters);
  m_recentPopRoot.setRange(m_recentPops, sizeof m_recentPops);
}

ActionRun::~ActionRun() {
  for (ScriptValue& value : m_localRegisters) value.clear();
  m_registerRoot.unregister();
  m_recentPopRoot.unregister();
}

bool ActionRun::loopFlagSet() const {
  return m_framePushed || m_returned || m_recordPurged || m_context.scriptAborted();
}

// ---------------------------------------------------------------------------
// Entry and exit
// ---------------------------------------------------------------------------

void ActionRun::execute() {
  InterpreterState& state = m_state;
  if (state.topFrame() == nullptr && state.queue(StageQueue::kNormal).isEmpty() &&
      state.queue(StageQueue::kInit).isEmpty() && state.queue(StageQueue::kUrgent).isEmpty()) {
    return;
  }
  FpuControlGuard guard(isLaterRevision() ? FpuInstall::kNone : FpuInstall::kEngineControl);
  if (!state.started || m_context.scriptAborted()) return;
  if (m_context.interpreterDepth() > 0 && m_allowNested == NestedRun::kRefused) return;
  if (m_context.interpreterDepth() == 0) {
    state.runStart = state.maskedTickCount();
    state.bulkWork = 0;
  }
  m_context.enterInterpreter();
  m_entered = true;
  if (m_context.interpreterDepth() >= ScriptContext::kMaxRunNesting) m_context.setScriptAbort();
  if (state.topFrame() == nullptr) {
    CallFrame* frame =
        CallFrame::create(m_context, &state.queue(StageQueue::kNormal), CallFrame::QueueOwnership::kBorrowed);
    if (frame == nullptr) {
      m_context.leaveInterpreter();
      return;
    }
    state.pushCallFrame(frame);
  }
  m_outerFrame = state.topFrame()->next.get();
  (void)state.scheduleQueues();
  runFrames();
  exitRun();
}

void ActionRun::exitRun() {
  InterpreterState& state = m_state;
  if (m_context.interpreterDepth() <= 1) {
    if (m_context.scriptAborted()) {
      while (state.topFrame() != m_outerFrame) state.popCallFrame();
      for (int which = 0; which < kStageQueueCount; ++which) state.queue(static_cast<StageQueue>(which)).close();
      state.cutValueStack(0);
    }
    if (m_allowNested == NestedRun::kRefused) {
      state.cutValueStack(0);
      while (state.exceptionStack().top() > 0) (void)state.popExceptionValue();
    }
    // The variable changes of the run reach their bound text fields, and
    // clip removals that waited for the scripts go now. Print jobs join
    // here once the player has them; the blocks freed during the run go
    // when the depth falls to 0 (leaveInterpreter).
    m_context.flushBoundEditableTexts();
    m_context.processDeferredRemovals(state);
  }
  m_context.leaveInterpreter();
  m_context.setCallFrameVersion(state.topFrame() != nullptr ? state.topFrame()->version : 0);
}

// ---------------------------------------------------------------------------
// Frame loop
// ---------------------------------------------------------------------------

void ActionRun::runFrames() {
  InterpreterState& state = m_state;
  while (state.topFrame() != m_outerFrame) {
    m_framePushed = m_functionFramePushed = m_preempted = m_returned = m_recordPurged = m_leftInlineFrames = false;
    (void)state.scheduleQueues();
    CallFrame& frame = *state.topFrame();
    if (!runRecords(frame)) return;
    if (m_context.scriptAborted()) return;
    // An action that went on in frames entered inline and stopped there
    // leaves the frame list as this loop would have it at that point: the
    // top frame runs next.
    if (m_framePushed || m_preempted || m_recordPurged || m_leftInlineFrames) continue;
    finishFrame(frame);
  }
}

// Inline into the frame loop, its one caller, as runRecords is: every call passes through both.
[[gnu::always_inline]] inline void ActionRun::finishFrame(CallFrame& frame) {
  InterpreterState& state = m_state;
  m_frameJustEnded = true;
  if (frame.kind == FrameKind::kFunction && !m_returned && state.unwindState == 0) push(ScriptValue::undefined());
  if (frame.kind == FrameKind::kConstructor && m_returned && state.unwindState == 0) (void)pop();
  m_returned = false;
  if (frame.next.get() == nullptr && state.unwindState == 1 && m_context.interpreterDepth() <= 1) state.unwindState = 0;
  state.popCallFrame();
}

[[gnu::always_inline]] inline bool ActionRun::runRecords(CallFrame& frame) {
  ActionQueue* queue = frame.queue();
  while (queue != nullptr && !queue->isEmpty()) {
    if (m_context.scriptAborted()) return false;
    if (m_state.scheduleQueues()) {
      m_preempted = true;
      return true;
    }
    ActionRecord& record = *queue->front();
    frame.version = static_cast<uint8_t>(record.version());
    frame.legacy = frame.version < 5 && frame.kind == FrameKind::kTimeline ? 1 : 0;
    m_context.setCallFrameVersion(frame.version);
    // The action runs for its target's defining movie (the root movie
    // without a target); the guard puts the player's pair back when the
    // action ends or is interrupted.
    CurrentMovieScope movieScope;
    MovieInstance* target = record.target();
    const StageHost::ActionMovies movies = m_context.actionMovies(m_state, record);
    movieScope.enter(m_context, movies.action, movies.code);
    if (record.specialId() != ActionRecord::kNoSpecialId && record.targetObject() != nullptr) {
      // The handler runs under the record's security context as its code
      // would: the objects it makes take the classes of that context's
      // globals.
      SecurityScope scope(&m_context, record.securityContext());
      callSpecialHandler(record);
    }
    // A construction request (an init record without code) gives its
    // clip its class first.
    if (!record.hasCode() && queue == &m_state.queue(StageQueue::kInit) && target != nullptr) {
      m_context.constructClipByClass(*target);
    }
    if (record.hasCode()) {
      // The action runs under its record's security context until it ends
      // or a call interrupts it (the resumed part enters it again).
      SecurityScope scope(&m_context, record.securityContext());
      prepareAction(frame, record);
      runInstructions(frame, record);
      if (m_leftInlineFrames) return true;
    }
    if (m_returned && frame.kind == FrameKind::kTimeline) {
      (void)pop();
      m_returned = false;
    }
    if (loopFlagSet()) return true;
    frame.setChain(nullptr);
    queue->popFront();
    if (m_state.unwindState == 1 && frame.kind == FrameKind::kTimeline) m_state.unwindState = 0;
    if (frame.kind == FrameKind::kTimeline) frame.resetLocals();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Instruction cycle
// ---------------------------------------------------------------------------

namespace {

// Opcodes whose handlers only move values between the stack, the registers
// and the code position: they run no script and change no frame, record,
// scope chain or try state, so the checks that follow any other handler
// are skipped after them. Only a failed number allocation can set the abort
// flag in one, and the loop tests that flag before every instruction.
constexpr bool isPlainOpcode(uint8_t opcode) {
  switch (static_cast<ActionOpcode>(opcode)) {
    case ActionOpcode::kPush:
    case ActionOpcode::kPop:
    case ActionOpcode::kPushDuplicate:
    case ActionOpcode::kSwap:
    case ActionOpcode::kStoreRegister:
    case ActionOpcode::kJump:
    case ActionOpcode::kBranchIfTrue:
    case ActionOpcode::kNot:
      return true;
    default:
      return false;
  }
}

struct PlainOpcodeTable {
  bool plain[256] = {};
  constexpr PlainOpcodeTable() {
    for (int opcode = 0; opcode < 256; ++opcode) plain[opcode] = isPlainOpcode(static_cast<uint8_t>(opcode));
  }
};
constexpr PlainOpcodeTable kPlainOpcodes;

}  // namespace

// Inline into the record loop, its one caller, which enters it for every
// action it starts or resumes. A call of a script function and the return
// from it mostly go on in this loop as well (see continueInline).
[[gnu::always_inline]] inline void ActionRun::runInstructions(CallFrame& entryFrame, ActionRecord& entryRecord) {
  // The cursor lives in locals; the step guard writes it back before every
  // handler, and the try step, which may move it, reads it back. The try
  // step and the scope trim depend on the position, so they run before
  // every instruction while a try block or a with-block is active; whether
  // one is, and whether the this-target is stale, only changes in a handler
  // that is not plain, so both are found again after those alone.
  InterpreterState& state = m_state;
  ScriptContext& player = m_context;
  m_entryFrame = &entryFrame;
  m_entryRecord = &entryRecord;
  m_actionSecurity = player.currentSecurityContext();
  m_actionOverride = player.currentOverrideContext();
  m_actionMovie = player.currentMovie();
  m_actionCodeMovie = player.codeMovie();
  m_actionRecordSecurity = entryRecord.securityContext();
  m_actionContextStores = player.contextStores();
  // One pass for each part of an action that runs here: the entry frame's,
  // then each callee's and caller's that a call or a return went on in.
  for (;;) {
    // The part's frame and record are the cursor's (prepareAction set them).
    CallFrame* const frame = m_frame;
    ActionRecord* const record = m_record;
    const uint8_t* const code = m_code;
    const int32_t end = m_end;
    const bool timeline = frame->kind == FrameKind::kTimeline;
    int32_t position = m_position;
    // The inline loop does not look at the abort flag before its first
    // instruction, so an action that starts aborted takes the full cycle.
    bool positionChecks = player.scriptAborted() || needsPositionChecks(*frame, state);
    bool targetCheck = timeline;
    // A stop that the inline loop gave in this part's frame before the
    // pass began (it went on here from a call or a return it ran).
    bool pending = m_hasPendingStop;
    InlineStop stop = m_pendingStop;
    m_hasPendingStop = false;
    bool wentOn = false;
    bool rewound = false;
    for (;;) {
      // While no per-instruction check can apply, the inline loop runs what
      // it can and hands back the first instruction it cannot.
      if (!pending && !positionChecks && !targetCheck && m_skipCount == 0) {
        const uint32_t parts = m_partsStarted;
        stop = runInline(&position);
        if (stop == InlineStop::kLeft) return;
        if (m_partsStarted != parts) {
          // The loop went on in another part (its own cycle's end ran):
          // the next pass takes it, with the stop it gave there.
          if (stop != InlineStop::kNewPart) {
            m_position = position;
            m_hasPendingStop = true;
            m_pendingStop = stop;
          }
          wentOn = true;
          break;
        }
        pending = true;
      }
      if (pending) {
        pending = false;
        if (stop == InlineStop::kEndAction) break;
        if (stop == InlineStop::kTimeCheck) {
          checkTimeLimit();
          if (loopFlagSet()) break;
          positionChecks = true;
          targetCheck = timeline;
          continue;
        }
        if (stop == InlineStop::kChecksDue) {
          // As the cycle goes on after a handler that is not plain.
          if (loopFlagSet()) break;
          positionChecks = needsPositionChecks(*frame, state);
          targetCheck = timeline;
          continue;
        }
      }
      if (positionChecks) {
        if (frame->tryRecords.get() != nullptr || state.unwindState != 0) {
          m_position = position;
          const TryStep step = runTryStep(*frame);
          position = m_position;
          if (step == TryStep::kEndAction) break;
        }
        const ScopeLink* chain = frame->chainAsIs();
        if (chain != nullptr && !chain->isPermanent()) trimScopeChain(*frame, code, position);
        positionChecks = needsPositionChecks(*frame, state);
      }
      // A branch or handler block that left the action (either way) ends it;
      // one back past where a call resumed the action lands in the code
      // before that point, which the pass takes from its start again.
      if (position < 0 && !player.scriptAborted() && position + record->advanced() >= 0) {
        m_position = position + record->rewindToStart();
        m_code = record->code();
        m_end = record->endLimit();
        rewound = true;
        break;
      }
      if (player.scriptAborted() || position < 0 || position >= end) break;
      Instruction instruction;
      instruction.opcode = code[position];
      int32_t next = position + 1;
      if (instruction.opcode == ActionOpcode::kEnd) break;
      if (targetCheck) {
        if (record->targetObject() != frame->thisTargetObject()) storeThisTarget(*frame, *record);
        targetCheck = false;
      }
      if (instruction.opcode >= kFirstOpcodeWithOperands) {
        // A length field cut off by the end of the code ends the action
        // instead of reading past it.
        if (next + 2 > end) break;
        instruction.declared = code[next] | (code[next + 1] << 8);
        next += 2;
        instruction.operand = code + next;
        instruction.length = instruction.declared < end - next ? instruction.declared : end - next;
      }
      instruction.next = next + instruction.declared;
      bool plain = true;
      if (m_skipCount > 0) {
        m_skipCount -= 1;
      } else {
        guardStep(position);
        // One case per opcode of the list, each a direct call of its
        // handler; an opcode without one is skipped by its length.
        switch (instruction.opcode) {
#define ACTION_OPCODE_CASE(name, opcode, size, handler) \
  case opcode:                                          \
    handler(instruction);                               \
    break;
          ENUMERATE_ACTION_OPCODES(ACTION_OPCODE_CASE)
#undef ACTION_OPCODE_CASE
          default:
            break;
        }
        plain = kPlainOpcodes.plain[instruction.opcode];
        // A call may have purged the running record (its movie went away).
        if (!plain && record->code() == nullptr) m_recordPurged = true;
      }
      position = instruction.next;
      state.instructionCounter = static_cast<uint16_t>(state.instructionCounter + 1);
      if (state.instructionCounter == 0) {
        // The host's answer may come after any of its own work: every check
        // runs again before the next instruction.
        checkTimeLimit();
        if (loopFlagSet()) break;
        positionChecks = true;
        targetCheck = timeline;
      }
      if (plain) {
        if (player.scriptAborted()) break;
      } else {
        if (loopFlagSet()) break;
        positionChecks = needsPositionChecks(*frame, state);
        targetCheck = timeline;
      }
    }
    if (wentOn || rewound) continue;
    m_position = position;
    // A call that pushed a frame resumes this action after the call opcode.
    if (m_framePushed && m_position > 0) record->advance(m_position);
    if (!continueInline(entryFrame)) return;
  }
}

// ---------------------------------------------------------------------------
// Calls and returns inside the loop
// ---------------------------------------------------------------------------

// The frame loop starts the frame that a call pushed and, when that frame
// goes, resumes its caller, each time with the record loop's entry work:
// scheduling, the frame's version, the movie pair and the security scope
// of the record. Where that work would leave the pair and the scope as they
// are, the action goes on here instead, doing the rest of it in the same
// order. Anything else (the abort flag, a purged record, a frame pushed by
// scheduling, another movie or security context) stops the loop with the
// frame list as the frame loop would have it at that point, and the frame
// loop takes over from its top frame. Inline into the loop, as the record
// loop's own steps are: every call and return comes here.
[[gnu::always_inline]] inline bool ActionRun::continueInline(CallFrame& entryFrame) {
  bool goesOn = false;
  if (m_context.scriptAborted() || m_recordPurged) {
    goesOn = false;
  } else if (m_framePushed) {
    goesOn = enterCalleeInline();
  } else if (m_frame != &entryFrame) {
    goesOn = returnInline();
  }
  if (!goesOn && m_frame != &entryFrame) m_leftInlineFrames = true;
  return goesOn;
}

[[gnu::always_inline]] inline bool ActionRun::returnInline() {
  InterpreterState& state = m_state;
  CallFrame& callee = *m_frame;
  if (state.topFrame() != &callee) return false;
  if (!m_returned) {
    // The record loop's end of a body that ran to its end (or that an
    // exception left): its record leaves the queue.
    callee.setChain(nullptr);
    callee.queue()->popFront();
    if (!callee.queue()->isEmpty()) return false;
  }
  // The callee's record goes with its frame: what the check of the caller's
  // record compares with is read first.
  const MovieInstance* calleeTarget = m_record->target();
  const bool calleeBody = m_record->codeHolder() == ActionRecord::CodeHolder::kFunctionCopy;
  finishFrame(callee);
  // The caller is on top now: from here a stop leaves it for the frame loop.
  m_leftInlineFrames = true;
  CallFrame* caller = state.topFrame();
  if (caller == nullptr || caller == m_outerFrame || m_context.scriptAborted()) return false;
  if (!resumeCallerInline(caller, calleeTarget, calleeBody)) return false;
  m_leftInlineFrames = false;
  return true;
}

bool ActionRun::hasActionContexts() const {
  const ScriptContext& player = m_context;
  return player.currentSecurityContext() == m_actionSecurity && player.currentOverrideContext() == m_actionOverride &&
         player.currentMovie() == m_actionMovie && player.codeMovie() == m_actionCodeMovie;
}

ActionRun::CallStep ActionRun::runCallStepInCycle(uint8_t opcode, int32_t position, int32_t* after, InlineStop* stop) {
  // The cycle's steps for an instruction without operands, in its order.
  guardStep(position);
  Instruction instruction;
  instruction.opcode = opcode;
  instruction.next = position + 1;
  // The call by name mostly takes runCallByName instead.
  switch (static_cast<ActionOpcode>(opcode)) {
    case ActionOpcode::kCallFunction:
    case ActionOpcode::kNewObject: opCallFunction(instruction); break;
    case ActionOpcode::kCallMethod:
    case ActionOpcode::kNewMethod: opCallMethod(instruction); break;
    default: opReturn(instruction); break;
  }
  if (m_record->code() == nullptr) m_recordPurged = true;
  *after = instruction.next;
  InterpreterState& state = m_state;
  state.instructionCounter = static_cast<uint16_t>(state.instructionCounter + 1);
  if (state.instructionCounter == 0) {
    *stop = InlineStop::kTimeCheck;
    return CallStep::kStop;
  }
  if (m_framePushed || m_returned) {
    if (m_recordPurged || m_context.scriptAborted()) {
      *stop = InlineStop::kChecksDue;
      return CallStep::kStop;
    }
    // The cycle's end: a call that pushed a frame resumes this action
    // after the call opcode.
    m_position = *after;
    if (m_framePushed && m_position > 0) m_record->advance(m_position);
    // continueInline, less its first test, made just above.
    const bool goesOn = m_framePushed ? enterCalleeInline() : m_frame != m_entryFrame && returnInline();
    if (!goesOn) {
      if (m_frame != m_entryFrame) m_leftInlineFrames = true;
      *stop = InlineStop::kLeft;
      return CallStep::kStop;
    }
    return CallStep::kNewPart;
  }
  // A native call, or a call that called nothing: the checks that follow a
  // handler that is not plain.
  if (loopFlagSet() || needsPositionChecks(*m_frame, state)) {
    *stop = InlineStop::kChecksDue;
    return CallStep::kStop;
  }
  return CallStep::kSamePart;
}

void ActionRun::trimScopeChain(CallFrame& frame, const uint8_t* code, int32_t position) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(code) + static_cast<uintptr_t>(position);
  frame.setChain(ScopeLink::trim(frame.chainAsIs(), address));
}

void ActionRun::callSpecialHandler(ActionRecord& record) {
  // The handler runs once: a record that a call interrupts is resumed
  // later without calling it again.
  const int32_t id = record.specialId();
  record.setSpecialId(ActionRecord::kNoSpecialId);
  const ScriptValue name = m_context.clipEventHandlerName(id);
  if (!name.isAtom()) return;
  ScriptObject* target = record.targetObject();
  // Two event kinds reach the target through its dispatch method, with the
  // handler's name as the message and the target itself as the argument.
  if (isArgumentEventKind(id)) {
    const ScriptValue argument = valueOfObject(target);
    (void)m_context.callWithArguments(*target, name, &argument, 1, PrivacyCheck::kSkip);
    return;
  }
  CallRequest request;
  request.object = target;
  request.name = name;
  request.clip = record.target();
  request.clipObject = target;
  const int32_t base = m_state.valueStack().top();
  ActionInterpreter::callAndRun(m_state, request);
  m_state.cutValueStack(base);
}

void ActionRun::storeThisTarget(CallFrame& frame, ActionRecord& record) {
  if (ScriptObject* local = frame.localObjectIfAny()) {
    ScriptValue targetValue;
    targetValue.setObject(record.targetObject());
    (void)local->put(m_state.names().thisName, targetValue, kAttributeDontEnum);
  }
  frame.setThisTargetObject(record.targetObject());
}

// The time check comes once per 65,536 instructions, between two of them,
// which makes it the run's safe point for collecting as well.
void ActionRun::checkTimeLimit() {
  m_state.bulkWork = 0;
  m_context.checkScriptTimeLimit();
  m_state.collectDuringRun();
}

void ActionRun::opEnd(Instruction& instruction) { (void)instruction; }

void ActionRun::opNothing(Instruction& instruction) { (void)instruction; }
