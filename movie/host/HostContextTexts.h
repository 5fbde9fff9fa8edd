// The fixed texts of the movie subsystem: the host runtime context's
// setting keys and words, file and folder names, section names and
// built-in host texts; the stream loader's failure message and property.
#pragma once

#include <cstdint>

#include "runtime/objects/PropertySlot.h"

// ORDER: host settings. The keys in the order the settings file parser
// tries them; no key is a prefix of a later one, so each can be reached.
inline constexpr const char* kHostSettingKeys[] = {
    "ServiceHost",            //  1 host name: replaces the two host texts
    "CapabilitySwitch1",      //  2
    "CapabilitySwitch2",      //  3
    "NetworkSwitchA",         //  4
    "NetworkSwitchB",         //  5
    "GeneralSwitch",          //  6
    "GeneralNumber",          //  7
    "GeneralTextA",           //  8
    "GeneralTextB",           //  9
    "DisablePackageInstall",  // 10
    "GeneralTextC",           // 11
    "SectionEntry",           // 12 appended to the bracketed section list
    "LevelNumber",            // 13 kept when 0..5
    "NetworkMode",            // 14
    "CapabilitySwitch3",      // 15
    "DomainPermission",       // 16 one of the two permission words
    "UserTrustedLocations",   // 17 enables the user's trusted-location list
    "AlwaysConvertSpeech",    // 18 audio streams convert speech audio
    "StrictSwitch",           // 19 true only for the value 1
    "PlatformOption",         // 20 sets the platform flag to the opposite
    "TriStateSwitch",         // 21 1 when true, 2 when false
    "NetworkTimeout",         // 22 seconds
    "TimingStatistics",       // 23 the player writes its timing file as it goes
};

// The two words besides '1' that make a boolean setting true, compared
// with case.
inline constexpr const char kSettingTrueWord[] = "true";
inline constexpr const char kSettingYesWord[] = "yes";

// The words of the domain-permission setting, compared without case.
inline constexpr const char kPermissionAllowWord[] = "allow";  // policy 3
inline constexpr const char kPermissionDenyWord[] = "deny";    // policy 2

// The header put before a section entry that names no section, and the
// section searched when a name is not found.
inline constexpr const char kDefaultSectionHeader[] = "[default]";
inline constexpr const char kDefaultSectionName[] = "default";

// The two host texts are a prefix, the host and a suffix each; the built-in
// host names nothing real.
inline constexpr const char kHostTextPrefix[] = "https://";
inline constexpr const char kSettingsAddressSuffix[] = "/settings/";
inline constexpr const char kBuiltInPrefixSuffix[] = "/builtin/";
inline constexpr const char kBuiltInServiceHost[] = "deskplayer.invalid";

// The settings file (an 8-byte name) and the sub-folder of the system
// directory it is looked for in first.
inline constexpr const char kSettingsFileName[] = "host.cfg";
inline constexpr const char kSettingsSubFolder[] = "deskplayer";

// In the settings folder: the global configuration file, its flag's key and
// true word (both compared without case), and the folder of the host's
// trusted-location files.
inline constexpr const char kGlobalConfigFileName[] = "global.cfg";
inline constexpr const char kGlobalConfigFlagKey[] = "AllowPrompts";
inline constexpr const char kGlobalConfigTrueWord[] = "true";
inline constexpr const char kHostTrustedFolder[] = "trusted";

// The folders below the user's folder that hold the user's trusted-location
// files, each followed by a separator.
inline constexpr const char* kUserTrustedFolders[] = {"deskplayer", "security", "trusted"};

// The prefix of file URLs.
inline constexpr const char kFileUrlPrefix[] = "file://";

// ---- The stream loader ----

// A failed connection stream's message is the first text, the HTTP status
// in decimal, then the second text.
inline constexpr const char* kConnectionFailedText = "The connection failed (HTTP status ";
inline constexpr const char* kConnectionFailedSuffix = ")";

// The property of an object target that holds the length of its load, set
// skipped by enumeration and refused by delete.
inline constexpr const char* kBytesTotalPropertyName = "totalByteCount";
inline constexpr uint32_t kBytesTotalPropertyFlags = kAttributeDontEnum | kAttributeDontDelete;
// The byte count an object target has received so far, set with the same
// flags; the method an object target's loaded data (or undefined) is given
// to; and the method a movie load's listener is told the outcome through.
inline constexpr const char* kBytesLoadedPropertyName = "loadedByteCount";
inline constexpr const char* kLoadedDataMethodName = "takeLoadedData";
inline constexpr const char* kLoadEndedMethodName = "loadEnded";
