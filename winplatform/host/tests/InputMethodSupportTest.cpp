// The host's input-method operations over the fake input method: open
// state, conversion modes by name per keyboard code page, the composition
// string and window, conversion, the composition strings with the reading
// that goes to scripts, and what every operation answers without a usable
// library.
#include "winplatform/host/InputMethodSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/memory/Memory.h"
#include "winplatform/host/tests/InputMethodTestSupport.h"

namespace {

using imetest::FieldPlayer;
namespace T = InputMethodTexts;

// A composition string as the caller gets it, freed afterwards; "(null)"
// when none was answered.
std::u16string taken(char16_t* units) {
  if (units == nullptr) return u"(null)";
  std::u16string text(units);
  freeMemory(units);
  return text;
}

TEST(InputMethodModes, StatusesNameTheModeOfTheKeyboardCodePage) {
  struct Case {
    uint32_t codePage;
    uint32_t status;
    const char* name;
  };
  const Case cases[] = {
      {932, 16, T::kHalfWidthLettersMode},   {932, 19, T::kHalfWidthKatakanaMode},
      {932, 24, T::kFullWidthLettersMode},   {932, 25, T::kHiraganaMode},
      {932, 27, T::kFullWidthKatakanaMode},  {932, 1024 + 25, T::kHiraganaMode},
      {932, 1024, T::kUnknownMode},          {932, 0, T::kUnknownMode},
      {932, 1, T::kUnknownMode},             {936, 0, T::kHalfWidthLettersMode},
      {936, 8, T::kFullWidthLettersMode},    {936, 1, T::kChineseMode},
      {950, 9, T::kChineseMode},             {950, 2, T::kUnknownMode},
      {949, 0, T::kHalfWidthLettersMode},    {949, 8, T::kFullWidthLettersMode},
      {949, 1, T::kKoreanMode},              {949, 1024 + 9, T::kKoreanMode},
      {949, 25, T::kUnknownMode},            {1252, 25, T::kUnknownMode},
      {1252, 0, T::kUnknownMode},
  };
  FieldPlayer s;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " status " << c.status);
    KeyboardCodePageScope page(c.codePage);
    s.ime.conversion = c.status;
    EXPECT_STREQ(imeConversionModeName(s.window), c.name);
  }
  EXPECT_EQ(s.ime.contextsTaken, s.ime.contextsReleased);
}

// Setting a mode by name opens the input method first and keeps the
// sentence mode; a name the code page has no mode for changes nothing.
TEST(InputMethodModes, NamesSetTheirStatusAndReadBack) {
  struct Case {
    uint32_t codePage;
    const char* name;
    int64_t status;  //!< -1: nothing is set
  };
  const Case cases[] = {
      {932, T::kFullWidthLettersMode, 24},  {932, T::kHalfWidthLettersMode, 16},
      {932, T::kHiraganaMode, 25},          {932, T::kFullWidthKatakanaMode, 27},
      {932, T::kHalfWidthKatakanaMode, 19}, {932, T::kKoreanMode, -1},
      {936, T::kFullWidthLettersMode, 8},   {936, T::kHalfWidthLettersMode, 0},
      {936, T::kChineseMode, 1},            {950, T::kChineseMode, 1},
      {936, T::kHiraganaMode, -1},          {949, T::kKoreanMode, 1},
      {949, T::kFullWidthLettersMode, 8},   {949, T::kChineseMode, -1},
      {1252, T::kFullWidthLettersMode, -1}, {932, T::kUnknownMode, -1},
      {932, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " " << c.name);
    FieldPlayer s;
    KeyboardCodePageScope page(c.codePage);
    s.ime.conversion = 1024 + 3;
    s.ime.sentence = 0x77;
    imeSetConversionMode(s.window, c.name);
    if (c.status < 0) {
      EXPECT_TRUE(s.ime.statusChanges.empty());
      EXPECT_TRUE(s.ime.openChanges.empty());
      continue;
    }
    ASSERT_EQ(s.ime.statusChanges.size(), 1u);
    EXPECT_EQ(s.ime.statusChanges[0].conversion, static_cast<uint32_t>(c.status));
    EXPECT_EQ(s.ime.statusChanges[0].sentence, 0x77u);
    EXPECT_EQ(s.ime.openChanges, std::vector<bool>{true});
    EXPECT_STREQ(imeConversionModeName(s.window), c.name);
    EXPECT_EQ(s.ime.contextsTaken, s.ime.contextsReleased);
  }
  FieldPlayer s;
  imeSetConversionMode(s.window, nullptr);
  EXPECT_TRUE(s.ime.statusChanges.empty());
}

