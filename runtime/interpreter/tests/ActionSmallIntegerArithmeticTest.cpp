// The arithmetic and comparison opcodes on two small integers, which skip
// the number conversions, checked against the double arithmetic they stand for.
#include <cstdint>
#include <string>

#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;

// Operand pairs around the edges of the 29-bit range: sums and differences
// that leave it by one, products past 2^53 (which the double rounds), a
// product of -0 and ordinary values.
struct Operands {
  int32_t below;  //!< pushed first (b)
  int32_t top;    //!< pushed second (a)
};
constexpr int32_t kMax = ScriptValue::kSmallIntegerMax;
constexpr int32_t kMin = ScriptValue::kSmallIntegerMin;
constexpr Operands kOperands[] = {
    {kMax, 1},   {kMin, -1},  {kMin, 1},      {kMax, -1},   {kMin, kMax},  {kMax, kMax},
    {kMin, kMin}, {0, -5},    {16384, 16384}, {-16384, 16384}, {123456, -7}, {5, 5},
};

// The text of the double arithmetic that each opcode stands for.
std::string expectedText(Player& player, Op opcode, double b, double a) {
  switch (opcode) {
    case Op::kNumericEquals:
    case Op::kEquals2:
      return b == a ? "true" : "false";
    case Op::kLess2:
      return b < a ? "true" : "false";
    default:
      break;
  }
  const double result = opcode == Op::kSubtract ? b - a : opcode == Op::kMultiply ? b * a : b + a;
  char* text = player.valueToCString(player.numberValue(result));
  std::string out = text;
  freeMemory(text);
  return out;
}

TEST_F(InterpreterFixture, SmallIntegerOperandsGiveTheDoubleArithmeticResults) {
  const Op opcodes[] = {Op::kAdd, Op::kAdd2, Op::kSubtract, Op::kMultiply, Op::kNumericEquals, Op::kEquals2,
                        Op::kLess2};
  for (const Op opcode : opcodes) {
    for (const Operands& operands : kOperands) {
      traced.clear();
      BytecodeAssembler code;
      code.push({Item::integer(operands.below), Item::integer(operands.top)}).op(opcode);
      traceTop(code);
      run(code);
      EXPECT_EQ(traceText(), expectedText(*player, opcode, operands.below, operands.top))
          << "opcode " << static_cast<int>(opcode) << " on " << operands.below << ", " << operands.top;
    }
  }
}

// A result that no longer fits 29 bits is a double cell; one that fits is
// the small integer itself, so equal results compare equal by word.
TEST_F(InterpreterFixture, SmallIntegerResultsStayCanonical) {
  struct Case {
    Op opcode;
    Operands operands;
    ValueTag tag;
  } cases[] = {
      {Op::kAdd2, {kMax, 1}, ValueTag::kDouble},       {Op::kAdd2, {kMax, 0}, ValueTag::kInteger},
      {Op::kSubtract, {kMin, 1}, ValueTag::kDouble},   {Op::kSubtract, {kMin, -1}, ValueTag::kInteger},
      {Op::kMultiply, {0, -5}, ValueTag::kInteger},    {Op::kMultiply, {16384, 16384}, ValueTag::kDouble},
      {Op::kMultiply, {-16384, 16384}, ValueTag::kInteger},
  };
  for (const Case& test : cases) {
    BytecodeAssembler code;
    code.pushString("result").push({Item::integer(test.operands.below), Item::integer(test.operands.top)});
    code.op(test.opcode).op(Op::kSetVariable);
    run(code);
    PropertySlot* slot = target->findPropertyByCString("result");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->value().unwrapped().tag(), test.tag)
        << "opcode " << static_cast<int>(test.opcode) << " on " << test.operands.below << ", " << test.operands.top;
  }
}

}  // namespace
