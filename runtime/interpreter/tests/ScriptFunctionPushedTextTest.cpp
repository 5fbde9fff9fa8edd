// The atoms a function keeps for the texts its body pushes: a push finds
// the atom of its own text under its own versions, whatever other texts
// share its entry, and the kept atom lives as long as the function.
#include <cstring>
#include <string>

#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/text/AtomTable.h"
#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;

// Texts of eleven characters pushed one per instruction lie 16 bytes apart,
// the entry count, so every one of them has the same entry. Each call
// traces them in order and the last pushed again, after the trace call
// pushed texts of its own.
TEST_F(InterpreterFixture, EachPushOfAFunctionGivesItsOwnTextOnEveryCall) {
  const char* texts[] = {"firstText01", "secondText2", "thirdText03", "fourthText4"};
  BytecodeAssembler body;
  for (const char* text : texts) body.pushString(text);
  for (int index = 0; index < 4; ++index) traceTop(body);
  body.pushString("fourthText4");
  traceTop(body);
  BytecodeAssembler code;
  code.defineFunction("f", {}, body);
  for (int call = 0; call < 3; ++call) code.callFunction("f", {}).op(Op::kPop);
  run(code);
  const std::string once = "fourthText4|thirdText03|secondText2|firstText01|fourthText4";
  EXPECT_EQ(traceText(), once + "|" + once + "|" + once);
}

class ScriptFunctionPushedTextTest : public testing::Test {
 protected:
  void SetUp() override {
    player = Player::create(8);
    ASSERT_NE(player, nullptr);
    function = ScriptFunction::create(*player);
    ASSERT_NE(function, nullptr);
    root.setRange(&function, sizeof function);
    // A definition of no parameters whose body is 64 bytes of zeros: the
    // places the cases use lie in the body.
    std::vector<uint8_t> definition = {0, 0, 64, 0};
    definition.resize(definition.size() + 64, 0);
    FunctionDefinitionReader reader;
    ASSERT_TRUE(reader.read(definition.data(), static_cast<int32_t>(definition.size()),
                            FunctionDefinitionReader::Form::kPlain));
    ASSERT_TRUE(function->setDefinition(definition.data(), static_cast<int32_t>(definition.size()),
                                        reader.headerLength(), 0, nullptr, nullptr, 8, nullptr,
                                        FunctionDefinitionReader::Form::kPlain));
    ASSERT_TRUE(function->makePushedTextSlots());
  }
  void TearDown() override {
    root.unregister();
    delete player;
  }
  const uint8_t* at(int32_t place) const { return function->definition() + place; }
  ScriptValue atom(const char* text) { return player->atoms().internBytes(text, 8); }

  Player* player = nullptr;
  ScriptFunction* function = nullptr;
  GcRoot root;
};

TEST_F(ScriptFunctionPushedTextTest, AKeptAtomAnswersOnlyItsPlaceAndVersions) {
  function->keepPushedText(at(8), 8, 8, atom("kept"));
  struct Case {
    const char* what;
    int32_t place;
    int movieVersion;
    int runningVersion;
    bool found;
  } cases[] = {
      {"its place and versions", 8, 8, 8, true},
      {"another movie version", 8, 7, 8, false},
      {"another running version", 8, 8, 7, false},
      {"the place after it", 9, 8, 8, false},
      {"a place sharing its entry", 8 + ScriptFunction::kPushedTextCount, 8, 8, false},
      {"the header's first byte", 0, 8, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScriptValue found = function->pushedTextAtom(at(c.place), c.movieVersion, c.runningVersion);
    EXPECT_EQ(found, c.found ? atom("kept") : ScriptValue::undefined());
  }
  // A text outside the copy, such as the buffer the definition was read from.
  const uint8_t elsewhere[16] = {};
  EXPECT_TRUE(function->pushedTextAtom(elsewhere + 8, 8, 8).isUndefined());
  // The same place kept under another version replaces the entry.
  function->keepPushedText(at(8), 7, 7, atom("other"));
  EXPECT_EQ(function->pushedTextAtom(at(8), 7, 7), atom("other"));
  EXPECT_TRUE(function->pushedTextAtom(at(8), 8, 8).isUndefined());
}

TEST_F(ScriptFunctionPushedTextTest, TextsSharingAnEntryNeverAnswerForEachOther) {
  // Three places with one entry: the second takes the next entry, the third
  // replaces one of them. Whatever each finds is its own atom.
  const int32_t places[] = {5, 5 + ScriptFunction::kPushedTextCount, 5 + 2 * ScriptFunction::kPushedTextCount};
  const char* names[] = {"one", "two", "three"};
  for (int index = 0; index < 3; ++index) function->keepPushedText(at(places[index]), 8, 8, atom(names[index]));
  int found = 0;
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(names[index]);
    const ScriptValue kept = function->pushedTextAtom(at(places[index]), 8, 8);
    if (kept.isUndefined()) continue;
    EXPECT_EQ(kept, atom(names[index]));
    ++found;
  }
  EXPECT_EQ(found, 2);
  EXPECT_EQ(function->pushedTextAtom(at(places[2]), 8, 8), atom("three"));
}

TEST_F(ScriptFunctionPushedTextTest, AKeptAtomOutlivesEveryOtherHolder) {
  // An atom only the function holds stays the table's atom of its text
  // through a collection.
  function->keepPushedText(at(12), 8, 8, atom("onlyHeldByTheFunction"));
  player->collector().collect();
  const ScriptValue kept = function->pushedTextAtom(at(12), 8, 8);
  ASSERT_TRUE(kept.isAtom());
  EXPECT_EQ(kept, atom("onlyHeldByTheFunction"));
  char* text = player->valueToCString(kept);
  EXPECT_STREQ(text, "onlyHeldByTheFunction");
  freeMemory(text);
}

}  // namespace
