// The width and kana forms of a Japanese reading, and the form each
// conversion mode gives.
#include "winplatform/host/KanaConversion.h"

#include <gtest/gtest.h>

namespace {

// Checks convertReading against a table of readings and forms, and readingFormForConversion
// against the conversion status numbers that select a form.
TEST(KanaConversion, FormsOfReadings) {
  struct Case {
    const char* name;
    std::u16string text;
    ReadingForm form;
    std::u16string expected;
  };
  // Widening can shorten the text, because a letter and its mark become one unit. In ｶﾞﾞ the first
  // mark joins to give ガ, and the second has no letter left to join, so it is only widened to ゛.
  const Case cases[] = {
      {"ascii to full width", u"Ab 1~", ReadingForm::kFullWidth, u"Ａｂ　１～"},
      {"half-width kana to full width", u"ｱｲｳｰ｡", ReadingForm::kFullWidth, u"アイウー。"},
      {"voiced marks join their letters", u"ｶﾞｻﾞﾀﾞﾊﾞﾊﾟｳﾞ", ReadingForm::kFullWidth, u"ガザダバパヴ"},
      {"a mark after a letter without that form stays", u"ｱﾞｶﾟﾞ", ReadingForm::kFullWidth, u"ア゛カ゜゛"},
      {"a mark at the end stays", u"ｶﾞﾞ", ReadingForm::kFullWidth, u"ガ゛"},
      {"full width keeps hiragana", u"がｶﾞ", ReadingForm::kFullWidth, u"がガ"},
      {"hiragana from half-width kana", u"ｶﾞｯｺｳ", ReadingForm::kFullWidthHiragana, u"がっこう"},
      {"hiragana from katakana and letters", u"ヴァA", ReadingForm::kFullWidthHiragana, u"ゔぁＡ"},
      {"katakana from hiragana at full width", u"がっこう", ReadingForm::kFullWidthKatakana, u"ガッコウ"},
      {"katakana from half-width kana at full width", u"ｶﾞｯｺｳ", ReadingForm::kFullWidthKatakana, u"ガッコウ"},
      {"iteration marks follow the kana", u"ゝゞ", ReadingForm::kFullWidthKatakana, u"ヽヾ"},
      {"katakana keeps widths", u"がｶﾞA", ReadingForm::kKatakana, u"ガｶﾞA"},
      {"unchanged", u"ｶﾞが", ReadingForm::kUnchanged, u"ｶﾞが"},
      {"ideographs stay", u"日本ｺﾞ", ReadingForm::kFullWidthHiragana, u"日本ご"},
  };
  for (const Case& c : cases) EXPECT_EQ(convertReading(c.text, c.form), c.expected) << c.name;
}

// The status is matched as a whole number, not bit by bit. Status 19 gives the form that keeps
// widths, so half-width kana stay half-width there.
TEST(KanaConversion, ConversionModesChooseTheForm) {
  EXPECT_EQ(readingFormForConversion(24), ReadingForm::kFullWidth);
  EXPECT_EQ(readingFormForConversion(25), ReadingForm::kFullWidthHiragana);
  EXPECT_EQ(readingFormForConversion(27), ReadingForm::kFullWidthKatakana);
  EXPECT_EQ(readingFormForConversion(19), ReadingForm::kKatakana);
  // 1049 is 1024 + 25: with the extra bit set it no longer counts as 25, so a caller must clear
  // that bit first to get hiragana.
  for (uint32_t other : {0u, 1u, 8u, 16u, 1049u}) EXPECT_EQ(readingFormForConversion(other), ReadingForm::kUnchanged);
}

}  // namespace
