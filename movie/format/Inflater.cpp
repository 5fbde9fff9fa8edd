// Inflater: a zlib stream inflated a chunk at a time.
#include "movie/format/Inflater.h"

#include "base/ZlibMemory.h"

Inflater* Inflater::create() {
  Inflater* inflater = new Inflater();
  if (inflater == nullptr) return nullptr;
  useEngineAllocator(&inflater->m_stream);
  if (inflateInit(&inflater->m_stream) != Z_OK) {
    delete inflater;
    return nullptr;
  }
  return inflater;
}

// inflateEnd is harmless on a stream whose set-up failed: zlib checks it.
Inflater::~Inflater() { inflateEnd(&m_stream); }

int32_t Inflater::inflateChunk(const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t outputRoom) {
  // Steps with no input or no room still run: the stream's trailer is
  // consumed without producing anything, and zlib's "cannot progress" is
  // taken as waiting.
  if (m_finished || inputLength < 0 || outputRoom < 0) return 0;
  m_stream.next_in = const_cast<Bytef*>(input);
  m_stream.avail_in = static_cast<uInt>(inputLength);
  m_stream.next_out = output;
  m_stream.avail_out = static_cast<uInt>(outputRoom);
  const uLong before = m_stream.total_out;
  const int result = inflate(&m_stream, Z_NO_FLUSH);
  const int32_t produced = static_cast<int32_t>(m_stream.total_out - before);
  // The bytes the stream holds no pointer to after the step.
  m_stream.next_in = nullptr;
  m_stream.avail_in = 0;
  m_stream.next_out = nullptr;
  m_stream.avail_out = 0;
  if (result == Z_OK || result == Z_BUF_ERROR) return produced;
  m_finished = true;
  m_failed = result != Z_STREAM_END;
  return produced;
}
