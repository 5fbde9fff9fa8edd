// ByteRing: the one-byte gap, wrapping in two pieces and peeking reads.
#include "runtime/values/ByteRing.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string readText(ByteRing& ring, int32_t count, RingRead mode) {
  std::string text(static_cast<size_t>(count), '\0');
  const int32_t got = ring.read(text.data(), count, mode);
  text.resize(static_cast<size_t>(got));
  return text;
}

TEST(ByteRingTest, RingOfTenHoldsAtMostNine) {
  ByteRing ring(10);
  ASSERT_EQ(ring.capacity(), 10);
  EXPECT_EQ(ring.write("0123456789", 10), 0);
  EXPECT_EQ(ring.write("012345678", 9), 9);
  EXPECT_EQ(ring.held(), 9);
  EXPECT_EQ(ring.write("x", 1), 0);
  EXPECT_EQ(readText(ring, 4, RingRead::kConsume), "0123");
  // Free room is now 10 - 5: a write of exactly that much is refused.
  EXPECT_EQ(ring.write("abcde", 5), 0);
  EXPECT_EQ(ring.write("abcd", 4), 4);
  EXPECT_EQ(ring.held(), 9);
  EXPECT_EQ(readText(ring, 20, RingRead::kConsume), "45678abcd");
  EXPECT_EQ(ring.held(), 0);
}

TEST(ByteRingTest, WritesAndReadsWrapInTwoPieces) {
  ByteRing ring(8);
  ASSERT_EQ(ring.write("abcdef", 6), 6);
  EXPECT_EQ(readText(ring, 5, RingRead::kConsume), "abcde");
  ASSERT_EQ(ring.write("ghijk", 5), 5);  // two bytes at the end, three at the start
  EXPECT_EQ(ring.writeIndex(), 3);
  EXPECT_EQ(readText(ring, 6, RingRead::kConsume), "fghijk");
  EXPECT_EQ(ring.readIndex(), 3);
}

TEST(ByteRingTest, PeekLeavesTheBytesInTheRing) {
  ByteRing ring(8);
  ASSERT_EQ(ring.write("hello", 5), 5);
  EXPECT_EQ(readText(ring, 3, RingRead::kPeek), "hel");
  EXPECT_EQ(ring.held(), 5);
  EXPECT_EQ(ring.readIndex(), 0);
  EXPECT_EQ(readText(ring, 5, RingRead::kConsume), "hello");
}

TEST(ByteRingTest, ReadEndingAtTheEndOfTheDataLeavesIndexZero) {
  ByteRing ring(8);
  ASSERT_EQ(ring.write("abcdefg", 7), 7);
  EXPECT_EQ(readText(ring, 3, RingRead::kConsume), "abc");
  ASSERT_EQ(ring.write("h", 1), 1);  // fills offset 7, the write index wraps to 0
  EXPECT_EQ(ring.writeIndex(), 0);
  EXPECT_EQ(readText(ring, 5, RingRead::kConsume), "defgh");
  EXPECT_EQ(ring.readIndex(), 0);
  EXPECT_EQ(ring.held(), 0);
}

TEST(ByteRingTest, BadCountsAndMissingStorageAreHarmless) {
  ByteRing ring(4);
  char buffer[4] = {};
  EXPECT_EQ(ring.write("a", -1), 0);
  EXPECT_EQ(ring.read(buffer, -3, RingRead::kConsume), 0);
  EXPECT_EQ(ring.read(buffer, 4, RingRead::kConsume), 0);  // empty
  ByteRing empty(0);
  EXPECT_EQ(empty.capacity(), 0);
  EXPECT_EQ(empty.write("a", 1), 0);
  EXPECT_EQ(empty.write("", 0), 0);
  EXPECT_EQ(empty.read(buffer, 1, RingRead::kConsume), 0);
}

// Reads at an offset cross the end of the storage in two pieces and stop
// at the bytes held.
TEST(ByteRingTest, PeekFromAnOffsetWrapsAndStopsAtTheBytesHeld) {
  ByteRing ring(8);
  ASSERT_EQ(ring.write("abcdef", 6), 6);
  EXPECT_EQ(readText(ring, 4, RingRead::kConsume), "abcd");
  ASSERT_EQ(ring.write("ghijk", 5), 5);  // held "efghijk", wrapping after "h"
  char buffer[8] = {};
  struct Case {
    int32_t offset, count;
    const char* expected;
  };
  for (const Case& c : {Case{0, 3, "efg"}, Case{2, 4, "ghij"}, Case{4, 9, "ijk"}, Case{6, 1, "k"}, Case{7, 1, ""},
                        Case{-1, 2, ""}, Case{1, 0, ""}}) {
    const int32_t copied = ring.peekFrom(c.offset, buffer, c.count);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(copied)), c.expected) << c.offset << " " << c.count;
  }
  EXPECT_EQ(ring.held(), 7);
  ByteRing empty(0);
  EXPECT_EQ(empty.peekFrom(0, buffer, 1), 0);
}

}  // namespace
