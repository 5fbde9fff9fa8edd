// SoundSource: the head of a sound definition, as the mixer and decoders read it.
#pragma once

#include <cstdint>

// The samples stay in the movie data; the head points at them.
struct SoundSource {
  uint8_t format = 0;              //!< codec << 4 | rate code << 2 | 16-bit << 1 | stereo
  uint32_t sampleCount = 0;        //!< samples per channel
  const uint8_t* data = nullptr;   //!< first sample byte, in the movie data
  int32_t dataLength = 0;          //!< bytes of sample data
  uint16_t seekSamples = 0;        //!< compressed-audio codec: samples to skip at the start

  // The codec field of the format byte, in place (0x00..0xF0).
  uint8_t codec() const { return static_cast<uint8_t>(format & 0xF0); }
};
