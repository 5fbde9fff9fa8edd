// A soak of the interpreter, run by hand: every file of the fuzz target's
// corpus through the fuzz target's entry point, pass after pass, with
// generated programs run between them, for a given time. After each pass
// it prints the process's resident size and peak, the engine allocator's
// live blocks and bytes and the inputs run; at the end a summary.
//   bench_InterpreterSoak SECONDS CORPUS_DIRECTORY...
// Exits 1 when a generated program gave a wrong result, or when the
// resident size or the live bytes of the last pass are more than a tenth
// above the largest after the warm-up passes: memory that grows with the
// inputs run.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/GeneratedScripts.h"
#include "bench/support/InterpreterPrograms.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"
#include "tests/support/BytecodeAssembler.cpp"
// The fuzz target's entry point: every input runs as the fuzzer runs it.
#include "player/fuzz/InterpreterFuzz.cpp"

namespace {

// One generated program after this many corpus inputs.
constexpr size_t kInputsPerScript = 16;
// Passes left out of the minimum and maximum: caches and the arena's first
// pages fill during them.
constexpr size_t kWarmUpPasses = 3;

std::vector<std::string> inputPaths(const std::vector<std::string>& directories) {
  std::vector<std::string> paths;
  for (const std::string& directory : directories) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
      std::fprintf(stderr, "cannot read %s\n", directory.c_str());
      continue;
    }
    while (dirent* entry = readdir(listing)) {
      if (entry->d_name[0] != '.') paths.push_back(directory + "/" + entry->d_name);
    }
    closedir(listing);
  }
  // The same order in every soak.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Read once, all of them: the entry point itself refuses an input over its
// size limit, as it does under the fuzzer.
std::vector<std::vector<uint8_t>> readInputs(const std::vector<std::string>& paths) {
  std::vector<std::vector<uint8_t>> inputs;
  inputs.reserve(paths.size());
  for (const std::string& path : paths) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) continue;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    inputs.push_back(std::move(bytes));
  }
  return inputs;
}

struct ProcessMemory {
  long residentKb = -1;      // VmRSS
  long peakResidentKb = -1;  // VmHWM
};

ProcessMemory processMemory() {
  ProcessMemory memory;
  FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return memory;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) memory.residentKb = std::strtol(line + 6, nullptr, 10);
    if (std::strncmp(line, "VmHWM:", 6) == 0) memory.peakResidentKb = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(file);
  return memory;
}

struct PassRecord {
  size_t pass;
  double seconds;
  ProcessMemory process;
  MemoryUsage engine;
  size_t inputs;   // corpus inputs run so far
  size_t scripts;  // generated programs run so far
};

void printPass(const char* label, const PassRecord& record) {
  std::printf("%-6s %5zu %8.1f %10ld %10ld %12zu %14zu %10zu %9zu\n", label, record.pass, record.seconds,
              record.process.residentKb, record.process.peakResidentKb, record.engine.blocks, record.engine.bytes,
              record.inputs, record.scripts);
}

// Runs one generated program in an engine of its own; false when a variable
// does not hold what the generator expects.
bool runScript(generated_scripts::ScriptGenerator* generator, size_t number) {
  const generated_scripts::Script script = generator->next();
  interpreter_programs::Engine engine;
  engine.run(script.code);
  for (const generated_scripts::Expectation& expectation : script.expectations) {
    const double got = engine.variable(expectation.name.c_str());
    if (got != expectation.value) {
      std::fprintf(stderr, "generated program %zu: %s is %.17g, expected %.17g\n", number, expectation.name.c_str(), got,
                   expectation.value);
      return false;
    }
  }
  return true;
}

