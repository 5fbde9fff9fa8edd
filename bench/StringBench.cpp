// Script string building (lazy concatenation, then one flattening read) and
// atom interning, each beside a peer in the same run: std::u16string
// appends for building, and an std::unordered_map of texts for interning.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

int fixedVersion(const void*) { return 7; }

// A collector and an atom table, torn down in the right order.
struct StringHeap {
  Collector* collector = Collector::create(nullptr);
  AtomTable* atoms = collector != nullptr ? AtomTable::create(*collector, &fixedVersion, nullptr) : nullptr;
  ~StringHeap() {
    delete atoms;
    delete collector;
  }
};

// A string kept across collections: the collector scans only roots.
struct RootedString {
  ScriptString* string;
  GcRoot root;
  explicit RootedString(ScriptStringRef text) : string(text.get()) { root.setRange(&string, sizeof string); }
  ScriptStringRef ref() const { return ScriptStringRef(*string); }
};

// Builds a text of n appends of a short chunk, as a script loop does, then
// reads the units once (which flattens the chain). The collection that
// reclaims each round's strings runs outside the timed part.
void buildScriptString(benchmark::State& state) {
  StringHeap heap;
  if (heap.atoms == nullptr) {
    state.SkipWithError("no collector");
    return;
  }
  const int64_t appends = state.range(0);
  RootedString chunk(ScriptStringRef::fromWide(*heap.atoms, u"item, ", 7));
  for (auto _ : state) {
    ScriptStringRef text = ScriptStringRef::initEmpty(*heap.atoms);
    for (int64_t i = 0; i < appends; ++i) text = text.append(*heap.atoms, chunk.ref());
    benchmark::DoNotOptimize(text.chars());
    state.PauseTiming();
    heap.collector->collect();
    state.ResumeTiming();
  }
  state.SetComplexityN(appends);
  state.SetItemsProcessed(state.iterations() * appends);
}

void buildStdString(benchmark::State& state) {
  const int64_t appends = state.range(0);
  const std::u16string chunk = u"item, ";
  for (auto _ : state) {
    std::u16string text;
    for (int64_t i = 0; i < appends; ++i) text += chunk;
    benchmark::DoNotOptimize(text.data());
  }
  state.SetComplexityN(appends);
  state.SetItemsProcessed(state.iterations() * appends);
}

// The read alone: one flattening pass over a chain built outside the timing.
void flattenChain(benchmark::State& state) {
  StringHeap heap;
  if (heap.atoms == nullptr) {
    state.SkipWithError("no collector");
    return;
  }
  const int64_t appends = state.range(0);
  RootedString chunk(ScriptStringRef::fromWide(*heap.atoms, u"item, ", 7));
  for (auto _ : state) {
    state.PauseTiming();
    heap.collector->collect();
    ScriptStringRef text = ScriptStringRef::initEmpty(*heap.atoms);
    for (int64_t i = 0; i < appends; ++i) text = text.append(*heap.atoms, chunk.ref());
    state.ResumeTiming();
    benchmark::DoNotOptimize(text.chars());
  }
  state.SetComplexityN(appends);
  state.SetBytesProcessed(state.iterations() * appends * 6 * int64_t{sizeof(char16_t)});
}

// Distinct identifiers of 4 to 11 letters and digits from a fixed
// pseudo-random sequence, like the names of a script.
std::vector<std::u16string> makeNames(size_t count) {
  static const char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
  std::vector<std::u16string> names;
  names.reserve(count);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  while (names.size() < count) {
    std::u16string name(1, kAlphabet[next() % 53]);  // never a digit first
    for (uint32_t length = 3 + next() % 8; length > 0; --length) name += kAlphabet[next() % 63];
    name += static_cast<char16_t>(u'a' + names.size() % 26);
    name += static_cast<char16_t>(u'a' + names.size() / 26 % 26);
    name += static_cast<char16_t>(u'a' + names.size() / 676 % 26);
    names.push_back(name);
  }
  return names;
}

constexpr size_t kNameCount = 4096;

// Looking up names that are interned already (the common case: every
// variable and member name of a running script).
void internExistingNames(benchmark::State& state) {
  StringHeap heap;
  if (heap.atoms == nullptr) {
    state.SkipWithError("no collector");
    return;
  }
  std::vector<std::u16string> names = makeNames(kNameCount);
  for (const std::u16string& name : names) (void)heap.atoms->internUnits(name.c_str());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(heap.atoms->internUnits(names[i].c_str()));
    i = (i + 1) % kNameCount;
  }
  state.SetItemsProcessed(state.iterations());
}

void lookUpExistingNamesInStdMap(benchmark::State& state) {
  std::vector<std::u16string> names = makeNames(kNameCount);
  std::unordered_map<std::u16string, size_t> table;
  for (size_t n = 0; n < names.size(); ++n) table.emplace(names[n], n);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find(names[i]));
    i = (i + 1) % kNameCount;
  }
  state.SetItemsProcessed(state.iterations());
}

// Interning names seen for the first time: a new string per name, table
// growth included. Each round starts from a fresh table.
void internNewNames(benchmark::State& state) {
  std::vector<std::u16string> names = makeNames(kNameCount);
  for (auto _ : state) {
    state.PauseTiming();
    {
      StringHeap heap;
      state.ResumeTiming();
      for (const std::u16string& name : names) benchmark::DoNotOptimize(heap.atoms->internUnits(name.c_str()));
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kNameCount});
}

void insertNewNamesInStdMap(benchmark::State& state) {
  std::vector<std::u16string> names = makeNames(kNameCount);
  for (auto _ : state) {
    std::unordered_map<std::u16string, size_t> table;
    for (size_t n = 0; n < names.size(); ++n) table.emplace(names[n], n);
    benchmark::DoNotOptimize(table.size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kNameCount});
}

// Array indexes in order reach their atoms through the integer cache.
void internIndexesInOrder(benchmark::State& state) {
  StringHeap heap;
  if (heap.atoms == nullptr) {
    state.SkipWithError("no collector");
    return;
  }
  constexpr int32_t kIndexes = 100000;
  for (int32_t i = 0; i < kIndexes; ++i) (void)heap.atoms->internIndex(i);
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(heap.atoms->internIndex(i));
    i = (i + 1) % kIndexes;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(buildScriptString)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(buildStdString)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(flattenChain)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(internExistingNames);
BENCHMARK(lookUpExistingNamesInStdMap);
BENCHMARK(internNewNames);
BENCHMARK(insertNewNamesInStdMap);
BENCHMARK(internIndexesInOrder);
