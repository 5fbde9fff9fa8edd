// Collector costs: small-object allocation against the engine allocator, a
// barriered field store against a plain pointer store, and freeing blocks
// that weak links name through the link indexes against the walk.
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "runtime/memory/Collector.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"
#include "runtime/memory/WeakLink.h"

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

// Barriered stores into the last element of a big array while no collector
// marks, for arrays of 1, 128 and 2048 pages; BM_PlainStore is the peer.
// The cost should not grow with the array.
void BM_BarrieredStoreIntoBigArrayWhileIdle(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  Collector* collector = Collector::create(nullptr);
  auto* array = collector != nullptr ? static_cast<void**>(collector->allocateArray(count, sizeof(void*), 3, 3)) : nullptr;
  if (array == nullptr) {
    state.SkipWithError("no array");
    delete collector;
    return;
  }
  auto* a = new (*collector) BenchNode;
  auto* b = new (*collector) BenchNode;
  void** slot = &array[count - 1];
  bool flip = false;
  for (auto _ : state) {
    storePointerWithBarrier(slot, flip ? a : b);
    flip = !flip;
    benchmark::ClobberMemory();
  }
  if (*slot != a && *slot != b) state.SkipWithError("the store was lost");
  delete collector;
}
BENCHMARK(BM_BarrieredStoreIntoBigArrayWhileIdle)->Arg(500)->Arg(65536)->Arg(1 << 20);

// 10,000 blocks, each holding a weak link to the next one in a ring, freed
// one by one: every free clears a link to the block and a link inside it.
// Argument 0 finds them through the indexes, 1 walks every link.
void BM_FreeBlocksWithWeakLinks(benchmark::State& state) {
  constexpr size_t kBlocks = 10000;
  const WeakLinkLookup lookup = state.range(0) == 0 ? WeakLinkLookup::kIndexed : WeakLinkLookup::kWalk;
  Collector* collector = Collector::create(nullptr);
  if (collector == nullptr || !collector->setWeakLinkLookup(lookup)) {
    state.SkipWithError("no collector");
    delete collector;
    return;
  }
  void** blocks = static_cast<void**>(allocMemory(kBlocks * sizeof(void*)));
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < kBlocks; ++i) blocks[i] = collector->allocate(64, kAllocationScanned, 4);
    for (size_t i = 0; i < kBlocks; ++i) (new (blocks[i]) WeakLink)->set(blocks[(i + 1) % kBlocks]);
    state.ResumeTiming();
    for (size_t i = 0; i < kBlocks; ++i) collector->freeBlock(blocks[i]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks));
  state.SetLabel(lookup == WeakLinkLookup::kIndexed ? "indexed" : "walk");
  freeMemory(blocks);
  delete collector;
}
BENCHMARK(BM_FreeBlocksWithWeakLinks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
