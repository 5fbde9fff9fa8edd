// The file layer over POSIX: path conversion, paths, handles and folders.
#include "winplatform/os/FileLayer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "winplatform/os/Clock.h"
#include "winplatform/os/CodePage.h"

namespace {

// ---------------------------------------------------------------------------
// UTF-8 and UTF-16 units, for the conversions between the system code page
// and the kernel's UTF-8 names. Only 16-bit units exist here, as everywhere
// in the engine: a character beyond them becomes the replacement unit.

constexpr char16_t kReplacement = 0xFFFD;

// Decodes the character at bytes (before end) to *unit; returns its length.
// A malformed byte is one replacement unit.
size_t decodeUtf8(const uint8_t* bytes, const uint8_t* end, char16_t* unit) {
  uint8_t lead = bytes[0];
  size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                    : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 1) {
    *unit = lead;
    return 1;
  }
  if (length == 0 || static_cast<size_t>(end - bytes) < length) {
    *unit = kReplacement;
    return 1;
  }
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) {
      *unit = kReplacement;
      return 1;
    }
    code = (code << 6) | (bytes[i] & 0x3F);
  }
  bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  *unit = length == 4 || overlong ? kReplacement : static_cast<char16_t>(code);
  return length;
}

// Appends the UTF-8 form of unit; false when it does not fit.
bool encodeUtf8(char16_t unit, char* out, size_t capacity, size_t* written) {
  uint8_t bytes[3];
  size_t length;
  if (unit < 0x80) {
    bytes[0] = static_cast<uint8_t>(unit);
    length = 1;
  } else if (unit < 0x800) {
    bytes[0] = static_cast<uint8_t>(0xC0 | (unit >> 6));
    bytes[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    length = 2;
  } else {
    bytes[0] = static_cast<uint8_t>(0xE0 | (unit >> 12));
    bytes[1] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
    bytes[2] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    length = 3;
  }
  if (capacity - *written < length + 1) return false;  // room for the terminator too
  std::memcpy(out + *written, bytes, length);
  *written += length;
  return true;
}

// Code-page text to UTF-8, through UTF-16 as the system converts it.
bool codePageToUtf8(const char* text, size_t length, char* out, size_t capacity) {
  if (length == 0 || length >= kMaxSystemPathBytes || capacity == 0) return false;
  char16_t units[kMaxSystemPathBytes];
  int32_t count = codePageToUtf16(systemCodePage(), text, static_cast<int32_t>(length), units,
                                  static_cast<int32_t>(kMaxSystemPathBytes));
  if (count <= 0) return false;
  size_t written = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!encodeUtf8(units[i], out, capacity, &written)) return false;
  }
  out[written] = '\0';
  return true;
}

// UTF-8 text to the system code page, through UTF-16.
bool utf8ToCodePage(const char* text, size_t length, char* out, size_t capacity) {
  if (length == 0 || length >= kMaxSystemPathBytes || capacity < 2) return false;
  char16_t units[kMaxSystemPathBytes];
  const uint8_t* position = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* end = position + length;
  int32_t count = 0;
  while (position < end) position += decodeUtf8(position, end, &units[count++]);
  int32_t written = utf16ToCodePage(systemCodePage(), units, count, out, static_cast<int32_t>(capacity - 1));
  if (written <= 0) return false;
  out[written] = '\0';
  return true;
}

bool copyName(const char* text, size_t length, char* out, size_t capacity) {
  if (length >= capacity) return false;
  std::memcpy(out, text, length + 1);
  return true;
}

bool isEmpty(const char* path) { return path == nullptr || path[0] == '\0'; }

// The system name of a path, held for one call.
struct SystemPath {
  char name[kMaxSystemPathBytes];
  bool valid;
  SystemPath(const char* path, PathOwner owner) : valid(toSystemPath(path, owner, name, sizeof name)) {}
};

bool statPath(const char* path, PathOwner owner, struct stat* status) {
  SystemPath system(path, owner);
  return system.valid && stat(system.name, status) == 0;
}

// The file time of a time stamp, as the system keeps it: 100 ns units since 1601.
int64_t fileTimeOf(const timespec& stamp) {
  // Seconds beyond this would overflow 64 bits of 100 ns units; no file
  // system stores such times, so they count as the latest representable.
  constexpr int64_t kMaxSeconds = (INT64_MAX - kUnixEpochFileTime) / 10'000'000 - 1;
  int64_t seconds = stamp.tv_sec;
  if (seconds > kMaxSeconds) seconds = kMaxSeconds;
  if (seconds < -kMaxSeconds) seconds = -kMaxSeconds;
  return seconds * 10'000'000 + stamp.tv_nsec / 100 + kUnixEpochFileTime;
}

}  // namespace

// ---------------------------------------------------------------------------
// Path conversion

