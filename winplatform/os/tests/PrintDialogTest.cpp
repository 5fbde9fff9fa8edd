// Tests of the print dialog: the record it refuses, the blocks and the
// device context it hands out, the page range, copies and destination file
// it offers and checks, answered through the automation hook and typed
// into its fields.
#include "winplatform/os/PrintDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RegistryScope.h"
#include "winplatform/os/Dialog.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/PrinterDc.h"
#include "winplatform/os/Registry.h"
#include "winplatform/os/tests/UiTestSupport.h"

namespace {

// Answers the print dialog with `answer` when set, records the record it
// was offered, and passes every other dialog to `dialog`.
struct PrintAutomation : ScriptedAutomation {
  // While this is empty the real dialog opens, and the inherited `dialog` callback works its
  // controls.
  std::optional<PrintDialogAnswer> answer;
  // Copies made when the hook is called, so they keep the values from before the dialog writes its
  // results into the caller's record.
  std::vector<PrintDialogRecord> offered;
  std::vector<Window*> owners;

  AutomationAnswer answerPrintDialog(Window* owner, const PrintDialogRecord& record,
                                     PrintDialogAnswer* out) override {
    // Recorded before the answer is looked at, so offers passed on to the real dialog are counted
    // as well.
    offered.push_back(record);
    owners.push_back(owner);
    if (!answer) return AutomationAnswer::kInteract;
    *out = *answer;
    return AutomationAnswer::kAnswered;
  }
};

// Nothing is checked here, so tests can also build answers that the dialog must refuse.
PrintDialogAnswer printRange(int32_t from, int32_t to, int32_t copies = 1) {
  PrintDialogAnswer answer;
  answer.button = PrintDialogAnswer::Button::kPrint;
  answer.pages = PrintDialogAnswer::Pages::kRange;
  answer.fromPage = from;
  answer.toPage = to;
  answer.copies = copies;
  return answer;
}

PrintDialogAnswer printAll(int32_t copies = 1) {
  // The zero pages are placeholders, which do not matter once all pages are chosen.
  PrintDialogAnswer answer = printRange(0, 0, copies);
  answer.pages = PrintDialogAnswer::Pages::kAll;
  return answer;
}

std::string controlString(Window* dialog, int32_t id) {
  std::string text;
  // Tells text that could not be read, as from a missing control, apart from a control that is
  // empty.
  return windowText(dialogItem(dialog, id), &text) ? text : "<none>";
}

// Runs printDialog either with an answer ready in the automation hook or through the real
// controls, and checks what is written back into the record. Every test must end with as many
// global blocks as it began with: TearDown frees what m_record holds, and tests with records of
// their own free those themselves.
class PrintDialogTest : public UiTestWindows {
 protected:
  void SetUp() override {
    UiTestWindows::SetUp();
    setUiAutomation(&m_automation);
    // mkdtemp fills in the X characters, so this must be a writable array.
    char name[] = "/tmp/printdialogXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_folder = name;
    // Points the printer's output at the temporary folder, which is where default destinations are
    // then looked for.
    ASSERT_TRUE(registrySetString(RegistryRoot::kCurrentUser, kPrinterSettingsKey, m_folder.c_str(),
                                  RegistryKeep::kOverwrite, kPrinterOutputFolderValue));
    // Counted last in the setup, so that only blocks made by the test itself show up as a
    // difference.
    m_blocksBefore = liveGlobalBlocks();
  }
  void TearDown() override {
    (void)deleteDc(m_record.dc);
    // A test whose dialog was refused early leaves zero handles here.
    globalFree(m_record.deviceMode);
    globalFree(m_record.deviceNames);
    // Fails any test that leaks a block, for instance one the dialog replaced without freeing it.
    EXPECT_EQ(liveGlobalBlocks(), m_blocksBefore);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    UiTestWindows::TearDown();
  }

  // Pages 1 to 12 offered, from 1 to 12, with a device context asked for.
  PrintDialogRecord& twelvePages(uint32_t flags = kPrintReturnDc) {
    // Fills the member and returns a reference to it, so that whatever the dialog puts into it is
    // freed by TearDown.
    m_record.owner = m_owner;
    m_record.minPage = m_record.fromPage = 1;
    m_record.maxPage = m_record.toPage = 12;
    m_record.flags = flags;
    m_record.copies = 1;
    return m_record;
  }

