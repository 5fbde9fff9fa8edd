// Array and object literals (0x42, 0x43) whose count is larger than the
// values on the stack: the missing values are undefined, and counts far
// beyond the stack are refused.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;

void pushAll(BytecodeAssembler& code, const std::vector<Item>& items) {
  for (const Item& item : items) code.push({item});
}

// The literal goes to register 1; then its type, its length and its first
// elements are traced, and last whatever the literal left on the stack (a
// trace of an empty stack has no argument and traces an empty line).
TEST_F(InterpreterFixture, ArrayLiteralFillsMissingValuesWithUndefined) {
  struct Case {
    const char* what;
    std::vector<Item> values;  // bottom first; the count goes on top
    Item count;
    int32_t elementsTraced;
    const char* trace;
  } cases[] = {
      {"as many as counted", {Item::string("x"), Item::string("y")}, Item::integer(2), 2, "object|2|y|x|"},
      {"one missing", {Item::string("x"), Item::string("y")}, Item::integer(3), 3, "object|3|y|x|undefined|"},
      {"all missing", {}, Item::integer(2), 2, "object|2|undefined|undefined|"},
      {"fraction truncated", {Item::string("x")}, Item::number(1.9), 1, "object|1|x|"},
      {"negative fraction truncated to 0", {Item::string("x")}, Item::number(-0.5), 0, "object|0|x"},
      {"65536 missing", {Item::string("x")}, Item::integer(65537), 2, "object|65537|x|undefined|"},
      {"65537 missing: refused", {Item::string("x")}, Item::integer(65538), 0, "undefined|"},
      {"negative: refused, pops nothing", {Item::string("x")}, Item::integer(-1), 0, "undefined|x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    traced.clear();
    BytecodeAssembler code;
    pushAll(code, c.values);
    code.push({c.count}).op(Op::kInitArray).storeRegister(1).op(Op::kPop);
    code.pushRegister(1).op(Op::kTypeOf);
    traceTop(code);
    if (c.elementsTraced > 0 || c.trace[0] == 'o') {
      code.pushRegister(1).pushString("length").op(Op::kGetMember);
      traceTop(code);
    }
    for (int32_t index = 0; index < c.elementsTraced; ++index) {
      code.pushRegister(1).pushInteger(index).op(Op::kGetMember);
      traceTop(code);
    }
    traceTop(code);
    run(code);
    EXPECT_EQ(traceText(), c.trace);
  }
}

// The name of a missing pair is undefined, which names the empty string
// below version 7 (a name no property takes) and "undefined" from version
// 7. The enumeration lists the literal's names, newest first; the last
// trace is what the literal left on the stack (an empty line when nothing).
TEST_F(InterpreterFixture, ObjectLiteralTakesMissingPairsAsUndefined) {
  struct Case {
    int version;
    std::vector<Item> values;  // bottom first; the count goes on top
    Item count;
    const char* trace;
  } cases[] = {
      {6, {Item::string("k"), Item::integer(1)}, Item::integer(1), "k|"},
      {6, {Item::string("k"), Item::integer(1)}, Item::integer(2), "k|"},
      {7, {Item::string("k"), Item::integer(1)}, Item::integer(2), "undefined|k|"},
      {8, {}, Item::integer(3), "undefined|"},
      {6, {Item::integer(5)}, Item::integer(1), ""},
      {8, {Item::string("k"), Item::integer(1)}, Item::integer(32769), "undefined|k|"},
      {8, {Item::string("k"), Item::integer(1)}, Item::integer(32770), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.trace);
    traced.clear();
    BytecodeAssembler code;
    pushAll(code, c.values);
    code.push({c.count}).op(Op::kInitObject).op(Op::kEnumerateObject);
    traceUntilUndefined(code);
    traceTop(code);
    run(code, c.version);
    EXPECT_EQ(traceText(), c.trace);
  }
}

}  // namespace
