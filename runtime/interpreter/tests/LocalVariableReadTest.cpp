// Reads by name of a function's parameters and defined locals: the frame's
// local object answers them only while it heads the scope chain, and only
// with the slot that the name holds now.
#include <gtest/gtest.h>

#include "runtime/interpreter/ScriptFunction.h"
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
// next with its own n + 1 from 1; the innermost traces n twice.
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
      // The second read runs after the first trace returns, on the body's
      // kept entries.
      traceVariable(body, "n");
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
      {"room for the last link", 13, Guard::kNone, "13|13"},
      {"chain full", 14, Guard::kNone, "13|13"},
      {"chain full, chain head unchecked", 14, Guard::kLocalSlotChainHead, "14|14"},
  };
  for (const NestingCase& test : cases) EXPECT_EQ(runNesting(test), test.trace) << test.what;
}

// A function whose body traces "start", then reads its parameter n by
// name in every fused form of a push and a read (alone, then added to,
// summed into a register, compared), twice: the first pass reads the
// parameter; between the passes the body deletes n and defines a local a
// of 50, so that the second pass finds n on the timeline (7). From the
// first call's return from the trace on, the body runs on its kept
// entries, which the first pass decodes while the parameter holds the
// local object's first slot; the deleted parameter leaves that slot
// empty. With the slot's key unchecked the second pass reads the empty
// slot's undefined where the name is read alone (the other forms take
// numbers only, and run their instructions one by one).
struct KeptReadCase {
  const char* what;
  Guard guard;
  const char* secondPass;
};

TEST_F(InterpreterFixture, KeptReadsOfAParameterFollowTheNameToItsSlot) {
  BytecodeAssembler body;
  const Label top = body.newLabel();
  const Label greater = body.newLabel();
  const Label done = body.newLabel();
  body.pushString("start");
  traceTop(body);
  body.push({Item::boolean(true)}).storeRegister(1).op(Op::kPop);
  body.bind(top);
  traceVariable(body, "n");
  body.pushString("n").op(Op::kGetVariable).pushInteger(1).op(Op::kAdd2);
  traceTop(body);
  body.pushString("n").op(Op::kGetVariable).pushInteger(10).op(Op::kAdd2).storeRegister(2).op(Op::kPop);
  body.pushRegister(2);
  traceTop(body);
  body.pushString("n").op(Op::kGetVariable).pushInteger(20).op(Op::kLess2).op(Op::kNot).branchIfTrue(greater);
  body.pushString("below 20");
  traceTop(body);
  body.bind(greater);
  body.pushRegister(1).op(Op::kNot).branchIfTrue(done);
  body.push({Item::boolean(false)}).storeRegister(1).op(Op::kPop);
  body.pushString("n").op(Op::kDeleteVariable).op(Op::kPop);
  body.pushString("a").pushInteger(50).op(Op::kDefineLocal);
  body.jump(top);
  body.bind(done);
  BytecodeAssembler code;
  code.defineFunction2("f", 3, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{0, "n"}}, body);
  constexpr int kCalls = 3;
  for (int call = 0; call < kCalls; ++call) code.callFunction("f", {Item::integer(1)}).op(Op::kPop);
  const KeptReadCase cases[] = {
      {"slot key checked", Guard::kNone, "7|8|17|below 20"},
      {"slot key unchecked", Guard::kLocalSlotPositionKey, "undefined|8|17|below 20"},
  };
  for (const KeptReadCase& test : cases) {
    traced.clear();
    (void)target->put(player->intern("n"), ScriptValue::smallInteger(7), 0);
    state->disabledGuard = test.guard;
    run(code);
    state->disabledGuard = Guard::kNone;
    std::string expected;
    for (int call = 0; call < kCalls; ++call) {
      expected += std::string(call == 0 ? "" : "|") + "start|1|2|11|below 20|" + test.secondPass;
    }
    EXPECT_EQ(traceText(), expected) << test.what;
  }
}

}  // namespace
