// Call frames, scope links, constant pools and action queues.
#include <gtest/gtest.h>

#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/text/AtomTable.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/ConstantPool.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/interpreter/InterpreterState.h"
#include "tests/support/InterpreterTestSupport.h"
#include "tests/support/TestSecurityContexts.h"

namespace {

class CallFrameFixture : public testing::Test {
 protected:
  void SetUp() override {
    player = Player::create(8);
    ASSERT_NE(player, nullptr);
    state = InterpreterState::create(*player);
    ASSERT_NE(state, nullptr);
  }
  void TearDown() override {
    delete state;
    delete player;
  }
  Player* player = nullptr;
  InterpreterState* state = nullptr;
};

TEST_F(CallFrameFixture, NewFrameHasTheDocumentedDefaults) {
  CallFrame* frame = CallFrame::create(*player, new ActionQueue(), CallFrame::QueueOwnership::kOwned);
  ASSERT_NE(frame, nullptr);
  state->pushCallFrame(frame);
  EXPECT_EQ(frame->kind, FrameKind::kTimeline);
  EXPECT_EQ(frame->registerCount, 0);
  EXPECT_TRUE(frame->mayHaveLocalObject);
  EXPECT_TRUE(frame->ownsQueue());
  EXPECT_FALSE(frame->setTargetActive);
  EXPECT_TRUE(frame->argumentsObject().isUndefined());
  EXPECT_EQ(frame->localObjectIfAny(), nullptr);
  ScriptObject* local = frame->localScopeObject();
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(frame->localScopeObject(), local);
  frame->resetLocals();
  EXPECT_EQ(frame->localObjectIfAny(), nullptr);
  frame->mayHaveLocalObject = false;
  EXPECT_EQ(frame->localScopeObject(), nullptr);
  // Below version 6 a frame is a function context when a frame lies below it.
  frame->version = 5;
  EXPECT_FALSE(frame->isFunctionContext());
  state->popCallFrame();
  EXPECT_EQ(state->frameCount(), 0);
}

TEST_F(CallFrameFixture, ScopeChainsHoldAtMostSixteenLinks) {
  ScriptObject* object = player->newScriptObject(4);
  ASSERT_NE(object, nullptr);
  CallFrame* frame = CallFrame::create(*player, nullptr, CallFrame::QueueOwnership::kBorrowed);
  state->pushCallFrame(frame);
  ScopeLink* chain = nullptr;
  for (int index = 0; index < 20; ++index) chain = ScopeLink::make(player->collector(), object, chain, 0, 0);
  frame->setChain(chain);
  EXPECT_EQ(ScopeLink::depthOf(chain), ScopeLink::kMaxScopeLinks);
  state->popCallFrame();
}

TEST_F(CallFrameFixture, TrimDropsLinksWhoseBlockHasEnded) {
  ScriptObject* object = player->newScriptObject(4);
  CallFrame* frame = CallFrame::create(*player, nullptr, CallFrame::QueueOwnership::kBorrowed);
  state->pushCallFrame(frame);
  ScopeLink* permanent = ScopeLink::make(player->collector(), object, nullptr, 0, 0);
  ScopeLink* outer = ScopeLink::make(player->collector(), object, permanent, 100, 200);
  ScopeLink* inner = ScopeLink::make(player->collector(), object, outer, 150, 160);
  frame->setChain(inner);
  EXPECT_EQ(ScopeLink::trim(inner, 155), inner);
  EXPECT_EQ(ScopeLink::trim(inner, 170), outer);
  EXPECT_EQ(inner->object(), nullptr);  // an ended link gives up its object
  EXPECT_EQ(ScopeLink::trim(outer, 250), permanent);
  state->popCallFrame();
}

TEST_F(CallFrameFixture, ConstantPoolEntriesAndBounds) {
  const uint8_t operand[] = {2, 0, 'a', 0, 'b', 'c', 0};
  ConstantPool* pool = ConstantPool::build(player->atoms(), operand, sizeof operand, 8);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->count(), 2);
  ScriptValue entry;
  EXPECT_TRUE(pool->entry(1, &entry));
  EXPECT_EQ(entry, player->atoms().internBytes("bc", 8));
  EXPECT_FALSE(pool->entry(2, &entry));
  EXPECT_TRUE(entry.isUndefined());
  // An operand shorter than its count field makes an empty pool.
  ConstantPool* empty = ConstantPool::build(player->atoms(), operand, 1, 8);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count(), 0);
  // A huge count on a short operand keeps the declared count but no more
  // storage than the operand could fill.
  const uint8_t huge[] = {0xFF, 0xFF, 'x', 0};
  ConstantPool* wide = ConstantPool::build(player->atoms(), huge, sizeof huge, 8);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->count(), 65535);
  EXPECT_TRUE(wide->entry(0, &entry));
  EXPECT_EQ(entry, player->atoms().internBytes("x", 8));
  EXPECT_TRUE(wide->entry(60000, &entry));
  EXPECT_TRUE(entry.isUndefined());
}

