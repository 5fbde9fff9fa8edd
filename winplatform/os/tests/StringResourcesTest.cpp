// Tests of the string-resource table: lookups and the buffer-size cut.
#include "winplatform/os/StringResources.h"

#include <gtest/gtest.h>

namespace {

// The table is shared by the whole process, so the test empties it before and after; texts left by
// another test could otherwise give id 5 a value.
TEST(StringResourcesTest, TextsAreCutToTheBufferWithoutSplittingACharacter) {
  clearStringResources();
  registerStringResource(2, "Title");
  registerStringResource(3, "caf\xc3\xa9 \xe2\x82\xac!");  // "café €!": 7 characters, 10 bytes
  registerStringResource(4, "");
  struct Case {
    int32_t id;
    int32_t maxChars;
    const char* text;
    int32_t characters;
  };
  // One place of maxChars is kept back: 6 holds all of "Title", 5 only "Titl". The limit counts
  // characters, not bytes, so 5 keeps the four of "café" although they take five bytes.
  const Case cases[] = {
      {2, 256, "Title", 5},
      {2, 6, "Title", 5},
      {2, 5, "Titl", 4},
      {2, 2, "T", 1},
      {2, 1, "", 0},
      {2, 0, "", 0},
      {3, 256, "caf\xc3\xa9 \xe2\x82\xac!", 7},
      {3, 5, "caf\xc3\xa9", 4},
      {3, 7, "caf\xc3\xa9 \xe2\x82\xac", 6},
      {4, 256, "", 0},
      {5, 256, "", 0},
  };
  for (const Case& c : cases) {
    // The old content shows that the output is overwritten even when the result is empty, as for
    // the unregistered id 5 or a limit of 0.
    std::string text = "stale";
    EXPECT_EQ(loadStringResource(c.id, c.maxChars, &text), c.characters) << c.id << " " << c.maxChars;
    EXPECT_EQ(text, c.text) << c.id << " " << c.maxChars;
  }
  registerStringResource(2, "Replaced");
  std::string text;
  EXPECT_EQ(loadStringResource(2, 256, &text), 8);
  EXPECT_EQ(text, "Replaced");
  clearStringResources();
}

}  // namespace
