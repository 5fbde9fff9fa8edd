// The action interpreter against Lua 5.4 as a peer: recursive calls, a
// register loop and member reads by name.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <vector>

#include "player/Player.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/objects/ScriptObject.h"
// The bytecode assembler lives with the test builders; the benchmarks are
// not linked with them, so its one source is compiled in here.
#include "tests/support/BytecodeAssembler.cpp"

namespace {

using Item = BytecodeAssembler::Item;
using Label = BytecodeAssembler::Label;
using Op = ActionOpcode;

// ---------------------------------------------------------------------------
// The engine side
// ---------------------------------------------------------------------------

class Engine {
 public:
  // The root covers m_held before the target object is allocated, and assigning the target to
  // m_held then keeps it reachable for the collector between runs. The root works on the address
  // of m_held, so an Engine has to stay where it was built and must not be copied. The time limit
  // is off because one run of these programs can be long.
  Engine() {
    m_player = Player::create(8);
    m_state = InterpreterState::create(*m_player);
    m_state->noTimeLimit = true;
    m_root.setRange(&m_held, sizeof m_held);
    m_target = m_player->newScriptObject(ScriptObject::kMinimumCapacity);
    m_held.assignObject(m_target);
  }
  // Teardown runs against the order of construction: the held value and its root let go while the
  // player still exists, and the state goes before the player it was created on.
  ~Engine() {
    m_held.clear();
    m_root.unregister();
    delete m_state;
    delete m_player;
  }
  // Queues the bytecode as one record and runs the interpreter on the state, which finds the
  // record through the queue. Each call uses the same target object, so a later pass defines fib
  // again and overwrites result.
  void run(const std::vector<uint8_t>& code) {
    auto* record = new (m_player->collector()) ActionRecord();
    record->setCode(code.data(), static_cast<int32_t>(code.size()), -1);
    record->setTargetObject(m_target);
    (void)m_state->queue(StageQueue::kNormal).append(record);
    ActionInterpreter::run(*m_state, NestedRun::kRefused);
  }
  // A missing variable reads as -1. The expected results here are all positive, so a program that
  // never set its result cannot pass the check.
  double variable(const char* name) {
    PropertySlot* slot = m_target->findPropertyByCString(name);
    return slot != nullptr ? m_player->toNumber(slot->value()) : -1;
  }

 private:
  Player* m_player = nullptr;
  InterpreterState* m_state = nullptr;
  ScriptObject* m_target = nullptr;
  ScriptValue m_held;
  GcRoot m_root;
};

// Assembles fib and one call to it. Both forms share the same body; they differ only in how the
// argument is fetched, which sets the cost of variable lookup against that of a register.
std::vector<uint8_t> fibProgram(bool registers, int n) {
  BytecodeAssembler body;
  const Label recurse = body.newLabel();
  const Item argument = registers ? Item::reg(1) : Item::string("n");
  // A register item pushes the value itself. In the other form the name "n" is pushed and
  // kGetVariable replaces it with the value.
  auto pushArgument = [&]() {
    body.push({argument});
    if (!registers) body.op(Op::kGetVariable);
  };
  pushArgument();
  // The branch is taken when n < 2 is false. For n = 1 the comparison is true, kNot makes it
  // false, and the code falls through to return 1; for n = 2 it jumps to recurse.
  body.pushInteger(2).op(Op::kLess2).op(Op::kNot).branchIfTrue(recurse);
  pushArgument();
  body.op(Op::kReturn).bind(recurse);
  pushArgument();
  // A call expects its arguments lowest, then their count, then the function name on top. The
  // result of fib(n - 1) stays on the stack beneath the second call until kAdd2 takes both.
  body.pushInteger(1).op(Op::kSubtract).push({Item::integer(1), Item::string("fib")}).op(Op::kCallFunction);
  pushArgument();
  body.pushInteger(2).op(Op::kSubtract).push({Item::integer(1), Item::string("fib")}).op(Op::kCallFunction);
  body.op(Op::kAdd2).op(Op::kReturn);
  BytecodeAssembler code;
  if (registers) {
    // Two registers are enough: the argument arrives in register 1, the one pushArgument reads.
    code.defineFunction2("fib", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "n"}}, body);
  } else {
    code.defineFunction("fib", {"n"}, body);
  }
  // The name "result" goes on the stack before the call, so that it lies under the returned value
  // when kSetVariable takes the pair.
  code.pushString("result").callFunction("fib", {Item::integer(n)}).op(Op::kSetVariable);
  return code.finish();
}

