// SyntheticMovie: the byte layouts of the image and complete-audio movies.
#include "movie/timeline/SyntheticMovie.h"

#include "movie/format/MovieWriter.h"
#include "movie/timeline/StreamLoader.h"
#include "render/ByteSource.h"
#include "render/ChunkedImageDecoder.h"
#include "render/DctImageDecoder.h"
#include "render/DictionaryImageDecoder.h"
#include "runtime/values/Numeric.h"

namespace {

constexpr int32_t kTwips = 20;
constexpr uint32_t kFramesPerSecond = 12;

constexpr int32_t kShowFrameTag = 1;
constexpr int32_t kDefineShapeTag = 2;
constexpr int32_t kDefineSoundTag = 14;
constexpr int32_t kDefineBitsWithTablesTag = 21;
constexpr int32_t kPlaceTag = 26;

constexpr uint16_t kBitmapId = 1;
constexpr uint16_t kShapeId = 2;
constexpr uint16_t kNoBitmap = 0xFFFF;
constexpr uint8_t kClippedBitmapFill = 0x41;
constexpr uint8_t kHardClippedBitmapFill = 0x43;
constexpr uint8_t kPlaceCharacterOnly = 0x02;
// The marker pair a JPEG bitmap tag begins with before the image's own
// stream: an empty table stream that ends before the image starts.
constexpr uint8_t kJpegPrefix[4] = {0xFF, 0xD9, 0xFF, 0xD8};

constexpr uint32_t kCompressedAudioCodec = 2;
// Longest straight edge one record holds: a 4-bit size field of at most
// 15 means 16 magnitude bits.
constexpr int32_t kMaxEdgeDelta = 0xFFFF;

// The version byte of each header slot: below 7, 7, and 8 or more.
constexpr uint8_t kHeaderVersions[3] = {6, 7, 8};

uint8_t headerVersionFor(int32_t timelineVersion) {
  if (timelineVersion < 7) return kHeaderVersions[0];
  if (timelineVersion == 7) return kHeaderVersions[1];
  return kHeaderVersions[2];
}

void writeMovieStart(MovieWriter& writer, int32_t timelineVersion, const IntRect& frame, uint32_t frameCount) {
  writeSyntheticHeader(writer, timelineVersion);
  writer.writeRect(frame);
  writer.writeU8(0);
  writer.writeU8(kFramesPerSecond);
  writer.writeU16(frameCount);
}

// The total length goes into bytes 4 to 7 once everything is written.
void patchLength(MovieWriter& writer) {
  if (writer.length() < 8) return;
  const auto length = static_cast<uint32_t>(writer.length());
  uint8_t* data = writer.mutableData();
  for (int32_t i = 0; i < 4; ++i) data[4 + i] = static_cast<uint8_t>(length >> (8 * i));
}

// A side longer than one record holds is drawn as several edges along the
// same line.
void writeLongEdge(MovieWriter& writer, int32_t delta, EdgeAxis axis) {
  while (delta != 0) {
    const int32_t step = delta > kMaxEdgeDelta ? kMaxEdgeDelta : delta < -kMaxEdgeDelta ? -kMaxEdgeDelta : delta;
    writer.writeStraightEdge(step, axis);
    delta -= step;
  }
}

void writeBitmapFill(MovieWriter& writer, uint8_t type, uint16_t bitmapId) {
  writer.writeU8(type);
  writer.writeU16(bitmapId);
  writer.writeBitmapFillMatrix();
}

void writeImageShape(MovieWriter& writer, const IntRect& frame, int32_t timelineVersion) {
  const int32_t w = frame.xmax;
  const int32_t h = frame.ymax;
  const uint8_t fillType = timelineVersion < 8 ? kClippedBitmapFill : kHardClippedBitmapFill;
  writer.openTag(kDefineShapeTag, TagForm::kLong);
  writer.writeU16(kShapeId);
  writer.writeRect(frame);
  writer.writeU8(2);
  writeBitmapFill(writer, fillType, kNoBitmap);
  writeBitmapFill(writer, fillType, kBitmapId);
  writer.writeU8(0);     // line styles
  writer.writeU8(0x20);  // 2 fill-index bits, 0 line-index bits
  writer.beginBits();
  writer.writeBits(0, 1);        // a style change
  writer.writeBits(0b00101, 5);  // move-to and the second fill
  const int32_t moveBits = significantBits(static_cast<uint32_t>(w > h ? w : h)) + 1;
  writer.writeBits(static_cast<uint32_t>(moveBits), 5);
  writer.writeBits(static_cast<uint32_t>(w), moveBits);
  writer.writeBits(static_cast<uint32_t>(h), moveBits);
  writer.writeBits(2, 2);
  writeLongEdge(writer, -w, EdgeAxis::kHorizontal);
  writeLongEdge(writer, -h, EdgeAxis::kVertical);
  writeLongEdge(writer, w, EdgeAxis::kHorizontal);
  writeLongEdge(writer, h, EdgeAxis::kVertical);
  writer.writeBits(0, 6);  // end of the shape
  writer.endBits();
  writer.closeTag();
}

// The placement announces only the character. The matrix record after it
// centres the image; readers never see it, so the image sits at the origin.
void writeImagePlacement(MovieWriter& writer, const IntRect& frame) {
  writer.openTag(kPlaceTag, TagForm::kShort);
  writer.writeU8(kPlaceCharacterOnly);
  writer.writeU16(1);  // depth
  writer.writeU16(kShapeId);
  writer.beginBits();
  writer.writeBits(0, 1);
  writer.writeBits(0, 1);
  writer.writeBits(16, 5);
  writer.writeBits(static_cast<uint32_t>(-(frame.xmax / 2)), 16);
  writer.writeBits(static_cast<uint32_t>(-(frame.ymax / 2)), 16);
  writer.endBits();
  writer.closeTag();
}

bool validFrameAt(const uint8_t* bytes, int32_t length, int32_t offset, AudioFrameHeader* header) {
  return length - offset > 3 && parseAudioFrameHeader(bytes + offset, header);
}

// The first offset where a frame starts that ends the data exactly or is
// followed by another; 0 when there is none.
int32_t firstAudioFrame(const uint8_t* bytes, int32_t length) {
  for (int32_t offset = 0; length - offset > 3; ++offset) {
    AudioFrameHeader header;
    if (bytes[offset] != 0xFF || !parseAudioFrameHeader(bytes + offset, &header)) continue;
    const int32_t size = header.sizeBits / 8;
    if (offset + size == length) return offset;
    AudioFrameHeader next;
    if (length - offset >= size + 4 && parseAudioFrameHeader(bytes + offset + size, &next)) return offset;
  }
  return 0;
}

}  // namespace

