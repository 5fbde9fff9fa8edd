// The movie reader: tag headers with their wait and malformed results,
// bit fields, records, checked reads against the end limit and the tag end,
// strings, sound-info records, and reads that run past the data.
#include "movie/format/MovieReader.h"

#include "movie/format/MovieWriter.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory/Memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

MovieReader readerOver(const Bytes& bytes, int32_t limit = MovieReader::kDefaultEndLimit) {
  return MovieReader(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 8, limit);
}

TEST(MovieReaderTest, DefaultReaderState) {
  MovieReader reader;
  EXPECT_EQ(reader.position(), 0);
  EXPECT_EQ(reader.version(), -1);
  EXPECT_EQ(reader.endLimit(), 0x7FFFFFFF);
  EXPECT_EQ(reader.tagEnd(), 0x20000000);
  EXPECT_FALSE(reader.hasError());
  // Reading from no data yields zero and marks the overflow.
  EXPECT_EQ(reader.readU8(), 0);
  EXPECT_TRUE(reader.hasOverflowed());
  EXPECT_TRUE(reader.hasError());
}

TEST(MovieReaderTest, AttachKeepsTheLimitWhenGivenANegativeOne) {
  const Bytes bytes(16);
  MovieReader reader(bytes.data(), 16, 0, 6, 10);
  reader.attach(bytes.data(), 16, 4, 7, -1);
  EXPECT_EQ(reader.endLimit(), 10);
  EXPECT_EQ(reader.position(), 4);
  EXPECT_EQ(reader.version(), 7);
}

TEST(MovieReaderTest, ShortAndLongTagHeaders) {
  Bytes bytes = {0x42, 0x00, 0xAA, 0xBB};
  MovieReader reader = readerOver(bytes);
  EXPECT_EQ(reader.readTagHeader(4), 1);
  EXPECT_EQ(reader.position(), 2);
  EXPECT_EQ(reader.tagStart(), 0);
  EXPECT_EQ(reader.tagEnd(), 4);

  Bytes longTag = {0x7F, 0x05, 0x00, 0x01, 0x00, 0x00};  // code 21, 256 bytes
  longTag.resize(6 + 256);
  MovieReader longReader = readerOver(longTag);
  EXPECT_EQ(longReader.readTagHeader(static_cast<int32_t>(longTag.size())), 21);
  EXPECT_EQ(longReader.position(), 6);
  EXPECT_EQ(longReader.tagEnd(), 262);
}

TEST(MovieReaderTest, IncompleteHeadersWaitWithoutConsuming) {
  Bytes bytes = {0x7F, 0x05, 0x00, 0x01, 0x00, 0x00};
  bytes.resize(6 + 256);
  for (int32_t available : {0, 1, 2, 5, 6, 261}) {
    MovieReader reader = readerOver(bytes);
    reader.setPosition(0);
    EXPECT_EQ(reader.readTagHeader(available), MovieReader::kTagIncomplete) << available;
    EXPECT_EQ(reader.position(), 0) << available;
    EXPECT_FALSE(reader.hasError());
  }
  // A short header with part of its body.
  Bytes shortTag = {0x45, 0x00, 1, 2, 3, 4, 5};
  MovieReader reader = readerOver(shortTag);
  EXPECT_EQ(reader.readTagHeader(4), MovieReader::kTagIncomplete);
  EXPECT_EQ(reader.position(), 0);
  EXPECT_EQ(reader.readTagHeader(7), 1);
}

TEST(MovieReaderTest, MalformedHeaders) {
  // A long length with bit 31 set.
  const Bytes negative = {0x3F, 0x00, 0x00, 0x00, 0x00, 0x80, 0, 0};
  MovieReader reader = readerOver(negative);
  EXPECT_EQ(reader.readTagHeader(8), MovieReader::kTagMalformed);
  EXPECT_EQ(reader.position(), 6);
  EXPECT_FALSE(reader.hasError());
  // A position beyond the end limit, or negative.
  const Bytes bytes(16);
  MovieReader limited = readerOver(bytes, 4);
  limited.setPosition(5);
  EXPECT_EQ(limited.readTagHeader(16), MovieReader::kTagMalformed);
  EXPECT_TRUE(limited.hasError());
  MovieReader negativePosition = readerOver(bytes);
  negativePosition.setPosition(-1);
  EXPECT_EQ(negativePosition.readTagHeader(16), MovieReader::kTagMalformed);
  // At the end limit itself the header only waits.
  MovieReader atLimit = readerOver(bytes, 4);
  atLimit.setPosition(4);
  EXPECT_EQ(atLimit.readTagHeader(4), MovieReader::kTagIncomplete);
}

