// Decoding URL-encoded pairs: escapes, plus signs, broken escapes, empty
// names and values.
#include "net/UrlVariables.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Collected final : UrlVariableSink {
  std::vector<std::string> pairs;
  // Copies both texts into one string, as the decoder frees them after the call.
  void setVariable(const char* name, const char* value) override { pairs.push_back(std::string(name) + "=" + value); }
};

TEST(UrlVariables, DecodesPairsEscapesAndBrokenEscapes) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  // "%zz" and "%4" lack two hex digits and stay as written. In "&&=lost&flag&x=" the empty pairs
  // and the nameless value set nothing, while "flag" gets an empty value.
  const Case cases[] = {
      {"a=1&b=two+words", {"a=1", "b=two words"}},
      {"p=%41%62c&q=%zz&r=%4", {"p=Abc", "q=%zz", "r=%4"}},
      {"&&=lost&flag&x=", {"flag=", "x="}},
      {"", {}},
  };
  for (const Case& c : cases) {
    Collected sink;
    EXPECT_TRUE(decodeUrlVariables(sink, c.text, 8, SystemCodePageSwitch::kOff));
    EXPECT_EQ(sink.pairs, c.expected) << c.text;
  }
}

}  // namespace
