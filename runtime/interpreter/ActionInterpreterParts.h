// The steps that start a part of an action inside the loop, in the callee
// that a call pushed or in the caller that a return came back to: inline
// into the loop and into the call-by-name step, which both take them for
// every call.
#pragma once

#include <cassert>

#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/ActionRecord.h"
#include "runtime/context/ScriptContext.h"

// Inline: the loop prepares an action for every call and every return.
[[gnu::always_inline]] inline void ActionRun::prepareAction(CallFrame& frame, ActionRecord& record,
                                                            PartStart start) {
  // A function's frame (a resumed one above all) mostly has its local
  // object and chain already, and never needs the target object then.
  // A callee's set-up gave its frame a function's kind, and the frame's
  // set-target override is off, as its reset or creation left it.
  assert(start != PartStart::kCalleeSetUp || (frame.kind != FrameKind::kTimeline && !frame.setTargetActive));
  // A kept frame's reset leaves no version; its next call's set-up stores one.
  assert(record.version() != CallFrame::kUnsetVersion);
  // A frame in the slot form makes none: its object waits until built.
  const bool makesLocal = frame.mayHaveLocalObject && frame.localObjectAsIs() == nullptr && !frame.hasSlotLocals();
  const bool makesChain =
      start != PartStart::kCalleeSetUp && frame.kind == FrameKind::kTimeline && frame.chainAsIs() == nullptr;
  ScriptObject* target = makesLocal || makesChain ? record.targetObject() : nullptr;
  if (makesLocal) {
    ScriptObject* local = frame.localScopeObject();
    if (local != nullptr && target != nullptr) {
      ScriptValue targetValue;
      targetValue.setObject(target);
      (void)local->put(m_state.names().thisName, targetValue, kAttributeDontEnum);
      frame.setThisTargetObject(target);
    }
  }
  if (makesChain) {
    Collector& collector = m_context.collector();
    ScopeLink* chain = nullptr;
    if (ScriptObject* global = m_state.globalObject()) chain = ScopeLink::make(collector, global, chain, 0, 0);
    if (target != nullptr) chain = ScopeLink::make(collector, target, chain, 0, 0);
    if (ScriptObject* local = frame.localObjectIfAny()) chain = ScopeLink::make(collector, local, chain, 0, 0);
    frame.setChain(chain);
  }
  m_frame = &frame;
  m_record = &record;
  m_code = record.code();
  m_position = 0;
  m_end = record.endLimit();
  m_version = frame.version;
  m_skipCount = 0;
  if (start == PartStart::kAsFound && !m_frameJustEnded) frame.setTargetActive = false;
  m_frameJustEnded = false;
}

[[gnu::always_inline]] inline bool ActionRun::enterCalleeInline() {
  InterpreterState& state = m_state;
  CallFrame* callee = state.topFrame();
  ActionRecord* body = nullptr;
  if (m_functionFramePushed) {
    // callFunction pushed the top frame, a call frame above this part's,
    // whose queue holds its call record alone; nothing is scheduled above
    // a function's frame.
    assert(callee != nullptr && callee->next.get() == m_frame && callee->isCallFrame());
    assert(!state.scheduleQueues());
    assert(callee->queue()->count() == 1 && callee->queue()->front() == &callee->callRecord());
    body = &callee->callRecord();
  } else {
    if (callee == nullptr || callee->next.get() != m_frame || !callee->isCallFrame()) return false;
    // The frame loop's steps for the new frame, then the record loop's for
    // the body's record. Scheduling puts nothing above a function's frame;
    // should it, the frame loop runs what it pushed.
    if (state.scheduleQueues()) return false;
    ActionQueue* queue = callee->queue();
    if (queue == nullptr || queue->isEmpty()) return false;
    body = queue->front();
  }
  if (!entersAsRunning(*body, m_record->target(), m_record->codeHolder() == ActionRecord::CodeHolder::kFunctionCopy)) {
    return false;
  }
  const PartStart start = m_functionFramePushed ? PartStart::kCalleeSetUp : PartStart::kAsFound;
  m_framePushed = m_functionFramePushed = false;
  startInlinePart(*callee, *body, start);
  return true;
}

