// WinPlayer: the platform's identity as movies see it: the system's name by
// the reported version, the language of the locale as a language code, and
// the platform's share of the capabilities.
#include <cstdlib>
#include <cstring>

#include "runtime/memory/Revision.h"
#include "winplatform/host/WinPlayer.h"
#include "winplatform/os/CodePage.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/Window.h"

namespace {

// The primary language ids of the system for the locale's language letters
// (ISO 639-1). Languages without a code of their own still need an id, so
// that they give the default code rather than none.
struct LocaleLanguage {
  const char* letters;
  int32_t primary;
};
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
    {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14}, {"is", 15}, {"it", 16},
    {"ja", 17}, {"ko", 18}, {"nl", 19}, {"no", 20}, {"nb", 20}, {"nn", 20}, {"pl", 21}, {"pt", 22},
    {"ro", 24}, {"ru", 25}, {"hr", 26}, {"sk", 27}, {"sq", 28}, {"sv", 29}, {"th", 30}, {"tr", 31},
    {"id", 33}, {"uk", 34}, {"sl", 36}, {"et", 37}, {"lv", 38}, {"lt", 39}, {"vi", 42}, {"eu", 45},
};
// A language the table does not know: the system's range for languages
// of its users' own, which gives the default code.
constexpr int32_t kOtherLanguage = 0x3FF;
constexpr int32_t kEnglishUnitedStates = 0x409;
constexpr int32_t kPrimaryMask = 0x3FF;
constexpr int32_t kSublanguageShift = 10;

// The Chinese sublanguages by the locale's region.
struct ChineseRegion {
  const char* region;
  int32_t sublanguage;
};
constexpr ChineseRegion kChineseRegions[] = {{"TW", 1}, {"CN", 2}, {"HK", 3}, {"SG", 4}, {"MO", 5}};
constexpr int32_t kSimplifiedChinese = 2;

