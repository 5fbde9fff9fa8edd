// The blit benchmark that picks the pixel format of the stage's display buffer for the screen.
#include "winplatform/host/BlitBenchmark.h"

#include <algorithm>
#include <cstring>

#include "render/ColourTable.h"
#include "render/PixelBuffer.h"
#include "render/RendererRecords.h"
#include "winplatform/host/WindowSurface.h"
#include "winplatform/os/Clock.h"
#include "winplatform/os/PeriodicTimer.h"

namespace {

class SystemBlitTiming final : public BlitTiming {
 public:
  // This clock never reports failure, so with it timeCopy does not reach its millisecond path.
  bool readCounter(int64_t* now) override {
    *now = performanceCounter();
    return true;
  }
  uint32_t readMilliseconds() override { return multimediaTimeMs(); }
  void beginFineResolution() override {
    // The period is kept so that endFineResolution ends the same one that was begun.
    m_period = periodicTimerMinimumPeriod();
    beginTimerPeriod(m_period);
  }
  void endFineResolution() override { endTimerPeriod(m_period); }
  bool copy(PixelBuffer& sample, WindowTarget& scratch) override {
    return copyPixelsToWindow(sample, scratch, sample.bounds());
  }

 private:
  uint32_t m_period = 1;
};

// The palette of a sample of 8 bits or fewer: 2^bits entries alternating
// black and white.
ColourTable* alternatingPalette(int32_t bits) {
  // One bit gives two entries, black then white; 8 bits give 256. The caller owns the reference it
  // gets and must release it; null means no palette could be had.
  ColourList colours;
  colours.count = 1 << bits;
  for (int32_t i = 0; i < colours.count; ++i) colours.entries[i] = (i & 1) != 0 ? colourEntry(255, 255, 255, 0) : 0;
  ColourTableCache* cache = RendererRecords::process().colourTableCache();
  return cache != nullptr ? cache->acquire(colours, false) : nullptr;
}

}  // namespace

// The object is built on the first call and shared by all later callers, its timer period
// included.
BlitTiming& systemBlitTiming() {
  static SystemBlitTiming timing;
  return timing;
}

BlitBenchmark::BlitBenchmark(int32_t defaultFormat, BlitTiming& timing)
    : m_timing(timing), m_bestFormat(defaultFormat) {}

// The sample came from allocMemory, so it goes back through freeMemory rather than delete.
BlitBenchmark::~BlitBenchmark() {
  delete m_scratch;
  freeMemory(m_sample);
}

// Makes only what is still missing, so a call after a partial failure tries just the other half
// again, and once both exist it returns at once.
bool BlitBenchmark::prepare() {
  if (m_scratch != nullptr && m_sample != nullptr) return true;
  if (m_scratch == nullptr) m_scratch = WindowSurface::create(kSampleSide, kSampleSide);
  if (m_sample == nullptr) {
    m_sample = static_cast<uint8_t*>(allocMemory(kSampleBytes));
    if (m_sample != nullptr) {
      for (uint32_t i = 0; i < kSampleBytes / 2; ++i) {
        // The words count down from kFirstSampleWord, and the cast keeps the low 16 bits when the
        // count passes zero.
        const auto word = static_cast<uint16_t>(kFirstSampleWord - i);
        std::memcpy(m_sample + 2 * i, &word, 2);
      }
    }
  }
  return m_scratch != nullptr && m_sample != nullptr;
}

