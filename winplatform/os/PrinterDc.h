// The printer's device context. This system's printer writes each document
// to a PDF or PostScript file through cairo. Its device pixels are those of
// a 300 dots-per-inch printer on A4 or Letter paper (PrinterPaper.h), the
// pixel (0, 0) at the printable area's corner a quarter inch in from the
// paper's; page drawing goes through the calls of PrinterDrawing.h and
// dcFillRect and dcClipBox.
#pragma once

#include <cstdint>
#include <string>

#include "winplatform/os/GlobalMemory.h"
#include "winplatform/os/PrinterPaper.h"

struct WindowDc;
typedef struct _cairo_surface cairo_surface_t;

// Device values a context answers through deviceCaps, by the system's
// numbers for them.
enum class DeviceCap : int32_t {
  kPrintableWidth = 8,    //!< pixels
  kPrintableHeight = 10,  //!< pixels
  kDotsPerInchX = 88,
  kDotsPerInchY = 90,
  kPaperWidth = 110,      //!< pixels; 0 for a display
  kPaperHeight = 111,     //!< pixels; 0 for a display
  kPrintableLeft = 112,   //!< pixels from the paper's left edge
  kPrintableTop = 113,    //!< pixels from the paper's top edge
};

// What a display's context answers for its resolution.
inline constexpr int32_t kDisplayDotsPerInch = 96;

// The device-mode block the print dialog hands out: the printer's
// settings as chosen.
struct PrinterMode {
  uint32_t size = sizeof(PrinterMode);
  int32_t copies = 1;
  int32_t dotsPerInch = kPrinterDotsPerInch;
  int32_t paperWidth = 0;   //!< pixels
  int32_t paperHeight = 0;  //!< pixels
};

// The folder the printer's files go in by default: the current user's
// registry setting (kPrinterSettingsKey, kPrinterOutputFolderValue) when it
// holds an absolute path, else the default folder under the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share). False when neither can be
// named.
[[nodiscard]] bool printerOutputFolder(std::string* folder);

// The print dialog's two blocks: the device-names block holds the
// printer's name and the destination file's path as two terminated texts;
// the device-mode block a PrinterMode. 0 when memory is short.
[[nodiscard]] GlobalHandle makePrinterNamesBlock(const std::string& destination);
[[nodiscard]] GlobalHandle makePrinterModeBlock(const PrinterMode& mode);
// The names a device-names block holds; false when the handle names no
// such block.
[[nodiscard]] bool printerNames(GlobalHandle namesBlock, std::string* device, std::string* destination);

// A context for the printer a device-names block names, on the locale's
// paper (localePaperSize) and writing to the block's destination in the
// format its extension picks (printFileFormat); null when the block names
// no printer of this system or memory is short.
[[nodiscard]] WindowDc* createPrinterDc(GlobalHandle namesBlock);
// A context that draws on a surface the caller made and keeps (an image
// surface of the paper's size in points, for tests of the drawing): its
// documents write no file, and ending one flushes the surface.
[[nodiscard]] WindowDc* createPrinterDcOnSurface(cairo_surface_t* surface, PaperSize paper);
bool isPrinterDc(WindowDc* dc);
// Releases a printer's context. A document still open is abandoned and its
// file removed, as it never ended. False for a null or unknown context (a
// second delete is harmless) and for a window's context.
bool deleteDc(WindowDc* dc);

// The device value; for a window's context the screen's.
int32_t deviceCaps(WindowDc* dc, DeviceCap cap);

// A document of pages, with the system's results: above 0 is success (for
// startDocument the document's job number), 0 or below failure.
// startDocument makes the destination's missing folders and creates the
// file; it fails on a context that is not a printer's or already in a
// document, and when the destination is not an absolute path, exists
// already (a file is never replaced) or cannot be created. The name is
// the document's, not its file's.
int32_t startDocument(WindowDc* dc, const char* documentName);
// A new, blank page. Fails outside a document or while a page is open.
int32_t startPage(WindowDc* dc);
// Ends the open page. Fails without one and when the file could not be
// written; the page is closed either way.
int32_t endPage(WindowDc* dc);
// Ends the document, ending a page still open first, and finishes its
// file. Fails outside a document and when the file could not be written
// whole; such a file is removed.
int32_t endDocument(WindowDc* dc);
