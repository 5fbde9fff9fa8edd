// HostSettings: the administrator's settings of the host runtime context and
// the parser of the settings file.
#pragma once

#include <cstdint>

#include "runtime/text/ByteString.h"

// Each setting of the file, by the role it plays; defaults come from
// setDefaults. Boolean settings are 0 or 1.
struct HostSettings {
  // The number of settings the file can hold.
  static constexpr int32_t kSettingCount = 23;

  ByteString settingsAddress;   //!< first host text: prefix, host, settings suffix
  ByteString builtInUrlPrefix;  //!< second host text: prefix, host, built-in suffix
  uint8_t capabilitySwitch1 = 0;
  uint8_t capabilitySwitch2 = 0;  //!< also consulted when loading
  uint8_t networkSwitchA = 0;
  uint8_t networkSwitchB = 0;
  uint8_t generalSwitch = 0;
  int32_t generalNumber = -1;
  ByteString generalTextA;
  ByteString generalTextB;
  uint8_t packageInstallDisabled = 0;
  ByteString generalTextC;
  ByteString sectionList;  //!< every section entry, each under a bracketed header
  int32_t levelNumber = 0;  //!< 0..5
  int32_t networkMode = 0;  //!< 0, or 2 or 3 as the file sets it
  uint8_t capabilitySwitch3 = 0;
  int32_t sandboxPolicy = 0;  //!< 0, 2 (deny) or 3 (allow)
  uint8_t userTrustedListEnabled = 1;
  uint8_t alwaysConvertSpeech = 0;
  uint8_t strictSwitch = 0;
  uint8_t triStateSwitch = 0;     //!< 0 unset, 1 true, 2 false
  int32_t networkTimeoutMs = 0;   //!< milliseconds
  uint8_t timingStatistics = 0;   //!< a player writes its timing file when it is deleted

  // Every setting takes its default; the host texts are built around the
  // built-in host. False when memory fails.
  [[nodiscard]] bool setDefaults();
  // Frees every text.
  void clear();

  // Applies every setting line of a settings file of length bytes (a zero
  // byte ends the text). A line that starts with a letter is a setting; any
  // other line, '#' comments among them, is skipped. A setting whose text
  // cannot be stored for want of memory keeps its value.
  void parse(const char* text, int32_t length);

  // The text after "[name]" in the section list up to the next '[', as a
  // new allocMemory text; the name is compared without case. A missing name
  // is looked for once more as the default section. Null when the list is
  // empty, nothing matches or memory fails.
  [[nodiscard]] char* findBracketedEntry(const char* name) const;

 private:
  // Parses the value of setting index (0-based) from the text after its key
  // up to end.
  void applySetting(int32_t index, const char* value, const char* end);
  void setServiceHost(const char* host, int32_t length);
  void appendSectionEntry(const char* text, int32_t length);
};