bool toSystemPath(const char* path, PathOwner owner, char* out, size_t capacity) {
  if (isEmpty(path)) return false;
  size_t length = std::strlen(path);
  if (owner.hasPlayer() && owner.runningVersion < kFirstUtf8Version) {
    return codePageToUtf8(path, length, out, capacity);
  }
  return copyName(path, length, out, capacity);
}

bool fromSystemName(const char* name, PathOwner owner, char* out, size_t capacity) {
  if (name == nullptr) return false;
  size_t length = std::strlen(name);
  if (length > 0 && owner.hasPlayer() && owner.runningVersion < kFirstUtf8Version) {
    return utf8ToCodePage(name, length, out, capacity);
  }
  return copyName(name, length, out, capacity);
}

// ---------------------------------------------------------------------------
// Paths

bool fileExists(const char* path, PathOwner owner) {
  struct stat status;
  return statPath(path, owner, &status);
}

bool fileDelete(const char* path, PathOwner owner) {
  SystemPath system(path, owner);
  return system.valid && unlink(system.name) == 0;
}

bool fileRename(const char* newPath, const char* oldPath, PathOwner owner) {
  SystemPath to(newPath, owner);
  SystemPath from(oldPath, owner);
  if (!to.valid || !from.valid) return false;
  // A move never replaces an existing file.
  if (renameat2(AT_FDCWD, from.name, AT_FDCWD, to.name, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace form: a hard link fails on an
  // existing name as well, and the old name then goes.
  if (link(from.name, to.name) != 0) return false;
  return unlink(from.name) == 0;
}

bool directoryRemove(const char* path, PathOwner owner) {
  SystemPath system(path, owner);
  return system.valid && rmdir(system.name) == 0;
}

void directoryCreate(const char* path, PathOwner owner) {
  SystemPath system(path, owner);
  if (system.valid) (void)mkdir(system.name, 0777);
}

bool directoryCreatePath(const char* path, PathOwner owner) {
  SystemPath system(path, owner);
  if (!system.valid) return false;
  struct stat status;
  if (stat(system.name, &status) == 0) return S_ISDIR(status.st_mode);
  // Every separator after the first character ends the name of a parent.
  // The separator never occurs inside a double-byte character, so the walk
  // over the converted name meets the same parents as one over the original.
  char* name = system.name;
  size_t length = std::strlen(name);
  for (size_t i = 1; i < length; ++i) {
    if (name[i] != '/') continue;
    name[i] = '\0';
    (void)mkdir(name, 0777);
    name[i] = '/';
  }
  if (name[length - 1] != '/') (void)mkdir(name, 0777);
  return stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

bool fileSizeByPath(const char* path, uint32_t* size, PathOwner owner) {
  struct stat status;
  if (!statPath(path, owner, &status)) return false;
  *size = static_cast<uint32_t>(static_cast<uint64_t>(status.st_size));
  return true;
}

double fileTimeToMs(int64_t fileTime) {
  return static_cast<double>(fileTime - kUnixEpochFileTime) * 0.0001;
}

double fileModificationTimeMs(const char* path, PathOwner owner) {
  struct stat status;
  if (!statPath(path, owner, &status)) return 0;
  return fileTimeToMs(fileTimeOf(status.st_mtim));
}

bool fileCreationTimeMs(const char* path, double* timeMs, PathOwner owner) {
  SystemPath system(path, owner);
  if (!system.valid) return false;
  struct statx status;
  if (statx(AT_FDCWD, system.name, 0, STATX_BTIME, &status) != 0) return false;
  if ((status.stx_mask & STATX_BTIME) == 0) return false;
  timespec birth{static_cast<time_t>(status.stx_btime.tv_sec), static_cast<long>(status.stx_btime.tv_nsec)};
  *timeMs = fileTimeToMs(fileTimeOf(birth));
  return true;
}

// ---------------------------------------------------------------------------
// Handles

namespace {

// The open flags and access hint of each mode. Sharing restrictions have no
// counterpart on this system and are not imitated.
struct OpenRule {
  int flags;
  int advice;          // posix_fadvise hint
  bool deleteOnClose;  // the name goes at once; the data when the handle is closed
};

OpenRule openRuleOf(int32_t mode) {
  switch (mode) {
    case static_cast<int32_t>(FileOpenMode::kWrite):
      return {O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC, POSIX_FADV_NORMAL, false};
    case static_cast<int32_t>(FileOpenMode::kReadWrite):
      return {O_RDWR | O_CREAT | O_TRUNC, POSIX_FADV_RANDOM, false};
    case static_cast<int32_t>(FileOpenMode::kTemporary):
      return {O_RDWR | O_CREAT | O_TRUNC, POSIX_FADV_RANDOM, true};
    case static_cast<int32_t>(FileOpenMode::kOpenOrCreate):
      return {O_WRONLY | O_CREAT, POSIX_FADV_RANDOM, false};
    default:
      return {O_RDONLY, POSIX_FADV_SEQUENTIAL, false};
  }
}

}  // namespace

bool fileOpen(FileHandle* handle, const char* path, int32_t mode, PathOwner owner) {
  *handle = kInvalidFileHandle;
  SystemPath system(path, owner);
  if (!system.valid) return false;
  OpenRule rule = openRuleOf(mode);
  int descriptor = open(system.name, rule.flags | O_CLOEXEC, 0666);
  if (descriptor < 0) return false;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(descriptor);
    return false;
  }
  if (rule.deleteOnClose) (void)unlink(system.name);
  (void)posix_fadvise(descriptor, 0, 0, rule.advice);
  *handle = descriptor;
  return true;
}

uint32_t fileRead(FileHandle handle, void* buffer, uint32_t n) {
  if (handle == kInvalidFileHandle || buffer == nullptr) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < n) {
    ssize_t got = read(handle, bytes + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

uint32_t fileWrite(FileHandle handle, const void* buffer, uint32_t n) {
  if (handle == kInvalidFileHandle || buffer == nullptr) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < n) {
    ssize_t put = write(handle, bytes + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<uint32_t>(put);
  }
  return done;
}

int64_t fileSeek(FileHandle handle, int64_t offset, int32_t origin) {
  int whence = origin == kSeekFromStart ? SEEK_SET : origin == kSeekFromEnd ? SEEK_END : SEEK_CUR;
  off_t position = lseek(handle, static_cast<off_t>(offset), whence);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t fileTell(FileHandle handle) {
  off_t position = lseek(handle, 0, SEEK_CUR);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

uint32_t fileSize(FileHandle handle) {
  struct stat status;
  if (handle == kInvalidFileHandle || fstat(handle, &status) != 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(status.st_size));
}

bool fileClose(FileHandle handle) {
  return handle != kInvalidFileHandle && close(handle) == 0;
}

// ---------------------------------------------------------------------------
// Folders and names

namespace {

// The longest temporary folder name, as the system's own limit.
constexpr size_t kMaxTempFolderChars = 260;

// The system's temporary folder: $TMPDIR, else /tmp.
const char* tempFolder() {
  const char* folder = std::getenv("TMPDIR");
  return isEmpty(folder) ? "/tmp" : folder;
}

}  // namespace

bool tempFileName(char* out, size_t capacity, PathOwner owner) {
  if (out == nullptr || capacity < kMinTempNameBytes) return false;
  const char* folder = tempFolder();
  size_t folderLength = std::strlen(folder);
  if (folderLength > kMaxTempFolderChars) return false;
  // The name the system makes: the prefix, six unique characters and the
  // usual extension of temporary files.
  constexpr char kSuffix[] = ".tmp";
  char name[kMaxTempFolderChars + 32];
  const char* separator = folder[folderLength - 1] == '/' ? "" : "/";
  std::snprintf(name, sizeof name, "%s%s%sXXXXXX%s", folder, separator, kTempFilePrefix, kSuffix);
  int descriptor = mkstemps(name, static_cast<int>(sizeof kSuffix - 1));
  if (descriptor < 0) return false;
  close(descriptor);
  if (fromSystemName(name, owner, out, capacity)) return true;
  (void)unlink(name);
  return false;
}

bool userFolderPath(char* out, size_t capacity, PathOwner owner) {
  char folder[kMaxUserFolderBytes];
  const char* configured = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  int length;
  // Only an absolute configuration folder counts, as the convention says.
  if (!isEmpty(configured) && configured[0] == '/') {
    length = std::snprintf(folder, sizeof folder, "%s", configured);
  } else if (!isEmpty(home)) {
    length = std::snprintf(folder, sizeof folder, "%s/.config", home);
  } else {
    return false;
  }
  if (length < 0 || static_cast<size_t>(length) >= sizeof folder) return false;
  return fromSystemName(folder, owner, out, capacity);
}

bool systemDirectoryPath(char* out, size_t capacity) {
  const char* configured = std::getenv("DESKPLAYER_SYSTEM_DIR");
  const char* directory = isEmpty(configured) ? "/etc" : configured;
  size_t length = std::strlen(directory);
  // The final separator, which callers add themselves, is not part of it.
  while (length > 1 && directory[length - 1] == '/') --length;
  if (length >= kMaxSystemDirectoryBytes || length >= capacity) return false;
  std::memcpy(out, directory, length);
  out[length] = '\0';
  return true;
}

bool workingDirectoryPath(char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return false;
  return getcwd(out, capacity) != nullptr;
}

void escapeColons(char* text) {
  if (text == nullptr) return;
  for (char* position = text; *position != '\0'; ++position) {
    if (*position == ':') *position = kColonReplacement;
  }
}
