// Queued action records across collections: records on the stage's queues,
// on a frame's own queue and on a queue outside collected memory stay
// linked and run after full and incremental collections; a frame dropped
// with its queue frees them once; a record keeps its target object, and a
// call frame kept for reuse lets go of its last call's one.
#include <gtest/gtest.h>

#include <string>

#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/memory/WeakLink.h"
#include "tests/support/InterpreterTestSupport.h"

namespace {

class ActionRecordLifetime : public InterpreterFixture {
 public:
  // A record of trace(text) on the target.
  ActionRecord* traceRecord(const char* text) {
    BytecodeAssembler code;
    code.pushString(text);
    traceTop(code).end();
    codes.push_back(code.finish());
    auto* record = new (player->collector()) ActionRecord();
    EXPECT_NE(record, nullptr);
    record->setCode(codes.back().data(), static_cast<int32_t>(codes.back().size()), -1);
    record->setTargetObject(target);
    return record;
  }
  // Garbage between collections, so that freed blocks are taken again.
  void churn() {
    for (int index = 0; index < 200; ++index) (void)player->newScriptObject(ScriptObject::kMinimumCapacity);
  }
};

enum class Collection : uint8_t { kFull, kIncremental };

void collectAs(Collector& collector, Collection how) {
  if (how == Collection::kFull) {
    collector.collect();
    return;
  }
  while (!collector.step(1)) {
  }
}

TEST_F(ActionRecordLifetime, StageQueueRecordsStayLinkedAcrossCollections) {
  struct Case {
    StageQueue queue;
    Collection how;
  };
  const Case cases[] = {{StageQueue::kUrgent, Collection::kFull},   {StageQueue::kInit, Collection::kIncremental},
                        {StageQueue::kNormal, Collection::kFull},   {StageQueue::kNormal, Collection::kIncremental},
                        {StageQueue::kLate, Collection::kIncremental}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.queue) * 10 + static_cast<int>(c.how));
    traced.clear();
    ActionQueue& queue = state->queue(c.queue);
    ASSERT_TRUE(queue.append(traceRecord("a")));
    ASSERT_TRUE(queue.append(traceRecord("b")));
    churn();
    collectAs(player->collector(), c.how);
    ASSERT_TRUE(queue.append(traceRecord("c")));
    churn();
    collectAs(player->collector(), c.how);
    if (c.queue == StageQueue::kLate) state->queue(StageQueue::kNormal).prepend(queue);
    ActionInterpreter::run(*state, NestedRun::kRefused);
    EXPECT_EQ(traceText(), "a|b|c");
    EXPECT_TRUE(queue.isEmpty());
  }
}

TEST_F(ActionRecordLifetime, QueuesOutsideCollectedMemoryHoldTheirRecords) {
  // A queue of the caller's own (as a movie's held queues are), collected
  // over while the records are parked there, then handed back.
  ActionQueue parked;
  ASSERT_TRUE(parked.append(traceRecord("x")));
  ASSERT_TRUE(parked.append(traceRecord("y")));
  churn();
  collectAs(player->collector(), Collection::kIncremental);
  churn();
  collectAs(player->collector(), Collection::kFull);
  ActionQueue& normal = state->queue(StageQueue::kNormal);
  normal.prepend(parked);
  ActionInterpreter::run(*state, NestedRun::kRefused);
  EXPECT_EQ(traceText(), "x|y");
}

TEST_F(ActionRecordLifetime, FrameOwnedQueueRunsAfterACollection) {
  auto* queue = new ActionQueue();
  ASSERT_TRUE(queue->append(traceRecord("one")));
  ASSERT_TRUE(queue->append(traceRecord("two")));
  CallFrame* frame = CallFrame::create(*player, queue, CallFrame::QueueOwnership::kOwned);
  ASSERT_NE(frame, nullptr);
  state->pushCallFrame(frame);
  churn();
  collectAs(player->collector(), Collection::kFull);
  ActionInterpreter::run(*state, NestedRun::kRefused);
  EXPECT_EQ(traceText(), "one|two");
}