TEST_F(CallFrameFixture, ClosedQueueRefusesRecords) {
  ActionQueue queue;
  EXPECT_TRUE(queue.append(new (player->collector()) ActionRecord()));
  EXPECT_EQ(queue.count(), 1);
  queue.close();
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_FALSE(queue.append(new (player->collector()) ActionRecord()));
  EXPECT_FALSE(queue.append(nullptr));
}

TEST_F(CallFrameFixture, RecordAdvanceKeepsItsBounds) {
  const uint8_t code[] = {1, 2, 3, 4, 5, 6};
  ActionRecord record;
  record.setCode(code, sizeof code, 4);
  EXPECT_EQ(record.endLimit(), 4);
  record.advance(3);
  EXPECT_EQ(record.code(), code + 3);
  EXPECT_EQ(record.endLimit(), 1);
  record.setCode(code, sizeof code, -1);
  EXPECT_EQ(record.endLimit(), 6);  // no limit: the bytes that are there
  record.advance(100);
  EXPECT_EQ(record.endLimit(), 0);
}

// A record embedded in another object belongs to it: the queue unlinks it
// and never deletes it, whether it is popped, cleared or refused.
TEST_F(CallFrameFixture, QueueOnlyUnlinksEmbeddedRecords) {
  ActionRecord embedded(ActionRecord::Storage::kEmbedded);
  ActionQueue queue;
  ASSERT_TRUE(queue.append(&embedded));
  ASSERT_TRUE(queue.append(new (player->collector()) ActionRecord()));
  queue.popFront();
  EXPECT_EQ(embedded.next(), nullptr);
  EXPECT_EQ(queue.count(), 1);
  ASSERT_TRUE(queue.append(&embedded));
  queue.close();
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_FALSE(queue.append(&embedded));
}

// A call's frame carries the queue and the one record of the body.
TEST_F(CallFrameFixture, CallFrameHoldsItsOwnQueueAndRecord) {
  CallFrame* frame = CallFrame::createForCall(*player);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->ownsQueue());
  ASSERT_NE(frame->queue(), nullptr);
  EXPECT_EQ(frame->queue()->front(), &frame->callRecord());
  EXPECT_TRUE(frame->callRecord().isEmbedded());
  frame->callRecord().setTargetObject(player->newScriptObject(ScriptObject::kMinimumCapacity));
  delete frame;  // with the record still queued
}

