// The file printer's device context: its output folder, its documents and
// pages, and each finished page written as a PNG file.
#include "winplatform/os/PrinterDc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/PngEncoder.h"
#include "winplatform/os/Registry.h"
#include "winplatform/os/Window.h"
#include "winplatform/os/WindowSystemState.h"

// One printer context's state: the folder it writes into, the document
// and the page open on it.
class PrinterDc {
 public:
  std::string folder;
  bool inDocument = false;
  std::string documentName;  //!< the page files' name part
  int32_t documentNumber = 0;
  int32_t pagesStarted = 0;
  std::unique_ptr<uint32_t[]> canvas;  //!< the open page, paper-sized; null between pages
};

namespace {

// The longest output folder the setting may name, and the longest part of
// a page file's name taken from a document name.
constexpr size_t kLongestFolder = 4096;
constexpr size_t kLongestDocumentName = 64;
// How many documents of one name a folder may hold before new ones fail.
constexpr int32_t kMostDocumentsOfOneName = 9999;
constexpr int32_t kSpoolerError = -1;

std::set<WindowDc*>& printerDcs() {
  static std::set<WindowDc*> live;
  return live;
}

PrinterDc* printerOf(WindowDc* dc) {
  if (dc == nullptr || printerDcs().count(dc) == 0) return nullptr;
  return dc->printer;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool defaultOutputFolder(std::string* folder) {
  const char* dataHome = std::getenv(kPrinterDataHomeVariable);
  const char* home = std::getenv("HOME");
  // Only an absolute data folder counts, as the convention says.
  if (dataHome != nullptr && dataHome[0] == '/') {
    folder->assign(dataHome);
  } else if (home != nullptr && home[0] != '\0') {
    folder->assign(home).append("/").append(kPrinterDataHomeFallback);
  } else {
    return false;
  }
  folder->append("/").append(kPrinterDefaultFolder);
  return folder->size() < kLongestFolder;
}

// The name's part of its page files: letters, digits, '.', '_' and '-'
// kept, anything else (a separator above all) replaced, so that no name
// reaches outside the folder or hides its files.
std::string fileStem(const char* documentName) {
  std::string stem;
  for (const char* c = documentName != nullptr ? documentName : ""; *c != '\0' && stem.size() < kLongestDocumentName;
       ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      byte == '.' || byte == '_' || byte == '-';
    stem.push_back(kept ? static_cast<char>(byte) : '_');
  }
  while (!stem.empty() && stem[0] == '.') stem.erase(0, 1);
  return stem.empty() ? std::string(kPrinterDefaultDocumentName) : stem;
}

std::string pageFileName(const std::string& folder, const std::string& name, int32_t document, int32_t page) {
  char file[kLongestDocumentName + 64];
  std::snprintf(file, sizeof file, kPrinterPageFileFormat, name.c_str(), document, page);
  return folder + "/" + file;
}

bool pathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Creates the folder and its missing parents, private to the user as
// data folders are made.
bool makeFolders(const std::string& folder) {
  constexpr mode_t kFolderMode = 0700;
  struct stat info;
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes a new file: an existing file of the name is never replaced, and a
// file that could not be written whole is removed.
bool writeNewFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (file < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(file, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  const bool closed = close(file) == 0;
  if (written == bytes.size() && closed) return true;
  (void)unlink(path.c_str());
  return false;
}

// Ends the open page: its file is written, and the canvas goes either way.
bool finishPage(PrinterDc& printer, WindowDc& dc) {
  std::unique_ptr<uint32_t[]> canvas = std::move(printer.canvas);
  dc.clip = WinRect{};
  if (printer.folder.empty() || !makeFolders(printer.folder)) return false;
  const std::vector<uint8_t> png =
      encodePng(canvas.get(), kFilePrinterPaperWidth, kFilePrinterPaperHeight, kFilePrinterPaperWidth);
  return writeNewFile(pageFileName(printer.folder, printer.documentName, printer.documentNumber, printer.pagesStarted),
                      png);
}

}  // namespace

WindowPixels printerPagePixels(PrinterDc& printer) {
  if (printer.canvas == nullptr) return WindowPixels();
  return WindowPixels{printer.canvas.get(), kFilePrinterPaperWidth, kFilePrinterPaperHeight, kFilePrinterPaperWidth};
}

bool printerOutputFolder(std::string* folder) {
  if (RegistryKey* key = registryOpenKey(RegistryRoot::kCurrentUser, kPrinterSettingsKey)) {
    std::string setting;
    const RegistryQueryResult result =
        registryQueryTextValue(key, kPrinterOutputFolderValue, kLongestFolder, &setting);
    registryCloseKey(key);
    if (result == RegistryQueryResult::kFound && isAbsolute(setting)) {
      *folder = setting;
      return true;
    }
  }
  return defaultOutputFolder(folder);
}

GlobalHandle makePrinterNamesBlock(const std::string& outputFolder) {
  const size_t nameBytes = std::strlen(kFilePrinterName) + 1;
  const GlobalHandle block = globalAlloc(nameBytes + outputFolder.size() + 1);
  if (block == 0) return 0;
  char* bytes = static_cast<char*>(globalData(block));
  std::memcpy(bytes, kFilePrinterName, nameBytes);
  std::memcpy(bytes + nameBytes, outputFolder.c_str(), outputFolder.size() + 1);
  return block;
}

GlobalHandle makePrinterModeBlock(const PrinterMode& mode) {
  const GlobalHandle block = globalAlloc(sizeof(PrinterMode));
  if (block != 0) std::memcpy(globalData(block), &mode, sizeof(PrinterMode));
  return block;
}

bool printerNames(GlobalHandle namesBlock, std::string* device, std::string* outputFolder) {
  const char* bytes = static_cast<const char*>(globalData(namesBlock));
  const size_t size = globalSize(namesBlock);
  if (bytes == nullptr) return false;
  // Both texts must end inside the block.
  const char* deviceEnd = static_cast<const char*>(std::memchr(bytes, '\0', size));
  if (deviceEnd == nullptr) return false;
  const size_t outputStart = static_cast<size_t>(deviceEnd - bytes) + 1;
  if (outputStart >= size || std::memchr(bytes + outputStart, '\0', size - outputStart) == nullptr) return false;
  device->assign(bytes);
  outputFolder->assign(bytes + outputStart);
  return true;
}

WindowDc* createPrinterDc(GlobalHandle namesBlock) {
  std::string device;
  std::string folder;
  if (!printerNames(namesBlock, &device, &folder) || device != kFilePrinterName) return nullptr;
  std::unique_ptr<PrinterDc> printer(new (std::nothrow) PrinterDc);
  std::unique_ptr<WindowDc> dc(new (std::nothrow) WindowDc);
  if (printer == nullptr || dc == nullptr) return nullptr;
  // A folder that is not absolute would depend on the working folder; the
  // context then writes nowhere and its pages fail.
  if (isAbsolute(folder)) printer->folder = folder;
  dc->printer = printer.release();
  printerDcs().insert(dc.get());
  return dc.release();
}

bool isPrinterDc(WindowDc* dc) { return printerOf(dc) != nullptr; }

bool deleteDc(WindowDc* dc) {
  PrinterDc* printer = printerOf(dc);
  if (printer == nullptr) return false;
  printerDcs().erase(dc);
  delete printer;
  delete dc;
  return true;
}

int32_t deviceCaps(WindowDc* dc, DeviceCap cap) {
  if (dc == nullptr) return 0;
  const bool printer = printerOf(dc) != nullptr;
  const ScreenInfo screen = screenInfo();
  switch (cap) {
    case DeviceCap::kPrintableWidth: return printer ? kFilePrinterPaperWidth : screen.width;
    case DeviceCap::kPrintableHeight: return printer ? kFilePrinterPaperHeight : screen.height;
    case DeviceCap::kDotsPerInchX:
    case DeviceCap::kDotsPerInchY: return printer ? kFilePrinterDotsPerInch : kDisplayDotsPerInch;
    case DeviceCap::kPaperWidth: return printer ? kFilePrinterPaperWidth : 0;
    case DeviceCap::kPaperHeight: return printer ? kFilePrinterPaperHeight : 0;
    case DeviceCap::kPrintableLeft:
    case DeviceCap::kPrintableTop: return 0;
  }
  return 0;
}

int32_t startDocument(WindowDc* dc, const char* documentName) {
  static int32_t lastJob = 0;
  PrinterDc* printer = printerOf(dc);
  if (printer == nullptr || printer->inDocument) return kSpoolerError;
  const std::string stem = fileStem(documentName);
  int32_t number = 1;
  while (number <= kMostDocumentsOfOneName && !printer->folder.empty() &&
         pathExists(pageFileName(printer->folder, stem, number, 1))) {
    ++number;
  }
  if (number > kMostDocumentsOfOneName) return kSpoolerError;
  printer->documentName = stem;
  printer->documentNumber = number;
  printer->inDocument = true;
  printer->pagesStarted = 0;
  return ++lastJob;
}

int32_t startPage(WindowDc* dc) {
  PrinterDc* printer = printerOf(dc);
  if (printer == nullptr || !printer->inDocument || printer->canvas != nullptr) return kSpoolerError;
  constexpr size_t kPixels = static_cast<size_t>(kFilePrinterPaperWidth) * kFilePrinterPaperHeight;
  printer->canvas.reset(new (std::nothrow) uint32_t[kPixels]);
  if (printer->canvas == nullptr) return kSpoolerError;
  std::fill(printer->canvas.get(), printer->canvas.get() + kPixels, 0xFFFFFFu);
  ++printer->pagesStarted;
  dc->clip = WinRect{0, 0, kFilePrinterPaperWidth, kFilePrinterPaperHeight};
  return 1;
}

int32_t endPage(WindowDc* dc) {
  PrinterDc* printer = printerOf(dc);
  if (printer == nullptr || printer->canvas == nullptr) return kSpoolerError;
  return finishPage(*printer, *dc) ? 1 : kSpoolerError;
}

int32_t endDocument(WindowDc* dc) {
  PrinterDc* printer = printerOf(dc);
  if (printer == nullptr || !printer->inDocument) return kSpoolerError;
  const bool pageWritten = printer->canvas == nullptr || finishPage(*printer, *dc);
  printer->inDocument = false;
  return pageWritten ? 1 : kSpoolerError;
}
