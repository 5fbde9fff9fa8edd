// The printer's device context: its destination, its paper, and the
// document and page cycle on a cairo PDF or PostScript surface.
#include "winplatform/os/PrinterDc.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>

#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/PrintDestination.h"
#include "winplatform/os/PrinterDcState.h"
#include "winplatform/os/Registry.h"
#include "winplatform/os/Window.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

// The longest output folder the setting may name.
constexpr size_t kLongestFolder = 4096;
// The document and page calls return this for every failure; success is 1 or a job number, so
// callers test for a result above 0.
constexpr int32_t kSpoolerError = -1;
// Cairo measures PDF and PostScript surfaces in points, 72 to the inch. At 300 dots per inch one
// pixel is 0.24 points.
constexpr double kPointsPerPixel = 72.0 / kPrinterDotsPerInch;

// Holds every printer context from registerPrinter until deleteDc. Membership here, not the
// contents of a WindowDc, decides whether a pointer is a printer's.
std::set<WindowDc*>& printerDcs() {
  static std::set<WindowDc*> live;
  return live;
}

// Looks at the first character only: an empty text and "out/a.pdf" fail, and nothing is looked up
// on disk.
bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool defaultOutputFolder(std::string* folder) {
  const char* dataHome = std::getenv(kPrinterDataHomeVariable);
  const char* home = std::getenv("HOME");
  // Only an absolute data folder counts, as the convention says.
  if (dataHome != nullptr && dataHome[0] == '/') {
    // A relative data folder is passed over like an unset one, and the home folder is tried next.
    folder->assign(dataHome);
  } else if (home != nullptr && home[0] != '\0') {
    folder->assign(home).append("/").append(kPrinterDataHomeFallback);
  } else {
    return false;
  }
  folder->append("/").append(kPrinterDefaultFolder);
  // A path of 4096 bytes or more gives false although folder has been filled by then, so the text
  // counts only on true.
  return folder->size() < kLongestFolder;
}

// Cairo's stream callback, called whenever the surface has bytes to put out, at the latest when it
// is finished. The closure is the PrinterDc itself, so that object and its open file must outlast
// the surface.
cairo_status_t writeToFile(void* closure, const unsigned char* bytes, unsigned int length) {
  PrinterDc& printer = *static_cast<PrinterDc*>(closure);
  // An abandoned document reports success without writing, which lets cairo finish the surface
  // normally before the file is removed.
  if (printer.discardOutput) return CAIRO_STATUS_SUCCESS;
  size_t written = 0;
  while (written < length) {
    const ssize_t count = write(printer.file, bytes + written, length - written);
    // write may take fewer bytes than asked or be interrupted by a signal; the loop goes on from
    // the first unwritten byte. A count of 0 is treated as a failure, since retrying it could loop
    // forever.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      printer.writeFailed = true;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    written += static_cast<size_t>(count);
  }
  return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* documentSurface(PrinterDc& printer) {
  const double width = printer.paper.widthInPoints;
  const double height = printer.paper.heightInPoints;
  if (printer.format == PrintFileFormat::kPostScript) {
    return cairo_ps_surface_create_for_stream(writeToFile, &printer, width, height);
  }
  return cairo_pdf_surface_create_for_stream(writeToFile, &printer, width, height);
}

// Finishes (or, when abandoned, discards) the open document's surface and
// closes its file, which stays only when it was written whole.
bool closeDocument(PrinterDc& printer) {
  // A given surface belongs to the caller, so it is flushed but neither finished nor destroyed,
  // and the context can start another document on it.
  if (printer.givenSurface) {
    cairo_surface_flush(printer.surface);
    printer.inDocument = false;
    return cairo_surface_status(printer.surface) == CAIRO_STATUS_SUCCESS;
  }
  // Finishing makes cairo write the rest of the document through writeToFile, so it must come
  // before the status is read and before the file is closed.
  cairo_surface_finish(printer.surface);
  bool written = cairo_surface_status(printer.surface) == CAIRO_STATUS_SUCCESS && !printer.writeFailed;
  cairo_surface_destroy(printer.surface);
  printer.surface = nullptr;
  // close stands first in the condition so that it runs even after a failed write; its own failure
  // also counts as a document not written.
  written = close(printer.file) == 0 && written;
  printer.file = -1;
  if (!written || printer.discardOutput) (void)unlink(printer.destination.c_str());
  printer.inDocument = false;
  return written && !printer.discardOutput;
}

// Ends the page's cairo context, with show false when the page is being abandoned. The statuses
// are read before cairo_destroy, as the context's errors go with it. writeFailed stays set until
// the next startDocument, so after one failed write the later pages of that document fail too.
bool closePage(PrinterDc& printer, WindowDc& dc, bool show) {
  if (show) cairo_show_page(printer.page);
  const bool drawn = cairo_status(printer.page) == CAIRO_STATUS_SUCCESS &&
                     cairo_surface_status(printer.surface) == CAIRO_STATUS_SUCCESS && !printer.writeFailed;
  cairo_destroy(printer.page);
  printer.page = nullptr;
  printer.saved.clear();
  printer.path = PrinterPath::kNone;
  // Outside a page the clip box is empty; startPage sets it to the printable area again.
  dc.clip = WinRect{};
  return drawn;
}

// Ties the printer to a new WindowDc and lists it as live. Ownership passes to the returned
// context, which deleteDc frees; if either object is missing, the unique_ptrs free the other.
WindowDc* registerPrinter(std::unique_ptr<PrinterDc> printer) {
  std::unique_ptr<WindowDc> dc(new (std::nothrow) WindowDc);
  if (printer == nullptr || dc == nullptr) return nullptr;
  dc->printer = printer.release();
  printerDcs().insert(dc.get());
  return dc.release();
}

}  // namespace