// r0 = 0; r1 = 0; while (r0 != count) { r1 = r1 + r0; r0 = r0 + 1 } result = r1
std::vector<uint8_t> loopProgram(int count) {
  BytecodeAssembler code;
  const Label top = code.newLabel();
  const Label done = code.newLabel();
  // storeRegister leaves the value on the stack, so a kPop follows each store. Without it the
  // stack would grow by one value at each store in the loop.
  code.pushInteger(0).storeRegister(0).op(Op::kPop).pushInteger(0).storeRegister(1).op(Op::kPop);
  // The loop ends on equality alone, so count must not be negative: r0 climbs from 0 and would not
  // meet it. A count of 0 gives 0, and a count of 3 adds 0, 1 and 2 to give 3.
  code.bind(top).push({Item::reg(0), Item::integer(count)}).op(Op::kEquals2).branchIfTrue(done);
  code.push({Item::reg(1), Item::reg(0)}).op(Op::kAdd2).storeRegister(1).op(Op::kPop);
  code.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(top);
  code.bind(done).pushString("result").pushRegister(1).op(Op::kSetVariable);
  return code.finish();
}

// r2 = {x: 3, y: 2, z: 1}; r0 = 0; r1 = 0;
// while (r0 != count) { r1 = r1 + r2.x; r0 = r0 + 1 } result = r1
std::vector<uint8_t> memberReadProgram(int count) {
  BytecodeAssembler code;
  const Label top = code.newLabel();
  const Label done = code.newLabel();
  // The object's name and value pairs come first and the number of pairs, 3, last, because
  // kInitObject reads the count from the top to know how many pairs to take.
  code.push({Item::string("x"), Item::integer(3), Item::string("y"), Item::integer(2), Item::string("z"),
             Item::integer(1), Item::integer(3)});
  code.op(Op::kInitObject).storeRegister(2).op(Op::kPop);
  code.pushInteger(0).storeRegister(0).op(Op::kPop).pushInteger(0).storeRegister(1).op(Op::kPop);
  code.bind(top).push({Item::reg(0), Item::integer(count)}).op(Op::kEquals2).branchIfTrue(done);
  // r1 is pushed first and waits below while kGetMember turns r2 and "x" into 3; kAdd2 then adds
  // the two. Each pass adds 3, so a count of 2 ends with 6.
  code.push({Item::reg(1), Item::reg(2), Item::string("x")}).op(Op::kGetMember).op(Op::kAdd2);
  code.storeRegister(1).op(Op::kPop);
  code.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(top);
  code.bind(done).pushString("result").pushRegister(1).op(Op::kSetVariable);
  return code.finish();
}

// fib(25) makes 242,785 calls in all, counting the outer one. The Lua programs below repeat this
// argument and both loop counts as literals, so a change here has to be made there too.
constexpr int kFibArgument = 25;
constexpr double kFibResult = 75025;
constexpr int kLoopCount = 10000000;
// The sum of 0 .. kLoopCount - 1, exact in a double.
constexpr double kLoopResult = static_cast<double>(kLoopCount) * (kLoopCount - 1) / 2;
constexpr int kMemberReadCount = 1000000;
constexpr double kMemberReadResult = 3.0 * kMemberReadCount;

void BM_EngineFibonacciVariables(benchmark::State& state) {
  Engine engine;
  const std::vector<uint8_t> code = fibProgram(false, kFibArgument);
  for (auto _ : state) engine.run(code);
  // Checked after the timed loop, so the lookup costs no measured time. It sees the value left by
  // the last pass. Comparing doubles for equality works because the result is a whole number that
  // a double holds exactly.
  if (engine.variable("result") != kFibResult) state.SkipWithError("wrong result");
}
BENCHMARK(BM_EngineFibonacciVariables)->Unit(benchmark::kMillisecond);

void BM_EngineFibonacciRegisters(benchmark::State& state) {
  Engine engine;
  const std::vector<uint8_t> code = fibProgram(true, kFibArgument);
  for (auto _ : state) engine.run(code);
  if (engine.variable("result") != kFibResult) state.SkipWithError("wrong result");
}
BENCHMARK(BM_EngineFibonacciRegisters)->Unit(benchmark::kMillisecond);

void BM_EngineRegisterLoop(benchmark::State& state) {
  Engine engine;
  const std::vector<uint8_t> code = loopProgram(kLoopCount);
  for (auto _ : state) engine.run(code);
  if (engine.variable("result") != kLoopResult) state.SkipWithError("wrong result");
  // Counts loop passes rather than program runs, so the reported rate is passes of the bytecode
  // loop per second.
  state.SetItemsProcessed(state.iterations() * kLoopCount);
}
BENCHMARK(BM_EngineRegisterLoop)->Unit(benchmark::kMillisecond);

