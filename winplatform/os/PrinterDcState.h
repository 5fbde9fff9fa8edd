// A printer context's state, shared by its document and page cycle
// (PrinterDc.cpp) and its drawing (PrinterDrawing.cpp). Nothing outside
// winplatform/os includes it.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "winplatform/os/PrintDestination.h"
#include "winplatform/os/PrinterDrawing.h"
#include "winplatform/os/PrinterPaper.h"

struct WindowDc;

enum class PrinterPath { kNone, kOpen, kClosed };

struct PrinterSavedState {
  WinRect clip;
  PrinterFillRule fillRule = PrinterFillRule::kAlternate;
};

class PrinterDc {
 public:
  std::string destination;  //!< the file documents go to; empty with a given surface
  PrintFileFormat format = PrintFileFormat::kPdf;
  PrinterPaper paper;
  cairo_surface_t* surface = nullptr;  //!< the open document's, or the given one
  bool givenSurface = false;           //!< the caller's surface: no file, never finished here
  int file = -1;                       //!< the open document's file
  bool writeFailed = false;
  bool discardOutput = false;  //!< an abandoned document: nothing more is written
  bool inDocument = false;
  cairo_t* page = nullptr;  //!< the open page's drawing; null between pages
  std::vector<PrinterSavedState> saved;
  PrinterFillRule fillRule = PrinterFillRule::kAlternate;
  PrinterPath path = PrinterPath::kNone;
};

// The printer state of a live printer context, or null.
PrinterDc* livePrinter(WindowDc* dc);
// The open page's drawing of a live printer context, or null.
cairo_t* printerPage(WindowDc* dc);
// Cuts the context's clip box to a new clip's bounds, in device pixels.
void narrowPrinterClipBox(WindowDc* dc, double left, double top, double right, double bottom);
