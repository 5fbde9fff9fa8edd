// Inflater: one zlib stream that a compressed movie body is inflated
// through, a chunk at a time, as the bytes arrive.
#pragma once

#include <cstdint>

#include <zlib.h>

#include "runtime/memory/Memory.h"

// Each step hands zlib the bytes that came and the room left in the movie
// buffer, without flushing. The stream end or a zlib error finishes the
// inflater: later steps produce nothing. A step that merely lacks input or
// room (zlib's "buffer error") is not an error: the chunk may have ended
// exactly where the stream needs more, and the next chunk continues it.
class Inflater : public EngineObject {
 public:
  // Null when zlib cannot set the stream up (no memory).
  [[nodiscard]] static Inflater* create();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates input into output and returns the bytes produced (0 once
  // finished). Input that does not fit in the room is dropped, as data past
  // a movie's announced length is.
  int32_t inflateChunk(const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t outputRoom);

  bool isFinished() const { return m_finished; }
  // The stream was cut off by a zlib error rather than its end.
  bool hasFailed() const { return m_failed; }

 private:
  Inflater() = default;

  z_stream m_stream{};
  bool m_finished = false;
  bool m_failed = false;
};