TEST_F(ActionRecordLifetime, DroppedFrameGoesWithItsQueueAndRecordsOnce) {
  // A frame's own queue on the engine heap, and the queue inside a call's
  // frame: there the frame, its queue and the records die in one sweep.
  enum class Queue : uint8_t { kOwnedHeapQueue, kCallFrameQueue };
  for (Queue which : {Queue::kOwnedHeapQueue, Queue::kCallFrameQueue}) {
    SCOPED_TRACE(which == Queue::kOwnedHeapQueue ? "owned heap queue" : "call frame queue");
    player->collector().collect();
    const size_t before = player->collector().blocksInUse();
    ActionQueue* queue = nullptr;
    if (which == Queue::kOwnedHeapQueue) {
      queue = new ActionQueue();
      ASSERT_NE(CallFrame::create(*player, queue, CallFrame::QueueOwnership::kOwned), nullptr);
    } else {
      CallFrame* frame = CallFrame::createForCall(*player);
      ASSERT_NE(frame, nullptr);
      queue = frame->queue();
    }
    ASSERT_TRUE(queue->append(traceRecord("never")));
    ASSERT_TRUE(queue->append(traceRecord("run")));
    queue = nullptr;
    // The frame goes in the first collection; what it held may take another.
    for (int round = 0; round < 3; ++round) player->collector().collect();
    EXPECT_EQ(player->collector().blocksInUse(), before);
    EXPECT_TRUE(traced.empty());
  }
}

TEST_F(ActionRecordLifetime, RecordKeepsItsTargetObject) {
  ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(object->putStringByCString("mark", "kept"));
  BytecodeAssembler code;
  code.pushString("mark").op(ActionOpcode::kGetVariable);
  traceTop(code).end();
  codes.push_back(code.finish());
  auto* record = new (player->collector()) ActionRecord();
  ASSERT_NE(record, nullptr);
  record->setCode(codes.back().data(), static_cast<int32_t>(codes.back().size()), -1);
  record->setTargetObject(object);
  ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
  churn();
  collectAs(player->collector(), Collection::kFull);
  churn();
  collectAs(player->collector(), Collection::kIncremental);
  ActionInterpreter::run(*state, NestedRun::kRefused);
  EXPECT_EQ(traceText(), "kept");
}

