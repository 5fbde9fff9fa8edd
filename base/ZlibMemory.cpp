// zlib allocation hooks.
#include "base/ZlibMemory.h"

#include <cstddef>

#include "runtime/memory/Memory.h"

namespace {

voidpf allocateForZlib(voidpf, uInt items, uInt size) {
  // zlib asks for items * size bytes; the product is formed in 64 bits so
  // an absurd request fails instead of wrapping.
  const size_t bytes = static_cast<size_t>(items) * static_cast<size_t>(size);
  return allocMemory(bytes);
}

void freeForZlib(voidpf, voidpf block) { freeMemory(block); }

}  // namespace

void useEngineAllocator(z_stream* stream) {
  stream->zalloc = allocateForZlib;
  stream->zfree = freeForZlib;
  stream->opaque = nullptr;
}
