// Sorts whose compare function is script: its arguments, a function that
// throws, and the interpreter's own arrays under the array natives.
#include "builtins/ArrayElements.h"
#include "builtins/ArrayNatives.h"
#include "tests/support/InterpreterTestSupport.h"

namespace {

// Runs small bytecode programs in which the array sort calls a compare function written in script.
// The script reaches the sort through sortIt, a native that SetUp puts on the global object; it
// forwards to arrayNatives and keeps the outcome in g_sort, because the script itself drops the
// result. A test first runs an action that defines the function, then stores the array as "list",
// then calls runSort. The last test instead calls arrayNatives from C++ on an array that the
// interpreter built.
struct SortSeen {
  ScriptValue result;
  bool called = false;
};
SortSeen g_sort;

// sortIt(array, compare): the array class's sort called on array.
void sortItHook(NativeCall& call) {
  auto* array = static_cast<ScriptObject*>(call.arguments[0].unwrapped().countedObject());
  // The array becomes the this object, and arguments + 1 with a count of 1 passes on just the
  // compare function. Both arguments are read unchecked, so sortIt must be called with two.
  NativeCall inner{call.player, call.thisClip, 1, call.arguments + 1, false, ScriptValue::undefined(), array,
                   static_cast<intptr_t>(ArrayMethod::kSort)};
  arrayNatives(inner);
  g_sort.result = inner.result;
  g_sort.called = true;
  call.result = inner.result;
}

class ArraySortCallbackTest : public InterpreterFixture {
 protected:
  void SetUp() override {
    InterpreterFixture::SetUp();
    // g_sort outlives a test, so an old result or called flag would otherwise carry over.
    g_sort = SortSeen{};
    ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "sortIt", sortItHook, 0), nullptr);
  }
  ScriptObject* numbers(std::initializer_list<int32_t> values) {
    ScriptObject* array = player->newArray(0);
    // Holds the array before the pushes, while no script variable refers to it yet.
    held[1].assignObject(array);
    for (int32_t value : values) (void)array->pushElement(ScriptValue::smallInteger(value), 0);
    (void)target->putByCString("list", objectValue(array), 0);
    return array;
  }
  std::string elements(ScriptObject* array) {
    std::string out;
    for (int32_t index = 0; index < array->lengthValue(); ++index) {
      if (index > 0) out += '|';
      char* text = player->valueToCString(readElement(*player, *array, index));
      out += text;
      freeMemory(text);
    }
    return out;
  }
  // Runs sortIt(list, compareName) and then trace("after").
  void runSort(const char* compareName) {
    BytecodeAssembler code;
    // Arguments are pushed last first: the function, then the array, which so becomes arguments[0]
    // of sortIt.
    code.pushString(compareName).op(ActionOpcode::kGetVariable);
    code.pushString("list").op(ActionOpcode::kGetVariable);
    code.push({Item::integer(2), Item::string("sortIt")}).op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop);
    // Reached only if the call returns normally, so the trace text tells whether an exception got
    // past the sort.
    code.pushString("after");
    traceTop(code);
    run(code);
  }
};

TEST_F(ArraySortCallbackTest, ScriptCompareFunctionGetsBothElements) {
  // function descending(a, b) { trace(a, b); return b - a; }
  BytecodeAssembler body;
  // Computes b - a: for a = 1 and b = 3 the answer is 2, and a positive answer puts b first, which
  // gives descending order.
  body.pushString("b").op(ActionOpcode::kGetVariable).pushString("a").op(ActionOpcode::kGetVariable);
  body.op(ActionOpcode::kSubtract).op(ActionOpcode::kReturn);
  BytecodeAssembler define;
  define.defineFunction("descending", {"a", "b"}, body);
  run(define);
  ScriptObject* array = numbers({1, 3, 2});
  runSort("descending");
  ASSERT_TRUE(g_sort.called);
  EXPECT_EQ(elements(array), "3|2|1");
  EXPECT_EQ(traceText(), "after");
}

TEST_F(ArraySortCallbackTest, ACompareFunctionThatThrowsLeavesTheArray) {
  BytecodeAssembler body;
  body.pushString("boom").op(ActionOpcode::kThrow);
  BytecodeAssembler define;
  define.defineFunction("throwing", {"a", "b"}, body);
  run(define);
  ScriptObject* array = numbers({5, 4, 3, 2, 1});
  runSort("throwing");
  ASSERT_TRUE(g_sort.called);
  // A finished sort answers the array; one ended by an exception answers undefined and writes
  // nothing back.
  EXPECT_TRUE(g_sort.result.isUndefined());
  EXPECT_EQ(elements(array), "5|4|3|2|1");
  // The exception goes on past the call and ends the action.
  EXPECT_EQ(traceText(), "");
  // A later action runs as usual.
  BytecodeAssembler next;
  next.pushString("next");
  traceTop(next);
  run(next);
  EXPECT_EQ(traceText(), "next");
}

TEST_F(ArraySortCallbackTest, ArraysMadeByTheInterpreterTakeTheArrayMethods) {
  // list = [3, 1, 2] made by the array-literal opcode.
  BytecodeAssembler code;
  code.pushString("list");
  // The count 3 is on top, and below it the elements come off in index order, so the pushes 2, 1,
  // 3 make the array 3, 1, 2.
  code.push({Item::integer(2), Item::integer(1), Item::integer(3), Item::integer(3)}).op(ActionOpcode::kInitArray);
  code.op(ActionOpcode::kSetVariable);
  run(code);
  PropertySlot* slot = target->findPropertyByCString("list");
  ASSERT_NE(slot, nullptr);
  auto* array = static_cast<ScriptObject*>(slot->value().unwrapped().countedObject());
  ASSERT_EQ(array->kind(), ObjectKind::kArray);
  EXPECT_EQ(elements(array), "3|1|2");
  // With no arguments the sort uses its built-in comparison, so no script function runs here.
  NativeCall sortCall{player, nullptr, 0, nullptr, false, ScriptValue::undefined(), array,
                      static_cast<intptr_t>(ArrayMethod::kSort)};
  arrayNatives(sortCall);
  EXPECT_EQ(elements(array), "1|2|3");
  const ScriptValue pushed[] = {ScriptValue::smallInteger(4)};
  NativeCall pushCall{player, nullptr, 1, pushed, false, ScriptValue::undefined(), array,
                      static_cast<intptr_t>(ArrayMethod::kPush)};
  arrayNatives(pushCall);
  EXPECT_EQ(elements(array), "1|2|3|4");
}

}  // namespace
