// Tests of the desktop player's print dialog for a print request: the
// dialog record made from the request, the print-job word, and what a
// cancelled and a chosen dialog leave in the request and in global memory.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "apps/deskplayer/tests/DeskPlayerHarness.h"
#include "player/PrintRequest.h"
#include "tests/support/RegistryScope.h"
#include "winplatform/os/GlobalMemory.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/PrintDialog.h"
#include "winplatform/os/PrinterDc.h"
#include "winplatform/os/Registry.h"

namespace {

using deskplayertest::DeskPlayerHarness;

// Answers the print dialog (when an answer is set) and records the record
// it was offered; other interactions are left to run.
struct PrintAnswers : UiAutomation {
  std::optional<PrintDialogAnswer> answer;
  std::vector<PrintDialogRecord> offered;
  std::vector<Window*> owners;

  AutomationAnswer answerPrintDialog(Window* owner, const PrintDialogRecord& record,
                                     PrintDialogAnswer* out) override {
    offered.push_back(record);
    owners.push_back(owner);
    if (!answer) return AutomationAnswer::kInteract;
    *out = *answer;
    return AutomationAnswer::kAnswered;
  }
};

PrintDialogAnswer printRange(int32_t from, int32_t to) {
  PrintDialogAnswer answer;
  answer.button = PrintDialogAnswer::Button::kPrint;
  answer.pages = PrintDialogAnswer::Pages::kRange;
  answer.fromPage = from;
  answer.toPage = to;
  return answer;
}

PrintDialogAnswer cancelled() { return PrintDialogAnswer{}; }

// A request as the player makes one: frames 1 to `last`, every field set
// so that a change to any of them shows.
PrintRequest requestOf(int32_t first, int32_t last, uint8_t noPageNumbers = 0) {
  PrintRequest request;
  request.frameToRestore = 4;
  request.savedSuspend = 3;
  request.minimumPage = first;
  request.maximumPage = last;
  request.fromPage = first;
  request.toPage = last;
  request.currentFrameOnly = 1;
  request.noPageNumbers = noPageNumbers;
  return request;
}

bool sameRequest(const PrintRequest& a, const PrintRequest& b) {
  return a.frameToRestore == b.frameToRestore && a.movieHandle == b.movieHandle &&
         a.savedSuspend == b.savedSuspend && a.minimumPage == b.minimumPage && a.maximumPage == b.maximumPage &&
         a.fromPage == b.fromPage && a.toPage == b.toPage && a.currentFrameOnly == b.currentFrameOnly &&
         a.noPageNumbers == b.noPageNumbers && a.printerDc == b.printerDc;
}

class DeskPlayerPrintTest : public DeskPlayerHarness {
 protected:
  void SetUp() override {
    DeskPlayerHarness::SetUp();
    setUiAutomation(&m_answers);
    // The dialog's default destination is a new file there; the dialog
    // itself writes nothing.
    ASSERT_TRUE(registrySetString(RegistryRoot::kCurrentUser, kPrinterSettingsKey, "/tmp", RegistryKeep::kOverwrite,
                                  kPrinterOutputFolderValue));
    m_blocksBefore = liveGlobalBlocks();
  }

  // The dialog as the player reaches it: through its host operation.
  bool runDialog(PrintRequest& request) {
    Player& player = *app;
    return player.printDialog(request);
  }