// A kept call frame's record holds its last call's target object only
// until the frame list empties: after the run, an object that only that
// record still held goes in the next collections. With the guard off the
// kept frame holds it on.
TEST_F(ActionRecordLifetime, KeptCallFrameLetsGoOfItsLastTarget) {
  struct Case {
    InterpreterState::DisabledGuard guard;
    bool freed;
  } cases[] = {{InterpreterState::DisabledGuard::kNone, true},
               {InterpreterState::DisabledGuard::kKeptFrameTargets, false}};
  BytecodeAssembler body;
  body.pushString("called");
  traceTop(body);
  BytecodeAssembler code;
  code.defineFunction("f", {}, body);
  code.callFunction("f", {}).op(ActionOpcode::kPop).end();
  codes.push_back(code.finish());
  for (const Case& test : cases) {
    SCOPED_TRACE(test.freed ? "guard on" : "guard off");
    traced.clear();
    state->disabledGuard = test.guard;
    WeakLink link;
    // The call runs for an object that nothing but the running record and
    // the call's frame hold.
    [&]() {
      ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
      ASSERT_NE(object, nullptr);
      link.set(object);
      auto* record = new (player->collector()) ActionRecord();
      ASSERT_NE(record, nullptr);
      record->setCode(codes.back().data(), static_cast<int32_t>(codes.back().size()), -1);
      record->setTargetObject(object);
      ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
    }();
    ActionInterpreter::run(*state, NestedRun::kRefused);
    EXPECT_EQ(traceText(), "called");
    for (int round = 0; round < 3; ++round) {
      churn();
      player->collector().collect();
    }
    EXPECT_EQ(link.get() == nullptr, test.freed);
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// A kept call frame holds the function of its last call and its scope
// chain only until the frame list empties: once the run is over and the
// test lets go of the object the call ran for, the object and the function
// stored on it go in the next collections, whether the frame had a local
// object (parameters by name) or shared the function's front link (all in
// registers). With the guard off the kept frame holds both on.
TEST_F(ActionRecordLifetime, KeptCallFrameLetsGoOfItsLastFunctionAndChain) {
  enum class Form : uint8_t { kByName, kInRegisters };
  struct Case {
    InterpreterState::DisabledGuard guard;
    Form form;
    bool freed;
  } cases[] = {{InterpreterState::DisabledGuard::kNone, Form::kByName, true},
               {InterpreterState::DisabledGuard::kNone, Form::kInRegisters, true},
               {InterpreterState::DisabledGuard::kKeptFrameTargets, Form::kByName, false},
               {InterpreterState::DisabledGuard::kKeptFrameTargets, Form::kInRegisters, false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.freed ? "guard on, " : "guard off, ") +
                 (test.form == Form::kByName ? "by name" : "in registers"));
    // The body returns: a frame whose record runs to its end lets go of
    // its chain there.
    BytecodeAssembler body;
    body.pushString("called");
    traceTop(body);
    body.pushInteger(0).op(ActionOpcode::kReturn);
    BytecodeAssembler code;
    if (test.form == Form::kByName) {
      code.defineFunction("f", {"n"}, body);
    } else {
      code.defineFunction2("f", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "n"}}, body);
    }
    code.callFunction("f", {BytecodeAssembler::Item::integer(1)}).op(ActionOpcode::kPop).end();
    codes.push_back(code.finish());
    traced.clear();
    state->disabledGuard = test.guard;
    ScriptValue held;
    GcRoot root;
    root.setRange(&held, sizeof held);
    ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(object, nullptr);
    held.assignObject(object);
    auto* record = new (player->collector()) ActionRecord();
    ASSERT_NE(record, nullptr);
    record->setCode(codes.back().data(), static_cast<int32_t>(codes.back().size()), -1);
    record->setTargetObject(object);
    ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
    ActionInterpreter::run(*state, NestedRun::kRefused);
    EXPECT_EQ(traceText(), "called");
    WeakLink objectLink;
    objectLink.set(object);
    WeakLink functionLink;
    PropertySlot* slot = object->findPropertyByCString("f");
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->value().isObject());
    functionLink.set(static_cast<ScriptObject*>(slot->value().countedObject()));
    held.clear();
    root.unregister();
    for (int round = 0; round < 3; ++round) {
      churn();
      player->collector().collect();
    }
    EXPECT_EQ(objectLink.get() == nullptr, test.freed);
    EXPECT_EQ(functionLink.get() == nullptr, test.freed);
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// A kept call frame's local object keeps its parameter keys for the next
// call but lets go of their values when its call ends: an object passed by
// name goes in the next collections once the script drops it, though the
// frame and its local object stay kept.
TEST_F(ActionRecordLifetime, KeptLocalObjectLetsGoOfItsParameterValues) {
  BytecodeAssembler body;
  body.pushString("called");
  traceTop(body);
  BytecodeAssembler code;
  code.pushString("held").pushInteger(0).op(ActionOpcode::kInitObject).op(ActionOpcode::kSetVariable);
  code.defineFunction("f", {"p", "q"}, body);
  code.pushString("held").op(ActionOpcode::kGetVariable).pushInteger(1).pushString("f");
  code.op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop);
  run(code);
  EXPECT_EQ(traceText(), "called");
  PropertySlot* slot = target->findPropertyByCString("held");
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(slot->value().isObject());
  WeakLink link;
  link.set(static_cast<ScriptObject*>(slot->value().countedObject()));
  target->storeSlotValue(*slot, ScriptValue::undefined());
  for (int round = 0; round < 3; ++round) {
    churn();
    player->collector().collect();
  }
  EXPECT_EQ(link.get(), nullptr);
}

}  // namespace
