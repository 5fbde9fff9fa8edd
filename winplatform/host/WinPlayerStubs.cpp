// WinPlayer: host operations not yet filled in.
#include "winplatform/host/WinPlayer.h"

// Answers the player's host queries with fixed values that depend on no argument or state:
// value-initialised records, empty names, a language id of zero. parseSystemVersion reports
// failure and leaves its output untouched, while both bind calls report success.
WinPlayer::SystemVersion WinPlayer::reportedSystemVersion() { return SystemVersion{}; }
bool WinPlayer::parseSystemVersion(const char*, SystemVersion*) { return false; }
const char* WinPlayer::platformNameFor(const SystemVersion&) { return ""; }
const char* WinPlayer::platformName() const { return ""; }
const char* WinPlayer::languageCode(int32_t) { return ""; }
int32_t WinPlayer::userLanguageId() { return 0; }
const char* WinPlayer::playerLanguage(int32_t) const { return nullptr; }
const char* WinPlayer::supportedUiLanguageCode() const { return ""; }
WinPlayer::PlatformCapabilities WinPlayer::platformCapabilities(int32_t) const { return PlatformCapabilities{}; }
void WinPlayer::insertCustomMenuItems(Menu*) {}
// Releases the custom items whatever the index, without calling a handler.
void WinPlayer::runCustomMenuItem(int32_t) { freeCustomMenuItems(); }
bool WinPlayer::menuHasCaption(const int32_t*, int32_t, const char*) { return false; }
bool WinPlayer::bindDialogFunctions() { return true; }
bool WinPlayer::bindWideTextSetter() { return true; }
