// The main of every benchmark program: fixes the engine revision from
// ENGINE_REVISION (base or later) before anything is allocated, then runs
// the benchmarks. ENGINE_REVISION=later measures the later revision.
#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "runtime/memory/Revision.h"

int main(int argc, char** argv) {
  EngineRevision revision = EngineRevision::kBase;
  const char* requested = std::getenv("ENGINE_REVISION");
  if (requested != nullptr && (!parseEngineRevision(requested, &revision) || !setEngineRevision(revision))) {
    std::fprintf(stderr, "ENGINE_REVISION must be 'base' or 'later'\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
