// zlib's allocation hooks routed to the engine allocator.
#pragma once

#include <zlib.h>

// Sets the stream's zalloc, zfree and opaque so that zlib allocates through
// allocMemory and freeMemory. Call before inflateInit or deflateInit.
void useEngineAllocator(z_stream* stream);
