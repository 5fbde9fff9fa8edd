// The action interpreter against Lua 5.4 as a peer: recursive calls, a
// register loop and member reads by name, with the collected heap that the
// loop's number cells take at their peak beside the Lua state's.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/support/InterpreterPrograms.h"
// The bytecode assembler lives with the test builders; the benchmarks are
// not linked with them, so its one source is compiled in here.
#include "tests/support/BytecodeAssembler.cpp"

namespace {

using namespace interpreter_programs;

void BM_EngineFibonacciVariables(benchmark::State& state) {
  Engine engine;
  const std::vector<uint8_t> code = fibProgram(false, kFibArgument);
  for (auto _ : state) engine.run(code);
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

// The sum outgrows the small integers after 2^15 passes, so from there on
// every pass makes a number cell; peak_heap_bytes is the most collected
// memory held at once while the loop ran.
void BM_EngineRegisterLoop(benchmark::State& state) {
  Engine engine;
  const std::vector<uint8_t> code = loopProgram(kLoopCount);
  engine.resetPeakHeap();
  for (auto _ : state) engine.run(code);
  if (engine.variable("result") != kLoopResult) state.SkipWithError("wrong result");
  state.SetItemsProcessed(state.iterations() * kLoopCount);
  state.counters["peak_heap_bytes"] = engine.peakHeapBytes();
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
// without it and reports it missing instead. Its state allocates through a
// counting allocator, which gives the peak bytes the state held.
// ---------------------------------------------------------------------------

struct LuaMemory {
  size_t bytes = 0;
  size_t peak = 0;
  static void* allocate(void* context, void* block, size_t oldSize, size_t newSize) {
    auto* memory = static_cast<LuaMemory*>(context);
    // Lua passes the type of a new object in oldSize when block is null.
    if (block == nullptr) oldSize = 0;
    if (newSize == 0) {
      std::free(block);
      memory->bytes -= oldSize;
      return nullptr;
    }
    void* moved = std::realloc(block, newSize);
    if (moved == nullptr) return nullptr;
    memory->bytes = memory->bytes - oldSize + newSize;
    if (memory->bytes > memory->peak) memory->peak = memory->bytes;
    return moved;
  }
};

struct Lua {
  using State = void;
  using Allocator = void* (*)(void*, void*, size_t, size_t);
  State* (*newState)(Allocator, void*) = nullptr;
  void (*openLibraries)(State*) = nullptr;
  int (*loadString)(State*, const char*) = nullptr;
  int (*protectedCall)(State*, int, int, int, intptr_t, void*) = nullptr;
  void (*close)(State*) = nullptr;
  void (*setTop)(State*, int) = nullptr;
  bool loaded = false;

  static Lua& instance() {
    static Lua lua = [] {
      Lua result;
      void* library = dlopen("liblua5.4.so.0", RTLD_NOW);
      if (library == nullptr) return result;
      result.newState = reinterpret_cast<State* (*)(Allocator, void*)>(dlsym(library, "lua_newstate"));
      result.openLibraries = reinterpret_cast<void (*)(State*)>(dlsym(library, "luaL_openlibs"));
      result.loadString = reinterpret_cast<int (*)(State*, const char*)>(dlsym(library, "luaL_loadstring"));
      result.protectedCall =
          reinterpret_cast<int (*)(State*, int, int, int, intptr_t, void*)>(dlsym(library, "lua_pcallk"));
      result.close = reinterpret_cast<void (*)(State*)>(dlsym(library, "lua_close"));
      result.setTop = reinterpret_cast<void (*)(State*, int)>(dlsym(library, "lua_settop"));
      result.loaded = result.newState && result.openLibraries && result.loadString && result.protectedCall &&
                      result.close && result.setTop;
      return result;
    }();
    return lua;
  }
};

// Runs the program once per iteration; the program asserts its own result.
// peak_heap_bytes counts from the state's creation (the Lua state and its
// libraries take about 20 KB of it).
void runLua(benchmark::State& state, const char* program) {
  Lua& lua = Lua::instance();
  if (!lua.loaded) {
    state.SkipWithError("liblua5.4 is not installed (bench/scripts/install-peers)");
    return;
  }
  LuaMemory memory;
  Lua::State* interpreter = lua.newState(&LuaMemory::allocate, &memory);
  lua.openLibraries(interpreter);
  for (auto _ : state) {
    if (lua.loadString(interpreter, program) != 0 || lua.protectedCall(interpreter, 0, 0, 0, 0, nullptr) != 0) {
      state.SkipWithError("the Lua program failed");
      break;
    }
    lua.setTop(interpreter, 0);
  }
  lua.close(interpreter);
  state.counters["peak_heap_bytes"] = static_cast<double>(memory.peak);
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
  runLua(state,
         "local s, i = 0, 0 while i ~= 10000000 do s = s + i i = i + 1 end result = s\n"
         "assert(result == 49999995000000)");
  state.SetItemsProcessed(state.iterations() * kLoopCount);
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

void BM_LuaMemberRead(benchmark::State& state) {
  runLua(state,
         "local o = {x = 3, y = 2, z = 1} local s, i = 0, 0\n"
         "while i ~= 10000000 do s = s + o.x i = i + 1 end result = s assert(result == 30000000)");
  state.SetItemsProcessed(state.iterations() * kMemberReadCount);
}
BENCHMARK(BM_LuaMemberRead)->Unit(benchmark::kMillisecond);

}  // namespace