// Headers are read in place only when the longest header fits before every
// end; the others go through the checked reads. With that guard off, a
// header across the end limit is read without the overflow it must raise,
// and a reader with an end limit below the unbounded mark reads a tag where
// the checked path finds the position past its limit.
TEST(MovieReaderTest, HeadersNearAnEndTakeTheCheckedReads) {
  using Guard = MovieReader::DisabledGuard;
  const Bytes bytes = {0, 0, 0, 0x42, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // code 1 at 3
  struct Case {
    const char* what;
    int32_t endLimit;
    Guard guard;
    int32_t code;
    bool overflowed;
  } cases[] = {
      {"across the end limit", 4, Guard::kNone, 0, true},
      {"across the end limit, guard off", 4, Guard::kHeaderInPlace, 1, false},
      {"limit below the unbounded mark", -5, Guard::kNone, MovieReader::kTagMalformed, false},
      {"limit below the unbounded mark, guard off", -5, Guard::kHeaderInPlace, 1, false},
      {"far from every end", MovieReader::kDefaultEndLimit, Guard::kNone, 1, false},
  };
  for (const Case& test : cases) {
    MovieReader reader = readerOver(bytes);
    reader.setEndLimit(test.endLimit);
    reader.setPosition(3);
    reader.disableGuardForTesting(test.guard);
    EXPECT_EQ(reader.readTagHeader(16), test.code) << test.what;
    EXPECT_EQ(reader.hasOverflowed(), test.overflowed) << test.what;
  }
}

TEST(MovieReaderTest, AbsurdLengthsNeverClaimBytesBeyondTheData) {
  // 0x7FFFFFFF bytes announced a few bytes into the data: position + length
  // would overflow 32 bits.
  Bytes bytes = {0, 0, 0, 0, 0x3F, 0x00, 0xFF, 0xFF, 0xFF, 0x7F};
  MovieReader reader = readerOver(bytes);
  reader.setPosition(4);
  EXPECT_EQ(reader.readTagHeader(0x7FFFFFFF), MovieReader::kTagIncomplete);
  EXPECT_EQ(reader.position(), 4);
  // A caller announcing more bytes than exist is held to the data.
  Bytes shortTag = {0x45, 0x00, 1, 2};
  MovieReader overstated = readerOver(shortTag);
  EXPECT_EQ(overstated.readTagHeader(1000), MovieReader::kTagIncomplete);
}

TEST(MovieReaderTest, TagRunLengthFindsTheEndTag) {
  // A 2-byte tag, a long-form empty tag, then the end tag.
  const Bytes run = {0x42, 0x00, 9, 9, 0xBF, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0xEE};
  EXPECT_EQ(MovieReader::tagRunLength(run.data(), 13, 0, 8), 12);
  EXPECT_EQ(MovieReader::tagRunLength(run.data(), 13, 2 + 2, 8), 8);
  // No end tag inside the data, or a malformed tag, gives 0.
  EXPECT_EQ(MovieReader::tagRunLength(run.data(), 10, 0, 8), 0);
  const Bytes bad = {0x3F, 0x00, 0, 0, 0, 0x80, 0, 0};
  EXPECT_EQ(MovieReader::tagRunLength(bad.data(), 8, 0, 8), 0);
}

TEST(MovieReaderTest, BitFields) {
  const Bytes bytes = {0xA0, 0xFF, 0x00, 0x01, 0x80};
  MovieReader reader = readerOver(bytes);
  EXPECT_EQ(reader.readUBits(0), 0u);
  EXPECT_EQ(reader.position(), 0) << "zero bits read nothing";
  EXPECT_EQ(reader.readSBits(3), -3);  // 101
  EXPECT_EQ(reader.position(), 4) << "the buffer refills four bytes at a time";
  EXPECT_EQ(reader.readUBits(5), 0u);
  EXPECT_EQ(reader.readUBits(8), 0xFFu);
  EXPECT_TRUE(reader.readBit() == false);
  reader.returnUnusedBytes();
  EXPECT_EQ(reader.position(), 3) << "just past the byte holding the last bit used";
  EXPECT_LT(reader.bitCount(), 8);
  // A field straddling a refill takes the buffered bits as its high part.
  reader.clearBits();
  EXPECT_EQ(reader.readUBits(9), 0x003u);  // 0000 0001 1
  EXPECT_FALSE(reader.hasError());
  // Taking 32 bits at once.
  const Bytes word = {0x12, 0x34, 0x56, 0x78};
  MovieReader whole = readerOver(word);
  EXPECT_EQ(whole.readUBits(32), 0x12345678u);
  EXPECT_EQ(whole.bitCount(), 0);
  EXPECT_FALSE(whole.hasOverflowed());
}

TEST(MovieReaderTest, MinimalRecords) {
  // Rectangle with n = 0, matrix with nothing, colour transform with no parts.
  const Bytes bytes = {0x00, 0x00, 0x00, 0x42};
  MovieReader reader = readerOver(bytes);
  EXPECT_EQ(reader.readRect(), (IntRect{0, 0, 0, 0}));
  EXPECT_EQ(reader.position(), 1);
  EXPECT_EQ(reader.readMatrix(), Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 0, 0));
  EXPECT_EQ(reader.position(), 2);
  const ColourTransform t = reader.readColourTransform(AlphaForm::kWithAlpha);
  EXPECT_TRUE(ColourTransform::equals(t, ColourTransform{}));
  EXPECT_EQ(reader.position(), 3);
  EXPECT_EQ(reader.readU8(), 0x42);
  EXPECT_FALSE(reader.hasOverflowed()) << "the look-ahead past the last record is not an overflow";
}

