// Tests of the system code page setting, lead bytes and iconv conversions.
#include "winplatform/os/CodePage.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// Restores the system code page a test changed.
class CodePageTest : public testing::Test {
 protected:
  void SetUp() override { m_saved = systemCodePage(); }
  void TearDown() override { setSystemCodePage(m_saved); }

 private:
  uint32_t m_saved = 0;
};

std::u16string toUtf16(uint32_t codePage, const std::string& bytes) {
  int32_t needed = codePageToUtf16(codePage, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0);
  std::u16string units(static_cast<size_t>(needed), u'\0');
  int32_t written = codePageToUtf16(codePage, bytes.data(), static_cast<int32_t>(bytes.size()), units.data(), needed);
  EXPECT_EQ(written, needed);
  return units;
}

std::string fromUtf16(uint32_t codePage, const std::u16string& units) {
  int32_t needed = utf16ToCodePage(codePage, units.data(), static_cast<int32_t>(units.size()), nullptr, 0);
  std::string bytes(static_cast<size_t>(needed), '\0');
  int32_t written = utf16ToCodePage(codePage, units.data(), static_cast<int32_t>(units.size()), bytes.data(), needed);
  EXPECT_EQ(written, needed);
  return bytes;
}

struct ConversionCase {
  uint32_t codePage;
  std::string bytes;
  std::u16string units;
};

TEST_F(CodePageTest, ConvertsBothWaysThroughIconv) {
  const ConversionCase cases[] = {
      // Shift JIS: kanji, a trail byte in the ASCII range (0x5C), half-width katakana.
      {932, "\x93\xFA\x96\x7B\x8C\xEA", u"\u65E5\u672C\u8A9E"},
      {932, "\x83\x5C" "a\\", u"\u30BDa\\"},
      {932, "\xB1", u"\uFF71"},
      // Western: the euro sign lives at 0x80.
      {1252, "\xE9\x80 A", u"\u00E9\u20AC A"},
      {936, "\xC4\xE3\xBA\xC3", u"\u4F60\u597D"},
      {949, "\xC7\xD1", u"\uD55C"},
      {950, "\xA4\xA4", u"\u4E2D"},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(toUtf16(c.codePage, c.bytes), c.units);
    EXPECT_EQ(fromUtf16(c.codePage, c.units), c.bytes);
  }
}

TEST_F(CodePageTest, BadInputBecomesReplacementOrDefaultChar) {
  // A lead byte with an invalid trail, and a lead byte that ends the input:
  // each bad byte gives one U+FFFD and the rest converts.
  EXPECT_EQ(toUtf16(932, std::string("\x81\x20" "A", 3)), u"\uFFFD A");
  EXPECT_EQ(toUtf16(932, std::string("A\x93", 2)), u"A\uFFFD");
  // A byte that 1252 leaves undefined.
  EXPECT_EQ(toUtf16(1252, "\x81"), u"\uFFFD");
  // Units the code page cannot represent, lone surrogates and both halves of
  // a pair become the default character.
  EXPECT_EQ(fromUtf16(1252, u"a\u65E5b"), "a?b");
  EXPECT_EQ(fromUtf16(932, std::u16string(u"\xD800x")), "?x");
  EXPECT_EQ(fromUtf16(932, std::u16string(u"x\xDC00")), "x?");
  EXPECT_EQ(fromUtf16(1252, u"\U0001F600"), "??");
}

TEST_F(CodePageTest, BufferEndingInsideACharacterIsNotReadPast) {
  // The heap copy ends exactly at the lead byte, so a read past it would be
  // caught by the address sanitizer.
  char* bytes = static_cast<char*>(std::malloc(2));
  bytes[0] = 'Z';
  bytes[1] = '\x93';
  char16_t units[4];
  ASSERT_EQ(codePageToUtf16(932, bytes, 2, units, 4), 2);
  EXPECT_EQ(units[0], u'Z');
  EXPECT_EQ(units[1], u'\uFFFD');
  std::free(bytes);
}

