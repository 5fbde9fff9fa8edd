// StreamedAudioMovie: the frame loop over the ring and the streaming-sound tags.
#include "movie/timeline/StreamedAudioMovie.h"

#include <cstring>

#include "movie/format/MovieWriter.h"
#include "movie/timeline/StreamLoader.h"
#include "movie/timeline/SyntheticMovie.h"
#include "runtime/values/Numeric.h"
#include "winplatform/os/Clock.h"

namespace {

constexpr int32_t kShowFrameTag = 1;
constexpr int32_t kStreamHeadTag = 18;
constexpr int32_t kStreamBlockTag = 19;
constexpr uint32_t kCompressedAudioCodec = 2;
// The stream's real frame count is unknown when the header is written, so this fixed count is
// declared instead.
constexpr int32_t kHeaderFrameCount = 1000;
constexpr uint32_t kFramesPerSecond = 12;
constexpr int32_t kFrameSide = 200;

// The block that leads the stream: as long as the first frame, all zeros.
constexpr uint8_t kZeroBlock[StreamedAudioMovie::kMaxFrameBytes] = {};

void writeStreamBlock(MovieWriter& out, int32_t samplesPerFrame, const uint8_t* bytes, int32_t length) {
  out.openTag(kStreamBlockTag, TagForm::kLong);
  out.writeU16(static_cast<uint32_t>(samplesPerFrame));
  out.writeU16(static_cast<uint32_t>(samplesPerFrame));
  out.writeBytes(bytes, length);
  out.closeTag();
}

}  // namespace

void StreamedAudioMovie::addPiece(const uint8_t* bytes, int32_t length) {
  // The ring refuses what does not fit; that piece of the stream is lost.
  (void)m_ring.write(bytes, length);
}

// Only bytes takeFrames has not yet consumed count here, so a caller that wants the trailer must
// ask before the frames are taken.
bool StreamedAudioMovie::copyTrailer(uint8_t* out) const {
  const int32_t held = m_ring.held();
  if (held < kTrailerBytes) return false;
  return m_ring.peekFrom(held - kTrailerBytes, out, kTrailerBytes) == kTrailerBytes;
}

void StreamedAudioMovie::writeMovieStart(MovieWriter& out, int32_t timelineVersion, int32_t format,
                                         int32_t samplesPerFrame) {
  writeSyntheticHeader(out, timelineVersion);
  out.writeRect(IntRect{0, kFrameSide, 0, kFrameSide});
  out.writeU8(0);
  out.writeU8(kFramesPerSecond);
  out.writeU16(kHeaderFrameCount);
  // Masking to 31 bits keeps the time non-negative, so it can never equal the -1 that marks an
  // ended stream.
  m_startTime = static_cast<int32_t>(multimediaTimeMs() & 0x7FFFFFFFu);
  out.openTag(kStreamHeadTag, TagForm::kLong);
  out.writeU8(static_cast<uint32_t>(format));
  out.writeU8(kCompressedAudioCodec << 4 | static_cast<uint32_t>(format));
  out.writeU16(static_cast<uint32_t>(samplesPerFrame));
  out.writeU16(0);  // latency
  out.closeTag();
}

// Cuts frames off the front of the ring until it runs short; whatever is left stays there for the
// next call, which resumes at the same byte.
void StreamedAudioMovie::takeFrames(MovieWriter& out, int32_t timelineVersion, bool moreInput, CallTotals& totals,
                                    int32_t* frameCount) {
  uint8_t head[4];
  while (m_ring.read(head, 4, RingRead::kPeek) == 4) {
    AudioFrameHeader header;
    // On a mismatch a single byte is dropped and the test repeats, so the loop finds the next
    // frame start at any offset.
    if (head[0] != 0xFF || !parseAudioFrameHeader(head, &header)) {
      (void)m_ring.read(head, 1, RingRead::kConsume);
      continue;
    }
    const int32_t size = header.sizeBits / 8;
    const int32_t held = m_ring.held();
    // Wait for the whole frame and, while this call brings more, for the
    // header that must follow it.
    if (held < size || (held < size + 4 && moreInput)) return;
    // A header straight after the frame confirms that this one was no chance match. With size 417,
    // 421 held bytes are checked; 419 wait while more input follows, but are taken unchecked as
    // the last frame when none does.
    if (held >= size + 4) {
      uint8_t next[4];
      AudioFrameHeader following;
      if (m_ring.peekFrom(size, next, 4) != 4 || !parseAudioFrameHeader(next, &following)) {
        (void)m_ring.read(head, 1, RingRead::kConsume);
        continue;
      }
    }
    // This bound protects m_frame and also the read of kZeroBlock below. Returning leaves the rest
    // of the long frame in the ring, to be skipped byte by byte on the next call.
    if (size > kMaxFrameBytes) {
      (void)m_ring.read(m_frame, kMaxFrameBytes, RingRead::kConsume);
      return;
    }
    (void)m_ring.read(m_frame, size, RingRead::kConsume);

    const double duration = audioFrameDurationMs(header);
    const bool first = !m_headerWritten;
    if (first) {
      *frameCount = 0;
      // Rate code in bits 2 and 3, 16-bit samples in bit 1, stereo in bit 0: 44100 Hz stereo gives
      // 3 << 2 | 2 | 1 = 15.
      const int32_t format = soundRateCode(header.versionClass, header.rateIndex) << 2 | 2 | soundStereoBit(header);
      writeMovieStart(out, timelineVersion, format, header.samplesPerFrame);
      m_firstFrameDuration = duration;
      totals.headerWritten = true;
    }
    out.openTag(kShowFrameTag, TagForm::kShort);
    out.closeTag();
    // The zero block adds nothing to the totals or the frame count.
    if (first) writeStreamBlock(out, header.samplesPerFrame, kZeroBlock, size);
    writeStreamBlock(out, header.samplesPerFrame, m_frame, size);
    totals.durationMs += duration;
    m_headerWritten = true;
    ++*frameCount;
    ++totals.frames;
  }
}

void StreamedAudioMovie::finishCall(MovieWriter& out, const CallTotals& totals) {
  // Added before the early returns, so calls that bring no header still count towards the total.
  m_totalDuration += totals.durationMs;
  // Only the call that wrote the header has the rate bytes in out; the duration test also prevents
  // a division by zero.
  if (!totals.headerWritten || totals.frames == 0 || totals.durationMs <= 0) return;
  if (out.length() < kRateOffset + 2) return;
  // Ten frames of 1152 samples at 44100 Hz last about 261.2 ms, giving 38; the low byte stays 0
  // and the high byte becomes 38, replacing the initial 12.
  const int32_t perSecond = roundToInt(totals.frames * 1000.0 / totals.durationMs);
  const uint32_t rate = static_cast<uint32_t>(perSecond & 0xFF) << 8;
  uint8_t* data = out.mutableData();
  data[kRateOffset] = static_cast<uint8_t>(rate);
  data[kRateOffset + 1] = static_cast<uint8_t>(rate >> 8);
}
