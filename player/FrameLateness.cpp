// FrameLateness: the lateness samples and their catch-up frames, and the
// frame counts of automatic quality.
#include "player/FrameLateness.h"

#include <algorithm>
#include <iterator>
#include <limits>

void FrameLateness::addSample(int32_t lateMs) {
  m_samples[m_next] = lateMs;
  m_next = (m_next + 1) % kSampleCount;
}

int32_t FrameLateness::catchUpFrames(int32_t intervalMs, int32_t blockMs) {
  int64_t sum = 0;
  int32_t largest = 0;
  for (int32_t sample : m_samples) {
    sum += sample;
    largest = std::max(largest, sample);
  }
  const int64_t average = (sum - largest) / (kSampleCount - 1);
  if (average > kLeastCatchUpMs && average < kMostCatchUpMs) {
    // A block that plays for less than a millisecond gives no measure.
    if (blockMs <= 0) return 0;
    const int64_t frames = (int64_t{intervalMs} + intervalMs / 2 + average) / blockMs;
    return static_cast<int32_t>(std::min<int64_t>(frames, std::numeric_limits<int32_t>::max()));
  }
  if (largest > 0) std::fill(std::begin(m_samples), std::end(m_samples), 0);
  return 0;
}

void QualityMeter::countFrame(int32_t elapsedMs, int32_t intervalMs) {
  // A player left running for weeks stops counting rather than wrap.
  if (m_frames == std::numeric_limits<int32_t>::max()) return;
  if (elapsedMs > intervalMs) {
    ++m_late;
  } else if (elapsedMs < intervalMs / 4) {
    ++m_early;
  }
  ++m_frames;
}
