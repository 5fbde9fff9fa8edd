// allocMemory and freeMemory: the engine's allocator entry points, its
// usage figures and the failure switch of the tests.
#include "runtime/memory/Memory.h"

#include <atomic>

#include "runtime/memory/SmallBlockAllocator.h"

namespace {

// Calls of allocMemory left until the injected failure; 0 when disarmed.
std::atomic<size_t> g_failureCountdown{0};

// Counts the call down; true for the call that must fail. A compare-and-swap
// loop, so that of racing threads exactly one sees the count reach zero.
[[gnu::noinline]] bool consumeFailureCountdown() {
  size_t left = g_failureCountdown.load(std::memory_order_relaxed);
  while (left != 0) {
    if (g_failureCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return left == 1;
  }
  return false;
}

}  // namespace

void* allocMemory(size_t size) {
  if (g_failureCountdown.load(std::memory_order_relaxed) != 0) [[unlikely]] {
    if (consumeFailureCountdown()) return nullptr;
  }
  return SmallBlockAllocator::process().allocate(size);
}

void* allocZeroedMemory(size_t size) {
  if (g_failureCountdown.load(std::memory_order_relaxed) != 0) [[unlikely]] {
    if (consumeFailureCountdown()) return nullptr;
  }
  return SmallBlockAllocator::process().allocateZeroed(size);
}

void freeMemory(void* block) {
  if (block == nullptr) return;
  SmallBlockAllocator::process().free(block);
}

MemoryUsage memoryUsage() { return SmallBlockAllocator::process().usage(); }

void setAllocationFailureCountdown(size_t count) { g_failureCountdown.store(count, std::memory_order_relaxed); }

size_t allocationFailureCountdown() { return g_failureCountdown.load(std::memory_order_relaxed); }