// A kept call frame's next call mostly finds its spare link holding the
// parked local object in front of the chain it links again, and takes the
// link as it is; a call whose object or chain differs links them afresh.
// Each case makes one call through a frame and a second through the same
// kept frame, whose local link must hold the second call's object in front
// of its chain. With the guard off the link keeps what the first call gave it.
TEST_F(CallFrameFixture, AKeptFramesLocalLinkHoldsEachCallsObjectAndChain) {
  using Guard = InterpreterState::DisabledGuard;
  struct Case {
    const char* what;
    bool sameChain;
    bool sameObject;
    Guard guard;
    bool linksSecond;  // the second link holds the second call's object and chain
  } cases[] = {
      {"same object and chain", true, true, Guard::kNone, true},
      {"another chain", false, true, Guard::kNone, true},
      {"another object", true, false, Guard::kNone, true},
      {"another chain, guard off", false, true, Guard::kKeptLocalLink, false},
      {"another object, guard off", true, false, Guard::kKeptLocalLink, false},
  };
  Collector& collector = player->collector();
  for (const Case& test : cases) {
    state->disabledGuard = test.guard;
    // A frame below the calls holds both chains and the other object, so
    // that the last pop's collection finds none of them unreachable.
    CallFrame* base = CallFrame::create(*player, nullptr, CallFrame::QueueOwnership::kBorrowed);
    ASSERT_NE(base, nullptr);
    state->pushCallFrame(base);
    ScopeLink* first = ScopeLink::make(collector, player->newScriptObject(4), nullptr, 0, 0);
    ScopeLink* second = ScopeLink::make(collector, player->newScriptObject(4), first, 0, 0);
    base->setChain(second);
    ScriptObject* other = base->localScopeObject();
    ASSERT_NE(other, nullptr);

    ScriptObject* local = nullptr;
    CallFrame* frame = keptFrameAfterOneCall(*state, collector, first, local);
    ASSERT_NE(frame, nullptr) << test.what;
    bool keysKept = false;
    ScriptObject* parked = frame->localScopeObjectForBinding(&keysKept);
    ASSERT_EQ(parked, local) << test.what;
    ScriptObject* object = test.sameObject ? parked : other;
    ScopeLink* chain = test.sameChain ? first : second;
    ScopeLink* link = frame->makeLocalLink(collector, object, chain);
    frame->setChain(link);
    EXPECT_EQ(link->object() == object && link->next() == chain && ScopeLink::depthOf(link) == ScopeLink::depthOf(chain) + 1,
              test.linksSecond)
        << test.what;
    state->popCallFrame();
    state->popCallFrame();
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// A parked local object keeps its security contexts, and the next call
// that takes it gives it the ones a new object would get then. The first
// call runs under one context and the second under another, through the
// same kept frame. With the guard off the object keeps the first context.
TEST(CallFrameLocalContexts, AParkedLocalObjectTakesTheRunningContexts) {
  TestSecurityContexts contexts;  // released after the player below
  SecurityContext* firstContext = contexts.make(8, OtherOwners::kRefused);
  SecurityContext* secondContext = contexts.make(8, OtherOwners::kRefused);
  ASSERT_NE(firstContext, nullptr);
  ASSERT_NE(secondContext, nullptr);
  using Guard = InterpreterState::DisabledGuard;
  struct Case {
    const char* what;
    SecurityContext* second;
    Guard guard;
    SecurityContext* expected;
  } cases[] = {
      {"same context", firstContext, Guard::kNone, firstContext},
      {"another context", secondContext, Guard::kNone, secondContext},
      {"another context, guard off", secondContext, Guard::kParkedLocalContexts, firstContext},
  };
  for (const Case& test : cases) {
    Player* player = Player::create(8);
    ASSERT_NE(player, nullptr);
    InterpreterState* state = InterpreterState::create(*player);
    ASSERT_NE(state, nullptr);
    state->disabledGuard = test.guard;
    CallFrame* base = CallFrame::create(*player, nullptr, CallFrame::QueueOwnership::kBorrowed);
    ASSERT_NE(base, nullptr);
    state->pushCallFrame(base);
    CallFrame* frame = state->newCallFrame();
    ASSERT_NE(frame, nullptr);
    bool keysKept = false;
    ScriptObject* local = nullptr;
    {
      SecurityScope scope(player, firstContext);
      state->pushCallFrame(frame);
      local = frame->localScopeObjectForBinding(&keysKept);
      ASSERT_NE(local, nullptr);
      EXPECT_EQ(local->ownSecurityContext(), firstContext) << test.what;
      state->popCallFrame();
    }
    {
      SecurityScope scope(player, test.second);
      ASSERT_EQ(state->newCallFrame(), frame) << test.what;
      state->pushCallFrame(frame);
      ASSERT_EQ(frame->localScopeObjectForBinding(&keysKept), local) << test.what;
      EXPECT_EQ(local->ownSecurityContext(), test.expected) << test.what;
      state->popCallFrame();
    }
    state->popCallFrame();
    delete state;
    delete player;
  }
}

}  // namespace
