// Array sorts of 100,000 numbers and strings, string split and array join
// through the built-in class handlers, beside node.js running the same
// programs on the same data in the same run (bench/arrayStringPrograms.js).
// Each side's results are checked against the other's.
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "builtins/ArrayElements.h"
#include "builtins/ArrayNatives.h"
#include "builtins/StringNatives.h"
#include "player/Player.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

// Both constants also go to the node script as arguments, so the two sides work on the same number
// of elements.
constexpr int32_t kCount = 100000;
constexpr int kNodeRuns = 10;

// mulberry32, as the node side generates its data.
struct Generator {
  // The seed and the order of draws are part of the data: the check values can agree only if the
  // script draws the same sequence.
  uint32_t state = 20261227;
  uint32_t next() {
    state += 0x6D2B79F5u;
    uint32_t t = state;
    // The arithmetic relies on unsigned 32-bit wrap-around; a wider type would give another
    // sequence.
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return t ^ (t >> 14);
  }
};

// One player with the data of every program, made once.
struct Data {
  Player* player = Player::create(8);
  std::vector<ScriptValue> numbers;
  std::vector<ScriptValue> words;
  ScriptValue text;
  GcRoot numbersRoot;
  GcRoot wordsRoot;
  GcRoot textRoot;

  // One generator feeds everything, numbers first and then eight letters per word, so reordering
  // the loops would change the data.
  Data() {
    Generator generator;
    for (int32_t i = 0; i < kCount; ++i) numbers.push_back(player->numberValue(generator.next() % 1000000000u));
    std::string joined;
    for (int32_t i = 0; i < kCount; ++i) {
      std::string word;
      for (int k = 0; k < 8; ++k) word += static_cast<char>('a' + generator.next() % 26);
      words.push_back(ScriptStringRef::fromText(player->atoms(), word.c_str(), 8).asStringValue());
      if (i > 0) joined += ',';
      joined += word;
    }
    // With kCount words of 8 letters and a comma between neighbours, the text has 800,000 + 99,999
    // = 899,999 characters.
    text = ScriptStringRef::fromText(player->atoms(), joined.c_str(), 8).asStringValue();
    // The roots take the address and byte size of the vectors' buffers, so they are set after the
    // last push_back. Growing a vector later could move its buffer and leave its root pointing at
    // freed memory.
    numbersRoot.setRange(numbers.data(), numbers.size() * sizeof(ScriptValue));
    wordsRoot.setRange(words.data(), words.size() * sizeof(ScriptValue));
    textRoot.setRange(&text, sizeof text);
  }
};

// Built on first use and never deleted, so the player and its roots outlive every benchmark and no
// destructor runs at exit.
Data& data() {
  static Data* shared = new Data();
  return *shared;
}

// node's lines: program -> {milliseconds, check}.
struct NodeResult {
  double milliseconds = 0;
  std::string check;
};
std::map<std::string, NodeResult>& nodeResults() {
  // The script runs once, on the first lookup, and covers all programs. It is found beside this
  // source file through __FILE__, so the source tree must still be at its build-time path. Without
  // node the shell's message goes to /dev/null, no line is read and the map stays empty, which
  // callers take as node being absent.
  static std::map<std::string, NodeResult>* results = [] {
    auto* map = new std::map<std::string, NodeResult>();
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "arrayStringPrograms.js").string();
    const std::string command =
        "node '" + script + "' " + std::to_string(kCount) + " " + std::to_string(kNodeRuns) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return map;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::istringstream fields(line);
      std::string name;
      NodeResult result;
      // Fields are split at white space, so a check value must not contain any. The samples from
      // probe are joined with commas and fit in one field.
      fields >> name >> result.milliseconds >> result.check;
      (*map)[name] = result;
    }
    pclose(pipe);
    return map;
  }();
  return *results;
}

// The array returned is not yet held by anything. The caller has to store it in a ScriptValue
// before a collection can run.
ScriptObject* arrayOf(Player& player, const std::vector<ScriptValue>& values) {
  ScriptObject* array = player.newArray(static_cast<uint32_t>(values.size()));
  for (ScriptValue value : values) (void)array->pushElement(value, 0);
  return array;
}

// Fills in the call record by hand and enters the handler directly, so no script code is
// interpreted in the timed part. The method number selects the operation, and arguments lives in
// this frame until the handler returns.
ScriptValue callNative(Player& player, ScriptObject* self, ArrayMethod method, std::vector<ScriptValue> arguments) {
  NativeCall call{&player, nullptr, static_cast<int32_t>(arguments.size()), arguments.data(), false,
                  ScriptValue::undefined(), self, static_cast<intptr_t>(method)};
  arrayNatives(call);
  return call.result;
}

std::string textOf(Player& player, ScriptValue value) {
  char* chars = player.valueToCString(value);
  std::string out = chars;
  // The character buffer belongs to the caller and is released only after its text has been
  // copied.
  freeMemory(chars);
  return out;
}

// Takes five evenly spaced samples instead of the whole array. For 100,000 elements the indexes
// are 0, 24999, 49999, 74999 and 99999. The product is computed in 64 bits so that a long array
// cannot overflow it.
std::string probe(Player& player, ScriptObject& array) {
  std::string out;
  const int32_t length = array.lengthValue();
  for (int k = 0; k < 5; ++k) {
    if (k > 0) out += ',';
    out += textOf(player, readElement(player, array, static_cast<int32_t>(static_cast<int64_t>(length - 1) * k / 4)));
  }
  return out;
}

