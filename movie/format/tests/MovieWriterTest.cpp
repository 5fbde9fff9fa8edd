// The movie writer: buffer growth, tag headers, bit writing, rectangle and
// straight-edge records and the bitmap fill matrix, byte for byte and read
// back through the reader.
#include "movie/format/MovieWriter.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "movie/format/MovieReader.h"
#include "runtime/memory/Memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only whole bytes are in data(): bits still pending in an open bit record are missing here until
// endBits appends them.
Bytes bytesOf(const MovieWriter& writer) { return Bytes(writer.data(), writer.data() + writer.length()); }

// The written length is also the end limit, so a record that reads back longer than it was written
// raises the reader's error. Finish writing first, since pointer and length are taken at the call.
MovieReader readerOver(const MovieWriter& writer) {
  return MovieReader(writer.data(), writer.length(), 0, 8, writer.length());
}

TEST(MovieWriterTest, GrowthDoublesSmallBuffersAndAddsToLargeOnes) {
  MovieWriter writer;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 200000; ++i) {
    writer.writeU8(static_cast<uint32_t>(i));
    // Only changes of capacity are recorded. 200000 bytes go past 196608, so the last step, to
    // 262144, is reached too.
    if (capacities.empty() || capacities.back() != writer.capacity()) capacities.push_back(writer.capacity());
  }
  // Exactly 65536 still doubles; above it the buffer grows by 65536.
  EXPECT_EQ(capacities, (std::vector<int32_t>{256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072,
                                              196608, 262144}));
  // Growing must carry the earlier bytes over; the samples are spread over the stretches added by
  // the later growth steps.
  for (int i = 0; i < 200000; i += 4999) EXPECT_EQ(writer.data()[i], static_cast<uint8_t>(i));

  MovieWriter big;
  const std::vector<uint8_t> block(5000, 1);
  big.writeBytes(block.data(), 5000);
  EXPECT_EQ(big.capacity(), 6024) << "one write beyond the growth step gets 1024 bytes of slack";
}

TEST(MovieWriterTest, TagHeadersAreFilledInOnClose) {
  MovieWriter writer;
  writer.openTag(21, TagForm::kLong);
  const std::vector<uint8_t> body(1000, 7);
  writer.writeBytes(body.data(), 1000);
  writer.closeTag();
  const Bytes out = bytesOf(writer);
  // 21 << 6 | 63 is 0x057F, stored low byte first; 63 marks the long form, and the length 1000
  // (0x3E8) follows in four bytes.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0x7F, 0x05, 0xE8, 0x03, 0x00, 0x00}));
  EXPECT_EQ(out.size(), 1006u);
  EXPECT_FALSE(writer.hasOpenTag());

  MovieWriter empty;
  empty.openTag(1, TagForm::kShort);
  empty.closeTag();
  EXPECT_EQ(bytesOf(empty), (Bytes{0x40, 0x00}));

  MovieWriter shortBody;
  shortBody.openTag(9, TagForm::kShort);
  shortBody.writeU16(0x1234);
  shortBody.writeU8(0x56);
  shortBody.closeTag();
  MovieReader reader = readerOver(shortBody);
  EXPECT_EQ(reader.readTagHeader(shortBody.length()), 9);
  // The two header bytes plus the three body bytes end the tag at 5.
  EXPECT_EQ(reader.tagEnd(), 5);
  EXPECT_EQ(reader.readU16(), 0x1234);
}

TEST(MovieWriterTest, WriteBitsFillsBytesFromTheTop) {
  MovieWriter writer;
  writer.beginBits();
  writer.writeBits(0x2A, 6);  // 101010
  writer.writeBits(5, 3);     // 10 completes the byte, 1 stays pending
  EXPECT_EQ(bytesOf(writer), (Bytes{0xAA}));
  EXPECT_EQ(writer.freeBits(), 7);
  writer.writeBits(0, 0);  // writes nothing
  // One bit is already pending, so this makes 33 ones: four full 0xFF bytes and a single bit,
  // which endBits pads to 0x80.
  writer.writeBits(0xFFFFFFFF, 32);
  writer.endBits();
  EXPECT_EQ(bytesOf(writer), (Bytes{0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}));
  // A byte filled exactly is appended by the end of the record.
  MovieWriter exact;
  exact.beginBits();
  exact.writeBits(0x81, 8);
  // A full byte stays pending until more bits or endBits push it out, so length() lags behind
  // inside a bit record.
  EXPECT_EQ(exact.length(), 0);
  exact.endBits();
  EXPECT_EQ(bytesOf(exact), (Bytes{0x81}));
  exact.endBits();
  EXPECT_EQ(exact.length(), 1) << "ending twice appends nothing";
}

