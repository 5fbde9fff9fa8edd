// Value opcodes: the random opcode (0x30) draws from the generator that the
// host context keeps for every player of the process; the text opcodes
// take strings and string objects alike in UTF-16 units from version 6,
// and the double-byte character code of a lead and trail byte below it.
#include <gtest/gtest.h>

#include <string>

#include "runtime/text/AtomTable.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/values/MathLibrary.h"
#include "tests/support/CodePageScope.h"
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

// Below version 6 the double-byte character code opcode joins a lead byte
// of the system code page with its trail byte; the plain one, and every
// code page without lead bytes, gives the first byte. From version 6 both
// decode the first UTF-8 character.
TEST_F(InterpreterFixture, CharacterCodesByVersionAndCodePage) {
  struct Case {
    int version;
    uint32_t codePage;
    const char* text;
    int32_t plainCode;       // 0x32
    int32_t doubleByteCode;  // 0x36
  } cases[] = {
      {5, 932, "\x82\xA0x", 0x82, 0x82A0},
      {5, 932, "Ax", 65, 65},
      {5, 1252, "\x82\xA0x", 0x82, 0x82},
      {6, 932, "\xC3\xA9", 0xE9, 0xE9},
      {8, 1252, "\xE2\x82\xAC", 0x20AC, 0x20AC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", code page " << c.codePage << ", "
                                    << c.plainCode);
    CodePageScope codePage(c.codePage);
    traced.clear();
    BytecodeAssembler code;
    code.pushString(c.text).op(Op::kCharToCode);
    traceTop(code);
    code.pushString(c.text).op(Op::kMultibyteCharToCode);
    traceTop(code);
    run(code, c.version);
    EXPECT_EQ(traceText(), std::to_string(c.plainCode) + "|" + std::to_string(c.doubleByteCode));
  }
}

// From version 6 the length and substring opcodes count UTF-16 units of a
// string object as of a string. The string here was made by code below
// version 6 in code page 1252: as text it is three bytes that read as one
// UTF-8 character, then an "a"; as units it is four characters.
TEST_F(InterpreterFixture, StringObjectsCountInUnitsFromVersion6) {
  CodePageScope codePage(1252);
  const ScriptStringRef string = ScriptStringRef::fromText(player->atoms(), "\xE9\xE9\xE9" "a", 5);
  ASSERT_EQ(string.length(), 4);
  ScriptObject* wrapper = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(wrapper, nullptr);
  wrapper->setKind(ObjectKind::kStringObject);
  wrapper->setNativeData(reinterpret_cast<intptr_t>(string.get()));
  ASSERT_NE(target->put(player->intern("s"), string.asStringValue(), 0), nullptr);
  ASSERT_NE(target->put(player->intern("o"), objectValue(wrapper), 0), nullptr);
  struct Case {
    int version;
    const char* variable;
    const char* trace;  // 0x14, 0x31, then 0x15 and 0x35 of index 4, count 1
  } cases[] = {
      {6, "s", "4|4|a|a"}, {6, "o", "4|4|a|a"}, {8, "o", "4|4|a|a"}, {5, "o", "4|4|a|a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.variable);
    traced.clear();
    BytecodeAssembler code;
    for (Op opcode : {Op::kStringLength, Op::kMultibyteLength}) {
      code.pushString(c.variable).op(Op::kGetVariable).op(opcode);
      traceTop(code);
    }
    for (Op opcode : {Op::kSubstring, Op::kMultibyteSubstring}) {
      code.pushString(c.variable).op(Op::kGetVariable).pushInteger(4).pushInteger(1).op(opcode);
      traceTop(code);
    }
    run(code, c.version);
    EXPECT_EQ(traceText(), c.trace);
  }
  wrapper->setNativeData(0);
}

}  // namespace