[[gnu::always_inline]] inline bool ActionRun::entersAsRunning(const ActionRecord& record, const MovieInstance* runningTarget, bool runningBody) {
  if (!record.hasCode() || record.specialId() != ActionRecord::kNoSpecialId) return false;
  return runsAsRunning(record, runningTarget, runningBody);
}

[[gnu::always_inline]] inline bool ActionRun::runsAsRunning(const ActionRecord& record, const MovieInstance* runningTarget, bool runningBody,
                                                           bool bodyRecord) {
  assert(!bodyRecord || record.codeHolder() == ActionRecord::CodeHolder::kFunctionCopy);
  if (m_state.disabledGuard == InterpreterState::DisabledGuard::kInlineCallContext) return true;
  // The scope of a record of the entry record's security context leaves
  // the contexts that the entry's scope set, when nothing changed them:
  // they are compared only after a store into one of them (a native may
  // set one and leave it so), and counted as found again when equal.
  ScriptContext& player = m_context;
  if (record.securityContext() != m_actionRecordSecurity) return false;
  if (player.contextStores() != m_actionContextStores &&
      m_state.disabledGuard != InterpreterState::DisabledGuard::kContextStoreCount) {
    if (!hasActionContexts()) return false;
    m_actionContextStores = player.contextStores();
  }
  // A function body runs for no code movie and for its target's movie: a
  // body of the running record's target runs for the running record's pair,
  // the one in force (a recursion's every call and return).
  if (record.target() == runningTarget && runningBody &&
      (bodyRecord || record.codeHolder() == ActionRecord::CodeHolder::kFunctionCopy)) {
    return true;
  }
  const StageHost::ActionMovies movies = player.actionMovies(m_state, record);
  return movies.action == player.currentMovie() && movies.code == player.codeMovie();
}

[[gnu::always_inline]] inline void ActionRun::startInlinePart(CallFrame& frame, ActionRecord& record, PartStart start) {
  // A resumed caller's version and legacy flag are what its record gave
  // them when its part last started: nothing sets them in a frame below
  // the top, and a record's version stays as it was queued or called. A
  // callee's set-up gave its frame and record one version, and a reused
  // or new frame no legacy flag.
  if (start == PartStart::kAsFound) {
    frame.version = static_cast<uint8_t>(record.version());
    frame.legacy = frame.version < 5 && frame.kind == FrameKind::kTimeline ? 1 : 0;
  }
  assert(frame.version == static_cast<uint8_t>(record.version()));
  assert(frame.legacy == (frame.version < 5 && frame.kind == FrameKind::kTimeline ? 1 : 0));
  m_context.setCallFrameVersion(frame.version);
  prepareAction(frame, record, start);
  m_partsStarted += 1;
}

// Inline into the return inside the loop and into the plain return, which
// every return of a call takes.
[[gnu::always_inline]] inline bool ActionRun::resumeCallerInline(CallFrame* caller, const MovieInstance* calleeTarget,
                                                                 bool calleeBody) {
  InterpreterState& state = m_state;
  if (state.scheduleQueues()) return false;
  ActionQueue* queue = caller->queue();
  if (queue == nullptr || queue->isEmpty()) return false;
  ActionRecord* resumed = queue->front();
  if (caller == m_entryFrame && resumed != m_entryRecord) return false;
  // The usual resumption, a recursion's, told apart first: entersAsRunning
  // answers true for it after the same tests, and the rest (its guard
  // above all) stays out of this path.
  const bool asRunning = resumed->hasCode() && resumed->specialId() == ActionRecord::kNoSpecialId &&
                         resumed->securityContext() == m_actionRecordSecurity &&
                         m_context.contextStores() == m_actionContextStores && resumed->target() == calleeTarget &&
                         calleeBody && resumed->codeHolder() == ActionRecord::CodeHolder::kFunctionCopy;
  if (!asRunning && !entersAsRunning(*resumed, calleeTarget, calleeBody)) return false;
  startInlinePart(*caller, *resumed, PartStart::kAfterFrameEnd);
  return true;
}
