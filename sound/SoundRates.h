// SoundRates: the sample-rate codes of the sound format byte and the shift
// that brings each rate to the mixer's 44.1 kHz scale.
#pragma once

#include <cstdint>

// The rate code sits in bits 2 and 3 of a format byte: 0 is 5.5 kHz, 1 is
// 11 kHz, 2 is 22 kHz and 3 is 44 kHz. A sample at code c lasts as long as
// (1 << soundRateShift(c)) samples at 44.1 kHz.
inline constexpr uint8_t kSoundRateShifts[4] = {3, 2, 1, 0};

inline constexpr uint8_t soundRateCode(uint8_t format) { return static_cast<uint8_t>((format >> 2) & 0x3); }
inline constexpr uint8_t soundRateShift(uint8_t format) { return kSoundRateShifts[soundRateCode(format)]; }

// The milliseconds that sampleCount samples of the format play for, at
// 44.1 samples per millisecond and rounded down.
inline constexpr int32_t soundSamplesToMs(uint32_t sampleCount, uint8_t format) {
  return static_cast<int32_t>((static_cast<int64_t>(sampleCount) << soundRateShift(format)) * 10 / 441);
}

static_assert(soundSamplesToMs(1470, 0x0C) == 33, "a 30 fps block at 44 kHz lasts 33 ms");
static_assert(soundSamplesToMs(4, 0x0C) == 0, "a very short block rounds to 0 ms");