// Least-squares slope of the resident size over the seconds of the run.
double residentSlopeKbPerMinute(const std::vector<PassRecord>& records) {
  if (records.size() < 2) return 0;
  double meanT = 0;
  double meanR = 0;
  for (const PassRecord& r : records) {
    meanT += r.seconds;
    meanR += static_cast<double>(r.process.residentKb);
  }
  meanT /= static_cast<double>(records.size());
  meanR /= static_cast<double>(records.size());
  double covariance = 0;
  double variance = 0;
  for (const PassRecord& r : records) {
    covariance += (r.seconds - meanT) * (static_cast<double>(r.process.residentKb) - meanR);
    variance += (r.seconds - meanT) * (r.seconds - meanT);
  }
  return variance == 0 ? 0 : covariance / variance * 60;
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
    std::fprintf(stderr, "usage: %s SECONDS CORPUS_DIRECTORY...\n", argv[0]);
    return 2;
  }
  const long seconds = std::strtol(argv[1], nullptr, 10);
  const std::vector<std::vector<uint8_t>> inputs =
      readInputs(inputPaths(std::vector<std::string>(argv + 2, argv + argc)));
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs in the directories given\n");
    return 2;
  }
  std::printf("%zu corpus inputs, one generated program after every %zu, for %ld s\n", inputs.size(), kInputsPerScript,
              seconds);
  std::printf("%-6s %5s %8s %10s %10s %12s %14s %10s %9s\n", "", "pass", "seconds", "VmRSS_KB", "VmHWM_KB",
              "live_blocks", "live_bytes", "inputs", "scripts");
  PassRecord before{0, 0, processMemory(), memoryUsage(), 0, 0};
  printPass("start", before);
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  generated_scripts::ScriptGenerator generator(0x9E3779B97F4A7C15u);
  size_t inputsRun = 0;
  size_t scriptsRun = 0;
  size_t scriptsWrong = 0;
  std::vector<PassRecord> records;
  // A pass always completes, so every pass record covers the whole corpus.
  while (records.empty() || Clock::now() < end) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      (void)LLVMFuzzerTestOneInput(inputs[i].data(), inputs[i].size());
      inputsRun += 1;
      if (i % kInputsPerScript == kInputsPerScript - 1) {
        if (!runScript(&generator, scriptsRun)) scriptsWrong += 1;
        scriptsRun += 1;
      }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    records.push_back({records.size() + 1, elapsed, processMemory(), memoryUsage(), inputsRun, scriptsRun});
    printPass("pass", records.back());
    std::fflush(stdout);
  }

  std::printf("\nsummary: %zu passes, %zu inputs, %zu generated programs (%zu wrong)\n", records.size(), inputsRun,
              scriptsRun, scriptsWrong);
  printPass("start", before);
  printPass("first", records.front());
  const size_t warmUp = records.size() > kWarmUpPasses ? kWarmUpPasses : 0;
  auto settled = [&](auto key) {
    auto [low, high] = std::minmax_element(records.begin() + static_cast<ptrdiff_t>(warmUp), records.end(),
                                           [&](const PassRecord& a, const PassRecord& b) { return key(a) < key(b); });
    return std::make_pair(*low, *high);
  };
  const auto [rssLow, rssHigh] = settled([](const PassRecord& r) { return r.process.residentKb; });
  const auto [bytesLow, bytesHigh] = settled([](const PassRecord& r) { return r.engine.bytes; });
  std::printf("after the first %zu passes:\n", warmUp);
  printPass("minRSS", rssLow);
  printPass("maxRSS", rssHigh);
  printPass("minLB", bytesLow);
  printPass("maxLB", bytesHigh);
  printPass("last", records.back());
  std::vector<PassRecord> settledRecords(records.begin() + static_cast<ptrdiff_t>(warmUp), records.end());
  std::printf("VmRSS slope: %.1f KB a minute over the whole run, %.1f KB a minute after the warm-up\n",
              residentSlopeKbPerMinute(records), residentSlopeKbPerMinute(settledRecords));

  // The reference is the first pass after the warm-up.
  const PassRecord& reference = records[warmUp];
  const PassRecord& last = records.back();
  const bool residentGrew = last.process.residentKb > reference.process.residentKb + reference.process.residentKb / 10;
  const bool liveGrew = last.engine.bytes > reference.engine.bytes + reference.engine.bytes / 10 + 65536;
  if (residentGrew) std::printf("GROWTH: the resident size grew by more than a tenth after the warm-up\n");
  if (liveGrew) std::printf("GROWTH: the allocator's live bytes grew by more than a tenth after the warm-up\n");
  return scriptsWrong != 0 || residentGrew || liveGrew ? 1 : 0;
}
