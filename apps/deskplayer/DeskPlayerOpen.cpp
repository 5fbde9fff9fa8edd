// Opening a movie for the shell: text forms of paths, and the message that
// says why a movie could not be opened.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerShell.h"
#include "runtime/memory/Memory.h"
#include "runtime/text/TextEncoding.h"
#include "winplatform/os/Dialog.h"
#include "winplatform/os/PlatformTexts.h"

namespace {

// Takes an allocMemory text into a string and frees it.
std::string adoptText(char* text) {
  std::string result = text != nullptr ? text : "";
  // Freed only after the copy above, since result must not point into the old text.
  freeMemory(text);
  return result;
}

bool isDirectory(const std::string& utf8Path) {
  struct stat info;
  // A path that stat cannot read counts as no directory, so the caller goes on to the general
  // message.
  return ::stat(utf8Path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string formatMessage(const char* format, const std::string& path, const char* detail = "") {
  // The first call only measures. A text of 10 bytes gets a string of 11, room for the terminator
  // snprintf writes, and is then cut back to 10. A format that names only the path ignores detail.
  const int length = std::snprintf(nullptr, 0, format, path.c_str(), detail);
  if (length <= 0) return format;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, path.c_str(), detail);
  text.resize(static_cast<size_t>(length));
  return text;
}

// Why the movie at path could not be opened, in words for the user.
std::string failureText(Player::OpenMovieResult result, const std::string& path, int32_t error) {
  switch (result) {
    case Player::OpenMovieResult::kCannotRead:
      // The path is also checked itself, as the error code need not say that it is a directory.
      if (error == EISDIR || isDirectory(path)) return formatMessage(kShellDirectoryText, path);
      // With no error recorded, the reason shown is that the file does not exist.
      return formatMessage(kShellCannotReadText, path, std::strerror(error != 0 ? error : ENOENT));
    case Player::OpenMovieResult::kNotAMovie:
      return formatMessage(kShellNotAMovieText, path);
    case Player::OpenMovieResult::kTooLarge:
      return formatMessage(kShellTooLargeText, path);
    case Player::OpenMovieResult::kNetworkAddress:
      return formatMessage(kShellNetworkText, path);
    case Player::OpenMovieResult::kStoppedHalfWay:
      return formatMessage(kShellStoppedHalfWayText, path);
    case Player::OpenMovieResult::kNoMemory:
      return formatMessage(kShellNoMemoryText, path);
    case Player::OpenMovieResult::kOpened:
      break;
  }
  return std::string();
}

void report(DeskPlayerApp& app, const std::string& text) {
  std::fprintf(stderr, "deskplayer: %s\n", text.c_str());
  (void)messageBox(app.mainWindow(), text.c_str(), kShellOpenFailedCaption, kMessageBoxOk | kMessageBoxIconError);
}

}  // namespace

bool shellUsesWideText(const DeskPlayerApp& app) { return app.runningVersion() >= kFirstUtf8MovieVersion; }

// Text and flag belong together: callers pass isCodePage on with the path, so that openMovie and
// utf8OfPath read the bytes in the right encoding. The running movie's version picks the form.
bool shellTextFromPlatform(const DeskPlayerApp& app, const char* utf8, std::string* text, bool* isCodePage) {
  if (utf8 == nullptr || utf8[0] == '\0') return false;
  if (shellUsesWideText(app)) {
    *text = utf8;
    *isCodePage = false;
    return true;
  }
  *text = adoptText(utf8ToMultiByte(utf8));
  *isCodePage = true;
  // A conversion that yields nothing is reported as no text, even though the flag has been set.
  return !text->empty();
}

std::string utf8OfPath(const char* path, bool pathIsCodePage) {
  if (path == nullptr) return std::string();
  if (!pathIsCodePage) return path;
  return adoptText(multiByteToUtf8(path, static_cast<int32_t>(TextEncoding::kSystemCodePage)));
}

// True means that the new movie has taken over, not that no message was shown: after
// kStoppedHalfWay the user sees the box, yet openFromShell still remembers the path and does not
// restore the old background.
bool openMovieAndReport(DeskPlayerApp& app, const char* path, bool pathIsCodePage) {
  const Player::OpenMovieResult result =
      app.openMovie(path, pathIsCodePage ? Player::MoviePathText::kCodePage : Player::MoviePathText::kUtf8);
  if (result == Player::OpenMovieResult::kOpened) return true;
  std::string shown = utf8OfPath(path, pathIsCodePage);
  // When the conversion gives nothing, the path's own bytes are shown, so the message still names
  // the file.
  if (shown.empty()) shown = path;
  report(app, failureText(result, shown, app.openMovieError()));
  // What loaded of a movie that broke off keeps playing.
  return result == Player::OpenMovieResult::kStoppedHalfWay;
}
