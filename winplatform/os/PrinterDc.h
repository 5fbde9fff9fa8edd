// The printer's device context. This system's printer is a file printer:
// each finished page is written as a PNG image into the printer's output
// folder. The context is a WindowDc, so that page drawing uses the calls
// window drawing uses (dcPixels, dcClipBox, dcFillRect).
#pragma once

#include <cstdint>
#include <string>

#include "winplatform/os/GlobalMemory.h"

struct WindowDc;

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

// The file printer's paper: A4 (210 x 297 mm) at 300 dots per inch. A file
// has no edge a printer cannot reach, so the printable area is the paper.
inline constexpr int32_t kFilePrinterDotsPerInch = 300;
inline constexpr int32_t kFilePrinterPaperWidth = 2480;
inline constexpr int32_t kFilePrinterPaperHeight = 3508;
// What a display's context answers for its resolution.
inline constexpr int32_t kDisplayDotsPerInch = 96;

// The device-mode block the print dialog hands out: the printer's
// settings as chosen.
struct PrinterMode {
  uint32_t size = sizeof(PrinterMode);
  int32_t copies = 1;
  int32_t dotsPerInch = kFilePrinterDotsPerInch;
  int32_t paperWidth = kFilePrinterPaperWidth;    //!< pixels
  int32_t paperHeight = kFilePrinterPaperHeight;  //!< pixels
};

// The folder the file printer writes into: the current user's registry
// setting (kPrinterSettingsKey, kPrinterOutputFolderValue) when it holds an
// absolute path, else the default folder under the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share). False when neither can be named.
[[nodiscard]] bool printerOutputFolder(std::string* folder);

// The print dialog's two blocks for the file printer: the device-names
// block holds the printer's name and its output folder as two terminated
// texts; the device-mode block a PrinterMode. 0 when memory is short.
[[nodiscard]] GlobalHandle makePrinterNamesBlock(const std::string& outputFolder);
[[nodiscard]] GlobalHandle makePrinterModeBlock(const PrinterMode& mode);
// The names a device-names block holds; false when the handle names no
// such block.
[[nodiscard]] bool printerNames(GlobalHandle namesBlock, std::string* device, std::string* outputFolder);

// A context for the printer a device-names block names; null when the
// block names no printer of this system or memory is short.
[[nodiscard]] WindowDc* createPrinterDc(GlobalHandle namesBlock);
bool isPrinterDc(WindowDc* dc);
// Releases a printer's context: an unfinished page is dropped, pages
// already written stay. False for a null or unknown context (a second
// delete is harmless) and for a window's context.
bool deleteDc(WindowDc* dc);

// The device value; for a window's context the screen's.
int32_t deviceCaps(WindowDc* dc, DeviceCap cap);

// A document of pages, with the system's results: above 0 is success (for
// startDocument the document's job number), 0 or below failure.
// startDocument fails on a context that is not a printer's or already in
// a document. The name picks the page files' names
// ("<name>-<document number>-page-<page>.png", with every character but
// letters, digits, '.', '_' and '-' replaced and no leading dot), never
// their folder; the document number is the first one whose first page
// file does not exist, so a new document never overwrites an old one.
int32_t startDocument(WindowDc* dc, const char* documentName);
// A new page of the document: a canvas of the paper's size, all white.
// Fails outside a document, while a page is open, or when memory is short.
int32_t startPage(WindowDc* dc);
// Writes the open page's file, creating the output folder (and its missing
// parents) on the first page. Fails without an open page and when the
// file cannot be written; the page is closed either way.
int32_t endPage(WindowDc* dc);
// Ends the document, writing a page still open first. Fails outside a
// document and when that page cannot be written.
int32_t endDocument(WindowDc* dc);
