// FrameLateness: how late the frames of a stream-synced timeline come, and
// the late and early frame counts that automatic quality decides by.
#pragma once

#include <cstdint>

// The last five lateness samples (ms; negative when a frame came early)
// of the ticks that kept a timeline in step with its streaming sound.
class FrameLateness {
 public:
  static constexpr int32_t kSampleCount = 5;
  // The averaged lateness is trusted only strictly between these: below,
  // frames are on time; above, the clock jumped (a stall, a debugger) and
  // catching up would only make things worse.
  static constexpr int32_t kLeastCatchUpMs = 10;
  static constexpr int32_t kMostCatchUpMs = 1000;

  // Stores a sample in place of the oldest.
  void addSample(int32_t lateMs);
  // The frames a synced timeline adds to catch up, for frames of
  // intervalMs and stream blocks of blockMs. The average leaves out the
  // largest sample (and counts at least 0 for it), so that one late tick
  // does not make the timeline jump. When the average is not worth
  // catching up and some sample was late, every sample is cleared.
  [[nodiscard]] int32_t catchUpFrames(int32_t intervalMs, int32_t blockMs);

  int32_t sample(int32_t index) const { return m_samples[index]; }
  int32_t nextIndex() const { return m_next; }

 private:
  int32_t m_samples[kSampleCount] = {};
  int32_t m_next = 0;  //!< where the next sample goes
};

// The frames automatic quality has counted since the player was made, and
// how many of them took longer than a frame or much less. A quality switch
// does not clear the counts.
class QualityMeter {
 public:
  // Counts a frame whose tick took elapsedMs of a frame of intervalMs:
  // late above the interval, early below a quarter of it.
  void countFrame(int32_t elapsedMs, int32_t intervalMs);

  int32_t lateFrames() const { return m_late; }
  int32_t earlyFrames() const { return m_early; }
  int32_t frames() const { return m_frames; }
  // More than a third of the counted frames were late, or early.
  bool mostlyLate() const { return int64_t{m_late} * 3 > m_frames; }
  bool mostlyEarly() const { return int64_t{m_early} * 3 > m_frames; }

 private:
  int32_t m_late = 0;
  int32_t m_early = 0;
  int32_t m_frames = 0;
};
