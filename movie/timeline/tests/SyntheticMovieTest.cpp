// The movies written around loaded images and complete sounds: their bytes,
// refused headers, and the loader playing them as one-frame movies.
#include "movie/timeline/SyntheticMovie.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movie/display/StageView.h"
#include "movie/format/MovieReader.h"
#include "movie/format/MovieWriter.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "movie/timeline/StreamLoaderTargets.h"
#include "net/SecurityManager.h"
#include "tests/support/LeakCheck.h"

namespace {

using Bytes = std::vector<uint8_t>;

void appendBigEndian32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A PNG signature, header chunk (8-bit RGB) for the size and end chunk; the
// image data is not needed to read the size.
Bytes pngHeader(uint32_t width, uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  appendBigEndian32(png, 13);
  const size_t typeAt = png.size();
  for (char c : {'I', 'H', 'D', 'R'}) png.push_back(static_cast<uint8_t>(c));
  appendBigEndian32(png, width);
  appendBigEndian32(png, height);
  for (uint8_t b : {8, 2, 0, 0, 0}) png.push_back(b);
  appendBigEndian32(png, static_cast<uint32_t>(crc32(0, png.data() + typeAt, 17)));
  appendBigEndian32(png, 0);
  for (char c : {'I', 'E', 'N', 'D'}) png.push_back(static_cast<uint8_t>(c));
  appendBigEndian32(png, static_cast<uint32_t>(crc32(0, png.data() + png.size() - 4, 4)));
  return png;
}

// A GIF signature and logical screen without a colour table.
Bytes gifHeader(uint16_t width, uint16_t height) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  for (uint16_t v : {width, height}) {
    gif.push_back(static_cast<uint8_t>(v));
    gif.push_back(static_cast<uint8_t>(v >> 8));
  }
  for (uint8_t b : {0, 0, 0}) gif.push_back(b);
  return gif;
}

// A baseline JPEG up to its scan header: the decoder reads the size from
// the frame header and stops at the scan.
Bytes jpegHeader(uint16_t width, uint16_t height) {
  Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  jpeg.insert(jpeg.end(), 64, 1);
  for (uint8_t b : {0xFF, 0xC0, 0x00, 0x0B, 0x08}) jpeg.push_back(b);
  for (uint16_t v : {height, width}) {
    jpeg.push_back(static_cast<uint8_t>(v >> 8));
    jpeg.push_back(static_cast<uint8_t>(v));
  }
  for (uint8_t b : {0x01, 0x01, 0x11, 0x00}) jpeg.push_back(b);
  for (uint8_t b : {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x00, 0xFF, 0xD9}) jpeg.push_back(b);
  return jpeg;
}

// Bytes from a text of '0' and '1' (other characters ignored), padded with
// zero bits to the byte.
Bytes bitsToBytes(const std::string& bits) {
  Bytes out;
  int32_t used = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (used % 8 == 0) out.push_back(0);
    if (c == '1') out.back() = static_cast<uint8_t>(out.back() | (0x80 >> (used % 8)));
    ++used;
  }
  return out;
}

std::string bitsOf(int64_t value, int32_t n) {
  std::string text;
  for (int32_t i = n - 1; i >= 0; --i) text += ((value >> i) & 1) != 0 ? '1' : '0';
  return text;
}

// One straight-edge record spelled out: edge, straight, size - 2 in 4
// bits, not general, the axis, and the delta in size bits.
std::string edgeBits(int32_t delta, bool vertical) {
  const uint32_t magnitude = static_cast<uint32_t>(delta < 0 ? -delta : delta);
  int32_t bits = 0;
  while ((magnitude >> bits) != 0) ++bits;
  return "11" + bitsOf(bits - 1, 4) + "0" + (vertical ? "1" : "0") + bitsOf(delta, bits + 1);
}

Bytes written(MovieWriter& writer) { return Bytes(writer.data(), writer.data() + writer.length()); }

uint32_t u16At(const Bytes& bytes, size_t at) { return bytes[at] | static_cast<uint32_t>(bytes[at + 1]) << 8; }
uint32_t u32At(const Bytes& bytes, size_t at) { return u16At(bytes, at) | u16At(bytes, at + 2) << 16; }

