// Native hooks called from bytecode: the call record they receive and the result they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/NativeCallArguments.h"
#include "tests/support/TestPlayer.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"
#include "tests/support/BytecodeAssembler.h"

namespace {

using Item = BytecodeAssembler::Item;

struct Seen {
  int32_t count = -1;
  std::vector<std::string> texts;
  bool constructorFlag = false;
  bool thisIsObject = false;
  intptr_t methodIndex = 0;
};
Seen g_seen;

// Records what it was passed and returns its argument count times ten.
void recordingHook(NativeCall& call) {
  g_seen.count = call.argumentCount;
  g_seen.constructorFlag = call.constructorFlag;
  g_seen.thisIsObject = nativeThis(call) != nullptr;
  g_seen.methodIndex = call.methodIndex;
  g_seen.texts.clear();
  for (int32_t index = 0; index <= call.argumentCount; ++index) {
    char* text = call.player->valueToCString(nativeArgument(call, index));
    g_seen.texts.push_back(text);
    freeMemory(text);
  }
  setNativeResult(call, ScriptValue::smallInteger(call.argumentCount * 10));
}

TEST(NativeCallArgumentsTest, HooksSeeTheirArgumentsInOrderAndLeaveAResult) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  InterpreterState* state = InterpreterState::create(*player);
  ASSERT_NE(state, nullptr);
  ScriptObject* global = state->globalObject();
  ASSERT_NE(player->defineNativeMethod(*global, "native", recordingHook, 42), nullptr);
  BytecodeAssembler code;
  code.callFunction("native", {Item::string("first"), Item::integer(2)});
  code.pushString("result").op(ActionOpcode::kSwap).op(ActionOpcode::kSetVariable);
  const std::vector<uint8_t> bytes = code.finish();
  ScriptObject* target = player->newScriptObject(4);
  // The test keeps the target beyond the record's life, as a clip would.
  ScriptValue held;
  GcRoot root;
  root.setRange(&held, sizeof held);
  held.assignObject(target);
  // A record is collected memory that only its queue holds: it is made
  // once nothing else that may collect comes before the queue takes it.
  auto* record = new (player->collector()) ActionRecord();
  record->setCode(bytes.data(), static_cast<int32_t>(bytes.size()), -1);
  record->setTargetObject(target);
  ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
  ActionInterpreter::run(*state, NestedRun::kRefused);
  EXPECT_EQ(g_seen.count, 2);
  ASSERT_EQ(g_seen.texts.size(), 3u);
  EXPECT_EQ(g_seen.texts[0], "first");
  EXPECT_EQ(g_seen.texts[1], "2");
  EXPECT_EQ(g_seen.texts[2], "undefined");  // beyond the count
  EXPECT_FALSE(g_seen.constructorFlag);
  EXPECT_EQ(g_seen.methodIndex, 42);
  PropertySlot* result = target->findPropertyByCString("result");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->value().unwrapped(), ScriptValue::smallInteger(20));
  held.clear();
  root.unregister();
  delete state;
  delete player;
}

TEST(NativeCallArgumentsTest, InstanceMethodsFindOnlyObjectsOfTheirKind) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  ScriptObject* number = player->newScriptObject(4);
  ScriptValue held;
  GcRoot root;
  root.setRange(&held, sizeof held);
  held.assignObject(number);
  number->setKind(ObjectKind::kNumberObject);
  NativeCall call{player, nullptr, 0, nullptr, false, ScriptValue::undefined(), number, 0};
  EXPECT_EQ(nativeThisOfKind(call, ObjectKind::kNumberObject), number);
  EXPECT_EQ(nativeThisOfKind(call, ObjectKind::kBooleanObject), nullptr);
  call.thisObject = nullptr;
  EXPECT_EQ(nativeThisOfKind(call, ObjectKind::kNumberObject), nullptr);
  held.clear();
  root.unregister();
  delete player;
}

}  // namespace
