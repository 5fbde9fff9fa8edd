// The main of every test program: fixes the engine revision, then runs the tests.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "runtime/memory/Collector.h"
#include "runtime/memory/Revision.h"

int main(int argc, char** argv) {
  // The revision must be chosen before the engine allocates anything, so this
  // runs before GoogleTest creates any fixture.
  EngineRevision revision = EngineRevision::kBase;
  const char* requested = std::getenv("ENGINE_REVISION");
  if (requested != nullptr && !parseEngineRevision(requested, &revision)) {
    std::fprintf(stderr, "ENGINE_REVISION must be 'base' or 'later', not '%s'\n", requested);
    return 2;
  }
  if (!setEngineRevision(revision)) {
    std::fprintf(stderr, "the engine revision was fixed before the test main ran\n");
    return 2;
  }
  // Every collector of a test collects at each of its safe points, so an
  // object that is held neither by a root nor by a counted reference is
  // found at once. ENGINE_GC_TORTURE=0 turns this off, for a test run that
  // wants the collector's ordinary pacing.
  const char* torture = std::getenv("ENGINE_GC_TORTURE");
  const bool tortureOff = torture != nullptr && torture[0] == '0';
  Collector::setDefaultTortureMode(tortureOff ? TortureMode::kOff : TortureMode::kOn);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
