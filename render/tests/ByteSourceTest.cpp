// The DCT decoder's byte source: reads stop at the end of the run it was given.
#include "render/ByteSource.h"

#include <gtest/gtest.h>

namespace {

// Runs two reads in a row on one source for each case, checking the counts returned, the position
// and the bytes copied. With 4 bytes, requests of 3 and 3 give 3 and then 1.
TEST(ByteSource, ReadsStopAtTheEndOfTheRun) {
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* what;
    const uint8_t* data;
    int32_t size;
    int32_t firstRequest;
    int32_t firstGot;
    int32_t secondRequest;
    int32_t secondGot;
  };
  const Case cases[] = {
      {"a request within the run", data, 4, 3, 3, 3, 1},
      {"a request beyond the run", data, 4, 10, 4, 1, 0},
      {"a negative size reads as empty", data, -5, 4, 0, 1, 0},
      {"a null run reads as empty", nullptr, 4, 4, 0, 1, 0},
      {"a request of 0 or less takes nothing", data, 4, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ByteSource source(c.data, c.size);
    uint8_t out[16] = {};
    EXPECT_EQ(source.read(out, c.firstRequest), c.firstGot) << c.what;
    // Writes to the second half of the buffer, so the first read's bytes stay intact for checking.
    EXPECT_EQ(source.read(out + 8, c.secondRequest), c.secondGot) << c.what;
    EXPECT_EQ(source.position(), c.firstGot + c.secondGot) << c.what;
    for (int32_t i = 0; i < c.firstGot; ++i) EXPECT_EQ(out[i], data[i]) << c.what;
    for (int32_t i = 0; i < c.secondGot; ++i) EXPECT_EQ(out[8 + i], data[c.firstGot + i]) << c.what;
    // The buffer starts zeroed and the data has no zero byte, so a byte copied too far would show
    // here.
    EXPECT_EQ(out[c.firstGot], 0) << c.what;
  }
}

}  // namespace