  RegistryScope m_registry;
  std::string m_folder;  //!< the printer's output folder
  PrintAutomation m_automation;
  PrintDialogRecord m_record;
  int32_t m_blocksBefore = 0;
};

TEST_F(PrintDialogTest, ARecordOfAnotherSizeIsRefusedUntouched) {
  PrintDialogRecord& record = twelvePages();
  // The record is told apart by its size alone. The answer set next would otherwise be accepted,
  // so only the size can cause the refusal.
  record.structSize = 64;
  m_automation.answer = printAll();
  EXPECT_FALSE(printDialog(record));
  EXPECT_EQ(record.deviceMode, 0u);
  EXPECT_EQ(record.deviceNames, 0u);
  // The refusal comes before the hook is asked.
  EXPECT_TRUE(m_automation.offered.empty());
}

TEST_F(PrintDialogTest, PrintHandsOutThePagesCopiesBlocksAndAPrinterContext) {
  PrintDialogRecord& record = twelvePages();
  m_automation.answer = printRange(3, 5, 2);
  ASSERT_TRUE(printDialog(record));
  EXPECT_EQ(record.fromPage, 3);
  EXPECT_EQ(record.toPage, 5);
  EXPECT_EQ(record.copies, 2);
  // The page number flag is added because 3 to 5 is narrower than the 1 to 12 offered.
  EXPECT_EQ(record.flags, kPrintReturnDc | kPrintPageNumbers);
  EXPECT_TRUE(isPrinterDc(record.dc));
  EXPECT_EQ(deviceCaps(record.dc, DeviceCap::kDotsPerInchX), kPrinterDotsPerInch);

  // The destination is a new file in the output folder; the dialog makes no file.
  std::string device;
  std::string destination;
  ASSERT_TRUE(printerNames(record.deviceNames, &device, &destination));
  EXPECT_EQ(device, kFilePrinterName);
  EXPECT_EQ(destination, m_folder + "/document-1.pdf");
  EXPECT_FALSE(std::filesystem::exists(destination));
  // Asserted, since the cast below reads a whole PrinterMode from the block.
  ASSERT_EQ(globalSize(record.deviceMode), sizeof(PrinterMode));
  const auto* mode = static_cast<const PrinterMode*>(globalData(record.deviceMode));
  EXPECT_EQ(mode->copies, 2);
  EXPECT_EQ(mode->paperWidth, deviceCaps(record.dc, DeviceCap::kPaperWidth));
  EXPECT_EQ(mode->paperHeight, deviceCaps(record.dc, DeviceCap::kPaperHeight));
  // The two blocks are the device mode and the device names.
  EXPECT_EQ(liveGlobalBlocks(), m_blocksBefore + 2);

  // The hook saw the record as given, with the blocks made and its owner.
  ASSERT_EQ(m_automation.offered.size(), 1u);
  EXPECT_EQ(m_automation.owners[0], m_owner);
  // Still 1 although the record now says 3, because the hook was shown it before the answer was
  // applied.
  EXPECT_EQ(m_automation.offered[0].fromPage, 1);
  EXPECT_EQ(m_automation.offered[0].maxPage, 12);
  // The same handle before and after: the names block existed when the hook was asked, and it is
  // kept when the destination does not change.
  EXPECT_EQ(m_automation.offered[0].deviceNames, record.deviceNames);
}

TEST_F(PrintDialogTest, WhatThePrintAnswersGive) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint16_t minPage;
    uint16_t maxPage;
    PrintDialogAnswer answer;
    uint16_t from;
    uint16_t to;
    uint32_t flagsOut;
    bool dc;
  };
  // The page number flag comes back only for a real part of the range: 12 to 12 sets it, while 1
  // to 12 counts as all pages. Where no range can be chosen, an answered range of 2 to 3 is
  // ignored without an error, and the record keeps its own first and last page.
  const Case cases[] = {
      {"all pages", kPrintReturnDc, 1, 12, printAll(), 1, 12, kPrintReturnDc, true},
      {"the whole range typed", kPrintReturnDc, 1, 12, printRange(1, 12), 1, 12, kPrintReturnDc, true},
      {"one page", kPrintReturnDc, 1, 12, printRange(12, 12), 12, 12, kPrintReturnDc | kPrintPageNumbers, true},
      {"no context asked", 0, 1, 12, printRange(2, 3), 2, 3, kPrintPageNumbers, false},
      // Without a range to offer, a range answered has no field to go in.
      {"no page numbers", kPrintReturnDc | kPrintNoPageNumbers, 1, 12, printRange(2, 3), 1, 12,
       kPrintReturnDc | kPrintNoPageNumbers, true},
      {"one page only", kPrintReturnDc, 4, 4, printRange(2, 3), 4, 4, kPrintReturnDc, true},
  };
  for (const Case& c : cases) {
    PrintDialogRecord record;
    record.owner = m_owner;
    record.flags = c.flags;
    record.minPage = record.fromPage = c.minPage;
    record.maxPage = record.toPage = c.maxPage;
    record.copies = 1;
    m_automation.answer = c.answer;
    EXPECT_TRUE(printDialog(record)) << c.what;
    EXPECT_EQ(record.fromPage, c.from) << c.what;
    EXPECT_EQ(record.toPage, c.to) << c.what;
    EXPECT_EQ(record.flags, c.flagsOut) << c.what;
    EXPECT_EQ(record.dc != nullptr, c.dc) << c.what;
    (void)deleteDc(record.dc);
    // These records go out of scope with each turn of the loop, so TearDown cannot free their
    // blocks.
    globalFree(record.deviceMode);
    globalFree(record.deviceNames);
  }
}