TEST(MovieReaderTest, FullRecords) {
  // Rectangle n = 8: 01000 00000001 11111111 01111111 10000000, padded.
  const Bytes rect = {0x40, 0x0F, 0xFB, 0xFC, 0x00};
  MovieReader reader = readerOver(rect);
  EXPECT_EQ(reader.readRect(), (IntRect{1, -1, 127, -128}));
  EXPECT_EQ(reader.position(), 5);
  // Colour transform with alpha and both parts in 10-bit fields.
  MovieWriter writer;
  writer.beginBits();
  writer.writeBits(3, 2);
  writer.writeBits(10, 4);
  for (int32_t v : {256, 128, 0, -256, 1, -1, 255, -255}) writer.writeBits(static_cast<uint32_t>(v), 10);
  writer.endBits();
  writer.writeU8(0x99);
  const Bytes cx(writer.data(), writer.data() + writer.length());
  MovieReader cxReader = readerOver(cx);
  const ColourTransform t = cxReader.readColourTransform(AlphaForm::kWithAlpha);
  EXPECT_EQ(t.flags, 3u);
  EXPECT_EQ(t.red, (ColourPair{256, 1}));
  EXPECT_EQ(t.green, (ColourPair{128, -1}));
  EXPECT_EQ(t.blue, (ColourPair{0, 255}));
  EXPECT_EQ(t.alpha, (ColourPair{-256, -255}));
  EXPECT_EQ(cxReader.readU8(), 0x99);
  // Without alpha the alpha pair stays the identity's and fewer bits are read.
  MovieReader rgbReader = readerOver(cx);
  const ColourTransform rgb = rgbReader.readColourTransform(AlphaForm::kWithoutAlpha);
  EXPECT_EQ(rgb.alpha, (ColourPair{256, 0}));
  EXPECT_EQ(rgb.red, (ColourPair{256, -256}));
  EXPECT_EQ(rgb.blue, (ColourPair{0, -1}));
  EXPECT_EQ(rgbReader.position(), 9);
  EXPECT_FALSE(cxReader.hasError());
}

TEST(MovieReaderTest, ColoursAndStrings) {
  const Bytes bytes = {0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x40, 'a', 'b', 0, 'c', 0};
  MovieReader reader = readerOver(bytes);
  EXPECT_EQ(reader.readColour(AlphaForm::kWithoutAlpha), 0xFF302010u);
  EXPECT_EQ(reader.readColour(AlphaForm::kWithAlpha), 0x40302010u);
  EXPECT_STREQ(reader.readStringInPlace(), "ab");
  char* copy = reader.readStringCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "c");
  freeMemory(copy);
  EXPECT_EQ(reader.position(), 12);
  EXPECT_FALSE(reader.hasError());
}

