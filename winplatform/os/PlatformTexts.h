// PlatformTexts: the fixed texts of the platform layer and the desktop
// player, one block per concern.
#pragma once

// ---- Keyboard and input methods ----
namespace InputMethodTexts {
// Conversion modes by name, as scripts read and set them: letters at half
// and full width, Japanese hiragana and katakana at full and half width,
// and the native modes of Chinese and Korean input; the default text names
// every other mode.
inline constexpr const char* kHalfWidthLettersMode = "half-width-letters";
inline constexpr const char* kFullWidthLettersMode = "full-width-letters";
inline constexpr const char* kHiraganaMode = "hiragana-syllables";
inline constexpr const char* kFullWidthKatakanaMode = "katakana-syllables-full";
inline constexpr const char* kHalfWidthKatakanaMode = "katakana-syllables-half";
inline constexpr const char* kChineseMode = "zhongwen";
inline constexpr const char* kKoreanMode = "hangeul";
inline constexpr const char* kUnknownMode = "unknown";
// The text-services profile of an input method that converts on its own,
// so that a conversion request sends it no space key.
inline constexpr const char* kSelfConvertingProfile = "converts-without-space";
// The object of each domain's globals whose method hears the reading of a
// finished composition, with the reading (UTF-8) as the argument.
inline constexpr const char* kCompositionListenersName = "InputMethod";
inline constexpr const char* kCompositionMethodName = "onComposition";
}  // namespace InputMethodTexts