// The pointer is looked up by value before it is dereferenced, so a window's context or one
// already deleted gives null without being read.
PrinterDc* livePrinter(WindowDc* dc) {
  if (dc == nullptr || printerDcs().count(dc) == 0) return nullptr;
  return dc->printer;
}

// Null between pages as well as for other contexts, so drawing code must check it before each use.
cairo_t* printerPage(WindowDc* dc) {
  PrinterDc* printer = livePrinter(dc);
  return printer != nullptr ? printer->page : nullptr;
}

// Intersects the box with the new bounds, rounded outward: 10.2 to 20.7 becomes 10 to 21. Only
// dc->clip changes here, not cairo's own clip. The caller must pass a context that is not null.
void narrowPrinterClipBox(WindowDc* dc, double left, double top, double right, double bottom) {
  // The box holds every pixel the new clip may touch.
  const WinRect bounds{static_cast<int32_t>(std::floor(left)), static_cast<int32_t>(std::floor(top)),
                       static_cast<int32_t>(std::ceil(right)), static_cast<int32_t>(std::ceil(bottom))};
  WinRect& clip = dc->clip;
  clip = WinRect{std::max(clip.left, bounds.left), std::max(clip.top, bounds.top),
                 std::min(clip.right, bounds.right), std::min(clip.bottom, bounds.bottom)};
  // Boxes that do not meet would leave left beyond right, as 0 to 100 with 120 to 130 gives 120 to
  // 100; they become the zero rectangle instead.
  if (clip.isEmpty()) clip = WinRect{};
}