TEST_F(PrintDialogTest, AnAnswerTheChecksRefuseEndsTheDialogAsCancelled) {
  struct Case {
    const char* what;
    PrintDialogAnswer answer;
  };
  // Left as constructed, which the dialog takes as a cancel.
  PrintDialogAnswer cancel;
  // The record offers pages 2 to 9, and apart from the cancel each answer breaks one rule: 6 is
  // after 5, 0 is below 2, 13 is past 9, and copies must lie from 1 to kPrintMostCopies. The
  // copies count even when all pages are printed. A prepared answer cannot be corrected by typing
  // again, so the dialog ends instead of staying open.
  const Case cases[] = {
      {"from after to", printRange(6, 5)}, {"from below the first page", printRange(0, 5)},
      {"to past the last page", printRange(2, 13)}, {"no copies", printRange(2, 5, 0)},
      {"too many copies", printRange(2, 5, kPrintMostCopies + 1)}, {"negative copies of all pages", printAll(-1)},
      {"cancel", cancel},
  };
  for (const Case& c : cases) {
    PrintDialogRecord record;
    record.owner = m_owner;
    record.flags = kPrintReturnDc;
    record.minPage = record.fromPage = 2;
    record.maxPage = record.toPage = 9;
    record.copies = 1;
    m_automation.answer = c.answer;
    EXPECT_FALSE(printDialog(record)) << c.what;
    // A refused or cancelled dialog writes back no pages, flags or copies.
    EXPECT_EQ(record.fromPage, 2) << c.what;
    EXPECT_EQ(record.toPage, 9) << c.what;
    EXPECT_EQ(record.flags, kPrintReturnDc) << c.what;
    EXPECT_EQ(record.copies, 1) << c.what;
    EXPECT_EQ(record.dc, nullptr) << c.what;
    // The blocks are handed out whatever the answer: the caller frees them.
    EXPECT_NE(globalData(record.deviceMode), nullptr) << c.what;
    EXPECT_NE(globalData(record.deviceNames), nullptr) << c.what;
    globalFree(record.deviceMode);
    globalFree(record.deviceNames);
    // However the dialog ends, its owner must be left able to take input.
    EXPECT_TRUE(windowEnabled(m_owner)) << c.what;
  }
}

