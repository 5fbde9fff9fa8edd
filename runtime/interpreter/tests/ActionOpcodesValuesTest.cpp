// Value opcodes: the random opcode (0x30) draws from the generator that the
// host context keeps for every player of the process.
#include <gtest/gtest.h>

#include <string>

#include "runtime/values/MathLibrary.h"
#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;

TEST_F(InterpreterFixture, RandomDrawsFromTheGeneratorEveryPlayerShares) {
  Player* other = Player::create(8);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(&other->randomSource(), &player->randomSource());
  // Seeded before the copy, so that the copy does not seed itself anew.
  (void)player->randomSource().next();
  RandomGenerator expected = player->randomSource();
  struct Case {
    Item limit;
    int32_t n;  // the limit as the opcode takes it; draws nothing when 0 or below
  } cases[] = {
      {Item::integer(1000), 1000},      {Item::number(2.9), 2},           {Item::integer(0), 0},
      {Item::integer(-5), -5},          {Item::number(1e12), 2147483647}, {Item::integer(7), 7},
  };
  BytecodeAssembler code;
  std::string trace;
  for (const Case& c : cases) {
    code.push({c.limit}).op(Op::kRandom);
    traceTop(code);
    if (!trace.empty()) trace += '|';
    trace += std::to_string(randomBelow(c.n, &expected));
  }
  run(code);
  EXPECT_EQ(traceText(), trace);
  // The next draw of the other player continues the same sequence.
  EXPECT_EQ(randomBelow(1 << 30, &other->randomSource()), randomBelow(1 << 30, &expected));
  delete other;
}

}  // namespace
