// The host settings: defaults, the settings file parser and the bracketed
// section list.
#include "movie/host/HostSettings.h"

#include <cstring>
#include <strings.h>
#include <utility>

#include "movie/host/HostContextTexts.h"
#include "winplatform/os/PlatformOptionFlag.h"

// Turns the text of a settings file into the fields of HostSettings and answers lookups in its
// bracketed sections. parse walks the lines, matches the start of each against the key table and
// passes the table index with the start of the value to applySetting, which converts and stores
// it. The table's order is therefore tied to the case numbers there; this assertion checks only
// the count. Values are pointers into the file's text with an explicit end, not terminated
// strings. Calling setDefaults after parse discards what the file set in the fields.
static_assert(sizeof kHostSettingKeys / sizeof kHostSettingKeys[0] == HostSettings::kSettingCount);

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The value of a line: from value to the line's end, trailing spaces cut.
struct ValueText {
  const char* start;
  int32_t length;
};

// The result points into the file's text and is not terminated, so users must go by its length.
// Only spaces are cut at the end; a tab stays part of the value.
ValueText lineValue(const char* value, const char* end) {
  const char* stop = value;
  while (stop < end && !isLineEnd(*stop)) ++stop;
  while (stop > value && stop[-1] == ' ') --stop;
  return {value, static_cast<int32_t>(stop - value)};
}

