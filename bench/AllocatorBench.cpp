// The engine allocator against the C library's malloc and free on the same
// mix of sizes, on one thread and on four.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"

namespace {

// A power of two, so the size stream and the live set wrap with a mask.
constexpr size_t kSizeCount = size_t{1} << 16;
// Blocks each thread keeps alive; a random one is replaced every iteration,
// so lifetimes vary as they do in a running movie.
constexpr size_t kLiveBlocks = 4096;

// Mostly small records and strings, some buffers of a few pages.
std::vector<uint32_t> makeSizeMix() {
  std::mt19937 random(20240601);
  std::vector<uint32_t> sizes(kSizeCount);
  for (uint32_t& size : sizes) {
    unsigned bucket = random() % 100;
    if (bucket < 55) {
      size = 8 + random() % 57;  // 8-64
    } else if (bucket < 80) {
      size = 65 + random() % 192;  // 65-256
    } else if (bucket < 94) {
      size = 257 + random() % 1776;  // 257-2032
    } else if (bucket < 99) {
      size = 2033 + random() % 14352;  // 2033-16384
    } else {
      size = 16385 + random() % 49152;  // 16385-65536
    }
  }
  return sizes;
}

const std::vector<uint32_t>& sizeMix() {
  static const std::vector<uint32_t> sizes = makeSizeMix();
  return sizes;
}

struct EngineMemory {
  static void* allocate(size_t size) { return allocMemory(size); }
  static void release(void* block) { freeMemory(block); }
};

struct SystemMemory {
  static void* allocate(size_t size) { return std::malloc(size); }
  static void release(void* block) { std::free(block); }
};

// Each block carries its slot's number in its first byte, checked when it
// is given back: a block handed out twice, or one that overlaps another,
// shows as a wrong number.
template <typename Memory>
void replaceRandomBlocks(benchmark::State& state) {
  const std::vector<uint32_t>& sizes = sizeMix();
  std::vector<void*> live(kLiveBlocks, nullptr);
  uint64_t position = static_cast<uint64_t>(state.thread_index()) * 7919;
  bool damaged = false;
  for (auto _ : state) {
    size_t size = sizes[position & (kSizeCount - 1)];
    size_t slot = (position * 0x9E3779B97F4A7C15ULL >> 32) & (kLiveBlocks - 1);
    ++position;
    const auto tag = static_cast<unsigned char>(slot);
    if (live[slot] != nullptr && static_cast<unsigned char*>(live[slot])[0] != tag) damaged = true;
    Memory::release(live[slot]);
    void* block = Memory::allocate(size);
    if (block == nullptr) {
      state.SkipWithError("an allocation failed");
      live[slot] = nullptr;
      break;
    }
    static_cast<unsigned char*>(block)[0] = tag;
    benchmark::DoNotOptimize(block);
    live[slot] = block;
  }
  for (void* block : live) Memory::release(block);
  if (damaged) state.SkipWithError("a live block was overwritten");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(replaceRandomBlocks, EngineMemory)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(replaceRandomBlocks, SystemMemory)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
