// Player: opening the root movie from a path or a file URL for a window
// host: the path made a file URL, the file read whole and fed to level 0,
// and what went wrong told as a result.
#include <cerrno>
#include <cstring>

#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "runtime/memory/Memory.h"
#include "runtime/text/CText.h"
#include "runtime/text/TextEncoding.h"
#include "winplatform/os/FileLayer.h"

namespace {

constexpr char kFileUrlPrefix[] = "file://";
constexpr size_t kFileUrlPrefixLength = sizeof kFileUrlPrefix - 1;
constexpr char kLocalHost[] = "localhost";

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text starts with a URL of a scheme and a host: a letter, then
// letters, digits, '+', '-' or '.', then "://". A path that merely holds a
// colon is a path.
bool isNetworkStyleUrl(const char* text) {
  if (!isAsciiLetter(text[0])) return false;
  int32_t length = 1;
  while (isAsciiLetter(text[length]) || isDigit(text[length]) || text[length] == '+' || text[length] == '-' ||
         text[length] == '.') {
    ++length;
  }
  return std::strncmp(text + length, "://", 3) == 0;
}

int32_t hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file URL ("file://", an empty or local host, then the
// path), percent escapes decoded: a new allocMemory text, or null when the
// URL names another host, decodes to a zero byte or memory fails.
char* pathOfFileUrl(const char* url) {
  const char* rest = url + kFileUrlPrefixLength;
  if (skipPrefixNoCase(rest, kLocalHost) != nullptr && rest[sizeof kLocalHost - 1] == '/') {
    rest += sizeof kLocalHost - 1;
  }
  if (rest[0] != '/') return nullptr;
  char* path = static_cast<char*>(allocMemory(std::strlen(rest) + 1));
  if (path == nullptr) return nullptr;
  char* out = path;
  for (const char* in = rest; *in != '\0'; ++in) {
    if (in[0] == '%' && hexValue(in[1]) >= 0 && hexValue(in[2]) >= 0) {
      const int32_t byte = hexValue(in[1]) * 16 + hexValue(in[2]);
      if (byte == 0) {
        freeMemory(path);
        return nullptr;
      }
      *out++ = static_cast<char>(byte);
      in += 2;
    } else {
      *out++ = *in;
    }
  }
  *out = '\0';
  return path;
}

// The path made absolute against the working directory; a new allocMemory
// text, null when the directory cannot be read or memory fails.
char* absolutePath(const char* path) {
  if (path[0] == '/') return duplicateText(path);
  char directory[kMaxSystemPathBytes];
  // One byte stays free for the separator.
  if (!workingDirectoryPath(directory, sizeof directory - 1)) return nullptr;
  const size_t length = std::strlen(directory);
  if (length == 0 || directory[length - 1] != '/') {
    directory[length] = '/';
    directory[length + 1] = '\0';
  }
  return concatenateText(directory, path);
}

// Bytes a URL path keeps as they are; every other byte is written %XX.
bool keptInUrl(uint8_t c) {
  return isAsciiLetter(static_cast<char>(c)) || isDigit(static_cast<char>(c)) || c == '/' || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// "file://" and the absolute path, percent-encoded; a new allocMemory text
// or null when memory fails.
char* fileUrlOfPath(const char* path) {
  size_t length = kFileUrlPrefixLength;
  for (const char* in = path; *in != '\0'; ++in) length += keptInUrl(static_cast<uint8_t>(*in)) ? 1 : 3;
  char* url = static_cast<char*>(allocMemory(length + 1));
  if (url == nullptr) return nullptr;
  std::memcpy(url, kFileUrlPrefix, kFileUrlPrefixLength);
  char* out = url + kFileUrlPrefixLength;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char* in = path; *in != '\0'; ++in) {
    const auto c = static_cast<uint8_t>(*in);
    if (keptInUrl(c)) {
      *out++ = static_cast<char>(c);
    } else {
      *out++ = '%';
      *out++ = kHex[c >> 4];
      *out++ = kHex[c & 15];
    }
  }
  *out = '\0';
  return url;
}

// A whole file in allocMemory; *error is the system's code when it cannot
// be read (EISDIR for a directory, EFBIG past the limit).
enum class ReadOutcome : uint8_t { kRead, kCannotRead, kTooLarge, kNoMemory };
ReadOutcome readWholeFile(const char* path, int64_t limit, uint8_t** data, int32_t* size, int32_t* error) {
  *data = nullptr;
  *size = 0;
  FileHandle file = kInvalidFileHandle;
  errno = 0;
  if (!fileOpen(&file, path, static_cast<int32_t>(FileOpenMode::kRead), kNoPlayerPath)) {
    // The file layer refuses a directory after opening it, with no error.
    *error = errno != 0 ? errno : EISDIR;
    return ReadOutcome::kCannotRead;
  }
  const int64_t length = fileSeek(file, 0, kSeekFromEnd);
  if (length < 0 || fileSeek(file, 0, kSeekFromStart) != 0) {
    *error = errno != 0 ? errno : EIO;
    (void)fileClose(file);
    return ReadOutcome::kCannotRead;
  }
  if (length > limit) {
    *error = EFBIG;
    (void)fileClose(file);
    return ReadOutcome::kTooLarge;
  }
  auto* bytes = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(length > 0 ? length : 1)));
  if (bytes == nullptr) {
    (void)fileClose(file);
    return ReadOutcome::kNoMemory;
  }
  errno = 0;
  const uint32_t got = fileRead(file, bytes, static_cast<uint32_t>(length));
  (void)fileClose(file);
  if (got != static_cast<uint32_t>(length)) {
    *error = errno != 0 ? errno : EIO;
    freeMemory(bytes);
    return ReadOutcome::kCannotRead;
  }
  *data = bytes;
  *size = static_cast<int32_t>(length);
  return ReadOutcome::kRead;
}

}  // namespace

