// Collector costs: small-object allocation against the engine allocator, and
// a barriered field store against a plain pointer store.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "runtime/memory/Collector.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"

namespace {

class BenchNode : public GcObject {
 public:
  GcField<BenchNode> next;
  void* plain = nullptr;
};

void BM_CollectedAllocateAndFree(benchmark::State& state) {
  Collector* collector = Collector::create(nullptr);
  for (auto _ : state) {
    void* block = collector->allocate(48, kAllocationScanned, 3);
    benchmark::DoNotOptimize(block);
    collector->freeBlock(block);
  }
  delete collector;
}
BENCHMARK(BM_CollectedAllocateAndFree);

void BM_EngineAllocateAndFree(benchmark::State& state) {
  for (auto _ : state) {
    void* block = allocMemory(48);
    benchmark::DoNotOptimize(block);
    freeMemory(block);
  }
}
BENCHMARK(BM_EngineAllocateAndFree);

void BM_BarrieredStoreWhileIdle(benchmark::State& state) {
  Collector* collector = Collector::create(nullptr);
  auto* holder = new (*collector) BenchNode;
  auto* a = new (*collector) BenchNode;
  auto* b = new (*collector) BenchNode;
  bool flip = false;
  for (auto _ : state) {
    holder->next = flip ? a : b;
    flip = !flip;
    benchmark::ClobberMemory();
  }
  delete collector;
}
BENCHMARK(BM_BarrieredStoreWhileIdle);

void BM_PlainStore(benchmark::State& state) {
  Collector* collector = Collector::create(nullptr);
  auto* holder = new (*collector) BenchNode;
  auto* a = new (*collector) BenchNode;
  auto* b = new (*collector) BenchNode;
  bool flip = false;
  for (auto _ : state) {
    holder->plain = flip ? a : b;
    flip = !flip;
    benchmark::ClobberMemory();
  }
  delete collector;
}
BENCHMARK(BM_PlainStore);

}  // namespace