TEST(MovieReaderTest, UnterminatedStringsNeverRunPastTheData) {
  const Bytes bytes = {'a', 'b', 'c'};
  MovieReader reader = readerOver(bytes);
  EXPECT_STREQ(reader.readStringInPlace(), "");
  EXPECT_TRUE(reader.hasOverflowed());
  MovieReader copyReader = readerOver(bytes);
  EXPECT_EQ(copyReader.readStringCopy(), nullptr);
  // Checked forms stop at the end limit and do not move.
  const Bytes longer = {'a', 'b', 'c', 0};
  MovieReader checked = readerOver(longer, 3);
  EXPECT_STREQ(checked.readStringChecked(), "");
  EXPECT_TRUE(checked.hasError());
  EXPECT_EQ(checked.position(), 0);
  MovieReader checkedCopy = readerOver(longer, 3);
  EXPECT_EQ(checkedCopy.readStringCopyChecked(), nullptr);
  MovieReader inside = readerOver(longer, 4);
  EXPECT_STREQ(inside.readStringChecked(), "abc");
  EXPECT_EQ(inside.position(), 4);
  MovieReader past = readerOver(longer, 2);
  past.setPosition(3);
  EXPECT_EQ(past.readStringChecked(), nullptr) << "a start beyond the limit fails";
}

TEST(MovieReaderTest, CheckedIntegersAgainstTheEndLimit) {
  const Bytes bytes(32, 0x11);
  struct Case {
    int32_t limit;
    int32_t position;
    bool ok;
  };
  const Case cases[] = {{20, 16, true}, {20, 17, false}, {-1, 28, true}, {-1, 29, false}, {20, -1, false}};
  for (const Case& c : cases) {
    MovieReader reader = readerOver(bytes, c.limit);
    if (c.limit < 0) reader.setEndLimit(c.limit);
    reader.setPosition(c.position);
    const uint32_t value = reader.readU32();
    EXPECT_EQ(value, c.ok ? 0x11111111u : 0u) << c.limit << " " << c.position;
    EXPECT_EQ(reader.hasError(), !c.ok);
    EXPECT_EQ(reader.position(), c.ok ? c.position + 4 : c.position);
  }
  MovieReader reader = readerOver(bytes, 10);
  reader.setPosition(8);
  EXPECT_EQ(reader.readU16(), 0x1111);
  EXPECT_EQ(reader.readU16(), 0);
  EXPECT_TRUE(reader.hasError());
}

TEST(MovieReaderTest, ReadBytesStopsAtTheTagEndAndFailsPastTheLimit) {
  Bytes bytes = {0x43, 0x00, 1, 2, 3, 9, 9, 9};
  MovieReader reader = readerOver(bytes);
  ASSERT_EQ(reader.readTagHeader(8), 1);
  uint8_t out[8] = {};
  EXPECT_EQ(reader.readBytes(out, 8), 3);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(reader.readBytes(out, 8), 0);
  EXPECT_FALSE(reader.hasError());
  MovieReader limited = readerOver(bytes, 4);
  ASSERT_EQ(limited.readTagHeader(8), 1);
  EXPECT_EQ(limited.readBytes(out, 3), 0);
  EXPECT_TRUE(limited.hasError());
  EXPECT_EQ(limited.position(), 2);
}

TEST(MovieReaderTest, SoundInfoKeepsEightEnvelopePoints) {
  Bytes bytes = {0x2F, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 10};
  for (int i = 0; i < 10; ++i) {
    const uint8_t point[8] = {static_cast<uint8_t>(i), 0, 0, 0, 0x10, 0, 0x20, 0};
    bytes.insert(bytes.end(), point, point + 8);
  }
  MovieReader reader = readerOver(bytes);
  SoundInfo info;
  reader.readSoundInfo(&info);
  EXPECT_EQ(info.syncFlags, 2);
  EXPECT_EQ(info.inPoint, 1u);
  EXPECT_EQ(info.outPoint, 2u);
  EXPECT_EQ(info.loopCount, 3u);
  EXPECT_EQ(info.envelopeCount, 8);
  EXPECT_EQ(info.envelope[7].position, 7u);
  EXPECT_EQ(info.envelope[7].rightLevel, 0x20);
  EXPECT_EQ(reader.position(), static_cast<int32_t>(bytes.size()));
  MovieReader skipper = readerOver(bytes);
  skipper.readSoundInfo(nullptr);
  EXPECT_EQ(skipper.position(), static_cast<int32_t>(bytes.size()));
  EXPECT_FALSE(skipper.hasError());
}