TEST(InputMethodOperations, OpenStateCompositionStringAndWindow) {
  FieldPlayer s;
  EXPECT_FALSE(imeIsOpen(s.window));
  imeSetOpen(s.window, true);
  EXPECT_TRUE(imeIsOpen(s.window));
  imeSetOpen(s.window, false);
  EXPECT_FALSE(s.ime.open);

  imeSetCompositionString(s.window, "\xea\xb0\x80z");
  ASSERT_EQ(s.ime.stringChanges.size(), 1u);
  EXPECT_EQ(s.ime.stringChanges[0].text, u"\uAC00z");
  EXPECT_EQ(s.ime.stringChanges[0].reading, u"\uAC00z");
  imeSetCompositionString(s.window, nullptr);
  EXPECT_EQ(s.ime.stringChanges.size(), 1u);

  CompositionFont font;
  font.faceName = "Serif";
  font.height = 14;
  imeSetCompositionWindow(s.window, 30, 40, &font);
  imeSetCompositionWindow(s.window, -1, 40, nullptr);
  imeSetCompositionWindow(s.window, 30, -1, nullptr);
  ASSERT_EQ(s.ime.windowForms.size(), 3u);
  EXPECT_EQ(s.ime.windowForms[0].style, CompositionWindowStyle::kPoint);
  EXPECT_EQ(s.ime.windowForms[0].point.x, 30);
  EXPECT_EQ(s.ime.windowForms[0].point.y, 40);
  EXPECT_EQ(s.ime.windowForms[1].style, CompositionWindowStyle::kDefault);
  EXPECT_EQ(s.ime.windowForms[2].style, CompositionWindowStyle::kDefault);
  ASSERT_EQ(s.ime.fonts.size(), 1u);
  EXPECT_EQ(s.ime.fonts[0].faceName, "Serif");
  EXPECT_EQ(s.ime.fonts[0].height, 14);
  EXPECT_EQ(s.ime.contextsTaken, s.ime.contextsReleased);
}

// A classic input-method layout is told to convert; a text-services
// profile that converts on its own gets nothing.
TEST(InputMethodOperations, ConvertNotifiesAClassicLayout) {
  FieldPlayer s;
  s.ime.layout = 0xE0010411;
  imeConvert(s.window);
  ASSERT_EQ(s.ime.notifications.size(), 1u);
  EXPECT_EQ(s.ime.notifications[0].action, kImeNotifyCompositionString);
  EXPECT_EQ(s.ime.notifications[0].index, kImeConvertComposition);
  EXPECT_EQ(s.ime.notifications[0].value, 0u);

  s.ime.layout = 0x04110411;
  s.ime.profile = T::kSelfConvertingProfile;
  imeConvert(s.window);
  EXPECT_EQ(s.ime.notifications.size(), 1u);
  EXPECT_EQ(s.ime.contextsTaken, s.ime.contextsReleased);
}

TEST(InputMethodComposition, CompositionAndResultStrings) {
  FieldPlayer s;
  s.ime.composition = u"\u3131";
  s.ime.result = u"\uAC00\uB098";
  EXPECT_EQ(taken(imeCompositionString(s.window, s.player(), CompositionPart::kComposition)), u"\u3131");
  EXPECT_EQ(taken(imeCompositionString(s.window, s.player(), CompositionPart::kResult)), u"\uAC00\uB098");
  s.ime.composition = u"";
  EXPECT_EQ(taken(imeCompositionString(s.window, s.player(), CompositionPart::kComposition)), u"");
  // Nothing from the fake and nothing from the window system.
  s.ime.composition.reset();
  s.ime.result.reset();
  EXPECT_EQ(taken(imeCompositionString(s.window, s.player(), CompositionPart::kComposition)), u"(null)");
  EXPECT_EQ(taken(imeCompositionString(s.window, s.player(), CompositionPart::kResult)), u"(null)");
  EXPECT_EQ(s.readingCalls(), 0);
  EXPECT_EQ(s.ime.contextsTaken, s.ime.contextsReleased);
}

