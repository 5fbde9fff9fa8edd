// One of the interpreter benchmarks' programs run once in a process of its
// own, for the whole-process timing against command-line interpreters
// (bench/scripts/whole-process): bench_InterpreterProgram
// fib|fib-registers|loop|members [passes]. Prints the result; exits 1 when it is not the expected one. A
// smaller pass count for the loops suits instruction-counting profilers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/support/InterpreterPrograms.h"
#include "runtime/memory/Revision.h"
#include "tests/support/BytecodeAssembler.cpp"

using namespace interpreter_programs;

int main(int argc, char** argv) {
  EngineRevision revision = EngineRevision::kBase;
  const char* requested = std::getenv("ENGINE_REVISION");
  if (requested != nullptr && (!parseEngineRevision(requested, &revision) || !setEngineRevision(revision))) {
    std::fprintf(stderr, "ENGINE_REVISION must be 'base' or 'later'\n");
    return 2;
  }
  const char* which = argc > 1 ? argv[1] : "";
  const long passes = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
  const int loopPasses = passes > 0 && passes <= kLoopCount ? static_cast<int>(passes) : kLoopCount;
  std::vector<uint8_t> code;
  double expected = 0;
  if (std::strcmp(which, "fib") == 0) {
    code = fibProgram(false, kFibArgument);
    expected = kFibResult;
  } else if (std::strcmp(which, "fib-registers") == 0) {
    code = fibProgram(true, kFibArgument);
    expected = kFibResult;
  } else if (std::strcmp(which, "loop") == 0) {
    code = loopProgram(loopPasses);
    expected = static_cast<double>(loopPasses) * (loopPasses - 1) / 2;
  } else if (std::strcmp(which, "members") == 0) {
    code = memberReadProgram(loopPasses);
    expected = 3.0 * loopPasses;
  } else {
    std::fprintf(stderr, "usage: %s fib|fib-registers|loop|members [passes]\n", argv[0]);
    return 2;
  }
  double result = 0;
  {
    Engine engine;
    engine.run(code);
    result = engine.variable("result");
  }
  std::printf("%.17g\n", result);
  return result == expected ? 0 : 1;
}
