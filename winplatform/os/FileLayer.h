// The file layer: every file-system access of the engine, with the rule
// that turns an engine path into the name the system is given.
#pragma once

#include <cstddef>
#include <cstdint>

// Whose path a function is given. A path that belongs to a player is text in
// the encoding of the player's running movie version: the system code page
// below version 6, UTF-8 from 6. A path without a player is native text and
// is passed to the system as it is.
struct PathOwner {
  static constexpr int32_t kNoPlayer = -1;
  int32_t runningVersion;  //!< the owning player's running movie version, or kNoPlayer
  bool hasPlayer() const { return runningVersion != kNoPlayer; }
};

// The first movie version whose paths are UTF-8.
inline constexpr int32_t kFirstUtf8Version = 6;

inline constexpr PathOwner kNoPlayerPath{PathOwner::kNoPlayer};
inline constexpr PathOwner playerPath(int32_t runningVersion) { return PathOwner{runningVersion}; }

// The longest system name the layer builds, terminator included (the
// kernel refuses longer paths anyway).
inline constexpr size_t kMaxSystemPathBytes = 4096;

// The reported system is of the NT family, whose wide functions take UTF-16:
// on Linux the kernel's names are UTF-8, so the wide form is the UTF-8 text.
// With a player, code-page text (below version 6) is converted to UTF-8 and
// UTF-8 text is kept; without one the path is kept. Writes the zero-
// terminated name and returns true; false for a null or empty path, a
// failed conversion or a name that does not fit.
[[nodiscard]] bool toSystemPath(const char* path, PathOwner owner, char* out, size_t capacity);

// The reverse of toSystemPath for names the system hands back (listings,
// temporary files, folders): with a player below version 6 a UTF-8 name is
// converted to the system code page, otherwise it is copied. False when the
// name does not fit or the conversion fails.
[[nodiscard]] bool fromSystemName(const char* name, PathOwner owner, char* out, size_t capacity);

// ---- Paths ----

// True when the path names something (a file or a directory).
bool fileExists(const char* path, PathOwner owner);
// Deletes a file (not a directory).
bool fileDelete(const char* path, PathOwner owner);
// Moves oldPath to newPath, which must not exist yet; both must be non-empty.
bool fileRename(const char* newPath, const char* oldPath, PathOwner owner);
// Removes an empty directory.
bool directoryRemove(const char* path, PathOwner owner);
// Creates one directory; a failure is not reported.
void directoryCreate(const char* path, PathOwner owner);
// Creates the directory and every missing parent; true when the path is a
// directory afterwards. An existing file gives false.
bool directoryCreatePath(const char* path, PathOwner owner);
// The low 32 bits of the size of the named file.
[[nodiscard]] bool fileSizeByPath(const char* path, uint32_t* size, PathOwner owner);
// The last-write time in milliseconds since 1970-01-01 UTC; 0 when unavailable.
double fileModificationTimeMs(const char* path, PathOwner owner);
// The creation time in milliseconds since 1970-01-01 UTC; false when the
// file system does not record it.
[[nodiscard]] bool fileCreationTimeMs(const char* path, double* timeMs, PathOwner owner);

// The system's file time of a moment: 100 ns units since 1601-01-01 UTC, as
// milliseconds since 1970-01-01 UTC.
double fileTimeToMs(int64_t fileTime);

// ---- Handles ----

// The system's file handles; kInvalidFileHandle is no file.
using FileHandle = int;
inline constexpr FileHandle kInvalidFileHandle = -1;

// How fileOpen opens a file. Any other number opens like kRead.
enum class FileOpenMode : int32_t {
  kRead = 0,               // read an existing file, sequentially
  kWrite = 1,              // create or truncate for writing, written through
  kReadWrite = 2,          // create or truncate for reading and writing
  kTemporary = 3,          // as kReadWrite, and the file goes when it is closed
  kOpenOrCreate = 4,       // open or create for writing, keeping the contents
};

// Opens the file by the mode; true when *handle holds an open file (a
// directory is not a file). *handle is kInvalidFileHandle on failure.
[[nodiscard]] bool fileOpen(FileHandle* handle, const char* path, int32_t mode, PathOwner owner);
// Bytes read (up to n), 0 on failure or at the end.
uint32_t fileRead(FileHandle handle, void* buffer, uint32_t n);
// Bytes written, 0 on failure.
uint32_t fileWrite(FileHandle handle, const void* buffer, uint32_t n);

// Where fileSeek counts from: 1 the start, 2 the end, any other number the
// current position.
inline constexpr int32_t kSeekFromStart = 1;
inline constexpr int32_t kSeekFromEnd = 2;

// The new position, or -1 on failure.
int64_t fileSeek(FileHandle handle, int64_t offset, int32_t origin);
// The position, or -1 on failure.
int64_t fileTell(FileHandle handle);
// The low 32 bits of the size; 0 when it cannot be read.
uint32_t fileSize(FileHandle handle);
bool fileClose(FileHandle handle);

// ---- Folders and names ----

// The prefix of temporary file names.
inline constexpr char kTempFilePrefix[] = "dpl";
// The smallest buffer tempFileName accepts.
inline constexpr size_t kMinTempNameBytes = 260;

// Creates a new unique file in the system's temporary folder and writes its
// name (in the owner's encoding) to out, which must hold at least
// kMinTempNameBytes.
[[nodiscard]] bool tempFileName(char* out, size_t capacity, PathOwner owner);

// The most bytes of a user folder path, terminator included.
inline constexpr size_t kMaxUserFolderBytes = 1024;

// The current user's folder of application settings, in the owner's
// encoding: $XDG_CONFIG_HOME, else $HOME/.config. False when neither is set
// or the path does not fit kMaxUserFolderBytes or capacity.
[[nodiscard]] bool userFolderPath(char* out, size_t capacity, PathOwner owner);

// The most bytes of the system directory path, terminator included.
inline constexpr size_t kMaxSystemDirectoryBytes = 262;

// The system directory, native text without a final separator, where the
// administrator's settings of every user live: $DESKPLAYER_SYSTEM_DIR when
// set (tests point it at a directory of their own), else /etc. False when it
// does not fit kMaxSystemDirectoryBytes or capacity.
[[nodiscard]] bool systemDirectoryPath(char* out, size_t capacity);

// The process's working directory (native text, no final separator unless
// it is the root). False when it cannot be read or does not fit capacity.
[[nodiscard]] bool workingDirectoryPath(char* out, size_t capacity);

// What escapeColons puts in place of ':', which names of files cannot hold
// on the system the layer was written for.
inline constexpr char kColonReplacement = '#';

// Replaces every ':' of the text in place.
void escapeColons(char* text);