// Compares our check value with node's, when node ran.
void checkAgainstNode(benchmark::State& state, const char* program, const std::string& ours) {
  auto found = nodeResults().find(program);
  if (found == nodeResults().end()) return;
  // Called after the timing loop, so a mismatch marks the benchmark as failed in the report
  // without affecting the measured time.
  if (found->second.check != ours) state.SkipWithError(("differs from node: " + ours + " vs " + found->second.check).c_str());
}

void sortProgram(benchmark::State& state, const char* program, const std::vector<ScriptValue>& values, int32_t flags) {
  Player& player = *data().player;
  std::string check;
  for (auto _ : state) {
    state.PauseTiming();
    // Sorting works in place, so each run needs a fresh unsorted array. Building it, like the
    // probe and the collection afterwards, is kept out of the measured time.
    ScriptObject* array = arrayOf(player, values);
    ScriptValue held;
    held.assignObject(array);
    state.ResumeTiming();
    std::vector<ScriptValue> arguments;
    // Zero flags means calling sort with no argument at all, not passing a 0.
    if (flags != 0) arguments.push_back(ScriptValue::smallInteger(flags));
    benchmark::DoNotOptimize(callNative(player, array, ArrayMethod::kSort, arguments));
    state.PauseTiming();
    check = probe(player, *array);
    // The reference is dropped before collecting so that the array can go now and garbage does not
    // pile up into later timed runs.
    held.clear();
    player.collector().collect();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  checkAgainstNode(state, program, check);
}

void sortNumbers(benchmark::State& state) { sortProgram(state, "sortNumbers", data().numbers, 16); }
void sortNumbersAsText(benchmark::State& state) { sortProgram(state, "sortNumbersAsText", data().numbers, 0); }
void sortStrings(benchmark::State& state) { sortProgram(state, "sortStrings", data().words, 0); }

void splitText(benchmark::State& state) {
  Player& player = *data().player;
  ScriptObject* self = player.newScriptObject(4);
  ScriptValue held;
  held.assignObject(self);
  std::vector<ScriptValue> constructor{data().text};
  // Runs the handler once as a constructor, with the flag set to true and the long text as
  // argument. This gives self the string that every split below works on.
  NativeCall make{&player, nullptr, 1, constructor.data(), true, ScriptValue::undefined(), self, 0};
  stringNatives(make);
  ScriptValue separator = ScriptStringRef::fromText(player.atoms(), ",", 8).asStringValue();
  // The separator lives across the collections between runs.
  GcRoot separatorRoot;
  separatorRoot.setRange(&separator, sizeof separator);
  std::string check;
  for (auto _ : state) {
    NativeCall call{&player, nullptr, 1, &separator, false, ScriptValue::undefined(), self,
                    static_cast<intptr_t>(StringMethod::kSplit)};
    stringNatives(call);
    state.PauseTiming();
    // The check is only the number of pieces, which is kCount because the text has kCount - 1
    // commas. The pieces themselves are not compared.
    check = std::to_string(static_cast<ScriptObject*>(call.result.countedObject())->lengthValue());
    player.collector().collect();
    state.ResumeTiming();
  }
  held.clear();
  state.SetItemsProcessed(state.iterations() * kCount);
  checkAgainstNode(state, "split", check);
}

void joinArray(benchmark::State& state) {
  Player& player = *data().player;
  // Joining leaves the array as it was, so one array serves all runs, and held keeps it through
  // the collections between them.
  ScriptObject* array = arrayOf(player, data().words);
  ScriptValue held;
  held.assignObject(array);
  std::string check;
  for (auto _ : state) {
    ScriptValue joined = callNative(player, array, ArrayMethod::kJoin,
                                    {ScriptStringRef::fromText(player.atoms(), ";", 8).asStringValue()});
    state.PauseTiming();
    // The length to expect is 100,000 * 8 letters plus 99,999 separators, or 899,999.
    check = std::to_string(joined.stringRef().length());
    player.collector().collect();
    state.ResumeTiming();
  }
  held.clear();
  state.SetItemsProcessed(state.iterations() * kCount);
  checkAgainstNode(state, "join", check);
}

// node's own timing of the same program, reported as manual time.
void nodeProgram(benchmark::State& state, const char* program) {
  auto found = nodeResults().find(program);
  if (found == nodeResults().end()) {
    state.SkipWithError("node.js is not installed");
    return;
  }
  // Nothing is executed here: the time node measured earlier is replayed, converted from
  // milliseconds to the seconds that SetIterationTime takes.
  for (auto _ : state) state.SetIterationTime(found->second.milliseconds / 1000.0);
  state.SetItemsProcessed(state.iterations() * kCount);
}

}  // namespace

BENCHMARK(sortNumbers)->Unit(benchmark::kMillisecond);
// The string must match the name the script prints and the one given to checkAgainstNode, or the
// lookup finds nothing. One iteration is enough, since the time is a recorded number that would
// only repeat.
BENCHMARK_CAPTURE(nodeProgram, sortNumbers, "sortNumbers")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(sortNumbersAsText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nodeProgram, sortNumbersAsText, "sortNumbersAsText")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(sortStrings)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nodeProgram, sortStrings, "sortStrings")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(splitText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nodeProgram, split, "split")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(joinArray)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nodeProgram, join, "join")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