void writeSyntheticHeader(MovieWriter& writer, int32_t timelineVersion) {
  writer.writeU8('P');
  writer.writeU8('M');
  writer.writeU8('V');
  writer.writeU8(headerVersionFor(timelineVersion));
  writer.writeU32(static_cast<uint32_t>(kStreamedMovieLength));
}

int32_t soundRateCode(int32_t versionClass, int32_t rateIndex) {
  if (versionClass == 1) return rateIndex == 0 ? 2 : 3;
  if (versionClass == 2) return rateIndex == 0 ? 1 : rateIndex == 1 ? 2 : 3;
  return 3;
}

int32_t soundStereoBit(const AudioFrameHeader& header) {
  // Channel mode 3 of a frame header is the single channel.
  return header.channelMode == 3 ? 0 : 1;
}

double audioFrameDurationMs(const AudioFrameHeader& header) {
  static constexpr int32_t kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  if (header.versionClass < 0 || header.versionClass > 2 || header.rateIndex < 0 || header.rateIndex > 2) return 0;
  return header.samplesPerFrame * 1000.0 / kSampleRates[header.versionClass][header.rateIndex];
}

bool readImageSize(const uint8_t* bytes, int32_t length, MediaType type, int32_t* width, int32_t* height) {
  if (bytes == nullptr || length <= 0) return false;
  int32_t w = 0;
  int32_t h = 0;
  switch (type) {
    case MediaType::kJpeg: {
      ByteSource source(bytes, length);
      DctImageDecoder decoder;
      if (!decoder.begin(&source)) return false;
      w = decoder.imageWidth() < kMaxJpegSide ? decoder.imageWidth() : kMaxJpegSide;
      h = decoder.imageHeight() < kMaxJpegSide ? decoder.imageHeight() : kMaxJpegSide;
      decoder.release();
      break;
    }
    case MediaType::kPng: {
      ChunkedImageDecoder decoder(bytes, length, nullptr);
      if (!decoder.readHeader()) return false;
      w = decoder.width();
      h = decoder.height();
      break;
    }
    case MediaType::kGif: {
      DictionaryImageDecoder decoder(bytes, length, nullptr);
      if (!decoder.readHeader()) return false;
      w = decoder.screenWidth();
      h = decoder.screenHeight();
      break;
    }
    case MediaType::kCompleteAudio:
      return false;
  }
  // An image without pixels has nothing to show and no shape to draw.
  if (w <= 0 || h <= 0) return false;
  *width = w;
  *height = h;
  return true;
}

