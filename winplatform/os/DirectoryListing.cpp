// Directory listings over opendir, with the system's name patterns.
#include "winplatform/os/DirectoryListing.h"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char foldAscii(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte; }

// The system's name patterns: '*' any run of bytes, '?' one byte, anything
// else itself without regard to ASCII case. "*.*" also matches names
// without a dot, as the system has always let it.
bool matchesPattern(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  const char* starPattern = nullptr;  // just after the last '*' seen
  const char* starName = nullptr;     // the name position that '*' was last tried at
  while (*name != '\0') {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern != '\0' && (*pattern == '?' || foldAscii(*pattern) == foldAscii(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern != nullptr) {
      // Let the last '*' take one more byte and try again from there.
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace

DirectoryListing::~DirectoryListing() { (void)directoryFindClose(this); }

bool DirectoryListing::readMatching(DirectoryEntry* entry, PathOwner owner) {
  while (dirent* found = readdir(m_directory)) {
    if (!matchesPattern(m_pattern, found->d_name)) continue;
    // A name that cannot be given in the owner's encoding is passed over.
    if (!fromSystemName(found->d_name, owner, entry->name, sizeof entry->name)) continue;
    if (std::strcmp(found->d_name, kCurrentDirectoryName) == 0) {
      entry->kind = DirectoryEntryKind::kCurrent;
    } else if (std::strcmp(found->d_name, kParentDirectoryName) == 0) {
      entry->kind = DirectoryEntryKind::kParent;
    } else {
      bool isDirectory = found->d_type == DT_DIR;
      if (found->d_type == DT_UNKNOWN || found->d_type == DT_LNK) {
        struct stat status;
        isDirectory = fstatat(m_directoryDescriptor, found->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
      }
      entry->kind = isDirectory ? DirectoryEntryKind::kDirectory : DirectoryEntryKind::kFile;
    }
    return true;
  }
  return false;
}

bool directoryFindFirst(DirectoryListing* listing, const char* pattern, DirectoryEntry* entry, PathOwner owner) {
  (void)directoryFindClose(listing);
  char system[kMaxSystemPathBytes];
  if (!toSystemPath(pattern, owner, system, sizeof system)) return false;
  // The pattern's last component is the name pattern; the rest names the
  // directory (the current one when there is no separator).
  char* separator = std::strrchr(system, '/');
  const char* namePattern = separator != nullptr ? separator + 1 : system;
  if (namePattern[0] == '\0' || std::strlen(namePattern) >= sizeof listing->m_pattern) return false;
  std::memcpy(listing->m_pattern, namePattern, std::strlen(namePattern) + 1);
  const char* directory = ".";
  if (separator == system) {
    directory = "/";
  } else if (separator != nullptr) {
    *separator = '\0';
    directory = system;
  }
  listing->m_directory = opendir(directory);
  if (listing->m_directory == nullptr) return false;
  listing->m_directoryDescriptor = dirfd(listing->m_directory);
  if (listing->readMatching(entry, owner)) return true;
  (void)directoryFindClose(listing);
  return false;
}

bool directoryFindNext(DirectoryListing* listing, DirectoryEntry* entry, PathOwner owner) {
  return listing->isOpen() && listing->readMatching(entry, owner);
}

bool directoryFindClose(DirectoryListing* listing) {
  if (!listing->isOpen()) return false;
  closedir(listing->m_directory);
  listing->m_directory = nullptr;
  listing->m_directoryDescriptor = -1;
  return true;
}