// The first of the variables that is set and not empty; null when none.
const char* firstSet(const char* const* names, int32_t count) {
  for (int32_t index = 0; index < count; ++index) {
    const char* value = std::getenv(names[index]);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return nullptr;
}

// The language id of a locale name ("de_DE.UTF-8", "zh_TW", "C"); 0 for
// no name.
int32_t languageIdOfLocale(const char* locale) {
  if (locale == nullptr || locale[0] == '\0') return 0;
  if (std::strcmp(locale, "C") == 0 || std::strncmp(locale, "C.", 2) == 0 || std::strcmp(locale, "POSIX") == 0) {
    return kEnglishUnitedStates;
  }
  char letters[3] = {0, 0, 0};
  size_t length = 0;
  while (length < 2 && locale[length] >= 'a' && locale[length] <= 'z') {
    letters[length] = locale[length];
    ++length;
  }
  const char after = locale[length];
  if (length != 2 || (after != '\0' && after != '_' && after != '.' && after != '@')) return kOtherLanguage;
  int32_t primary = kOtherLanguage;
  for (const LocaleLanguage& language : kLocaleLanguages) {
    if (std::strcmp(language.letters, letters) == 0) primary = language.primary;
  }
  int32_t sublanguage = 1;
  if (primary == PlatformTexts::kChinesePrimaryLanguage) {
    sublanguage = kSimplifiedChinese;
    if (after == '_') {
      for (const ChineseRegion& region : kChineseRegions) {
        if (std::strncmp(locale + 3, region.region, 2) == 0) sublanguage = region.sublanguage;
      }
    }
  }
  return primary | sublanguage << kSublanguageShift;
}

// The user-interface language: the messages' locale first.
int32_t userInterfaceLanguageId() {
  static const char* const kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  return languageIdOfLocale(firstSet(kNames, 3));
}

bool isDoubleByteCodePage(uint32_t codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

}  // namespace

bool WinPlayer::parseSystemVersion(const char* text, SystemVersion* out) {
  if (text == nullptr) return false;
  SystemVersion version;
  const char* rest = nullptr;
  if (std::strncmp(text, PlatformTexts::kSystemVersionNtPrefix, std::strlen(PlatformTexts::kSystemVersionNtPrefix)) ==
      0) {
    version.family = SystemFamily::kNt;
    rest = text + std::strlen(PlatformTexts::kSystemVersionNtPrefix);
  } else if (std::strncmp(text, PlatformTexts::kSystemVersionNinePrefix,
                          std::strlen(PlatformTexts::kSystemVersionNinePrefix)) == 0) {
    version.family = SystemFamily::kNine;
    rest = text + std::strlen(PlatformTexts::kSystemVersionNinePrefix);
  } else {
    return false;
  }
  char* end = nullptr;
  const long major = std::strtol(rest, &end, 10);
  if (end == rest || *end != '.' || major < 0 || major > 99) return false;
  const char* minorText = end + 1;
  const long minor = std::strtol(minorText, &end, 10);
  if (end == minorText || *end != '\0' || minor < 0 || minor > 99 || minorText[0] == '-' || minorText[0] == '+') {
    return false;
  }
  version.major = static_cast<int32_t>(major);
  version.minor = static_cast<int32_t>(minor);
  *out = version;
  return true;
}

WinPlayer::SystemVersion WinPlayer::reportedSystemVersion() {
  SystemVersion version;
  // A text that does not parse leaves NT 5.1.
  (void)parseSystemVersion(std::getenv(PlatformTexts::kSystemVersionVariable), &version);
  return version;
}

const char* WinPlayer::platformNameFor(const SystemVersion& version) {
  if (version.family == SystemFamily::kNine) {
    return version.minor == 0 ? PlatformTexts::kSystemNine40 : PlatformTexts::kSystemNineLater;
  }
  if (version.major == 4) return PlatformTexts::kSystemNt4;
  if (version.major == 5 && version.minor == 0) return PlatformTexts::kSystemNt50;
  if (version.major == 5 && version.minor == 1) return PlatformTexts::kSystemNt51;
  if (version.major == 6 && isLaterRevision()) return PlatformTexts::kSystemNt6;
  return PlatformTexts::kSystemDefault;
}

const char* WinPlayer::platformName() const { return platformNameFor(reportedSystemVersion()); }

const char* WinPlayer::languageCode(int32_t languageId) {
  const int32_t primary = languageId & kPrimaryMask;
  if (primary == PlatformTexts::kChinesePrimaryLanguage) {
    const int32_t sublanguage = languageId >> kSublanguageShift;
    const bool traditional = sublanguage == 1 || sublanguage == 3 || sublanguage == 5;
    return traditional ? PlatformTexts::kChineseTraditional : PlatformTexts::kChineseSimplified;
  }
  for (const PlatformTexts::LanguageCodeEntry& entry : PlatformTexts::kLanguageCodes) {
    if (entry.primaryLanguage == primary) return entry.code;
  }
  return PlatformTexts::kLanguageDefault;
}

int32_t WinPlayer::userLanguageId() {
  static const char* const kNames[] = {"LC_ALL", "LANG"};
  return languageIdOfLocale(firstSet(kNames, 2));
}

const char* WinPlayer::playerLanguage(int32_t movieVersion) const {
  // From version 7 the user-interface language; the function that reports
  // it is always there on this platform.
  const int32_t language = movieVersion < 7 ? userLanguageId() : userInterfaceLanguageId();
  return language != 0 ? languageCode(language) : nullptr;
}

const char* WinPlayer::supportedUiLanguageCode() const {
  const int32_t language = userInterfaceLanguageId();
  const char* code = language != 0 ? languageCode(language) : PlatformTexts::kLanguageEnglish;
  static const char* const kSupported[] = {"en", "es", "de", "fr", "it", "ja", "ko",
                                           PlatformTexts::kChineseTraditional, PlatformTexts::kChineseSimplified};
  for (const char* supported : kSupported) {
    if (std::strcmp(code, supported) == 0) return code;
  }
  return PlatformTexts::kLanguageEnglish;
}

WinPlayer::PlatformCapabilities WinPlayer::platformCapabilities(int32_t movieVersion) const {
  PlatformCapabilities capabilities;
  const ScreenInfo screen = screenInfo();
  capabilities.screenWidth = screen.width;
  capabilities.screenHeight = screen.height;
  capabilities.platformName = platformName();
  capabilities.language = playerLanguage(movieVersion);
  // Double-byte input: the system's or the keyboard layout's code page is
  // one of the double-byte pages.
  capabilities.doubleByteInput = isDoubleByteCodePage(::systemCodePage()) ||
                                 isDoubleByteCodePage(static_cast<uint32_t>(keyboardLayoutCodePage()));
  return capabilities;
}
