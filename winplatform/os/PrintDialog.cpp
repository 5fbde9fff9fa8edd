// The print dialog: its template for the record, the checks of Print (the
// pages, the copies and the destination file), the automation answer taken
// as a person's, and the record filled on Print.
#include "winplatform/os/PrintDialog.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "winplatform/os/Dialog.h"
#include "winplatform/os/DialogRun.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/PrintDestination.h"
#include "winplatform/os/PrinterDc.h"
#include "winplatform/os/UiAutomation.h"
#include "winplatform/os/UiFont.h"
#include "winplatform/os/Window.h"
#include "winplatform/os/WindowMessages.h"

namespace {

constexpr int32_t kDialogWidth = 440;
constexpr int32_t kMargin = 12;
constexpr int32_t kFieldHeight = 22;
constexpr int32_t kNumberFieldWidth = 52;
constexpr int32_t kButtonWidth = 72;
// A page number or a count has at most five digits.
constexpr size_t kLongestNumber = 5;

// What one run of the dialog works with and chooses.
struct PrintDialogRun {
  const PrintDialogRecord* record = nullptr;
  bool offersRange = false;
  const PrintDialogAnswer* answer = nullptr;  //!< the automation's answer, or null
  int32_t fromPage = 0;                       //!< chosen, once Print was accepted
  int32_t toPage = 0;
  int32_t copies = 0;
  std::string destination;                    //!< the file to print to, once Print was accepted
  bool accepted = false;                      //!< Print was pressed and its checks passed
};

// A fixed text with its numbers or texts put in.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
  const int length = std::snprintf(nullptr, 0, format, values...);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

std::string blockDestination(const PrintDialogRecord& record) {
  std::string device;
  std::string destination;
  return printerNames(record.deviceNames, &device, &destination) ? destination : std::string();
}

std::string printerLine(const PrintDialogRecord& record) {
  std::string device;
  std::string folder;
  if (!printerNames(record.deviceNames, &device, &folder)) device = kFilePrinterName;
  return formatted(kPrintDialogPrinterFormat, device.c_str());
}

// The dialog's rows, top to bottom, each row's top in y, adding to the
// template as it goes.
class PrintDialogLayout {
 public:
  explicit PrintDialogLayout(DialogTemplate& dialog) : m_dialog(dialog) {}

  void text(int32_t id, const std::string& text, int32_t left, int32_t width) {
    add(DialogControlKind::kStaticText, id, text, {left, m_textTop, left + width, m_textTop + kUiLineHeight});
  }
  void field(int32_t id, int32_t number, int32_t left) {
    const WinRect rect{left, m_y, left + kNumberFieldWidth, m_y + kFieldHeight};
    add(DialogControlKind::kEditField, id, std::to_string(number), rect);
  }
  void textField(int32_t id, const std::string& text, int32_t left, int32_t width) {
    add(DialogControlKind::kEditField, id, text, {left, m_y, left + width, m_y + kFieldHeight});
  }
  void button(DialogControlKind kind, int32_t id, const char* caption, int32_t left) {
    add(kind, id, caption, {left, m_y, left + kButtonWidth, m_y + kFieldHeight});
  }
  // Starts a row of that height; texts sit in its middle.
  void row(int32_t height, int32_t gapAfter) {
    m_y = m_next;
    m_textTop = m_y + (height - kUiLineHeight) / 2;
    m_next = m_y + height + gapAfter;
  }
  int32_t bottom() const { return m_next; }

 private:
  void add(DialogControlKind kind, int32_t id, const std::string& text, const WinRect& rect) {
    m_dialog.controls.push_back({kind, id, text, rect});
  }