// Decimal digits after an optional sign; no digits read as 0. A number past
// the 32-bit range stays at its bound.
int32_t parseNumber(const char* value, const char* end) {
  bool negative = false;
  if (value < end && (*value == '-' || *value == '+')) negative = *value++ == '-';
  int64_t magnitude = 0;
  // One more than INT32_MAX, so that -2147483648 can still be reached; the same magnitude without
  // a minus sign is lowered to 2147483647 on return.
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  for (; value < end && isDigit(*value); ++value) {
    magnitude = magnitude * 10 + (*value - '0');
    // Clamping after each digit keeps the next multiplication by ten far inside 64 bits, however
    // long the run of digits.
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

// The length is compared first so that memcmp cannot read past end.
bool startsWith(const char* value, const char* end, const char* word) {
  size_t length = std::strlen(word);
  return static_cast<size_t>(end - value) >= length && std::memcmp(value, word, length) == 0;
}

// '1' or one of the two words, compared with case.
uint8_t parseBoolean(const char* value, const char* end) {
  // Only the start of the value counts: "10" and "yesterday" are true, while "True" and "on" are
  // false.
  bool set = (value < end && *value == '1') || startsWith(value, end, kSettingTrueWord) ||
             startsWith(value, end, kSettingYesWord);
  return set ? 1 : 0;
}

bool isHostNameText(ValueText text) {
  if (text.length == 0) return false;
  for (int32_t i = 0; i < text.length; ++i) {
    char c = text.start[i];
    if (!isLetter(c) && !isDigit(c) && c != '-' && c != '.') return false;
  }
  return true;
}

bool equalsIgnoringCase(ValueText text, const char* word) {
  size_t length = std::strlen(word);
  // Equal lengths are required, so "allowed" does not pass for "allow", and the comparison stays
  // inside the unterminated value.
  return static_cast<size_t>(text.length) == length && strncasecmp(text.start, word, length) == 0;
}

void storeText(ByteString& target, ValueText text) {
  ByteString value;
  // The target is replaced only once the copy has succeeded, so a failure leaves the earlier text.
  if (value.assignPrefix(text.start, text.length)) target = std::move(value);
}

}  // namespace

bool HostSettings::setDefaults() {
  // The texts must be emptied first: setServiceHost reports nothing, and a text left from before
  // would hide its failure from the check at the end.
  clear();
  capabilitySwitch1 = capabilitySwitch2 = networkSwitchA = networkSwitchB = generalSwitch = 0;
  generalNumber = -1;
  packageInstallDisabled = 0;
  levelNumber = 0;
  networkMode = 0;
  capabilitySwitch3 = 0;
  sandboxPolicy = 0;
  userTrustedListEnabled = 1;
  alwaysConvertSpeech = 0;
  strictSwitch = 0;
  triStateSwitch = 0;
  networkTimeoutMs = 0;
  timingStatistics = 0;
  setServiceHost(kBuiltInServiceHost, static_cast<int32_t>(std::strlen(kBuiltInServiceHost)));
  return settingsAddress.isSet() && builtInUrlPrefix.isSet();
}

// Numbers and switches keep their values; only setDefaults resets those.
void HostSettings::clear() {
  settingsAddress.clear();
  builtInUrlPrefix.clear();
  generalTextA.clear();
  generalTextB.clear();
  generalTextC.clear();
  sectionList.clear();
}

void HostSettings::setServiceHost(const char* host, int32_t length) {
  ByteString hostText;
  if (!hostText.assignPrefix(host, length)) return;
  ByteString address;
  ByteString prefix;
  if (!address.format("%s%s%s", {kHostTextPrefix, hostText.text(), kSettingsAddressSuffix}) ||
      !prefix.format("%s%s%s", {kHostTextPrefix, hostText.text(), kBuiltInPrefixSuffix})) {
    return;
  }
  // Both texts are complete before either is stored, so they always name the same host.
  settingsAddress = std::move(address);
  builtInUrlPrefix = std::move(prefix);
}

void HostSettings::appendSectionEntry(const char* text, int32_t length) {
  ByteString entry;
  if (!entry.assignPrefix(text, length)) return;
  // A '[' anywhere in the entry counts as naming a section. "x=1" is added as "[default]x=1",
  // while "[a]x=1" is added as it stands.
  bool namesSection = std::memchr(text, '[', static_cast<size_t>(length)) != nullptr;
  ByteString list;
  if (!list.initCopy(sectionList) || (!namesSection && !list.append(kDefaultSectionHeader)) ||
      !list.appendString(entry)) {
    return;
  }
  // The list grows as a copy, so a failure halfway cannot leave a header without its entry.
  sectionList = std::move(list);
}

// ORDER: host settings.
void HostSettings::applySetting(int32_t index, const char* value, const char* end) {
  // Adding one makes the case labels agree with the numbers beside the keys in the table.
  switch (index + 1) {
    case 1: {
      ValueText host = lineValue(value, end);
      if (isHostNameText(host)) setServiceHost(host.start, host.length);
      break;
    }
    case 2: capabilitySwitch1 = parseBoolean(value, end); break;
    case 3: capabilitySwitch2 = parseBoolean(value, end); break;
    case 4: networkSwitchA = parseBoolean(value, end); break;
    case 5: networkSwitchB = parseBoolean(value, end); break;
    case 6: generalSwitch = parseBoolean(value, end); break;
    case 7: generalNumber = parseNumber(value, end); break;
    case 8: storeText(generalTextA, lineValue(value, end)); break;
    case 9: storeText(generalTextB, lineValue(value, end)); break;
    case 10: packageInstallDisabled = parseBoolean(value, end); break;
    case 11: storeText(generalTextC, lineValue(value, end)); break;
    case 12: {
      ValueText entry = lineValue(value, end);
      appendSectionEntry(entry.start, entry.length);
      break;
    }
    case 13: {
      int32_t number = parseNumber(value, end);
      // A number outside the range, such as 7, leaves the level as it was; a value without digits
      // reads as 0 and is accepted.
      if (number >= 0 && number <= 5) levelNumber = number;
      break;
    }
    case 14: {
      int32_t number = parseNumber(value, end);
      // The file's 0 and 1 are stored as 2 and 3, which keeps 0 for a mode the file has not set.
      // Other numbers change nothing.
      if (number == 0) networkMode = 2;
      if (number == 1) networkMode = 3;
      break;
    }
    case 15: capabilitySwitch3 = parseBoolean(value, end); break;
    case 16: {
      ValueText word = lineValue(value, end);
      if (equalsIgnoringCase(word, kPermissionAllowWord)) sandboxPolicy = 3;
      if (equalsIgnoringCase(word, kPermissionDenyWord)) sandboxPolicy = 2;
      break;
    }
    case 17: userTrustedListEnabled = parseBoolean(value, end); break;
    case 18: alwaysConvertSpeech = parseBoolean(value, end); break;
    // Read as a number, so "true" gives 0 here and "01" gives 1.
    case 19: strictSwitch = parseNumber(value, end) == 1 ? 1 : 0; break;
    // Goes to the platform layer instead of a field, and inverted: "1" passes false.
    case 20: setPlatformOptionFlag(parseBoolean(value, end) == 0); break;
    case 21: triStateSwitch = parseBoolean(value, end) != 0 ? 1 : 2; break;
    case 22: {
      // Seconds to milliseconds, held at the 32-bit bounds rather than wrapped.
      int64_t milliseconds = int64_t{parseNumber(value, end)} * 1000;
      // 3000000 seconds would be 3000000000 milliseconds, and is held at 2147483647.
      networkTimeoutMs = milliseconds > INT32_MAX   ? INT32_MAX
                         : milliseconds < INT32_MIN ? INT32_MIN
                                                    : static_cast<int32_t>(milliseconds);
      break;
    }
    case 23: timingStatistics = parseBoolean(value, end); break;
    default: break;
  }
}

void HostSettings::parse(const char* text, int32_t length) {
  if (text == nullptr || length <= 0) return;
  const void* zero = std::memchr(text, '\0', static_cast<size_t>(length));
  const char* end = zero != nullptr ? static_cast<const char*>(zero) : text + length;
  const char* line = text;
  while (line < end) {
    // The letter must be the line's first character; an indented key is skipped.
    if (isLetter(*line)) {
      for (int32_t index = 0; index < kSettingCount; ++index) {
        size_t keyLength = std::strlen(kHostSettingKeys[index]);
        if (static_cast<size_t>(end - line) < keyLength) continue;
        // Only the key's own length is compared and no separator is needed, so "GeneralNumber5"
        // sets 5. This is why no key may be a prefix of a later one.
        if (strncasecmp(line, kHostSettingKeys[index], keyLength) != 0) continue;
        const char* value = line + keyLength;
        while (value < end && (*value == ' ' || *value == '=')) ++value;
        // A repeated key is applied again: the later valid value wins, except that section entries
        // accumulate.
        applySetting(index, value, end);
        break;
      }
    }
    // The rest of the line, a comment line or any other line is skipped.
    while (line < end && !isLineEnd(*line)) ++line;
    while (line < end && isLineEnd(*line)) ++line;
  }
}

char* HostSettings::findBracketedEntry(const char* name) const {
  if (!sectionList.isSet() || sectionList.length() == 0 || name == nullptr) return nullptr;
  // With the list "[a]x[default]y", the name "a" gives "x" and the name "b" falls back to "y". The
  // first matching header wins.
  const char* candidates[] = {name, kDefaultSectionName};
  for (const char* section : candidates) {
    size_t nameLength = std::strlen(section);
    for (const char* open = std::strchr(sectionList.text(), '['); open != nullptr;
         open = std::strchr(open + 1, '[')) {
      // The character after the name is read only when the whole name matched, so the index never
      // passes the list's terminator.
      if (strncasecmp(open + 1, section, nameLength) != 0 || open[1 + nameLength] != ']') continue;
      const char* start = open + 2 + nameLength;
      // The next '[' ends the section, so a section's text cannot itself contain one.
      const char* stop = std::strchr(start, '[');
      size_t length = stop != nullptr ? static_cast<size_t>(stop - start) : std::strlen(start);
      char* copy = static_cast<char*>(allocMemory(length + 1));
      if (copy == nullptr) return nullptr;
      std::memcpy(copy, start, length);
      copy[length] = '\0';
      return copy;
    }
  }
  return nullptr;
}