TEST_F(CodePageTest, FailsCleanly) {
  char16_t units[2];
  char bytes[2];
  // Output too small: 0, and nothing is written past the buffer.
  EXPECT_EQ(codePageToUtf16(1252, "abc", 3, units, 2), 0);
  EXPECT_EQ(utf16ToCodePage(932, u"\u65E5", 1, bytes, 1), 0);
  // No input, or a code page no conversion knows.
  EXPECT_EQ(codePageToUtf16(1252, "abc", 0, units, 2), 0);
  EXPECT_EQ(codePageToUtf16(1252, nullptr, 3, units, 2), 0);
  EXPECT_EQ(codePageToUtf16(4, "a", 1, units, 2), 0);
  EXPECT_EQ(utf16ToCodePage(4, u"a", 1, bytes, 2), 0);
  CodePageInfo info{};
  EXPECT_FALSE(queryCodePageInfo(4, &info));
  EXPECT_FALSE(isValidCodePage(4));
}

TEST_F(CodePageTest, ReportsInfoAndLeadBytes) {
  struct InfoCase {
    uint32_t codePage;
    int32_t maxCharSize;
    uint8_t leadByte;     // 0: none
    uint8_t notLeadByte;  // a byte of 0x80 or more that is no lead byte
  };
  const InfoCase cases[] = {
      {1252, 1, 0, 0x81}, {1251, 1, 0, 0xC0}, {932, 2, 0x81, 0xA0}, {932, 2, 0xFC, 0xFD},
      {936, 2, 0x81, 0x80}, {949, 2, 0xFE, 0xFF}, {950, 2, 0xA4, 0x80},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.codePage);
    CodePageInfo info{};
    ASSERT_TRUE(queryCodePageInfo(c.codePage, &info));
    EXPECT_EQ(info.maxCharSize, c.maxCharSize);
    if (c.leadByte != 0) {
      EXPECT_TRUE(isCodePageLeadByte(c.codePage, c.leadByte));
    }
    EXPECT_FALSE(isCodePageLeadByte(c.codePage, c.notLeadByte));
    EXPECT_FALSE(isCodePageLeadByte(c.codePage, 'A'));
  }
}

TEST_F(CodePageTest, SettingAndEnvironment) {
  setSystemCodePage(932);
  EXPECT_EQ(systemCodePage(), 932u);

  const char* saved[] = {std::getenv("DESKPLAYER_CODEPAGE"), std::getenv("LC_ALL")};
  std::string savedCodePage = saved[0] ? saved[0] : "";
  std::string savedLocale = saved[1] ? saved[1] : "";
  // The keyboard layout's code page, while nothing set it, is the locale's:
  // the system code page's setting does not move it.
  struct EnvironmentCase {
    const char* configured;
    const char* locale;
    uint32_t expected;
    uint32_t keyboard;
  };
  const EnvironmentCase cases[] = {
      {"", "ja_JP.UTF-8", 932, 932},  {"", "zh_TW.UTF-8", 950, 950}, {"", "zh_CN.UTF-8", 936, 936},
      {"", "ru_RU", 1251, 1251},      {"", "C.UTF-8", 1252, 1252},   {"", "jab", 1252, 1252},
      {"949", "ja_JP", 949, 932},     {"4", "ja_JP", 932, 932},      {"12x", "el_GR", 1253, 1253},
  };
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.locale);
    setenv("DESKPLAYER_CODEPAGE", c.configured, 1);
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(environmentCodePage(), c.expected);
    EXPECT_EQ(keyboardCodePage(), c.keyboard);
  }
  // Once set, it stays what was set.
  setKeyboardCodePage(949);
  EXPECT_EQ(keyboardCodePage(), 949u);
  EXPECT_EQ(systemCodePage(), 932u);
  if (saved[0] != nullptr) {
    setenv("DESKPLAYER_CODEPAGE", savedCodePage.c_str(), 1);
  } else {
    unsetenv("DESKPLAYER_CODEPAGE");
  }
  if (saved[1] != nullptr) {
    setenv("LC_ALL", savedLocale.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