// A 200 x 200 buffer of the format holding the sample's bytes from the start.
PixelBuffer* BlitBenchmark::describeSample(int32_t format, RowOrder order) const {
  // A format without a bit size is refused here, and measure then skips it.
  const int32_t bits = pixelFormatBits(format);
  if (bits == 0) return nullptr;
  ColourTable* palette = bits <= 8 ? alternatingPalette(bits) : nullptr;
  if (bits <= 8 && palette == nullptr) return nullptr;
  const uint32_t flags = order == RowOrder::kBottomUp ? kPixelBufferBottomUp : 0;
  PixelBuffer* sample = PixelBuffer::create(nullptr, kSampleSide, kSampleSide, static_cast<PixelFormat>(format),
                                            palette, flags);
  // The buffer holds its own reference to the palette.
  if (palette != nullptr) RendererRecords::process().colourTableCache()->release(palette);
  if (sample == nullptr) return nullptr;
  if (sample->bits == nullptr) {
    delete sample;
    return nullptr;
  }
  // The smaller of the two sizes is copied, so neither the sample is read nor the buffer written
  // past its end. The caller deletes the returned buffer.
  const size_t bytes = std::min<size_t>(static_cast<size_t>(sample->rowBytes) * kSampleSide, kSampleBytes);
  std::memcpy(sample->bits, m_sample, bytes);
  return sample;
}

// Times one copy, in counter ticks if the counter can be read, otherwise in milliseconds. A false
// return leaves *time unset, so the caller must not use it.
bool BlitBenchmark::timeCopy(PixelBuffer& sample, int64_t* time) {
  int64_t before = 0;
  if (m_timing.readCounter(&before)) {
    if (!m_timing.copy(sample, *m_scratch)) return false;
    int64_t after = 0;
    // A counter that fails after the copy ends the attempt; there is no second copy timed in
    // milliseconds.
    if (!m_timing.readCounter(&after)) return false;
    *time = after >= before ? after - before : before - after;
    return true;
  }
  m_timing.beginFineResolution();
  const uint32_t start = m_timing.readMilliseconds();
  const bool copied = m_timing.copy(sample, *m_scratch);
  const uint32_t end = m_timing.readMilliseconds();
  // The resolution is restored before the copy's result is looked at, so a failed copy cannot
  // leave the fine period in force. The unsigned difference survives a wrap of the clock: from
  // 0xFFFFFFF0 to 0x10 is 32 ms.
  m_timing.endFineResolution();
  if (!copied) return false;
  *time = static_cast<uint32_t>(end - start);
  return true;
}

// A format that cannot be prepared, described or copied changes nothing, so the default given to
// the constructor stands if every attempt fails.
void BlitBenchmark::measure(int32_t format, RowOrder order) {
  if (!prepare()) return;
  PixelBuffer* sample = describeSample(format, order);
  if (sample == nullptr) return;
  int64_t time = 0;
  const bool timed = timeCopy(*sample, &time);
  delete sample;
  // The comparison is strict, so on a tie the format measured earlier stays.
  if (timed && time < m_bestTime) {
    m_bestFormat = format;
    m_bestRowOrder = order;
    m_bestTime = time;
  }
}

// Depths not listed, 8 among them, get format 3.
int32_t defaultBlitFormat(int32_t screenBits) {
  switch (screenBits) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 16: return 4;
    case 24: return 6;
    case 32: return 7;
    default: return 3;
  }
}

int32_t chooseBlitFormat(int32_t screenBits, BlitTiming& timing) {
  const int32_t defaultFormat = defaultBlitFormat(screenBits);
  BlitBenchmark benchmark(defaultFormat, timing);
  const RowOrder order = RowOrder::kBottomUp;
  if (screenBits == 16) {
    // The screen's default format is measured twice and the quicker run counts, so one slow first
    // copy does not decide against it.
    benchmark.measure(4, order);
    benchmark.measure(4, order);
    benchmark.measure(5, order);
    // Format 6 is tried only when the best time so far, of formats 4 and 5, is above the limit.
    if (benchmark.bestTime() > kSlowSixteenBitTime) benchmark.measure(6, order);
  } else if (screenBits == 24) {
    benchmark.measure(6, order);
    benchmark.measure(6, order);
    benchmark.measure(7, order);
  } else {
    // Only the default is measured here, so it is the result whatever the times are.
    benchmark.measure(defaultFormat, order);
    benchmark.measure(defaultFormat, order);
  }
  return benchmark.bestFormat();
}