bool writeImageMovie(MovieWriter& writer, const uint8_t* bytes, int32_t length, MediaType type,
                     int32_t timelineVersion) {
  int32_t width = 0;
  int32_t height = 0;
  if (!readImageSize(bytes, length, type, &width, &height)) return false;
  // Every side fits: a GIF's 16-bit screen gives at most 1,310,700 twips.
  const IntRect frame{0, width * kTwips, 0, height * kTwips};
  writeMovieStart(writer, timelineVersion, frame, 1);

  writer.openTag(kDefineBitsWithTablesTag, TagForm::kLong);
  writer.writeU16(kBitmapId);
  if (type == MediaType::kJpeg) writer.writeBytes(kJpegPrefix, sizeof kJpegPrefix);
  writer.writeBytes(bytes, length);
  writer.closeTag();

  writeImageShape(writer, frame, timelineVersion);
  writeImagePlacement(writer, frame);
  writer.openTag(kShowFrameTag, TagForm::kShort);
  writer.closeTag();
  patchLength(writer);
  return true;
}

void writeCompleteAudioMovie(MovieWriter& writer, const uint8_t* bytes, int32_t length, int32_t timelineVersion) {
  if (bytes == nullptr || length < 0) length = 0;
  const int32_t first = length > 0 ? firstAudioFrame(bytes, length) : 0;
  AudioFrameHeader header;
  const bool known = validFrameAt(bytes, length, first, &header);
  uint32_t samples = 0;
  for (int32_t at = first; known;) {
    AudioFrameHeader frame;
    if (!validFrameAt(bytes, length, at, &frame)) break;
    samples += static_cast<uint32_t>(frame.samplesPerFrame);
    at += frame.sizeBits / 8;
  }
  // Without a first frame the format falls back to the codes of an empty
  // header: rate code 3 and the stereo bit.
  const int32_t rateCode = known ? soundRateCode(header.versionClass, header.rateIndex) : 3;
  const int32_t stereo = known ? soundStereoBit(header) : 1;

  writeMovieStart(writer, timelineVersion, IntRect{0, kTwips, 0, kTwips}, 1);
  writer.openTag(kDefineSoundTag, TagForm::kLong);
  writer.writeU16(1);
  writer.beginBits();
  writer.writeBits(kCompressedAudioCodec, 4);
  writer.writeBits(static_cast<uint32_t>(rateCode), 2);
  writer.writeBits(1, 1);  // 16-bit samples
  writer.writeBits(static_cast<uint32_t>(stereo), 1);
  writer.endBits();
  writer.writeU32(samples);
  writer.writeU16(0);  // seek samples
  if (length > first) writer.writeBytes(bytes + first, length - first);
  writer.closeTag();
  patchLength(writer);
}