  RegistryScope m_registry;
  PrintAnswers m_answers;
  int32_t m_blocksBefore = 0;
};

TEST_F(DeskPlayerPrintTest, TheDialogRecordIsMadeFromTheRequestsPages) {
  struct Case {
    int32_t first;
    int32_t last;
    uint8_t noPageNumbers;
    uint16_t minPage;
    uint16_t maxPage;
    uint32_t flags;
  };
  const Case cases[] = {
      {1, 12, 0, 1, 12, kPrintReturnDc},
      {1, 12, 1, 1, 12, kPrintReturnDc | kPrintNoPageNumbers},
      {3, 3, 1, 3, 3, kPrintReturnDc | kPrintNoPageNumbers},
      // 16-bit pages are held at their ends: a last page of 70000 or 65536
      // cut to 16 bits would end the range before it begins.
      {1, 70000, 0, 1, 65535, kPrintReturnDc},
      {1, 65536, 0, 1, 65535, kPrintReturnDc},
      {0, 5, 0, 1, 5, kPrintReturnDc},
      {-7, 0, 0, 1, 1, kPrintReturnDc},
  };
  m_answers.answer = cancelled();
  for (const Case& c : cases) {
    m_answers.offered.clear();
    m_answers.owners.clear();
    PrintRequest request = requestOf(c.first, c.last, c.noPageNumbers);
    EXPECT_FALSE(runDialog(request));
    ASSERT_EQ(m_answers.offered.size(), 1u);
    const PrintDialogRecord& record = m_answers.offered[0];
    const std::string what = std::to_string(c.first) + ".." + std::to_string(c.last);
    EXPECT_EQ(record.structSize, kPrintDialogRecordSize) << what;
    EXPECT_EQ(record.owner, app->viewWindow()) << what;
    EXPECT_EQ(m_answers.owners[0], window) << what;
    EXPECT_EQ(record.minPage, c.minPage) << what;
    EXPECT_EQ(record.fromPage, c.minPage) << what;
    EXPECT_EQ(record.maxPage, c.maxPage) << what;
    EXPECT_EQ(record.toPage, c.maxPage) << what;
    EXPECT_EQ(record.flags, c.flags) << what;
    EXPECT_EQ(record.copies, 1) << what;
  }
}

TEST_F(DeskPlayerPrintTest, ACancelledDialogLeavesTheRequestAndFreesBothBlocks) {
  m_answers.answer = cancelled();
  PrintRequest request = requestOf(1, 9);
  const PrintRequest before = request;
  app->setPrintJobWord(5);
  EXPECT_FALSE(runDialog(request));
  EXPECT_TRUE(sameRequest(request, before));
  EXPECT_EQ(app->printJobWord(), 0);
  // The dialog handed out two blocks; neither outlives the call.
  ASSERT_EQ(m_answers.offered.size(), 1u);
  EXPECT_NE(m_answers.offered[0].deviceMode, 0u);
  EXPECT_NE(m_answers.offered[0].deviceNames, 0u);
  EXPECT_EQ(liveGlobalBlocks(), m_blocksBefore);
}

TEST_F(DeskPlayerPrintTest, ARefusedRangeCountsAsCancelled) {
  m_answers.answer = printRange(8, 2);
  PrintRequest request = requestOf(1, 9);
  const PrintRequest before = request;
  EXPECT_FALSE(runDialog(request));
  EXPECT_TRUE(sameRequest(request, before));
  EXPECT_EQ(liveGlobalBlocks(), m_blocksBefore);
}

TEST_F(DeskPlayerPrintTest, AChosenRangeGoesIntoTheRequestWithThePrinter) {
  m_answers.answer = printRange(2, 5);
  PrintRequest request = requestOf(1, 9);
  app->setPrintJobWord(5);
  ASSERT_TRUE(runDialog(request));
  EXPECT_EQ(app->printJobWord(), 0);
  EXPECT_EQ(request.fromPage, 2);
  EXPECT_EQ(request.toPage, 5);
  EXPECT_EQ(request.noPageNumbers, 0);
  ASSERT_TRUE(isPrinterDc(request.printerDc));
  EXPECT_EQ(deviceCaps(request.printerDc, DeviceCap::kPrintableWidth),
            printerPaper(localePaperSize()).printableWidth());
  // Only the device context stays; the dialog's blocks are freed.
  EXPECT_EQ(liveGlobalBlocks(), m_blocksBefore);
  // The rest of the request is the player's and stays as it was.
  EXPECT_EQ(request.minimumPage, 1);
  EXPECT_EQ(request.maximumPage, 9);
  EXPECT_EQ(request.frameToRestore, 4);
  EXPECT_EQ(request.savedSuspend, 3);
  EXPECT_EQ(request.currentFrameOnly, 1);
  EXPECT_TRUE(deleteDc(request.printerDc));
}

TEST_F(DeskPlayerPrintTest, WithoutPageNumbersTheWholeRangeAndTheFlagComeBack) {
  m_answers.answer = printRange(2, 5);  // no field to type the range into
  PrintRequest request = requestOf(1, 9, 1);
  request.fromPage = request.toPage = 4;
  ASSERT_TRUE(runDialog(request));
  EXPECT_EQ(request.fromPage, 1);
  EXPECT_EQ(request.toPage, 9);
  EXPECT_EQ(request.noPageNumbers, 1);
  EXPECT_TRUE(isPrinterDc(request.printerDc));
  EXPECT_TRUE(deleteDc(request.printerDc));
  EXPECT_EQ(liveGlobalBlocks(), m_blocksBefore);
}

}  // namespace
