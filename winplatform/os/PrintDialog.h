// The print dialog: the destination file, the page range and the number of
// copies, chosen in a modal dialog the layer draws, with the printer's settings,
// names and device context handed back to the caller.
#pragma once

#include <cstdint>

#include "winplatform/os/GlobalMemory.h"

struct Window;
struct WindowDc;

// The record's size as the system's 32-bit layout has it; a record that
// gives another size is refused.
inline constexpr uint32_t kPrintDialogRecordSize = 66;

// Flags of the record, by the system's bits. In: kPrintNoPageNumbers offers
// no page range; kPrintReturnDc asks for the printer's device context. Out:
// kPrintPageNumbers when the pages chosen are fewer than all.
inline constexpr uint32_t kPrintPageNumbers = 0x2;
inline constexpr uint32_t kPrintNoPageNumbers = 0x8;
inline constexpr uint32_t kPrintReturnDc = 0x100;

// The most copies the dialog accepts.
inline constexpr int32_t kPrintMostCopies = 9999;

struct PrintDialogRecord {
  uint32_t structSize = kPrintDialogRecordSize;
  Window* owner = nullptr;
  // The printer's settings (a PrinterMode) and names (PrinterDc.h): the
  // names block holds the destination file. The dialog makes each block
  // that is 0 as it opens (the destination a new file in the printer's
  // output folder) and leaves a given one as it is, except that on Print a
  // names block naming another file than the one chosen is freed and
  // replaced. Either way they are the caller's to free with globalFree,
  // whether the dialog was cancelled or not.
  GlobalHandle deviceMode = 0;
  GlobalHandle deviceNames = 0;
  WindowDc* dc = nullptr;  //!< out with kPrintReturnDc: the caller deletes it (deleteDc)
  uint32_t flags = 0;
  uint16_t fromPage = 0;
  uint16_t toPage = 0;
  uint16_t minPage = 0;
  uint16_t maxPage = 0;
  uint16_t copies = 0;
};

// Runs the dialog. A page range is offered when kPrintNoPageNumbers is
// clear and minPage < maxPage: from and to (clamped into [minPage,
// maxPage]) start the fields. Print is refused, and the dialog stays open
// with a line saying why, unless the pages lie in [minPage, maxPage] with
// from no later than to, the copies are 1 to kPrintMostCopies and the
// destination passes checkPrintDestination (PrintDestination.h): an
// existing file is refused, never replaced. On Print:
// true, with fromPage, toPage, copies and flags as chosen (all pages give
// minPage and maxPage) and, with kPrintReturnDc, the device context. False
// when cancelled, when the record's size is wrong or when the blocks or the
// context cannot be made; fields other than the blocks are then unchanged.
[[nodiscard]] bool printDialog(PrintDialogRecord& record);

// The dialog's template id, under which the automation hook's
// dialogOpened hears of it, and its controls' ids.
inline constexpr int32_t kPrintDialogTemplate = 32601;
inline constexpr int32_t kPrintDialogFromEdit = 110;
inline constexpr int32_t kPrintDialogToEdit = 111;
inline constexpr int32_t kPrintDialogCopiesEdit = 112;
inline constexpr int32_t kPrintDialogProblemText = 113;  //!< why Print was refused; empty before
inline constexpr int32_t kPrintDialogDestinationEdit = 114;