// A rectangle far from the end of the data is read in place, one at the
// very end bit by bit; both give the written sides, the same position and
// the same unread bits of the last byte.
enum class RectRoom { kPlenty, kNoneAfter };

TEST(MovieReaderTest, RectanglesReadTheSameAnywhereInTheData) {
  const IntRect rects[] = {
      {0, 0, 0, 0},
      {1, -1, 127, -128},
      {0, 11000, 0, 8000},
      {-1073741823, 1073741823, -5, 5},
      {1073741823, 1073741823, 1073741823, 1073741823},
      {-3, 2, 1, 0},
      // The first three of 19-bit fields fill the record's first 64 bits but
      // two; 20-bit ones do not fit.
      {-262144, 262143, 1, -1},
      {-524288, 524287, 0, 0},
  };
  for (const IntRect& rect : rects) {
    for (int32_t lead = 0; lead < 3; ++lead) {
      uint32_t leftoverBits[2] = {};
      int32_t leftoverCount[2] = {};
      for (RectRoom room : {RectRoom::kPlenty, RectRoom::kNoneAfter}) {
        MovieWriter writer;
        for (int32_t i = 0; i < lead; ++i) writer.writeU8(0xA5);
        writer.writeRect(rect);
        const int32_t recordEnd = static_cast<int32_t>(writer.length());
        if (room == RectRoom::kPlenty) {
          for (int32_t i = 0; i < 32; ++i) writer.writeU8(0xFF);
        }
        const Bytes bytes(writer.data(), writer.data() + writer.length());
        MovieReader reader = readerOver(bytes);
        reader.setPosition(lead);
        EXPECT_EQ(reader.readRect(), rect) << lead;
        EXPECT_EQ(reader.position(), recordEnd) << lead;
        EXPECT_FALSE(reader.hasOverflowed()) << lead;
        const int index = room == RectRoom::kPlenty ? 0 : 1;
        leftoverCount[index] = reader.bitCount();
        leftoverBits[index] = reader.readUBits(reader.bitCount());
      }
      EXPECT_EQ(leftoverCount[0], leftoverCount[1]) << lead;
      EXPECT_EQ(leftoverBits[0], leftoverBits[1]) << lead;
    }
  }
}

// A rectangle that runs past the end limit overflows even when the data
// goes on behind the limit.
TEST(MovieReaderTest, RectanglePastTheEndLimitOverflowsInsideTheData) {
  MovieWriter writer;
  writer.writeRect({-1073741823, 1073741823, -1073741823, 1073741823});
  for (int32_t i = 0; i < 32; ++i) writer.writeU8(0x55);
  const Bytes bytes(writer.data(), writer.data() + writer.length());
  MovieReader reader = readerOver(bytes, 10);
  (void)reader.readRect();
  EXPECT_TRUE(reader.hasOverflowed());
  MovieReader whole = readerOver(bytes, 17);
  EXPECT_EQ(whole.readRect(), (IntRect{-1073741823, 1073741823, -1073741823, 1073741823}));
  EXPECT_FALSE(whole.hasOverflowed());
}

TEST(MovieReaderTest, RecordsRunningPastTheDataReadZeroAndOverflow) {
  // A rectangle claiming 31-bit values in a 2-byte buffer.
  const Bytes rect = {0xF8, 0xFF};
  MovieReader reader = readerOver(rect);
  const IntRect r = reader.readRect();
  EXPECT_TRUE(reader.hasOverflowed());
  EXPECT_TRUE(reader.hasError());
  EXPECT_EQ(r.ymax, 0);
  // A matrix whose translation passes the end limit set inside the buffer.
  const Bytes matrix = {0x06, 0xFF, 0xFF, 0xFF};
  MovieReader limited = readerOver(matrix, 1);
  (void)limited.readMatrix();
  EXPECT_TRUE(limited.hasOverflowed());
  // Unchecked integers past the data.
  const Bytes three = {1, 2, 3};
  MovieReader integers = readerOver(three);
  EXPECT_EQ(integers.readU32Unchecked(), 0u);
  EXPECT_TRUE(integers.hasOverflowed());
  SoundInfo info;
  const Bytes truncatedEnvelope = {0x08, 200};
  MovieReader sound = readerOver(truncatedEnvelope);
  sound.readSoundInfo(&info);
  EXPECT_TRUE(sound.hasOverflowed());
  EXPECT_EQ(info.envelopeCount, 8);
}

}  // namespace
