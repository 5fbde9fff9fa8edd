// Player: its own versions of the host operations, for a player without a
// window: nothing is shown, started or asked, and texts are taken as given.
#include "net/Url.h"
#include "player/Player.h"

namespace {

// The code page external text is in when the host names none.
constexpr int32_t kDefaultCodePage = 1252;

}  // namespace

bool Player::hasFocus() { return false; }
bool Player::imeEnabled() { return false; }
void Player::setImeEnabled(bool) {}
const char* Player::imeConversionMode() { return nullptr; }
void Player::setImeConversionMode(const char*) {}
void Player::setImeComposition(const char*) {}
void Player::imeConvert() {}
const char* Player::initialVariables() { return nullptr; }
void Player::releaseInitialVariables() {}
uint8_t Player::initialVariablesFlag() { return 0; }
bool Player::rejectMenuCaption(const char*) { return false; }
// Without a window nothing ticks; the host's own loop calls the tick.
bool Player::startTimer(int32_t, int32_t) { return false; }
void Player::stopTimer() {}
void Player::openBrowserWindow(const char*, const char*) {}
IntRect Player::clientRect() { return IntRect{}; }
IntRect Player::bufferRect() { return IntRect{}; }
int Player::askStopScript() { return 1; }
int32_t Player::securityQuestion(int32_t, const char*, int32_t) { return 0; }
int32_t Player::showSettingsDialog(const char*) { return 0; }
int32_t Player::showSettingsPanel(int32_t, const char*) { return 0; }
void Player::paintBackground(uint32_t) {}
void Player::captureMouse() {}
void Player::releaseMouse() {}
void Player::setCursor(int32_t) {}
bool Player::printDialog(PrintRequest&) { return false; }
void Player::endPrintDocument() {}
void Player::requestRedraw() { invalidateDirty(); }
void Player::updateNow() { paintDirty(); }
bool Player::printTarget(MovieInstance*, int32_t) { return false; }
bool Player::startTransfer(LoadRequest&) { return false; }
bool Player::startHostStream(HostStream&) { return false; }
void Player::closeHostStream(HostStream&) {}
void Player::rootFrameSize(int32_t, int32_t) {}
bool Player::resolveUrl(Url& out, const char* url) { return out.setText(url); }
bool Player::browserUrl(Url& out, const char* url) { return out.setText(url); }
bool Player::makeUrl(Url& out, const char* url) { return out.setText(url); }
bool Player::canDraw() { return false; }
bool Player::presentBuffer() { return false; }
int32_t Player::systemCodePage() { return kDefaultCodePage; }
bool Player::urlToPath(const Url&, char** path) {
  *path = nullptr;
  return false;
}
bool Player::pathToUrl(const char*, Url&) { return false; }
char* Player::localizedText(int32_t) { return nullptr; }
bool Player::browseForFile(const char*) { return false; }
bool Player::fileDialogSucceeded() { return false; }
char* Player::selectedFile() { return nullptr; }
void* Player::ownerWindow() { return nullptr; }
void* Player::moduleHandle() { return nullptr; }
