// The destination file of a printed document: the default name, the
// checks of a typed path, and making the folders it goes in.
#include "winplatform/os/PrintDestination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "winplatform/os/PlatformTexts.h"

namespace {

// How many default names a folder may use up before no fresh one is made.
constexpr int32_t kMostDefaultFiles = 9999;

bool pathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool endsWithFolded(const std::string& text, const char* suffix) {
  const std::string tail(suffix);
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = text[text.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A missing folder can be made when the nearest folder above it that
// exists is a folder the user may add entries to.
bool folderUsable(const std::string& folder) {
  std::string existing = folder;
  while (!pathExists(existing)) {
    if (existing == "/") return false;
    existing = folderOf(existing);
  }
  return isFolder(existing) && access(existing.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

PrintFileFormat printFileFormat(const std::string& path) {
  return endsWithFolded(path, kPrinterPostScriptExtension) ? PrintFileFormat::kPostScript : PrintFileFormat::kPdf;
}

bool freshPrintFile(const std::string& folder, std::string* path) {
  for (int32_t number = 1; number <= kMostDefaultFiles; ++number) {
    char name[64];
    std::snprintf(name, sizeof name, kPrinterDefaultFileFormat, kPrinterDefaultDocumentName, number);
    std::string candidate = folder + "/" + name;
    if (!pathExists(candidate)) {
      *path = std::move(candidate);
      return true;
    }
  }
  return false;
}

PrintDestinationCheck checkPrintDestination(const std::string& typed, std::string* path) {
  const size_t begin = typed.find_first_not_of(" \t");
  if (begin == std::string::npos) return PrintDestinationCheck::kEmpty;
  std::string chosen = typed.substr(begin, typed.find_last_not_of(" \t") - begin + 1);
  if (chosen.back() == '/') return PrintDestinationCheck::kEmpty;
  if (chosen[0] != '/') return PrintDestinationCheck::kNotAbsolute;
  if (!endsWithFolded(chosen, kPrinterPdfExtension) && !endsWithFolded(chosen, kPrinterPostScriptExtension)) {
    chosen.append(kPrinterPdfExtension);
  }
  if (pathExists(chosen)) return PrintDestinationCheck::kExists;
  if (!folderUsable(folderOf(chosen))) return PrintDestinationCheck::kFolderUnusable;
  *path = std::move(chosen);
  return PrintDestinationCheck::kAccepted;
}

bool makePrintFolders(const std::string& folder) {
  constexpr mode_t kFolderMode = 0700;
  if (isFolder(folder)) return true;
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
  return isFolder(folder);
}