Player::OpenMovieResult Player::openMovie(const char* text, MoviePathText encoding) {
  m_openMovieError = 0;
  if (text == nullptr || text[0] == '\0') {
    m_openMovieError = ENOENT;
    return OpenMovieResult::kCannotRead;
  }
  // The path and the URL are UTF-8 from here on.
  char* utf8 = encoding == MoviePathText::kCodePage
                   ? multiByteToUtf8(text, static_cast<int32_t>(TextEncoding::kSystemCodePage))
                   : duplicateText(text);
  if (utf8 == nullptr) return OpenMovieResult::kNoMemory;
  if (utf8[0] == '\0') {
    // A code-page text that does not convert names no file.
    freeMemory(utf8);
    m_openMovieError = ENOENT;
    return OpenMovieResult::kCannotRead;
  }
  char* path = nullptr;
  if (skipPrefixNoCase(utf8, kFileUrlPrefix) != nullptr) {
    path = pathOfFileUrl(utf8);
    if (path == nullptr) {
      freeMemory(utf8);
      m_openMovieError = ENOENT;
      return OpenMovieResult::kCannotRead;
    }
  } else if (isNetworkStyleUrl(utf8)) {
    freeMemory(utf8);
    return OpenMovieResult::kNetworkAddress;
  } else {
    path = absolutePath(utf8);
  }
  freeMemory(utf8);
  char* url = path != nullptr ? fileUrlOfPath(path) : nullptr;
  if (url == nullptr) {
    freeMemory(path);
    return OpenMovieResult::kNoMemory;
  }
  // The file is read and looked at before anything goes: a file that
  // cannot be a movie leaves the movie shown so far playing.
  uint8_t* data = nullptr;
  int32_t size = 0;
  const ReadOutcome read = readWholeFile(path, kMaxOpenMovieBytes, &data, &size, &m_openMovieError);
  freeMemory(path);
  OpenMovieResult result = OpenMovieResult::kOpened;
  if (read == ReadOutcome::kCannotRead) result = OpenMovieResult::kCannotRead;
  if (read == ReadOutcome::kTooLarge) result = OpenMovieResult::kTooLarge;
  if (read == ReadOutcome::kNoMemory) result = OpenMovieResult::kNoMemory;
  if (result == OpenMovieResult::kOpened && !isMovieData(data, size)) result = OpenMovieResult::kNotAMovie;
  if (result != OpenMovieResult::kOpened) {
    freeMemory(url);
    freeMemory(data);
    return result;
  }
  clearScriptAbort();
  clearAll();
  // A movie that had to be stopped leaves its abort behind; the new one
  // starts without it.
  m_runState.clearAbort();
  MovieInstance* root = prepareLevel(0, LevelContents::kEmpty, ReservedLevels::kRefused);
  // The URL is kept in the encoding of the root's version so far; the
  // header re-encodes it for the new movie's version.
  const bool urlSet = root != nullptr && root->url().setText(url) &&
                      (root->version() >= kFirstUtf8MovieVersion || root->url().convertToCodePage());
  freeMemory(url);
  if (!urlSet) {
    freeMemory(data);
    clearAll();
    return OpenMovieResult::kNoMemory;
  }
  HostStream stream{root, 0, false, 0};
  onHostStreamData(stream, data, size);
  onStreamDone(this, stream);
  freeMemory(data);
  root = rootMovie();
  if (root == nullptr || !root->isHeaderParsed() || root->loadState() < 0) {
    // A header the loader refused: nothing of it stays.
    clearAll();
    return OpenMovieResult::kNotAMovie;
  }
  if (aborted() || root->bytesReceived() < root->dataLength()) return OpenMovieResult::kStoppedHalfWay;
  return OpenMovieResult::kOpened;
}