TEST(MovieWriterTest, RectanglesUseAtLeastFifteenBits) {
  MovieWriter writer;
  writer.writeRect({0, 200, 0, 200});
  // 200 needs only 9 signed bits, yet the width field holds 15 (01111). 5 + 4 * 15 = 65 bits take
  // nine bytes.
  EXPECT_EQ(bytesOf(writer), (Bytes{0x78, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x64, 0x00}));

  MovieWriter wide;
  wide.writeRect({0, 57600, 0, 1000});
  MovieReader bitsReader = readerOver(wide);
  // 57600 needs 16 bits and a sign bit, and the widest side sets the width of all four.
  EXPECT_EQ(bitsReader.readUBits(5), 17u);
  EXPECT_EQ(wide.length(), 10);  // 5 + 4 * 17 bits
}

TEST(MovieWriterTest, RectanglesReadBackExactly) {
  std::mt19937 random(3);
  // A side of 1 << 29 takes 31 signed bits, the most the 5-bit width field can state.
  std::uniform_int_distribution<int32_t> side(-(1 << 29), (1 << 29));
  for (int i = 0; i < 200; ++i) {
    // The shifts keep the sign and mix small sides with a mostly wide last one, so short values
    // must survive sign extension from wide fields.
    const IntRect rect{side(random) >> (i % 29), side(random) >> (i % 17), side(random) >> (i % 7), side(random)};
    MovieWriter writer;
    writer.writeRect(rect);
    writer.writeU8(0x5A);
    MovieReader reader = readerOver(writer);
    EXPECT_EQ(reader.readRect(), rect);
    // The byte after the record shows that the reader stops on the byte boundary where the writer
    // padded.
    EXPECT_EQ(reader.readU8(), 0x5A);
    EXPECT_FALSE(reader.hasError());
  }
}

TEST(MovieWriterTest, StraightEdgeRecords) {
  MovieWriter writer;
  writer.beginBits();
  writer.writeStraightEdge(-200, EdgeAxis::kHorizontal);
  writer.writeStraightEdge(1, EdgeAxis::kVertical);
  writer.writeStraightEdge(65535, EdgeAxis::kVertical);
  writer.endBits();
  MovieReader reader = readerOver(writer);
  // 1 1 0111 0 0 then -200 in 9 bits.
  EXPECT_EQ(reader.readUBits(8), 0xDCu);
  EXPECT_EQ(reader.readSBits(9), -200);
  struct Expected {
    uint32_t size;
    bool vertical;
    int32_t delta;
  };
  // The stored size is the signed width less two: 1 fits in 2 bits and gives 0, 65535 needs 17 and
  // gives 15, the most four bits hold.
  for (const Expected& e : {Expected{0, true, 1}, Expected{15, true, 65535}}) {
    EXPECT_TRUE(reader.readBit());   // edge
    EXPECT_TRUE(reader.readBit());   // straight
    const uint32_t n = reader.readUBits(4);
    EXPECT_EQ(n, e.size);
    EXPECT_FALSE(reader.readBit());  // not general
    EXPECT_EQ(reader.readBit(), e.vertical);
    EXPECT_EQ(reader.readSBits(static_cast<int32_t>(n) + 2), e.delta);
  }
  EXPECT_FALSE(reader.hasError());
}

TEST(MovieWriterTest, BitmapFillMatrixScalesByTwenty) {
  MovieWriter writer;
  writer.writeBitmapFillMatrix();
  // A set scale flag, width 22 (10110), 20 << 16 twice in 22 bits, then a clear rotation flag and
  // a zero translation width: 1 + 5 + 44 + 1 + 5 = 56 bits, exactly seven bytes.
  EXPECT_EQ(bytesOf(writer), (Bytes{0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00}));
  MovieReader reader = readerOver(writer);
  EXPECT_EQ(reader.readMatrix(), Matrix2D::makeFixed(20 << 16, 0, 0, 20 << 16, 0, 0));
  EXPECT_EQ(reader.position(), 7);
}

TEST(MovieWriterTest, ReleasedBufferBelongsToTheCaller) {
  MovieWriter writer;
  writer.writeU32(0xDEADBEEF);
  uint8_t* buffer = writer.releaseBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[0], 0xEF);
  EXPECT_EQ(writer.length(), 0);
  EXPECT_EQ(writer.data(), nullptr);
  // After the release the writer holds no buffer, so the caller must free this one with
  // freeMemory.
  freeMemory(buffer);
  // Moving a writer that has given up its buffer must leave the target able to allocate a new one
  // on its first write.
  MovieWriter moved = std::move(writer);
  moved.writeU8(1);
  EXPECT_EQ(moved.length(), 1);
}

}  // namespace
