// allocMemory and freeMemory: the engine's allocator entry points.
#include "runtime/Memory.h"

#include "runtime/SmallBlockAllocator.h"

void* allocMemory(size_t size) { return SmallBlockAllocator::process().allocate(size); }

void freeMemory(void* block) {
  if (block == nullptr) return;
  SmallBlockAllocator::process().free(block);
}