// A tag of the movie read back with the engine's reader.
struct TagView {
  int32_t code;
  bool longForm;
  Bytes body;
};

// Every tag after the frame header; the frame rectangle, rate and count
// come back through the out parameters.
std::vector<TagView> readTags(const Bytes& movie, IntRect* frame, uint32_t* rate, uint32_t* count) {
  MovieReader reader(movie.data(), static_cast<int32_t>(movie.size()), 8, 8, static_cast<int32_t>(movie.size()));
  *frame = reader.readRect();
  *rate = u16At(movie, static_cast<size_t>(reader.position()));
  *count = u16At(movie, static_cast<size_t>(reader.position()) + 2);
  int32_t at = reader.position() + 4;
  std::vector<TagView> tags;
  while (at < static_cast<int32_t>(movie.size())) {
    MovieReader tag(movie.data(), static_cast<int32_t>(movie.size()), at, 8, static_cast<int32_t>(movie.size()));
    const int32_t code = tag.readTagHeader(static_cast<int32_t>(movie.size()));
    if (code < 0) {
      ADD_FAILURE() << "bad tag at " << at;
      break;
    }
    const bool longForm = (u16At(movie, static_cast<size_t>(at)) & 0x3F) == 0x3F;
    tags.push_back({code, longForm, Bytes(movie.begin() + tag.position(), movie.begin() + tag.tagEnd())});
    at = tag.tagEnd();
  }
  return tags;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The rectangle record of {0, w, 0, h} as the writer's 15-bit minimum gives it.
Bytes rectBytes(int32_t w, int32_t h) {
  int32_t bits = 0;
  for (int32_t v = w > h ? w : h; v != 0; v >>= 1) ++bits;
  bits = bits + 1 < 15 ? 15 : bits + 1;
  return bitsToBytes(bitsOf(bits, 5) + bitsOf(0, bits) + bitsOf(w, bits) + bitsOf(0, bits) + bitsOf(h, bits));
}

const Bytes kScaleByTwenty = {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};

// A 100 x 50 PNG, whole: header, bitmap tag with the bytes unchanged, the
// rectangle shape with its 12-bit move, the placement with its unread
// centring record and the one frame; the length field holds the total and
// no end tag follows.
TEST(SyntheticImageMovie, PngMovieIsWrittenByteByByte) {
  const Bytes png = pngHeader(100, 50);
  MovieWriter writer;
  ASSERT_TRUE(writeImageMovie(writer, png.data(), static_cast<int32_t>(png.size()), MediaType::kPng, 8));
  const Bytes movie = written(writer);
  ASSERT_GE(movie.size(), 8u);
  EXPECT_EQ(Bytes(movie.begin(), movie.begin() + 4), (Bytes{'P', 'M', 'V', 8}));
  EXPECT_EQ(u32At(movie, 4), movie.size());

  IntRect frame;
  uint32_t rate = 0, count = 0;
  const std::vector<TagView> tags = readTags(movie, &frame, &rate, &count);
  EXPECT_EQ(frame, (IntRect{0, 2000, 0, 1000}));
  EXPECT_EQ(rate, 0x0C00u);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(tags.size(), 4u);

  EXPECT_EQ(tags[0].code, 21);
  EXPECT_TRUE(tags[0].longForm);
  EXPECT_EQ(tags[0].body, concat({{0x01, 0x00}, png}));

  EXPECT_EQ(tags[1].code, 2);
  EXPECT_TRUE(tags[1].longForm);
  const std::string records = "0" "00101" + bitsOf(12, 5) + bitsOf(2000, 12) + bitsOf(1000, 12) + "10" +
                              edgeBits(-2000, false) + edgeBits(-1000, true) + edgeBits(2000, false) +
                              edgeBits(1000, true) + "000000";
  EXPECT_EQ(tags[1].body, concat({{0x02, 0x00}, rectBytes(2000, 1000), {0x02, 0x43, 0xFF, 0xFF}, kScaleByTwenty,
                                  {0x43, 0x01, 0x00}, kScaleByTwenty, {0x00, 0x20}, bitsToBytes(records)}));

  EXPECT_EQ(tags[2].code, 26);
  EXPECT_FALSE(tags[2].longForm);
  EXPECT_EQ(tags[2].body, concat({{0x02, 0x01, 0x00, 0x02, 0x00},
                                  bitsToBytes("00" + bitsOf(16, 5) + bitsOf(-1000, 16) + bitsOf(-500, 16))}));

  EXPECT_EQ(tags[3].code, 1);
  EXPECT_FALSE(tags[3].longForm);
  EXPECT_TRUE(tags[3].body.empty());
  EXPECT_EQ(Bytes(movie.end() - 2, movie.end()), (Bytes{0x40, 0x00}));
}

// What the type and the timeline's version change: the header's version
// byte, the fill type, the JPEG prefix, and the size each type reads (a
// JPEG clamped to 2880 pixels a side, PNG and GIF not).
TEST(SyntheticImageMovie, TypeAndVersionChooseHeaderFillPrefixAndSize) {
  struct Case {
    const char* what;
    Bytes image;
    MediaType type;
    int32_t version;
    uint8_t headerVersion;
    uint8_t fillType;
    IntRect frame;
  };
  const Case cases[] = {
      {"jpeg v8", jpegHeader(4000, 3000), MediaType::kJpeg, 8, 8, 0x43, {0, 57600, 0, 57600}},
      {"jpeg v7", jpegHeader(4000, 3000), MediaType::kJpeg, 7, 7, 0x41, {0, 57600, 0, 57600}},
      {"jpeg v5", jpegHeader(30, 2900), MediaType::kJpeg, 5, 6, 0x41, {0, 600, 0, 57600}},
      {"jpeg v10", jpegHeader(640, 480), MediaType::kJpeg, 10, 8, 0x43, {0, 12800, 0, 9600}},
      {"gif v8", gifHeader(4000, 3000), MediaType::kGif, 8, 8, 0x43, {0, 80000, 0, 60000}},
      {"gif v6", gifHeader(1, 1), MediaType::kGif, 6, 6, 0x41, {0, 20, 0, 20}},
      {"png v9", pngHeader(2879, 7), MediaType::kPng, 9, 8, 0x43, {0, 57580, 0, 140}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieWriter writer;
    ASSERT_TRUE(writeImageMovie(writer, c.image.data(), static_cast<int32_t>(c.image.size()), c.type, c.version));
    const Bytes movie = written(writer);
    EXPECT_EQ(movie[3], c.headerVersion);
    EXPECT_EQ(u32At(movie, 4), movie.size());
    IntRect frame;
    uint32_t rate = 0, count = 0;
    const std::vector<TagView> tags = readTags(movie, &frame, &rate, &count);
    EXPECT_EQ(frame, c.frame);
    ASSERT_EQ(tags.size(), 4u);
    const Bytes prefix = c.type == MediaType::kJpeg ? Bytes{0xFF, 0xD9, 0xFF, 0xD8} : Bytes{};
    EXPECT_EQ(tags[0].body, concat({{0x01, 0x00}, prefix, c.image}));
    const Bytes rect = rectBytes(c.frame.xmax, c.frame.ymax);
    ASSERT_GT(tags[1].body.size(), 2 + rect.size() + 1 + 3 + 7 + 3);
    EXPECT_EQ(tags[1].body[2 + rect.size() + 1], c.fillType);
    EXPECT_EQ(tags[1].body[2 + rect.size() + 1 + 3 + 7], c.fillType);
  }
}

// A side longer than one edge record holds (a GIF of 4000 pixels is 80,000
// twips) is drawn as two edges along the same line, so the shape still
// closes on the whole image.
TEST(SyntheticImageMovie, SidesLongerThanOneEdgeAreSplit) {
  const Bytes gif = gifHeader(4000, 3000);
  MovieWriter writer;
  ASSERT_TRUE(writeImageMovie(writer, gif.data(), static_cast<int32_t>(gif.size()), MediaType::kGif, 8));
  IntRect frame;
  uint32_t rate = 0, count = 0;
  const std::vector<TagView> tags = readTags(written(writer), &frame, &rate, &count);
  ASSERT_EQ(tags.size(), 4u);
  const std::string records = "0" "00101" + bitsOf(18, 5) + bitsOf(80000, 18) + bitsOf(60000, 18) + "10" +
                              edgeBits(-65535, false) + edgeBits(-14465, false) + edgeBits(-60000, true) +
                              edgeBits(65535, false) + edgeBits(14465, false) + edgeBits(60000, true) + "000000";
  const Bytes expected = bitsToBytes(records);
  ASSERT_GE(tags[1].body.size(), expected.size());
  EXPECT_EQ(Bytes(tags[1].body.end() - static_cast<std::ptrdiff_t>(expected.size()), tags[1].body.end()), expected);
}

// Headers that do not decode, and images without pixels, write nothing.
TEST(SyntheticImageMovie, ImagesWhoseHeaderDoesNotDecodeWriteNothing) {
  Bytes truncatedPng = pngHeader(10, 10);
  truncatedPng.resize(20);
  Bytes badCrcPng = pngHeader(10, 10);
  badCrcPng[30] ^= 0xFF;  // the header chunk's checksum
  Bytes badJpeg = {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0x9A};
  Bytes truncatedJpeg = jpegHeader(10, 10);
  truncatedJpeg.resize(80);
  Bytes truncatedGif = gifHeader(10, 10);
  truncatedGif.resize(12);
  const struct {
    const char* what;
    Bytes image;
    MediaType type;
  } cases[] = {
      {"truncated png", truncatedPng, MediaType::kPng},
      {"png with a bad header checksum", badCrcPng, MediaType::kPng},
      {"png wider than the decoder takes", pngHeader(100000, 10), MediaType::kPng},
      {"png of zero width", pngHeader(0, 10), MediaType::kPng},
      {"gif bytes as png", gifHeader(10, 10), MediaType::kPng},
      {"corrupt jpeg", badJpeg, MediaType::kJpeg},
      {"jpeg cut in its tables", truncatedJpeg, MediaType::kJpeg},
      {"jpeg of zero height", jpegHeader(10, 0), MediaType::kJpeg},
      {"truncated gif", truncatedGif, MediaType::kGif},
      {"gif of an empty screen", gifHeader(0, 0), MediaType::kGif},
      {"gif of zero height", gifHeader(10, 0), MediaType::kGif},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LeakCheckScope scope;
    {
      MovieWriter writer;
      EXPECT_FALSE(writeImageMovie(writer, c.image.data(), static_cast<int32_t>(c.image.size()), c.type, 8));
      EXPECT_EQ(writer.length(), 0);
    }
    EXPECT_TRUE(scope.leftNothing());
  }
  MovieWriter writer;
  EXPECT_FALSE(writeImageMovie(writer, nullptr, 10, MediaType::kPng, 8));
  EXPECT_FALSE(writeImageMovie(writer, pngHeader(1, 1).data(), 0, MediaType::kPng, 8));
}

// ---------------------------------------------------------------------------
// Complete sounds

// A layer-3 frame of the header bytes, padded with bytes of fill to its size.
Bytes audioFrame(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t fill = 0x55) {
  const uint8_t header[4] = {0xFF, b1, b2, b3};
  AudioFrameHeader parsed;
  EXPECT_TRUE(parseAudioFrameHeader(header, &parsed));
  Bytes frame(static_cast<size_t>(parsed.sizeBits / 8), fill);
  std::memcpy(frame.data(), header, 4);
  return frame;
}

TEST(SyntheticSoundMovie, RateCodesFollowVersionClassAndRateIndex) {
  const int32_t expected[3][3] = {{3, 3, 3}, {2, 3, 3}, {1, 2, 3}};
  for (int32_t versionClass = 0; versionClass < 3; ++versionClass) {
    for (int32_t rateIndex = 0; rateIndex < 3; ++rateIndex) {
      EXPECT_EQ(soundRateCode(versionClass, rateIndex), expected[versionClass][rateIndex])
          << versionClass << " " << rateIndex;
    }
  }
  EXPECT_EQ(soundRateCode(7, 0), 3);
}

// The sound starts at the first frame that another follows (a lone 0xFF,
// and a header that no frame follows, are skipped); its samples are
// counted frame by frame; the format byte is codec 2, the rate code, 16
// bits and the stereo bit (clear for a single channel).
TEST(SyntheticSoundMovie, CompleteSoundIsOneDefinitionFromItsFirstFrame) {
  // Version 2, 22.05 kHz, 64 kbit/s: 208-byte frames of 576 samples.
  const Bytes mono = audioFrame(0xF3, 0x80, 0xC4);     // channel mode 3
  const Bytes stereo = audioFrame(0xF3, 0x80, 0x44);   // joint stereo
  Bytes lone = {0xFF, 0xF3, 0x80, 0xC4, 0x00, 0x00};   // a header no frame follows
  struct Case {
    const char* what;
    Bytes frames;
    uint8_t format;
    uint32_t samples;
  };
  const Case cases[] = {
      {"mono", concat({mono, mono, mono}), 0x2A, 3 * 576},
      {"stereo", concat({stereo, stereo}), 0x2B, 2 * 576},
      {"one frame ending the data", mono, 0x2A, 576},
      {"version 1, 44.1 kHz", concat({audioFrame(0xFB, 0x90, 0x64), audioFrame(0xFB, 0x90, 0x64)}), 0x2F, 2304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes junk = concat({{0x00, 0xFF, 0x12}, lone});
    const Bytes file = concat({junk, c.frames});
    MovieWriter writer;
    writeCompleteAudioMovie(writer, file.data(), static_cast<int32_t>(file.size()), 7);
    const Bytes movie = written(writer);
    EXPECT_EQ(Bytes(movie.begin(), movie.begin() + 4), (Bytes{'P', 'M', 'V', 7}));
    EXPECT_EQ(u32At(movie, 4), movie.size());
    IntRect frame;
    uint32_t rate = 0, count = 0;
    const std::vector<TagView> tags = readTags(movie, &frame, &rate, &count);
    EXPECT_EQ(frame, (IntRect{0, 20, 0, 20}));
    EXPECT_EQ(rate, 0x0C00u);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(tags.size(), 1u);  // no show-frame, no end tag
    EXPECT_EQ(tags[0].code, 14);
    EXPECT_TRUE(tags[0].longForm);
    ASSERT_GE(tags[0].body.size(), 9u);
    EXPECT_EQ(u16At(tags[0].body, 0), 1u);
    EXPECT_EQ(tags[0].body[2], c.format);
    EXPECT_EQ(u32At(tags[0].body, 3), c.samples);
    EXPECT_EQ(u16At(tags[0].body, 7), 0u);
    EXPECT_EQ(Bytes(tags[0].body.begin() + 9, tags[0].body.end()), c.frames);
  }
}

// Data without a frame that another follows is written whole, with no
// samples counted past a header that does not parse.
TEST(SyntheticSoundMovie, SoundWithoutFramesIsWrittenWhole) {
  const Bytes noise(40, 0x11);
  MovieWriter writer;
  writeCompleteAudioMovie(writer, noise.data(), static_cast<int32_t>(noise.size()), 8);
  IntRect frame;
  uint32_t rate = 0, count = 0;
  const std::vector<TagView> tags = readTags(written(writer), &frame, &rate, &count);
  ASSERT_EQ(tags.size(), 1u);
  ASSERT_GE(tags[0].body.size(), 9u);
  EXPECT_EQ(u32At(tags[0].body, 3), 0u);
  EXPECT_EQ(Bytes(tags[0].body.begin() + 9, tags[0].body.end()), noise);
}

// ---------------------------------------------------------------------------
// Through the loader

// Hands completed media to the timeline's wrapper, as the player does.
class WrappingHooks final : public LoadTargetHooks {
 public:
  void wrapMedia(MovieInstance& movie, MediaType type, const uint8_t* bytes, int32_t length) override {
    movie.wrapImageAsMovie(bytes, length, type);
  }
  void wrapStreamingAudio(MovieInstance& movie, const uint8_t* bytes, int32_t length) override {
    movie.wrapAudioAsMovie(bytes, length);
  }
  void receiveTargetData(MovieInstance&, const uint8_t*, int32_t) override {}
  void offerSoundMetadata(MovieInstance&, const uint8_t*, int32_t length, SoundMetadataKind kind) override {
    offers.push_back({kind, length});
  }
  struct Offer {
    SoundMetadataKind kind;
    int32_t length;
  };
  std::vector<Offer> offers;
};

struct MediaLoad {
  MediaLoad() {
    stage->runState().setLoadTargetHooks(&hooks);
    stage->runState().setSecurityManager(&security);
  }
  ~MediaLoad() { delete movie; }
  void load(const Bytes& bytes, uint32_t flags) {
    stream.flags = flags;
    onHostStreamLength(stream, static_cast<int32_t>(bytes.size()));
    for (size_t at = 0; at < bytes.size(); at += 100) {
      const size_t length = bytes.size() - at < 100 ? bytes.size() - at : 100;
      onHostStreamData(stream, bytes.data() + at, static_cast<int32_t>(length));
    }
    onStreamDone(nullptr, stream);
  }

  WrappingHooks hooks;
  SecurityManager security;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), nullptr, 1);
  HostStream stream{movie, 0, false, 0};
};

// A PNG, a GIF, a JPEG and a sound loaded into a level become complete
// one-frame movies of the image's size (20 twips square for a sound), with
// the definitions their tags make; each offers its bytes to the metadata
// reader once, whole.
TEST(SyntheticMediaLoad, LoadedImagesAndSoundsBecomeOneFrameMovies) {
  const Bytes sound = concat({audioFrame(0xFB, 0x90, 0x64), audioFrame(0xFB, 0x90, 0x64)});
  const struct {
    const char* what;
    Bytes bytes;
    uint32_t flags;
    int32_t width, height;
    uint16_t definition;
  } cases[] = {
      {"png", pngHeader(100, 50), 0, 100, 50, 2},
      {"gif", gifHeader(33, 7), 0, 33, 7, 2},
      {"jpeg", jpegHeader(64, 48), 0, 64, 48, 2},
      {"sound", sound, MovieInstance::kStreamCompleteAudio, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MediaLoad load;
    ASSERT_NE(load.movie, nullptr);
    load.load(c.bytes, c.flags);
    EXPECT_EQ(load.movie->loadState(), 0);
    EXPECT_TRUE(load.movie->isFrameHeaderRead());
    EXPECT_EQ(load.movie->framesLoaded(), MovieInstance::kAllFramesLoaded);
    EXPECT_EQ(load.movie->frameCount(), 1);
    EXPECT_EQ(load.movie->frameWidthInPixels(), c.width);
    EXPECT_EQ(load.movie->frameHeightInPixels(), c.height);
    EXPECT_EQ(load.movie->seekFrame(0, SeekMode::kRebuild) >= 0, true);
    EXPECT_NE(load.movie->findDefinition(c.definition), nullptr);
    ASSERT_EQ(load.hooks.offers.size(), 1u);
    EXPECT_EQ(load.hooks.offers[0].kind, SoundMetadataKind::kWhole);
    EXPECT_EQ(load.hooks.offers[0].length, static_cast<int32_t>(c.bytes.size()));
  }
}

// An image whose header does not decode finishes its load with nothing:
// no data, no frames, and nothing left allocated once the movie goes.
TEST(SyntheticMediaLoad, UndecodableImageLoadsNothing) {
  Bytes badPng = pngHeader(10, 10);
  badPng[20] ^= 0x40;  // the header checksum no longer matches
  LeakCheckScope scope;
  {
    MediaLoad load;
    load.load(badPng, 0);
    EXPECT_EQ(load.movie->loadKind(), MovieInstance::kKindPng);
    EXPECT_EQ(load.movie->data(), nullptr);
    EXPECT_FALSE(load.movie->isFrameHeaderRead());
    EXPECT_EQ(load.movie->frameCount(), 0);
  }
  EXPECT_TRUE(scope.leftNothing());
}

}  // namespace