TEST_F(PrintDialogTest, TypedPagesOutsideTheRangeKeepTheDialogOpenWithAReason) {
  PrintDialogRecord& record = twelvePages();
  struct Step {
    const char* from;
    const char* to;
    const char* copies;
    bool stays;
  };
  // Each step but the last has one fault: pages in reverse, below 1, past 12, not a number or
  // missing, then copies of zero or with a fraction. The last is accepted, and its " 2 " shows
  // that blanks around a number are dropped.
  const Step steps[] = {
      {"7", "2", "1", true},   {"0", "2", "1", true},  {"1", "13", "1", true}, {"x", "2", "1", true},
      {"", "2", "1", true},    {"2", "7", "0", true},  {"2", "7", "1.5", true}, {" 2 ", "7", "3", false},
  };
  bool ownerWasDisabled = false;
  std::vector<std::string> problems;
  // No answer is set in this test, so the hook lets the dialog open and this callback types into
  // it.
  m_automation.dialog = [&](Window* dialog, int32_t templateId) {
    EXPECT_EQ(templateId, kPrintDialogTemplate);
    // Noted while the dialog is open, as the owner is enabled again afterwards.
    ownerWasDisabled = !windowEnabled(m_owner);
    EXPECT_EQ(controlString(dialog, kPrintDialogFromEdit), "1");
    EXPECT_EQ(controlString(dialog, kPrintDialogToEdit), "12");
    EXPECT_EQ(controlString(dialog, kPrintDialogCopiesEdit), "1");
    EXPECT_EQ(controlString(dialog, kPrintDialogProblemText), "");
    for (const Step& step : steps) {
      setWindowText(dialogItem(dialog, kPrintDialogFromEdit), step.from);
      setWindowText(dialogItem(dialog, kPrintDialogToEdit), step.to);
      setWindowText(dialogItem(dialog, kPrintDialogCopiesEdit), step.copies);
      // Cleared before each click, so that text found afterwards belongs to this step and is not
      // left from the one before.
      setWindowText(dialogItem(dialog, kPrintDialogProblemText), "");
      EXPECT_TRUE(clickDialogButton(dialog, kIdOk));
      (void)pumpPendingMessages();
      // Read after the pump, which gives the dialog its chance to handle the click.
      problems.push_back(controlString(dialog, kPrintDialogProblemText));
      // An accepted step ends the dialog, so nothing more may be typed.
      if (!step.stays) break;
    }
    return AutomationAnswer::kAnswered;
  };
  ASSERT_TRUE(printDialog(record));
  EXPECT_TRUE(ownerWasDisabled);
  EXPECT_EQ(record.fromPage, 2);
  EXPECT_EQ(record.toPage, 7);
  EXPECT_EQ(record.copies, 3);
  // Asserted because the loop and the fixed indexes below need an entry for every step.
  ASSERT_EQ(problems.size(), std::size(steps));
  // Leaves out the last step, which was accepted and has no reason to show.
  for (size_t i = 0; i + 1 < problems.size(); ++i) EXPECT_FALSE(problems[i].empty()) << steps[i].from << "-" << steps[i].to;
  EXPECT_EQ(problems[0], "Enter pages from 1 to 12, the first no later than the last.");
  // Step 5 has valid pages and zero copies, so the reason must name the copies and not the pages.
  EXPECT_EQ(problems[5], "Enter a number of copies from 1 to 9999.");
}

TEST_F(PrintDialogTest, TheRangeFieldsAppearOnlyWhenThereIsARangeToChoose) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint16_t minPage;
    uint16_t maxPage;
    bool fields;
  };
  // The fields need a first page below the last and no flag against page numbers. So 1 to 3 shows
  // them, while 1 to 1 and the reversed 5 to 2 do not.
  const Case cases[] = {
      {"a range", kPrintReturnDc, 1, 3, true},
      {"no page numbers", kPrintReturnDc | kPrintNoPageNumbers, 1, 3, false},
      {"one page", kPrintReturnDc, 1, 1, false},
      {"first after last", kPrintReturnDc, 5, 2, false},
  };
  for (const Case& c : cases) {
    PrintDialogRecord record;
    record.flags = c.flags;
    record.minPage = record.fromPage = c.minPage;
    record.maxPage = record.toPage = c.maxPage;
    bool fields = false;
    // Also proves that the callback ran: `fields` alone would still be false, as some cases
    // expect, if no dialog had opened.
    std::string title;
    m_automation.dialog = [&](Window* dialog, int32_t) {
      fields = dialogItem(dialog, kPrintDialogFromEdit) != nullptr && dialogItem(dialog, kPrintDialogToEdit) != nullptr;
      title = windowTitle(dialog);
      (void)clickDialogButton(dialog, kIdCancel);
      return AutomationAnswer::kAnswered;
    };
    EXPECT_FALSE(printDialog(record)) << c.what;
    EXPECT_EQ(fields, c.fields) << c.what;
    EXPECT_EQ(title, kPrintDialogTitle) << c.what;
    // A cancelled dialog has handed out its blocks all the same.
    globalFree(record.deviceMode);
    globalFree(record.deviceNames);
  }
}

