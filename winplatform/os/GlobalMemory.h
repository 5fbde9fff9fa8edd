// Global memory blocks: blocks named by handles that the system's dialogs
// hand to their callers (the printer's settings and names), freed by the
// caller through the handle.
#pragma once

#include <cstddef>
#include <cstdint>

// A block's handle; 0 names no block. Handles are never reused, so a stale
// handle names no block rather than someone else's.
using GlobalHandle = uint64_t;

// A new block of that many zero bytes (at least one); 0 when the memory is
// not there.
[[nodiscard]] GlobalHandle globalAlloc(size_t bytes);
// Frees the block. A null handle or one already freed is left alone.
void globalFree(GlobalHandle handle);
// The block's bytes and size; null and 0 for a handle that names no block.
// The address holds until the block is freed.
void* globalData(GlobalHandle handle);
size_t globalSize(GlobalHandle handle);
// How many blocks are allocated and not freed.
int32_t liveGlobalBlocks();
