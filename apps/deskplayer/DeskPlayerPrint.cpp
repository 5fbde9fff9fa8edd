// DeskPlayerApp: the print dialog of a print request: the layer's dialog
// record filled from the request, and the choice stored back into it.
#include <algorithm>

#include "apps/deskplayer/DeskPlayerApp.h"
#include "player/PrintRequest.h"
#include "winplatform/os/GlobalMemory.h"
#include "winplatform/os/PrintDialog.h"

namespace {

// The dialog's pages are 16-bit. A page outside 1..65535 is held at the
// nearest end: cutting it to 16 bits would wrap a last page of 65536 to 0
// and offer a range that ends before it begins.
uint16_t dialogPage(int32_t page) { return static_cast<uint16_t>(std::clamp<int32_t>(page, 1, 0xFFFF)); }

void freeDialogBlocks(const PrintDialogRecord& record) {
  globalFree(record.deviceMode);
  globalFree(record.deviceNames);
}

}  // namespace

bool DeskPlayerApp::showPrintDialog(PrintRequest& request) {
  PrintDialogRecord record;
  record.owner = m_viewWindow;
  record.fromPage = record.minPage = dialogPage(request.minimumPage);
  record.toPage = record.maxPage = dialogPage(request.maximumPage);
  record.flags = kPrintReturnDc | (request.noPageNumbers != 0 ? kPrintNoPageNumbers : 0);
  record.copies = 1;
  setPrintJobWord(0);
  if (!::printDialog(record)) {
    freeDialogBlocks(record);
    return false;
  }
  request.fromPage = record.fromPage;
  request.toPage = record.toPage;
  request.noPageNumbers = (record.flags & kPrintNoPageNumbers) != 0 ? 1 : 0;
  request.printerDc = record.dc;
  freeDialogBlocks(record);
  return true;
}
