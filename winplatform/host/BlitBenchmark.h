// The blit benchmark that picks the pixel format of the stage's display buffer for the screen.
#pragma once

#include <cstdint>

class PixelBuffer;
class WindowSurface;
class WindowTarget;

enum class RowOrder : uint8_t { kTopDown, kBottomUp };

// What the benchmark times a copy with. The system form copies through the
// window copy and reads the performance counter (10 MHz) around it; tests
// give each layout a cost of their own.
class BlitTiming {
 public:
  // The performance counter; false when the system has none, and the
  // benchmark then times in milliseconds.
  [[nodiscard]] virtual bool readCounter(int64_t* now) = 0;
  virtual uint32_t readMilliseconds() = 0;
  // Bracket a millisecond measurement with the finest timer resolution.
  virtual void beginFineResolution() = 0;
  virtual void endFineResolution() = 0;
  // Copies the whole sample to the scratch window: the copy being timed.
  // False when it failed.
  [[nodiscard]] virtual bool copy(PixelBuffer& sample, WindowTarget& scratch) = 0;

 protected:
  ~BlitTiming() = default;
};

// The copy of the screen blit timed with the system's clocks.
BlitTiming& systemBlitTiming();

// One run of measurements: a scratch window and a sample image, made on
// first use, and the fastest layout seen so far.
class BlitBenchmark {
 public:
  static constexpr int32_t kSampleSide = 200;
  // Sixteen-bit words counting down from 79,999: the bytes of a 32-bit sample.
  static constexpr int32_t kSampleBytes = 160'000;
  static constexpr uint32_t kFirstSampleWord = 79'999;
  // A measurement must beat this time to count at all, in the timer's units.
  static constexpr int64_t kInitialBestTime = 0x7FF0;

  BlitBenchmark(int32_t defaultFormat, BlitTiming& timing);
  ~BlitBenchmark();
  BlitBenchmark(const BlitBenchmark&) = delete;
  BlitBenchmark& operator=(const BlitBenchmark&) = delete;

  // Times one copy of the sample described in format and row order; the
  // layout becomes the best when its time is below the best time. A copy
  // that fails (or a sample that cannot be made) changes nothing.
  void measure(int32_t format, RowOrder order);

  int32_t bestFormat() const { return m_bestFormat; }
  RowOrder bestRowOrder() const { return m_bestRowOrder; }
  int64_t bestTime() const { return m_bestTime; }

 private:
  [[nodiscard]] bool prepare();
  [[nodiscard]] PixelBuffer* describeSample(int32_t format, RowOrder order) const;
  [[nodiscard]] bool timeCopy(PixelBuffer& sample, int64_t* time);

  BlitTiming& m_timing;
  WindowSurface* m_scratch = nullptr;
  uint8_t* m_sample = nullptr;  // kSampleBytes bytes
  int32_t m_bestFormat = 0;
  RowOrder m_bestRowOrder = RowOrder::kBottomUp;
  int64_t m_bestTime = kInitialBestTime;
};

// The format a screen of the given bits per pixel takes without measuring.
int32_t defaultBlitFormat(int32_t screenBits);

// Measures the candidate layouts of a screen of screenBits bits per pixel
// and returns the fastest: on 16-bit screens 555 twice and 565, then 24-bit
// when both were slower than kSlowSixteenBitTime; on 24-bit screens 24-bit
// twice and 32-bit; on any other screen its default format twice. Every
// candidate is measured with bottom-up rows.
[[nodiscard]] int32_t chooseBlitFormat(int32_t screenBits, BlitTiming& timing);

// Above this time (counter units) the 16-bit layouts are slow enough that
// 24-bit buffers are tried too.
inline constexpr int64_t kSlowSixteenBitTime = 0x7000;
