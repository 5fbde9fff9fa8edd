// The pixel format of the stage's display buffers on this screen, chosen by the blit benchmark.
#pragma once

#include <cstdint>

class BlitTiming;

// preferredScreenFormat before the first measurement.
inline constexpr int32_t kScreenFormatNotMeasured = 9;

// The format the benchmark chose; kScreenFormatNotMeasured before it ran.
int32_t preferredScreenFormat();

// The format of display buffers on a screen of screenBits bits per pixel.
// The benchmark runs at the first call and again whenever the screen's depth
// differs from the depth of the last run, so that a screen whose fastest
// layout has another depth (24-bit buffers on a 16-bit screen, 32-bit ones
// on a 24-bit screen) is not measured again at every buffer.
// User-interface thread only.
int32_t screenBufferFormat(int32_t screenBits, BlitTiming& timing);

// Back to the state of a new process: nothing measured.
void forgetPreferredScreenFormat();