  DialogTemplate& m_dialog;
  int32_t m_y = 0;
  int32_t m_textTop = 0;
  int32_t m_next = 10;
};

constexpr int32_t kTextWidth = kDialogWidth - 2 * kMargin;
constexpr int32_t kLabelWidth = 12 * kUiCellWidth;
constexpr int32_t kFieldLeft = kMargin + kLabelWidth;

// "Pages from [from] to [to] of min to max", the fields starting clamped
// into the range; or the one line of all pages.
void addPagesRow(PrintDialogLayout& layout, const PrintDialogRun& run) {
  const PrintDialogRecord& record = *run.record;
  const int32_t first = record.minPage;
  const int32_t last = record.maxPage;
  if (!run.offersRange) {
    layout.text(-1, formatted(kPrintDialogAllPagesFormat, first, last), kMargin, kTextWidth);
    return;
  }
  constexpr int32_t kToLabelLeft = kFieldLeft + kNumberFieldWidth + 8;
  constexpr int32_t kToFieldLeft = kToLabelLeft + 3 * kUiCellWidth;
  constexpr int32_t kRangeLeft = kToFieldLeft + kNumberFieldWidth + 8;
  layout.text(-1, kPrintDialogFromLabel, kMargin, kLabelWidth);
  layout.field(kPrintDialogFromEdit, std::clamp<int32_t>(record.fromPage, first, last), kFieldLeft);
  layout.text(-1, kPrintDialogToLabel, kToLabelLeft, 3 * kUiCellWidth);
  layout.field(kPrintDialogToEdit, std::clamp<int32_t>(record.toPage, first, last), kToFieldLeft);
  layout.text(-1, formatted(kPrintDialogRangeFormat, first, last), kRangeLeft, kDialogWidth - kMargin - kRangeLeft);
}

DialogTemplate printDialogTemplate(const PrintDialogRun& run) {
  const PrintDialogRecord& record = *run.record;
  DialogTemplate dialog;
  dialog.title = kPrintDialogTitle;
  dialog.width = kDialogWidth;
  PrintDialogLayout layout(dialog);
  layout.row(kUiLineHeight, 8);
  layout.text(-1, printerLine(record), kMargin, kTextWidth);
  layout.row(kFieldHeight, 14);
  layout.text(-1, kPrintDialogDestinationLabel, kMargin, kLabelWidth);
  layout.textField(kPrintDialogDestinationEdit, blockDestination(record), kFieldLeft,
                   kDialogWidth - kMargin - kFieldLeft);
  layout.row(kFieldHeight, 8);
  addPagesRow(layout, run);
  layout.row(kFieldHeight, 10);
  layout.text(-1, kPrintDialogCopiesLabel, kMargin, kLabelWidth);
  layout.field(kPrintDialogCopiesEdit, record.copies == 0 ? 1 : record.copies, kFieldLeft);
  layout.row(kUiLineHeight, 10);
  layout.text(kPrintDialogProblemText, "", kMargin, kTextWidth);
  layout.row(kFieldHeight, kMargin);
  constexpr int32_t kCancelLeft = kDialogWidth - kMargin - kButtonWidth;
  layout.button(DialogControlKind::kDefaultButton, kIdOk, kPrintDialogPrintButton, kCancelLeft - 8 - kButtonWidth);
  layout.button(DialogControlKind::kPushButton, kIdCancel, kCancelButtonCaption, kCancelLeft);
  dialog.height = layout.bottom();
  return dialog;
}

// A field's whole number: digits only, blanks around them allowed; false
// for anything else, an empty field included.
bool fieldNumber(Window* dialog, int32_t id, int32_t* number) {
  std::string text;
  if (!windowText(dialogItem(dialog, id), &text)) return false;
  const size_t begin = text.find_first_not_of(' ');
  const size_t end = text.find_last_not_of(' ');
  if (begin == std::string::npos) return false;
  const std::string digits = text.substr(begin, end - begin + 1);
  if (digits.size() > kLongestNumber || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  *number = 0;
  for (char digit : digits) *number = *number * 10 + (digit - '0');
  return true;
}

void showProblem(Window* dialog, const std::string& problem) {
  setWindowText(dialogItem(dialog, kPrintDialogProblemText), problem.c_str());
}

const char* destinationProblem(PrintDestinationCheck check) {
  switch (check) {
    case PrintDestinationCheck::kAccepted: return "";
    case PrintDestinationCheck::kEmpty: return kPrintDialogNoDestination;
    case PrintDestinationCheck::kNotAbsolute: return kPrintDialogRelativeDestination;
    case PrintDestinationCheck::kFolderUnusable: return kPrintDialogUnusableFolder;
    case PrintDestinationCheck::kExists: return kPrintDialogExistingDestination;
  }
  return kPrintDialogNoDestination;
}

// Print: the fields are checked, and the dialog ends only when they hold a
// page range inside the record's, a number of copies it accepts and a
// destination that is a new file in a folder that is or can be made.
void pressPrint(Window* dialog, PrintDialogRun& run) {
  const PrintDialogRecord& record = *run.record;
  int32_t from = record.minPage;
  int32_t to = record.maxPage;
  if (run.offersRange) {
    const bool read = fieldNumber(dialog, kPrintDialogFromEdit, &from) && fieldNumber(dialog, kPrintDialogToEdit, &to);
    if (!read || from < record.minPage || to > record.maxPage || from > to) {
      showProblem(dialog, formatted(kPrintDialogBadRangeFormat, int32_t{record.minPage}, int32_t{record.maxPage}));
      return;
    }
  }
  int32_t copies = 0;
  if (!fieldNumber(dialog, kPrintDialogCopiesEdit, &copies) || copies < 1 || copies > kPrintMostCopies) {
    showProblem(dialog, formatted(kPrintDialogBadCopiesFormat, kPrintMostCopies));
    return;
  }
  std::string typed;
  std::string destination;
  const PrintDestinationCheck check =
      windowText(dialogItem(dialog, kPrintDialogDestinationEdit), &typed)
          ? checkPrintDestination(typed, &destination)
          : PrintDestinationCheck::kEmpty;
  if (check != PrintDestinationCheck::kAccepted) {
    showProblem(dialog, destinationProblem(check));
    return;
  }
  run.destination = destination;
  run.fromPage = from;
  run.toPage = to;
  run.copies = copies;
  run.accepted = true;
  endDialog(dialog, kIdOk);
}

// The automation's answer typed in and pressed; an answer the checks
// refuse leaves the dialog open, and a dialog an answer left open ends as
// cancelled, so that no answered dialog waits for a person.
void takeAnswer(Window* dialog, PrintDialogRun& run) {
  const PrintDialogAnswer& answer = *run.answer;
  if (run.offersRange && answer.pages == PrintDialogAnswer::Pages::kRange) {
    setWindowText(dialogItem(dialog, kPrintDialogFromEdit), std::to_string(answer.fromPage).c_str());
    setWindowText(dialogItem(dialog, kPrintDialogToEdit), std::to_string(answer.toPage).c_str());
  }
  setWindowText(dialogItem(dialog, kPrintDialogCopiesEdit), std::to_string(answer.copies).c_str());
  if (answer.button == PrintDialogAnswer::Button::kPrint) (void)clickDialogButton(dialog, kIdOk);
  if (!run.accepted) endDialog(dialog, kIdCancel);
}

intptr_t printDialogProc(Window* dialog, uint32_t message, uintptr_t first, intptr_t second) {
  auto* run = static_cast<PrintDialogRun*>(windowUserData(dialog));
  switch (message) {
    case kMsgInitDialog:
      run = reinterpret_cast<PrintDialogRun*>(second);
      setWindowUserData(dialog, run);
      if (run->answer != nullptr) takeAnswer(dialog, *run);
      return 1;
    case kMsgCommand: {
      if (run == nullptr) return 0;
      const int32_t id = static_cast<int32_t>(lowWord(first));
      if (id == kIdOk) {
        pressPrint(dialog, *run);
        return 1;
      }
      if (id == kIdCancel) {
        endDialog(dialog, kIdCancel);
        return 1;
      }
      return 0;
    }
    default: return 0;
  }
}

// The blocks of the record that are 0 are made for the printer: its
// destination a new file in the output folder, its paper the locale's.
bool makeBlocks(PrintDialogRecord& record) {
  if (record.deviceNames == 0) {
    std::string folder;
    std::string destination;
    if (!printerOutputFolder(&folder) || !freshPrintFile(folder, &destination)) destination.clear();
    record.deviceNames = makePrinterNamesBlock(destination);
  }
  if (record.deviceMode == 0) {
    const PrinterPaper paper = printerPaper(localePaperSize());
    PrinterMode mode;
    mode.copies = record.copies == 0 ? 1 : record.copies;
    mode.paperWidth = paper.width;
    mode.paperHeight = paper.height;
    record.deviceMode = makePrinterModeBlock(mode);
  }
  return record.deviceNames != 0 && record.deviceMode != 0;
}

}  // namespace

bool printDialog(PrintDialogRecord& record) {
  if (record.structSize != kPrintDialogRecordSize || !makeBlocks(record)) return false;
  Window* owner = record.owner != nullptr && isWindow(record.owner) ? record.owner : nullptr;
  PrintDialogRun run;
  run.record = &record;
  run.offersRange = (record.flags & kPrintNoPageNumbers) == 0 && record.minPage < record.maxPage;
  PrintDialogAnswer answer;
  UiAutomation* hook = uiAutomation();
  if (hook != nullptr && hook->answerPrintDialog(owner, record, &answer) == AutomationAnswer::kAnswered) {
    run.answer = &answer;
  }
  const intptr_t result = runDialog(printDialogTemplate(run), kPrintDialogTemplate, owner, printDialogProc,
                                    reinterpret_cast<intptr_t>(&run),
                                    run.answer != nullptr ? DialogAutomation::kNotOffered : DialogAutomation::kOffered);
  if (result != kIdOk || !run.accepted) return false;

  // The names block names the file chosen; one naming another is replaced.
  if (run.destination != blockDestination(record)) {
    const GlobalHandle names = makePrinterNamesBlock(run.destination);
    if (names == 0) return false;
    globalFree(record.deviceNames);
    record.deviceNames = names;
  }
  WindowDc* dc = nullptr;
  if ((record.flags & kPrintReturnDc) != 0) {
    dc = createPrinterDc(record.deviceNames);
    if (dc == nullptr) return false;
  }
  const bool fewerThanAll = run.fromPage > record.minPage || run.toPage < record.maxPage;
  record.fromPage = static_cast<uint16_t>(run.fromPage);
  record.toPage = static_cast<uint16_t>(run.toPage);
  record.copies = static_cast<uint16_t>(run.copies);
  record.flags = (record.flags & ~kPrintPageNumbers) | (fewerThanAll ? kPrintPageNumbers : 0);
  record.dc = dc;
  if (PrinterMode* mode = static_cast<PrinterMode*>(globalData(record.deviceMode));
      mode != nullptr && globalSize(record.deviceMode) == sizeof(PrinterMode) && mode->size == sizeof(PrinterMode)) {
    mode->copies = run.copies;
  }
  return true;
}
