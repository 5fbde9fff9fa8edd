// WinPlayer: the player of a desktop window host, with what every such host
// answers the same way (system name, language, screen capabilities, custom
// context-menu items, functions that only some systems have).
#pragma once

#include <cstdint>

#include "player/Player.h"

struct Menu;

class WinPlayer : public Player {
 public:
  // ---- Platform identity and capabilities (WinPlayerIdentity.cpp) ----
  // The system version the player reports: the environment variable
  // DESKPLAYER_SYSTEM_VERSION ("nt:MAJOR.MINOR" or "9x:MAJOR.MINOR"),
  // else NT 5.1.
  enum class SystemFamily : uint8_t { kNt, kNine };
  struct SystemVersion {
    SystemFamily family = SystemFamily::kNt;
    int32_t major = 5;
    int32_t minor = 1;
  };
  static SystemVersion reportedSystemVersion();
  // Parses "nt:5.1" or "9x:4.10"; false, with *out unchanged, for any
  // other text.
  [[nodiscard]] static bool parseSystemVersion(const char* text, SystemVersion* out);
  static const char* platformNameFor(const SystemVersion& version);
  // The system's name as the capabilities report it.
  const char* platformName() const;
  // The two-letter code of a language id (the five-letter form for the two
  // Chinese codes); the default code for a language without one.
  static const char* languageCode(int32_t languageId);
  // The user's language id from the locale (LC_ALL, LC_MESSAGES, LANG);
  // 0 when none is set or it names no known language.
  static int32_t userLanguageId();
  // The language code of the player for a movie of the given version; null
  // when the system reports no language.
  const char* playerLanguage(int32_t movieVersion) const;
  // The user-interface language reduced to the languages the player's own
  // pages exist in; the English code for every other.
  const char* supportedUiLanguageCode() const;
  // What the platform contributes to the capabilities a movie reads.
  struct PlatformCapabilities {
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t screenDpi = 72;
    const char* platformName = nullptr;
    const char* language = nullptr;  //!< null when the system reports none
    bool doubleByteInput = false;
  };
  PlatformCapabilities platformCapabilities(int32_t movieVersion) const;

  // ---- Custom context-menu items (WinPlayerMenus.cpp) ----
  // Inserts the player's visible custom items at the top of menu with ids
  // from kFirstCustomMenuCommand, each disabled when its item is, with the
  // separators they ask for and one after the last. Items past the last
  // custom id (ContextMenuCommand::kLastCustom) are left out.
  void insertCustomMenuItems(Menu* menu);
  // Runs the handler of the index-th visible custom item, then frees the
  // list of custom items.
  void runCustomMenuItem(int32_t index);
  // True when caption is the caption of an item of one of the given menu
  // resources (the test behind refusing a custom caption).
  static bool menuHasCaption(const int32_t* menuIds, int32_t count, const char* caption);

  // ---- Functions bound by name at run time (WinPlayerBindings.cpp) ----
  [[nodiscard]] bool bindDialogFunctions();
  [[nodiscard]] bool bindWideTextSetter();

  static constexpr int32_t kFirstCustomMenuCommand = 20059;

 protected:
  explicit WinPlayer(HostContext& host) : Player(host) {}

  // ---- Fields, in the order of the record ----
  void* m_wideTextSetter = nullptr;
  uint8_t m_dialogFunctionsBound = 0;
  uint8_t m_dialogFunctionsOk = 0;
  void* m_wideOpenDialog = nullptr;
  void* m_wideSaveDialog = nullptr;
  void* m_secondLibraryFunctions[2] = {nullptr, nullptr};
  uint8_t m_constantOne = 1;
  uint8_t m_securityDialogOnThread = 0;
  int32_t m_lastKeyDown = 0;
  uint8_t m_wideTextSetterBound = 0;
};
