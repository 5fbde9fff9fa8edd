// PlatformTexts: the fixed texts of the platform layer and the desktop
// shell that are ours to choose, one block for each concern.
#pragma once

namespace PlatformTexts {

// ---- Platform identity: the system names and language codes the player
// reports ----
inline constexpr const char* kSystemNine40 = "Desktop 9x 4.0";
inline constexpr const char* kSystemNineLater = "Desktop 9x 4.1";
inline constexpr const char* kSystemNt4 = "Desktop NT 4.0";
inline constexpr const char* kSystemNt50 = "Desktop NT 5.0";
inline constexpr const char* kSystemNt51 = "Desktop NT 5.1";
inline constexpr const char* kSystemNt6 = "Desktop NT 6.0";  //!< the later engine revision only
inline constexpr const char* kSystemDefault = "Desktop NT";
// The environment variable that sets the reported system version.
inline constexpr const char* kSystemVersionVariable = "DESKPLAYER_SYSTEM_VERSION";
inline constexpr const char* kSystemVersionNtPrefix = "nt:";
inline constexpr const char* kSystemVersionNinePrefix = "9x:";
// Two-letter language codes by primary language id; the two Chinese codes
// (traditional: sublanguages 1, 3 and 5; simplified: the others) have five.
struct LanguageCodeEntry {
  int primaryLanguage;
  const char* code;
};
inline constexpr LanguageCodeEntry kLanguageCodes[] = {
    {5, "cs"},  {6, "da"},  {7, "de"},  {9, "en"},  {10, "es"}, {11, "fi"}, {12, "fr"},
    {14, "hu"}, {16, "it"}, {17, "ja"}, {18, "ko"}, {19, "nl"}, {20, "no"}, {21, "pl"},
    {22, "pt"}, {25, "ru"}, {29, "sv"}, {31, "tr"},
};
inline constexpr int kChinesePrimaryLanguage = 4;
inline constexpr const char* kChineseTraditional = "zh-TW";
inline constexpr const char* kChineseSimplified = "zh-CN";
inline constexpr const char* kLanguageDefault = "xx";
inline constexpr const char* kLanguageEnglish = "en";

}  // namespace PlatformTexts
