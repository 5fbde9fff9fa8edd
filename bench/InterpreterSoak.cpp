// A soak of the interpreter: the fuzz target's inputs (its corpus and
// seeds), changed copies of them and generated loop programs, run in turn
// for a given time, with the process's resident size and the engine's
// memory in use printed once a minute. Run by hand:
//   bench_InterpreterSoak SECONDS DIRECTORY...
// Exits 1 when the resident size of the last minute is more than a tenth
// above the largest of the first third of the soak (the warm-up, in which
// the caches and the arena's first pages fill): memory that grows with the
// inputs run.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/InterpreterPrograms.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"
#include "tests/support/BytecodeAssembler.cpp"
// The fuzz target's entry point: every input runs as the fuzzer runs it.
#include "player/fuzz/InterpreterFuzz.cpp"

namespace {

using namespace interpreter_programs;

std::vector<std::vector<uint8_t>> readInputs(const std::vector<std::string>& directories) {
  std::vector<std::vector<uint8_t>> inputs;
  for (const std::string& directory : directories) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) continue;
    while (dirent* entry = readdir(listing)) {
      if (entry->d_name[0] == '.') continue;
      const std::string path = directory + "/" + entry->d_name;
      FILE* file = std::fopen(path.c_str(), "rb");
      if (file == nullptr) continue;
      std::vector<uint8_t> bytes;
      uint8_t buffer[4096];
      size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
      std::fclose(file);
      if (!bytes.empty() && bytes.size() <= 65536) inputs.push_back(std::move(bytes));
    }
    closedir(listing);
  }
  return inputs;
}

// xorshift64: the changed copies are the same in every soak.
uint64_t nextRandom(uint64_t* state) {
  uint64_t x = *state;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  *state = x;
  return x;
}

// A copy of input with a few bytes changed, cut or repeated.
std::vector<uint8_t> changedCopy(const std::vector<uint8_t>& input, uint64_t* random) {
  std::vector<uint8_t> copy = input;
  const int changes = 1 + static_cast<int>(nextRandom(random) % 4);
  for (int change = 0; change < changes && !copy.empty(); ++change) {
    const size_t at = nextRandom(random) % copy.size();
    switch (nextRandom(random) % 3) {
      case 0: copy[at] = static_cast<uint8_t>(nextRandom(random)); break;
      case 1: copy.resize(std::max<size_t>(1, at)); break;
      default:
        if (copy.size() < 32768) copy.insert(copy.end(), copy.begin() + static_cast<ptrdiff_t>(at), copy.end());
        break;
    }
  }
  return copy;
}

long residentKilobytes() {
  long pages = 0;
  long resident = 0;
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return -1;
  if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(file);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  EngineRevision revision = EngineRevision::kBase;
  const char* requested = std::getenv("ENGINE_REVISION");
  if (requested != nullptr && (!parseEngineRevision(requested, &revision) || !setEngineRevision(revision))) {
    std::fprintf(stderr, "ENGINE_REVISION must be 'base' or 'later'\n");
    return 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS DIRECTORY...\n", argv[0]);
    return 2;
  }
  const long seconds = std::strtol(argv[1], nullptr, 10);
  const std::vector<std::vector<uint8_t>> inputs = readInputs(std::vector<std::string>(argv + 2, argv + argc));
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs in the directories given\n");
    return 2;
  }
  // Generated programs: the benchmarks' loops, short, run in an engine of
  // their own like the fuzz inputs.
  const std::vector<std::vector<uint8_t>> programs = {fibProgram(false, 12), fibProgram(true, 12), loopProgram(20000),
                                                      memberReadProgram(20000)};
  std::printf("%8s %10s %12s %14s %12s\n", "minute", "inputs", "resident_KB", "engine_bytes", "programs_ok");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  uint64_t random = 0x9E3779B97F4A7C15u;
  size_t runs = 0;
  size_t programsOk = 0;
  std::vector<long> residentByMinute;
  for (long minute = 1;; ++minute) {
    const Clock::time_point minuteEnd = start + std::chrono::seconds(std::min(minute * 60, seconds));
    while (Clock::now() < minuteEnd) {
      const std::vector<uint8_t>& input = inputs[runs % inputs.size()];
      if (runs % 2 == 0) {
        (void)LLVMFuzzerTestOneInput(input.data(), input.size());
      } else {
        const std::vector<uint8_t> copy = changedCopy(input, &random);
        (void)LLVMFuzzerTestOneInput(copy.data(), copy.size());
      }
      if (runs % 64 == 0) {
        Engine engine;
        const std::vector<uint8_t>& program = programs[(runs / 64) % programs.size()];
        engine.run(program);
        if (engine.variable("result") >= 0) programsOk += 1;
      }
      runs += 1;
    }
    const long resident = residentKilobytes();
    residentByMinute.push_back(resident);
    std::printf("%8ld %10zu %12ld %14zu %12zu\n", minute, runs, resident, memoryUsage().bytes, programsOk);
    std::fflush(stdout);
    if (minute * 60 >= seconds) break;
  }
  const size_t warmUpMinutes = std::max<size_t>(1, residentByMinute.size() / 3);
  const long warmUp = *std::max_element(residentByMinute.begin(), residentByMinute.begin() + warmUpMinutes);
  const long last = residentByMinute.back();
  std::printf("resident after the warm-up (%zu min) %ld KB, last minute %ld KB\n", warmUpMinutes, warmUp, last);
  return last > warmUp + warmUp / 10 ? 1 : 0;
}
