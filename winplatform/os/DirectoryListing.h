// Listing a directory by pattern: directoryFindFirst, directoryFindNext and
// directoryFindClose, with the kind of each entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dirent.h>

#include "winplatform/os/FileLayer.h"

// What a listed entry is.
enum class DirectoryEntryKind : int32_t {
  kFile = 0,
  kDirectory = 1,
  kCurrent = 2,  // the entry that names the directory itself
  kParent = 3,   // the entry that names its parent
};

// The names of the two entries every directory holds.
inline constexpr char kCurrentDirectoryName[] = ".";
inline constexpr char kParentDirectoryName[] = "..";

// One entry of a listing, its name in the owner's encoding.
struct DirectoryEntry {
  // A system name holds at most 255 bytes, and converting it to a code page
  // never makes it longer (a UTF-8 character of two or more bytes gives at
  // most two bytes), so 255 bytes and the terminator.
  static constexpr size_t kMaxNameBytes = 256;
  DirectoryEntryKind kind;
  char name[kMaxNameBytes];
};

// The state of a running listing: what the find handle of the system holds.
// The caller keeps it for the listing's life.
class DirectoryListing {
 public:
  DirectoryListing() = default;
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  bool isOpen() const { return m_directory != nullptr; }

 private:
  friend bool directoryFindFirst(DirectoryListing* listing, const char* pattern, DirectoryEntry* entry,
                                 PathOwner owner);
  friend bool directoryFindNext(DirectoryListing* listing, DirectoryEntry* entry, PathOwner owner);
  friend bool directoryFindClose(DirectoryListing* listing);
  [[nodiscard]] bool readMatching(DirectoryEntry* entry, PathOwner owner);

  DIR* m_directory = nullptr;
  int m_directoryDescriptor = -1;
  char m_pattern[DirectoryEntry::kMaxNameBytes] = {};  //!< the pattern's last component, native text
};

// Starts listing the entries that match pattern: a directory, a separator
// and a name pattern of '*' and '?' compared without regard to case ("*.*"
// and "*" give every entry). The pattern is converted like a path. Fills
// *entry with the first match and returns true; false when nothing matches
// or the directory cannot be read (the listing is then closed).
[[nodiscard]] bool directoryFindFirst(DirectoryListing* listing, const char* pattern, DirectoryEntry* entry,
                                      PathOwner owner);
// The next match; false at the end.
[[nodiscard]] bool directoryFindNext(DirectoryListing* listing, DirectoryEntry* entry, PathOwner owner);
// Ends the listing; false when it was not open.
bool directoryFindClose(DirectoryListing* listing);