void BM_EngineMemberRead(benchmark::State& state) {
  Engine engine;
  const std::vector<uint8_t> code = memberReadProgram(kMemberReadCount);
  for (auto _ : state) engine.run(code);
  if (engine.variable("result") != kMemberReadResult) state.SkipWithError("wrong result");
  state.SetItemsProcessed(state.iterations() * kMemberReadCount);
}
BENCHMARK(BM_EngineMemberRead)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The peer: Lua 5.4, loaded at run time so that the benchmark builds
// without it and reports it missing instead.
// ---------------------------------------------------------------------------

struct Lua {
  using State = void;
  // These pointers stand in for the Lua headers, so their signatures must match the library's C
  // interface exactly; the casts from dlsym check nothing.
  State* (*newState)() = nullptr;
  void (*openLibraries)(State*) = nullptr;
  int (*loadString)(State*, const char*) = nullptr;
  int (*protectedCall)(State*, int, int, int, intptr_t, void*) = nullptr;
  void (*close)(State*) = nullptr;
  void (*setTop)(State*, int) = nullptr;
  bool loaded = false;

  // The library is opened and its symbols looked up once, on the first call. It is never closed,
  // since the pointers kept here lead into it.
  static Lua& instance() {
    static Lua lua = [] {
      Lua result;
      void* library = dlopen("liblua5.4.so.0", RTLD_NOW);
      if (library == nullptr) return result;
      result.newState = reinterpret_cast<State* (*)()>(dlsym(library, "luaL_newstate"));
      result.openLibraries = reinterpret_cast<void (*)(State*)>(dlsym(library, "luaL_openlibs"));
      result.loadString = reinterpret_cast<int (*)(State*, const char*)>(dlsym(library, "luaL_loadstring"));
      // lua_pcall is a macro in Lua 5.4, so there is no such symbol to look up. The function
      // behind it takes two more arguments, a continuation context and a continuation, passed as 0
      // and null.
      result.protectedCall =
          reinterpret_cast<int (*)(State*, int, int, int, intptr_t, void*)>(dlsym(library, "lua_pcallk"));
      result.close = reinterpret_cast<void (*)(State*)>(dlsym(library, "lua_close"));
      result.setTop = reinterpret_cast<void (*)(State*, int)>(dlsym(library, "lua_settop"));
      // One absent symbol is enough to leave loaded false, so callers need to test only this flag
      // before using the pointers.
      result.loaded = result.newState && result.openLibraries && result.loadString && result.protectedCall &&
                      result.close && result.setTop;
      return result;
    }();
    return lua;
  }
};

// Compiles and runs the program text in each pass, so the Lua times include compiling the source,
// while the engine starts from assembled bytecode. All passes share one Lua state, and globals
// such as fib and result are simply set again.
void runLua(benchmark::State& state, const char* program) {
  Lua& lua = Lua::instance();
  if (!lua.loaded) {
    state.SkipWithError("liblua5.4 is not installed");
    return;
  }
  Lua::State* interpreter = lua.newState();
  lua.openLibraries(interpreter);
  for (auto _ : state) {
    // Both calls return 0 on success. A failed assert in the program makes the protected call
    // return an error, so a wrong result ends the benchmark here.
    if (lua.loadString(interpreter, program) != 0 || lua.protectedCall(interpreter, 0, 0, 0, 0, nullptr) != 0) {
      state.SkipWithError("the Lua program failed");
      // SkipWithError does not leave a range-based loop by itself. Breaking, rather than
      // returning, still reaches the close below.
      break;
    }
    lua.setTop(interpreter, 0);
  }
  lua.close(interpreter);
}

// The engine finds fib by name at every call, so the Lua function is a
// global too, not a local upvalue.
void BM_LuaFibonacci(benchmark::State& state) {
  runLua(state,
         "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
         "result = fib(25) assert(result == 75025)");
}
BENCHMARK(BM_LuaFibonacci)->Unit(benchmark::kMillisecond);

void BM_LuaLoop(benchmark::State& state) {
  // s and i are locals, which Lua keeps in registers, to match r0 and r1 of loopProgram. Only the
  // final result is stored in a global.
  runLua(state,
         "local s, i = 0, 0 while i ~= 10000000 do s = s + i i = i + 1 end result = s\n"
         "assert(result == 49999995000000)");
  state.SetItemsProcessed(state.iterations() * kLoopCount);
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

void BM_LuaMemberRead(benchmark::State& state) {
  runLua(state,
         "local o = {x = 3, y = 2, z = 1} local s, i = 0, 0\n"
         "while i ~= 1000000 do s = s + o.x i = i + 1 end result = s assert(result == 3000000)");
  state.SetItemsProcessed(state.iterations() * kMemberReadCount);
}
BENCHMARK(BM_LuaMemberRead)->Unit(benchmark::kMillisecond);

}  // namespace