// From version 8 a result's reading goes to the scripts' listeners, in the
// kana form of the Japanese mode; one ideographic space drops the result.
TEST(InputMethodComposition, TheResultsReadingReachesScripts) {
  struct Case {
    const char* name;
    int version;
    uint32_t codePage;
    uint32_t conversion;
    std::optional<std::u16string> reading;
    std::u16string result;  //!< u"(null)" when the result is dropped
    std::string sent;       //!< "" when nothing is sent
  };
  const Case cases[] = {
      {"reading as it is", 8, 1252, 25, u"ｶﾞｯｺｳ", u"学校", "\xef\xbd\xb6\xef\xbe\x9e\xef\xbd\xaf\xef\xbd\xba\xef\xbd\xb3"},
      {"hiragana mode", 8, 932, 25, u"ｶﾞｯｺｳ", u"学校", "\xe3\x81\x8c\xe3\x81\xa3\xe3\x81\x93\xe3\x81\x86"},
      {"full-width katakana mode with the flag", 9, 932, 1024 + 27, u"ｶﾞｯｺｳ", u"学校",
       "\xe3\x82\xac\xe3\x83\x83\xe3\x82\xb3\xe3\x82\xa6"},
      {"full-width letters mode", 8, 932, 24, u"ab", u"ab", "\xef\xbd\x81\xef\xbd\x82"},
      {"no reading", 8, 932, 25, std::nullopt, u"学校", ""},
      {"ideographic space", 8, 932, 25, u"\u3000", u"(null)", ""},
      {"two ideographic spaces", 8, 932, 1, u"\u3000\u3000", u"学校", "\xe3\x80\x80\xe3\x80\x80"},
      {"before version 8", 7, 932, 25, u"\u3000", u"学校", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldPlayer s(c.version);
    KeyboardCodePageScope page(c.codePage);
    s.ime.conversion = c.conversion;
    s.ime.result = c.result == u"(null)" ? u"学校" : c.result;
    s.ime.resultReading = c.reading;
    EXPECT_EQ(taken(imeCompositionString(s.window, s.player(), CompositionPart::kResult)), c.result);
    EXPECT_EQ(s.readingCalls(), c.sent.empty() ? 0 : 1);
    if (!c.sent.empty()) EXPECT_EQ(s.reading(), c.sent);
    // A composition in progress sends no reading.
    s.ime.composition = u"x";
    EXPECT_EQ(taken(imeCompositionString(s.window, s.player(), CompositionPart::kComposition)), u"x");
    EXPECT_EQ(s.readingCalls(), c.sent.empty() ? 0 : 1);
    EXPECT_EQ(s.ime.contextsTaken, s.ime.contextsReleased);
  }
}

// Without the library, without one of its first five functions or without
// a context every operation answers false, the default mode text or null
// and asks nothing of the input method.
TEST(InputMethodFailures, MissingLibraryFunctionsOrContext) {
  struct Case {
    const char* name;
    uint32_t missing;
    bool installed;
    bool context;
  };
  const Case cases[] = {
      {"no library", 0, false, true},
      {"no context function", FakeInputMethod::kGetContext, true, true},
      {"no open status function", FakeInputMethod::kGetOpenStatus, true, true},
      {"no composition font function", FakeInputMethod::kSetCompositionFont, true, true},
      {"no context for the window", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldPlayer s;
    FakeInputMethod fake(c.missing);
    if (c.installed) fake.install();
    else installInputMethodLibrary(nullptr);
    fake.open = true;
    fake.conversion = 25;
    fake.composition = u"a";
    fake.result = u"b";
    fake.resultReading = u"c";
    fake.layout = 0xE0010411;
    fake.contextAvailable = c.context;
    KeyboardCodePageScope page(932);
    EXPECT_FALSE(imeIsOpen(s.window));
    EXPECT_STREQ(imeConversionModeName(s.window), T::kUnknownMode);
    imeSetOpen(s.window, false);
    imeSetConversionMode(s.window, T::kHiraganaMode);
    imeSetCompositionString(s.window, "x");
    imeSetCompositionWindow(s.window, 1, 2, nullptr);
    imeConvert(s.window);
    EXPECT_EQ(imeCompositionString(s.window, s.player(), CompositionPart::kComposition), nullptr);
    EXPECT_EQ(imeCompositionString(s.window, s.player(), CompositionPart::kResult), nullptr);
    EXPECT_TRUE(fake.open);
    EXPECT_TRUE(fake.openChanges.empty());
    EXPECT_TRUE(fake.statusChanges.empty());
    EXPECT_TRUE(fake.stringChanges.empty());
    EXPECT_TRUE(fake.windowForms.empty());
    EXPECT_TRUE(fake.notifications.empty());
    EXPECT_EQ(s.readingCalls(), 0);
  }
}

// Functions past the first five may be missing (as with a display library
// that offers only composition): those operations do nothing and the
// others work.
TEST(InputMethodFailures, OptionalFunctionsMissing) {
  FieldPlayer s;
  FakeInputMethod fake(FakeInputMethod::kSetOpenStatus | FakeInputMethod::kGetConversionStatus |
                       FakeInputMethod::kSetConversionStatus | FakeInputMethod::kSetCompositionString |
                       FakeInputMethod::kNotify);
  fake.install();
  fake.open = true;
  fake.conversion = 25;
  fake.result = u"r";
  fake.resultReading = u"ｱ";
  fake.layout = 0xE0010411;
  KeyboardCodePageScope page(932);
  EXPECT_TRUE(imeIsOpen(s.window));
  imeSetOpen(s.window, false);
  EXPECT_TRUE(fake.open);
  EXPECT_STREQ(imeConversionModeName(s.window), T::kUnknownMode);
  imeSetConversionMode(s.window, T::kHiraganaMode);
  EXPECT_EQ(fake.conversion, 25u);
  imeSetCompositionString(s.window, "x");
  EXPECT_TRUE(fake.stringChanges.empty());
  imeConvert(s.window);
  EXPECT_TRUE(fake.notifications.empty());
  imeSetCompositionWindow(s.window, 1, 2, nullptr);
  EXPECT_EQ(fake.windowForms.size(), 1u);
  // Without a conversion status the reading keeps its form.
  EXPECT_EQ(taken(imeCompositionString(s.window, s.player(), CompositionPart::kResult)), u"r");
  EXPECT_EQ(s.reading(), "\xef\xbd\xb1");
  EXPECT_EQ(fake.contextsTaken, fake.contextsReleased);
}

}  // namespace
