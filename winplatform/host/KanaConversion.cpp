// KanaConversion: tables of half-width katakana and the kana and width maps.
#include "winplatform/host/KanaConversion.h"

#include "winplatform/os/InputMethod.h"

namespace {

// ASCII from space to tilde and their full-width forms.
constexpr char16_t kAsciiSpace = 0x20;
constexpr char16_t kLastAscii = 0x7E;
constexpr char16_t kIdeographicSpace = 0x3000;
constexpr char16_t kFullWidthOffset = 0xFEE0;

// Half-width katakana U+FF61 to U+FF9F and the full-width character each
// stands for (punctuation, letters, the prolonged sound mark and the two
// standalone voicing marks).
constexpr char16_t kFirstHalfWidthKana = 0xFF61;
constexpr char16_t kLastHalfWidthKana = 0xFF9F;
constexpr char16_t kFullWidthOfHalfWidthKana[kLastHalfWidthKana - kFirstHalfWidthKana + 1] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3,  // FF61-FF68
    0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC,  // FF69-FF70
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF,  // FF71-FF78
    0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF,  // FF79-FF80
    0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD,  // FF81-FF88
    0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF,  // FF89-FF90
    0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA,  // FF91-FF98
    0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,          // FF99-FF9F
};
static_assert(sizeof(kFullWidthOfHalfWidthKana) / sizeof(char16_t) == 63);
constexpr char16_t kHalfWidthVoicedMark = 0xFF9E;
constexpr char16_t kHalfWidthSemiVoicedMark = 0xFF9F;

// Full-width letters: the voiced form of a voiceable letter is the next
// code, the semi-voiced form of the h row the one after; u voices to vu.
constexpr char16_t kKatakanaU = 0x30A6;
constexpr char16_t kKatakanaVu = 0x30F4;
constexpr char16_t kVoiceableLetters[] = {
    0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,  // k row
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD,  // s row
    0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8,  // t row
    0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB,  // h row
};
constexpr char16_t kFirstHRowLetter = 0x30CF;

// Hiragana U+3041 to U+3096 and the iteration marks U+309D, U+309E lie
// 0x60 below their katakana.
constexpr char16_t kFirstHiragana = 0x3041;
constexpr char16_t kLastHiragana = 0x3096;
constexpr char16_t kFirstHiraganaIteration = 0x309D;
constexpr char16_t kLastHiraganaIteration = 0x309E;
constexpr char16_t kKanaOffset = 0x60;

// Japanese conversion statuses: roman input with full or half width and
// native kana.
constexpr uint32_t kHalfWidthKatakanaStatus = kImeModeRoman | kImeModeKatakana | kImeModeNative;
constexpr uint32_t kFullWidthLettersStatus = kImeModeRoman | kImeModeFullShape;
constexpr uint32_t kHiraganaStatus = kImeModeRoman | kImeModeFullShape | kImeModeNative;
constexpr uint32_t kFullWidthKatakanaStatus = kImeModeRoman | kImeModeFullShape | kImeModeKatakana | kImeModeNative;

bool isVoiceable(char16_t letter) {
  for (char16_t voiceable : kVoiceableLetters) {
    if (voiceable == letter) return true;
  }
  return false;
}

std::u16string toFullWidth(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == kAsciiSpace) {
      out.push_back(kIdeographicSpace);
    } else if (unit > kAsciiSpace && unit <= kLastAscii) {
      out.push_back(static_cast<char16_t>(unit + kFullWidthOffset));
    } else if (unit >= kFirstHalfWidthKana && unit <= kLastHalfWidthKana) {
      char16_t full = kFullWidthOfHalfWidthKana[unit - kFirstHalfWidthKana];
      const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
      if (next == kHalfWidthVoicedMark && (isVoiceable(full) || full == kKatakanaU)) {
        full = full == kKatakanaU ? kKatakanaVu : static_cast<char16_t>(full + 1);
        ++i;
      } else if (next == kHalfWidthSemiVoicedMark && isVoiceable(full) && full >= kFirstHRowLetter) {
        full = static_cast<char16_t>(full + 2);
        ++i;
      }
      out.push_back(full);
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

bool isHiragana(char16_t unit) {
  return (unit >= kFirstHiragana && unit <= kLastHiragana) ||
         (unit >= kFirstHiraganaIteration && unit <= kLastHiraganaIteration);
}

bool isKatakana(char16_t unit) { return unit >= kKanaOffset && isHiragana(static_cast<char16_t>(unit - kKanaOffset)); }

std::u16string toHiragana(std::u16string text) {
  for (char16_t& unit : text) {
    if (isKatakana(unit)) unit = static_cast<char16_t>(unit - kKanaOffset);
  }
  return text;
}

std::u16string toKatakana(std::u16string text) {
  for (char16_t& unit : text) {
    if (isHiragana(unit)) unit = static_cast<char16_t>(unit + kKanaOffset);
  }
  return text;
}

}  // namespace

ReadingForm readingFormForConversion(uint32_t conversionStatus) {
  switch (conversionStatus) {
    case kFullWidthLettersStatus: return ReadingForm::kFullWidth;
    case kHiraganaStatus: return ReadingForm::kFullWidthHiragana;
    case kFullWidthKatakanaStatus: return ReadingForm::kFullWidthKatakana;
    case kHalfWidthKatakanaStatus: return ReadingForm::kKatakana;
    default: return ReadingForm::kUnchanged;
  }
}

std::u16string convertReading(const std::u16string& text, ReadingForm form) {
  switch (form) {
    case ReadingForm::kUnchanged: return text;
    case ReadingForm::kFullWidth: return toFullWidth(text);
    case ReadingForm::kFullWidthHiragana: return toHiragana(toFullWidth(text));
    case ReadingForm::kFullWidthKatakana: return toKatakana(toFullWidth(text));
    case ReadingForm::kKatakana: return toKatakana(text);
  }
  return text;
}