TEST_F(PrintDialogTest, BlocksTheCallerGivesAreKeptAndNameThePrinter) {
  PrintDialogRecord& record = twelvePages();
  record.deviceNames = makePrinterNamesBlock(m_folder + "/given.ps");
  // Kept apart, because the dialog may put another handle into the record.
  const GlobalHandle given = record.deviceNames;
  m_automation.answer = printAll();
  ASSERT_TRUE(printDialog(record));
  EXPECT_EQ(record.deviceNames, given);
  // Only the names were given, so the mode block is still made by the dialog.
  EXPECT_NE(record.deviceMode, 0u);
  EXPECT_TRUE(isPrinterDc(record.dc));
}

TEST_F(PrintDialogTest, AGivenDestinationThatExistsIsRefusedNotReplaced) {
  const std::string taken = m_folder + "/taken.pdf";
  std::ofstream(taken) << "kept";
  PrintDialogRecord& record = twelvePages();
  record.deviceNames = makePrinterNamesBlock(taken);
  m_automation.answer = printAll();
  EXPECT_FALSE(printDialog(record));  // refused, so the answered dialog ends as cancelled
  EXPECT_EQ(record.dc, nullptr);
  // The content is read back because merely opening the file for writing would have emptied it,
  // even if the dialog then refused.
  std::ifstream file(taken);
  std::string kept;
  file >> kept;
  EXPECT_EQ(kept, "kept");
}

TEST_F(PrintDialogTest, TypedDestinationsAreCheckedAndTheChosenFileNamesTheBlock) {
  std::ofstream(m_folder + "/document-1.pdf") << "an earlier print";
  std::ofstream(m_folder + "/plain-file") << "x";
  PrintDialogRecord& record = twelvePages();
  struct Step {
    std::string typed;
    const char* problem;
  };
  // "document-1" is refused because the check looks for the name with ".pdf" added. The last step
  // is accepted although its folder does not exist yet, and it too gets the extension.
  const Step steps[] = {
      {"", kPrintDialogNoDestination},
      {"   ", kPrintDialogNoDestination},
      {"relative.pdf", kPrintDialogRelativeDestination},
      {m_folder + "/document-1.pdf", kPrintDialogExistingDestination},
      {m_folder + "/document-1", kPrintDialogExistingDestination},
      {m_folder + "/plain-file/below.pdf", kPrintDialogUnusableFolder},
      {m_folder + "/new-folder/chosen", ""},
  };
  std::string shownFirst;
  GlobalHandle offeredNames = 0;
  std::vector<std::string> problems;
  m_automation.dialog = [&](Window* dialog, int32_t) {
    shownFirst = controlString(dialog, kPrintDialogDestinationEdit);
    // Taken while the dialog is open, to see later what became of the block that named the default
    // file.
    offeredNames = record.deviceNames;
    // Needs no early exit, since the accepted destination is the last one.
    for (const Step& step : steps) {
      setWindowText(dialogItem(dialog, kPrintDialogDestinationEdit), step.typed.c_str());
      EXPECT_TRUE(clickDialogButton(dialog, kIdOk));
      (void)pumpPendingMessages();
      problems.push_back(controlString(dialog, kPrintDialogProblemText));
    }
    return AutomationAnswer::kAnswered;
  };
  ASSERT_TRUE(printDialog(record));
  // The default skips the name taken.
  EXPECT_EQ(shownFirst, m_folder + "/document-2.pdf");
  ASSERT_EQ(problems.size(), std::size(steps));
  for (size_t i = 0; i + 1 < problems.size(); ++i) EXPECT_EQ(problems[i], steps[i].problem) << steps[i].typed;
  // The block made at the start named the default; it was replaced.
  std::string device;
  std::string destination;
  ASSERT_TRUE(printerNames(record.deviceNames, &device, &destination));
  EXPECT_EQ(destination, m_folder + "/new-folder/chosen.pdf");
  // The old handle no longer leads to data. With the count below still at two blocks, this shows
  // the names block was freed when the new one took its place.
  EXPECT_EQ(globalData(offeredNames), nullptr);
  EXPECT_EQ(liveGlobalBlocks(), m_blocksBefore + 2);
  // Nothing is made until a document starts on the context.
  EXPECT_FALSE(std::filesystem::exists(m_folder + "/new-folder"));
  // Starting the document is what makes the folder and the file, so the dialog's choice is carried
  // by the context until then.
  ASSERT_GT(startDocument(record.dc, "typed"), 0);
  ASSERT_GT(endDocument(record.dc), 0);
  EXPECT_TRUE(std::filesystem::exists(m_folder + "/new-folder/chosen.pdf"));
}

}  // namespace
