// SoundInfo: the destination of a sound-info record: how an event sound
// starts, where it is cut, how often it loops and its volume envelope.
#pragma once

#include <cstdint>

struct SoundEnvelopePoint {
  uint32_t position = 0;    // in samples at 44.1 kHz
  uint16_t leftLevel = 0;   // 0..32768
  uint16_t rightLevel = 0;
};

struct SoundInfo {
  // Only this many envelope points are kept; further points are read past.
  static constexpr int kMaxEnvelopePoints = 8;

  uint8_t syncFlags = 0;  // the record's high nibble
  uint32_t inPoint = 0;   // samples
  uint32_t outPoint = 0;  // samples
  uint32_t loopCount = 0;
  int32_t envelopeCount = 0;  // 0..kMaxEnvelopePoints
  SoundEnvelopePoint envelope[kMaxEnvelopePoints];
};
