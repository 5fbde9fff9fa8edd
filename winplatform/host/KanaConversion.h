// KanaConversion: the width and kana forms that a Japanese input method's
// reading is given before it goes to scripts.
#pragma once

#include <cstdint>
#include <string>

enum class ReadingForm : uint8_t {
  kUnchanged,
  kFullWidth,           //!< ASCII and half-width katakana to their full-width forms
  kFullWidthHiragana,   //!< full width, then katakana to hiragana
  kFullWidthKatakana,   //!< full width, then hiragana to katakana
  kKatakana,            //!< hiragana to katakana, widths kept
};

// The form of the Japanese conversion status (1024 already taken off): full
// width for full-width letters, hiragana, full-width and half-width
// katakana; unchanged for half-width letters and any other status.
ReadingForm readingFormForConversion(uint32_t conversionStatus);

// The text in the form. Half-width katakana followed by a half-width
// voiced or semi-voiced mark becomes the one voiced full-width letter
// where there is one.
std::u16string convertReading(const std::u16string& text, ReadingForm form);
