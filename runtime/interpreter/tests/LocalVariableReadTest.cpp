// Reads by name of a function's parameters and defined locals: the frame's
// local object answers them only while it heads the scope chain, and only
// with the slot that the name holds now.
#include <gtest/gtest.h>

#include "tests/support/InterpreterTestSupport.h"

namespace {

using Item = BytecodeAssembler::Item;
using Label = BytecodeAssembler::Label;
using Op = ActionOpcode;
using Guard = InterpreterState::DisabledGuard;

// What the body of f(n) does before and between its reads of n.
enum class Body : uint8_t {
  kInsideWith,      // trace(n) inside with (o), then after the block
  kDeleted,         // delete n, then trace(n)
  kRedefinedLocal,  // var n = "local", then trace(n)
  kOtherCase,       // trace(N)
};

struct ReadCase {
  const char* what;
  Body body;
  int version;
  const char* trace;
};

// Functions g(n) defined one inside another, depth deep, each calling the
// next with its own n + 1 from 1; the innermost traces n.
struct NestingCase {
  const char* what;
  int depth;
  Guard guard;
  const char* trace;
};

class LocalVariableReadFixture : public InterpreterFixture {
 public:
  // The timeline's n and o (o holding an n of its own), then f(1).
  std::string runCase(const ReadCase& test) {
    traced.clear();
    ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
    if (object == nullptr) return "no object";
    (void)object->put(player->intern("n"), ScriptValue::smallInteger(5), 0);
    (void)target->put(player->intern("o"), objectValue(object), 0);
    (void)target->put(player->intern("n"), ScriptValue::smallInteger(7), 0);
    BytecodeAssembler body;
    switch (test.body) {
      case Body::kInsideWith: {
        const Label blockEnd = body.newLabel();
        body.pushString("o").op(Op::kGetVariable).with(blockEnd);
        traceVariable(body, "n");
        body.bind(blockEnd);
        traceVariable(body, "n");
        break;
      }
      case Body::kDeleted:
        body.pushString("n").op(Op::kDeleteVariable).op(Op::kPop);
        traceVariable(body, "n");
        break;
      case Body::kRedefinedLocal:
        body.pushString("n").pushString("local").op(Op::kDefineLocal);
        traceVariable(body, "n");
        break;
      case Body::kOtherCase:
        traceVariable(body, "N");
        break;
    }
    BytecodeAssembler code;
    code.defineFunction("f", {"n"}, body);
    code.callFunction("f", {Item::integer(1)}).op(Op::kPop);
    run(code, test.version);
    return traceText();
  }

  BytecodeAssembler nestedBody(int level, int depth) {
    BytecodeAssembler body;
    if (level == depth) {
      traceVariable(body, "n");
      return body;
    }
    body.defineFunction("g", {"n"}, nestedBody(level + 1, depth));
    body.callFunction("g", {Item::integer(level + 1)}).op(Op::kPop);
    return body;
  }

  std::string runNesting(const NestingCase& test) {
    traced.clear();
    BytecodeAssembler code;
    code.defineFunction("g", {"n"}, nestedBody(1, test.depth));
    code.callFunction("g", {Item::integer(1)}).op(Op::kPop);
    state->disabledGuard = test.guard;
    run(code);
    state->disabledGuard = Guard::kNone;
    return traceText();
  }
};

// A with block in front of the local object is the first entry of the
// lookup, so its own n answers inside the block. A deleted parameter
// leaves the read to the timeline; a local defined over the parameter
// replaces its value; below version 7 a name in another case still finds
// the parameter, from 7 it finds nothing.
TEST_F(LocalVariableReadFixture, ParameterReadsFollowTheLocalObjectsSlots) {
  const ReadCase cases[] = {
      {"inside a with block", Body::kInsideWith, 8, "5|1"},
      {"inside a with block, version 6", Body::kInsideWith, 6, "5|1"},
      {"deleted parameter", Body::kDeleted, 8, "7"},
      {"deleted parameter, version 6", Body::kDeleted, 6, "7"},
      {"local defined over the parameter", Body::kRedefinedLocal, 8, "local"},
      {"another case, version 6", Body::kOtherCase, 6, "1"},
      {"another case, version 8", Body::kOtherCase, 8, "undefined"},
  };
  for (const ReadCase& test : cases) EXPECT_EQ(runCase(test), test.trace) << test.what;
}

// The timeline's chain holds its local object, the target and the global
// object; each level of nesting puts its local object in front, until the
// chain holds its 16 links at the 13th level. The 14th level's local
// object has no link then, so its lookups start at the 13th level's: its
// own n is never read. With the chain-head test off the read takes the
// frame's local object anyway.
TEST_F(LocalVariableReadFixture, ALocalObjectLeftOffAFullChainIsNotRead) {
  const NestingCase cases[] = {
      {"room for the last link", 13, Guard::kNone, "13"},
      {"chain full", 14, Guard::kNone, "13"},
      {"chain full, chain head unchecked", 14, Guard::kLocalSlotChainHead, "14"},
  };
  for (const NestingCase& test : cases) EXPECT_EQ(runNesting(test), test.trace) << test.what;
}

}  // namespace
