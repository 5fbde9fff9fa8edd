// Which function definitions make their calls keep a local object.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/interpreter/ActionOpcodeList.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A register-form definition: one parameter in the given register, the
// given flags, then the body.
Bytes version2Definition(uint16_t flags, uint8_t parameterRegister, const Bytes& body) {
  // The header starts at the parameter count, with no function name before it. The count (1, 0)
  // and the flags are two bytes each, low byte first, and 4 is the number of registers. Flags of
  // 0x2A are written as 0x2A, 0x00.
  Bytes bytes = {1, 0, 4, static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8), parameterRegister, 'a', 0};
  // The body's length closes the header in the same byte order, so an eight-byte body is written
  // as 8, 0 and its code begins at offset 10.
  bytes.push_back(static_cast<uint8_t>(body.size()));
  bytes.push_back(static_cast<uint8_t>(body.size() >> 8));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// Reads and sets the definition of each case on a new function, then asks that function about its
// local object without ever calling it, so the answers come from the definition alone.
TEST(ScriptFunctionLocalObject, FollowsTheFlagsTheParametersAndTheBody) {
  // The bits are 0x02 for this, 0x08 for arguments and 0x20 for super. The cases below clear one
  // at a time: 0x28, 0x22 and 0x0A.
  constexpr uint16_t kAllSettled = 0x2A;  // no this, no arguments, no super
  // push "x", then the opcode under test, then end.
  const auto bodyWith = [](ActionOpcode opcode) {
    // The push's operand length of 3 covers the type byte, 'x' and its closing zero, which puts
    // the opcode under test at offset 6 of the body.
    return Bytes{codeByte(ActionOpcode::kPush), 3, 0, codeByte(PushItemType::kString), 'x', 0, codeByte(opcode),
                 codeByte(ActionOpcode::kEnd)};
  };
  struct Case {
    const char* what;
    Bytes definition;
    FunctionDefinitionReader::Form form;
    bool needs;
  };
  // The settled case is the baseline that needs no local object. Those expecting true after it
  // change one thing: a flag, the parameter's register (0 keeps it by name) or an opcode in the
  // body.
  const Case cases[] = {
      {"the plain form always", {0, 0, 1, 0, 0}, FunctionDefinitionReader::Form::kPlain, true},
      {"settled flags, register parameter, plain body",
       version2Definition(kAllSettled, 1, bodyWith(ActionOpcode::kAdd2)), FunctionDefinitionReader::Form::kVersion2,
       false},
      {"this not settled", version2Definition(0x28, 1, bodyWith(ActionOpcode::kAdd2)),
       FunctionDefinitionReader::Form::kVersion2, true},
      {"arguments not settled", version2Definition(0x22, 1, bodyWith(ActionOpcode::kAdd2)),
       FunctionDefinitionReader::Form::kVersion2, true},
      {"super not settled", version2Definition(0x0A, 1, bodyWith(ActionOpcode::kAdd2)),
       FunctionDefinitionReader::Form::kVersion2, true},
      {"a parameter outside the registers", version2Definition(kAllSettled, 0, bodyWith(ActionOpcode::kAdd2)),
       FunctionDefinitionReader::Form::kVersion2, true},
      {"a local definition", version2Definition(kAllSettled, 1, bodyWith(ActionOpcode::kDefineLocal)),
       FunctionDefinitionReader::Form::kVersion2, true},
      {"a local declaration", version2Definition(kAllSettled, 1, bodyWith(ActionOpcode::kDeclareLocal)),
       FunctionDefinitionReader::Form::kVersion2, true},
      {"a nested function", version2Definition(kAllSettled, 1, Bytes{codeByte(ActionOpcode::kDefineFunction), 0, 0, 0}),
       FunctionDefinitionReader::Form::kVersion2, true},
      // The opcode's byte inside a push operand is data, not an opcode.
      {"an opcode byte inside an operand",
       version2Definition(kAllSettled, 1,
                          Bytes{codeByte(ActionOpcode::kPush), 2, 0, codeByte(PushItemType::kString),
                                codeByte(ActionOpcode::kDefineLocal), 0}),
       FunctionDefinitionReader::Form::kVersion2, false},
      // The end opcode stops the scan before what follows it.
      {"after the end opcode",
       version2Definition(kAllSettled, 1, Bytes{codeByte(ActionOpcode::kEnd), codeByte(ActionOpcode::kDefineLocal)}),
       FunctionDefinitionReader::Form::kVersion2, false},
      // An operand length that runs past the body ends the scan.
      {"an operand running out", version2Definition(kAllSettled, 1, Bytes{codeByte(ActionOpcode::kPush), 0xFF, 0xFF}),
       FunctionDefinitionReader::Form::kVersion2, false},
  };
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFunction* function = ScriptFunction::create(*player);
    ASSERT_NE(function, nullptr);
    // The root refers to the local variable function by address. Declared after it, the root is
    // destroyed first on each pass, and before the player is deleted.
    GcRoot root;
    root.setRange(&function, sizeof function);
    FunctionDefinitionReader reader;
    const Bytes& bytes = c.definition;
    // The read has to come first, since setDefinition takes the header length it finds.
    ASSERT_TRUE(reader.read(bytes.data(), static_cast<int32_t>(bytes.size()), c.form));
    ASSERT_TRUE(function->setDefinition(bytes.data(), static_cast<int32_t>(bytes.size()), reader.headerLength(), 0,
                                        nullptr, nullptr, 8, nullptr, c.form));
    EXPECT_EQ(function->needsLocalObject(), c.needs);
    // Both queries must give the same answer here, before any call has been made.
    EXPECT_EQ(function->mayHaveLocalObject(), c.needs);
  }
  delete player;
}

}  // namespace
