// One of the interpreter benchmarks' programs run once in a process of its
// own, for the whole-process timing against command-line interpreters
// (bench/scripts/whole-process): interpreter_program fib|loop|members.
// Prints the result; exits 1 when it is not the expected one.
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
  std::vector<uint8_t> code;
  double expected = 0;
  if (std::strcmp(which, "fib") == 0) {
    code = fibProgram(false, kFibArgument);
    expected = kFibResult;
  } else if (std::strcmp(which, "loop") == 0) {
    code = loopProgram(kLoopCount);
    expected = kLoopResult;
  } else if (std::strcmp(which, "members") == 0) {
    code = memberReadProgram(kMemberReadCount);
    expected = kMemberReadResult;
  } else {
    std::fprintf(stderr, "usage: %s fib|loop|members\n", argv[0]);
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