void printerFillRect(WindowDc* dc, const WinRect& rect, uint32_t rgb) {
  cairo_t* page = printerPage(dc);
  if (page == nullptr || rect.isEmpty()) return;
  // A path being made stays as it was.
  cairo_path_t* path = cairo_copy_path(page);
  // Without this the rectangle would join the pending path and both would be filled. cairo_fill
  // then empties the path, which is why the copy is appended afterwards.
  cairo_new_path(page);
  cairo_rectangle(page, rect.left, rect.top, rect.width(), rect.height());
  // The colour is 0xRRGGBB: 0xFF8000 gives red 1.0, green 128/255 and blue 0.
  cairo_set_source_rgb(page, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  cairo_fill(page);
  if (path != nullptr && path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(page, path);
  cairo_path_destroy(path);
}

bool printerOutputFolder(std::string* folder) {
  if (RegistryKey* key = registryOpenKey(RegistryRoot::kCurrentUser, kPrinterSettingsKey)) {
    std::string setting;
    const RegistryQueryResult result =
        registryQueryTextValue(key, kPrinterOutputFolderValue, kLongestFolder, &setting);
    registryCloseKey(key);
    // A missing, unreadable or relative setting falls through to the default folder. The folder is
    // only named here; startDocument makes it when it is missing.
    if (result == RegistryQueryResult::kFound && isAbsolute(setting)) {
      *folder = setting;
      return true;
    }
  }
  return defaultOutputFolder(folder);
}

GlobalHandle makePrinterNamesBlock(const std::string& destination) {
  const size_t nameBytes = std::strlen(kFilePrinterName) + 1;
  // Room for both texts with their terminators. An empty destination still takes one byte, so
  // printerNames can read the block back.
  const GlobalHandle block = globalAlloc(nameBytes + destination.size() + 1);
  if (block == 0) return 0;
  char* bytes = static_cast<char*>(globalData(block));
  std::memcpy(bytes, kFilePrinterName, nameBytes);
  std::memcpy(bytes + nameBytes, destination.c_str(), destination.size() + 1);
  return block;
}

GlobalHandle makePrinterModeBlock(const PrinterMode& mode) {
  const GlobalHandle block = globalAlloc(sizeof(PrinterMode));
  // The whole struct is copied, its size member included, which printDialog compares before it
  // writes the copies into a block.
  if (block != 0) std::memcpy(globalData(block), &mode, sizeof(PrinterMode));
  return block;
}

bool printerNames(GlobalHandle namesBlock, std::string* device, std::string* destination) {
  const char* bytes = static_cast<const char*>(globalData(namesBlock));
  const size_t size = globalSize(namesBlock);
  if (bytes == nullptr) return false;
  // Both texts must end inside the block.
  const char* deviceEnd = static_cast<const char*>(std::memchr(bytes, '\0', size));
  if (deviceEnd == nullptr) return false;
  const size_t destinationStart = static_cast<size_t>(deviceEnd - bytes) + 1;
  // The first test keeps the subtraction from wrapping round when the device name's terminator is
  // the block's last byte. On false neither output text has been touched.
  if (destinationStart >= size || std::memchr(bytes + destinationStart, '\0', size - destinationStart) == nullptr) {
    return false;
  }
  device->assign(bytes);
  destination->assign(bytes + destinationStart);
  return true;
}

// Copies what it needs from the block, which stays the caller's. No file is touched yet: a bad or
// existing destination shows up only in startDocument.
WindowDc* createPrinterDc(GlobalHandle namesBlock) {
  std::string device;
  std::string destination;
  if (!printerNames(namesBlock, &device, &destination) || device != kFilePrinterName) return nullptr;
  std::unique_ptr<PrinterDc> printer(new (std::nothrow) PrinterDc);
  if (printer == nullptr) return nullptr;
  printer->destination = destination;
  printer->format = printFileFormat(destination);
  printer->paper = printerPaper(localePaperSize());
  return registerPrinter(std::move(printer));
}

WindowDc* createPrinterDcOnSurface(cairo_surface_t* surface, PaperSize paper) {
  if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  std::unique_ptr<PrinterDc> printer(new (std::nothrow) PrinterDc);
  if (printer == nullptr) return nullptr;
  printer->paper = printerPaper(paper);
  printer->surface = surface;
  printer->givenSurface = true;
  return registerPrinter(std::move(printer));
}

bool isPrinterDc(WindowDc* dc) { return livePrinter(dc) != nullptr; }

bool deleteDc(WindowDc* dc) {
  PrinterDc* printer = livePrinter(dc);
  if (printer == nullptr) return false;
  // Set before anything is closed, so that the remaining output is dropped and closeDocument
  // removes the file. The page goes before the document because it draws on the document's
  // surface.
  printer->discardOutput = true;
  if (printer->page != nullptr) (void)closePage(*printer, *dc, false);
  if (printer->inDocument) (void)closeDocument(*printer);
  printerDcs().erase(dc);
  delete printer;
  delete dc;
  return true;
}

int32_t deviceCaps(WindowDc* dc, DeviceCap cap) {
  // Null gets 0, while any other context that is not a live printer's gets the screen's values.
  if (dc == nullptr) return 0;
  const PrinterDc* printer = livePrinter(dc);
  const ScreenInfo screen = screenInfo();
  switch (cap) {
    case DeviceCap::kPrintableWidth: return printer != nullptr ? printer->paper.printableWidth() : screen.width;
    case DeviceCap::kPrintableHeight: return printer != nullptr ? printer->paper.printableHeight() : screen.height;
    case DeviceCap::kDotsPerInchX:
    case DeviceCap::kDotsPerInchY: return printer != nullptr ? kPrinterDotsPerInch : kDisplayDotsPerInch;
    case DeviceCap::kPaperWidth: return printer != nullptr ? printer->paper.width : 0;
    case DeviceCap::kPaperHeight: return printer != nullptr ? printer->paper.height : 0;
    case DeviceCap::kPrintableLeft:
    case DeviceCap::kPrintableTop: return printer != nullptr ? kPrinterMargin : 0;
  }
  return 0;
}

int32_t startDocument(WindowDc* dc, const char* documentName) {
  // Shared by all contexts and raised only on success, so the first job is 1 and failed starts use
  // up no number.
  static int32_t lastJob = 0;
  (void)documentName;
  PrinterDc* printer = livePrinter(dc);
  if (printer == nullptr || printer->inDocument) return kSpoolerError;
  printer->writeFailed = false;
  printer->discardOutput = false;
  if (!printer->givenSurface) {
    const std::string& path = printer->destination;
    const size_t slash = path.rfind('/');
    // A path ending in a slash names a folder, not a file, and is refused.
    if (!isAbsolute(path) || slash + 1 == path.size()) return kSpoolerError;
    // For "/out/a.pdf" the slash is at 4 and "/out" is made; for "/a.pdf" it is at 0 and there is
    // no folder to make.
    if (slash > 0 && !makePrintFolders(path.substr(0, slash))) return kSpoolerError;
    // O_EXCL: an existing file, or a link put in its place, is never written.
    printer->file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (printer->file < 0) return kSpoolerError;
    printer->surface = documentSurface(*printer);
    if (cairo_surface_status(printer->surface) != CAIRO_STATUS_SUCCESS) {
      // closeDocument does the clean-up here: it releases the failed surface, closes the new file
      // and removes it, and it clears inDocument again.
      printer->discardOutput = true;
      printer->inDocument = true;
      (void)closeDocument(*printer);
      return kSpoolerError;
    }
  }
  printer->inDocument = true;
  return ++lastJob;
}

int32_t startPage(WindowDc* dc) {
  PrinterDc* printer = livePrinter(dc);
  if (printer == nullptr || !printer->inDocument || printer->page != nullptr) return kSpoolerError;
  cairo_t* page = cairo_create(printer->surface);
  if (cairo_status(page) != CAIRO_STATUS_SUCCESS) {
    // On failure cairo_create returns an error object rather than null, and that too has to be
    // released.
    cairo_destroy(page);
    return kSpoolerError;
  }
  // Device pixels from the printable area's corner, in the surface's points.
  const double margin = kPrinterMargin * kPointsPerPixel;
  // The margin is in points, so the move comes before the scale; after it, the quarter inch of 18
  // points would shrink to 4.32.
  cairo_translate(page, margin, margin);
  cairo_scale(page, kPointsPerPixel, kPointsPerPixel);
  cairo_rectangle(page, 0, 0, printer->paper.printableWidth(), printer->paper.printableHeight());
  cairo_clip(page);
  printer->page = page;
  printer->fillRule = PrinterFillRule::kAlternate;
  printer->path = PrinterPath::kNone;
  dc->clip = WinRect{0, 0, printer->paper.printableWidth(), printer->paper.printableHeight()};
  return 1;
}

int32_t endPage(WindowDc* dc) {
  PrinterDc* printer = livePrinter(dc);
  if (printer == nullptr || printer->page == nullptr) return kSpoolerError;
  // The page is gone even when this fails, while the document stays open until endDocument or
  // deleteDc.
  return closePage(*printer, *dc, true) ? 1 : kSpoolerError;
}

int32_t endDocument(WindowDc* dc) {
  PrinterDc* printer = livePrinter(dc);
  if (printer == nullptr || !printer->inDocument) return kSpoolerError;
  // Both results are taken before they are combined, so a page that failed does not keep the
  // document from being closed.
  const bool pageDrawn = printer->page == nullptr || closePage(*printer, *dc, true);
  const bool written = closeDocument(*printer);
  return pageDrawn && written ? 1 : kSpoolerError;
}
