// Tests of the printer's device context: its paper by the locale, the
// document and page cycle writing one PDF or PostScript file, the calls out
// of order, destinations that cannot be written or already exist, and the
// output folder and names block the print dialog starts from.
#include "winplatform/os/PrinterDc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RegistryScope.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/Registry.h"
#include "winplatform/os/Window.h"
#include "winplatform/os/tests/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;

// An environment variable set for the scope and restored afterwards
// (unset when value is null).
class EnvironmentScope {
 public:
  EnvironmentScope(const char* name, const char* value) : m_name(name) {
    // The old value is copied before setenv runs, since setenv may free or overwrite what getenv
    // returned. A variable that was not set leaves m_saved empty, and the destructor then unsets
    // it instead of setting it to an empty text.
    if (const char* old = std::getenv(name)) m_saved = old;
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  }
  ~EnvironmentScope() { m_saved ? setenv(m_name.c_str(), m_saved->c_str(), 1) : unsetenv(m_name.c_str()); }
  // A copy would restore the variable a second time, at a moment of its own.
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_saved;
};

// A file that cannot be opened reads as an empty text, so a caller's check of the first bytes
// fails without a crash.
std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// How many page objects a PDF holds: "/Type /Page" not followed by "s"
// (which would make it the page tree's "/Type /Pages").
int countPdfPages(const std::string& pdf) {
  int pages = 0;
  const std::string key = "/Type /Page";
  for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    // A match at the very end of the text has no character after it and counts as a page; the
    // length is tested first so that the index stays inside the text. For "/Type /Pages" and then
    // "/Type /Page" the result is 1.
    if (at + key.size() >= pdf.size() || pdf[at + key.size()] != 's') ++pages;
  }
  return pages;
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Gives each test a temporary folder of its own and keeps the contexts it opened in m_dcs, which
// TearDown deletes. A test that deletes a context from printerTo itself empties m_dcs first, or
// TearDown would pass the same pointer again.
class PrinterDcTest : public UiTestWindows {
 protected:
  void SetUp() override {
    UiTestWindows::SetUp();
    // mkdtemp writes the folder's name over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/printerdcXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_temporary = name;
  }
  void TearDown() override {
    // Contexts go before the folder: deleting one that is still in a document removes its
    // unfinished file, which lies in that folder.
    for (WindowDc* dc : m_dcs) (void)deleteDc(dc);
    // With an error code remove_all reports a failure here instead of throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(m_temporary, ignored);
    UiTestWindows::TearDown();
  }

  // A printer context writing to that file.
  WindowDc* printerTo(const std::string& destination) {
    const GlobalHandle names = makePrinterNamesBlock(destination);
    WindowDc* dc = createPrinterDc(names);
    // The block is freed as soon as the context is made, so the context may not rely on it later.
    // The null check is an EXPECT because a gtest ASSERT cannot be used in a function that returns
    // a value.
    globalFree(names);
    EXPECT_NE(dc, nullptr);
    if (dc != nullptr) m_dcs.push_back(dc);
    return dc;
  }

  // Prints a document of that many pages, each with a filled rectangle.
  bool printPages(WindowDc* dc, int pages) {
    // The calls report success by a number above zero. The first failure returns at once and
    // leaves the document as it is; TearDown then deletes the context.
    if (startDocument(dc, "movie") <= 0) return false;
    for (int page = 0; page < pages; ++page) {
      if (startPage(dc) <= 0) return false;
      // The lower edge moves with the page number, 400 on the first page and 500 on the second, so
      // the pages differ.
      dcFillRect(dc, {100, 100, 600, 400 + 100 * page}, 0x336699);
      if (endPage(dc) <= 0) return false;
    }
    return endDocument(dc) > 0;
  }

  RegistryScope m_registry;
  std::string m_temporary;
  std::vector<WindowDc*> m_dcs;
};

TEST_F(PrinterDcTest, ThePaperIsTheLocalesAt300DotsPerInchWithQuarterInchMargins) {
  struct Case {
    const char* all;
    const char* paper;
    const char* language;
    bool letter;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "de_DE.UTF-8", false},
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "es_MX", true},
      {nullptr, nullptr, "tl_PH.UTF-8@latin", true},
      {nullptr, nullptr, "en_GB.UTF-8", false},
      {nullptr, "en_CA.UTF-8", "en_GB.UTF-8", true},
      {nullptr, "fr_FR.UTF-8", "en_US.UTF-8", false},
      {"", "es_CO.UTF-8", "de_DE.UTF-8", true},  // an empty variable is not set
      {"fr_FR.UTF-8", "en_US.UTF-8", "en_US.UTF-8", false},  // LC_ALL is over every category
      {"es_VE.UTF-8", "de_DE.UTF-8", nullptr, true},
  };
  for (const Case& c : cases) {
    // The scopes live for one pass, so each row starts from the environment the test was run in.
    // The first variable that is set and not empty decides, in the order LC_ALL, LC_PAPER, LANG.
    EnvironmentScope all("LC_ALL", c.all);
    EnvironmentScope paper("LC_PAPER", c.paper);
    EnvironmentScope language("LANG", c.language);
    // A null shows as "-" and an empty value as nothing, which keeps the two apart in a failure
    // message.
    const std::string what = std::string(c.all ? c.all : "-") + " " + (c.paper ? c.paper : "-") + " " +
                             (c.language ? c.language : "-");
    // No document is started, so all rows can name the same file.
    WindowDc* dc = printerTo(m_temporary + "/caps.pdf");
    // Letter is 8.5 by 11 inches, which is 2550 by 3300 dots at 300 an inch. A4 is 210 by 297 mm:
    // 210 / 25.4 * 300 = 2480.3 and 297 / 25.4 * 300 = 3507.9, rounded to 2480 and 3508.
    const int32_t width = c.letter ? 2550 : 2480;
    const int32_t height = c.letter ? 3300 : 3508;
    EXPECT_EQ(deviceCaps(dc, DeviceCap::kPaperWidth), width) << what;
    EXPECT_EQ(deviceCaps(dc, DeviceCap::kPaperHeight), height) << what;
    // A quarter inch is 75 dots and is lost on both sides, 150 in all: A4 keeps 2480 - 150 = 2330
    // across.
    EXPECT_EQ(deviceCaps(dc, DeviceCap::kPrintableWidth), width - 150) << what;
    EXPECT_EQ(deviceCaps(dc, DeviceCap::kPrintableHeight), height - 150) << what;
    EXPECT_EQ(deviceCaps(dc, DeviceCap::kPrintableLeft), 75) << what;
    EXPECT_EQ(deviceCaps(dc, DeviceCap::kPrintableTop), 75) << what;
    EXPECT_EQ(deviceCaps(dc, DeviceCap::kDotsPerInchX), 300) << what;
    EXPECT_EQ(deviceCaps(dc, DeviceCap::kDotsPerInchY), 300) << what;
  }
}

TEST_F(PrinterDcTest, AWindowsContextAnswersForTheScreenAndIsNoPrinter) {
  WindowDc* window = getWindowDc(m_owner);
  const ScreenInfo screen = screenInfo();
  EXPECT_EQ(deviceCaps(window, DeviceCap::kPrintableWidth), screen.width);
  EXPECT_EQ(deviceCaps(window, DeviceCap::kPrintableHeight), screen.height);
  EXPECT_EQ(deviceCaps(window, DeviceCap::kDotsPerInchX), 96);
  EXPECT_EQ(deviceCaps(window, DeviceCap::kDotsPerInchY), 96);
  // Paper size and margins mean nothing for a window, and the answer is 0 rather than an error.
  for (DeviceCap cap : {DeviceCap::kPaperWidth, DeviceCap::kPaperHeight, DeviceCap::kPrintableLeft,
                        DeviceCap::kPrintableTop}) {
    EXPECT_EQ(deviceCaps(window, cap), 0) << static_cast<int>(cap);
  }
  EXPECT_FALSE(isPrinterDc(window));
  EXPECT_FALSE(deleteDc(window));  // a window's context is released, not deleted
  EXPECT_LE(startDocument(window, "window"), 0);
  EXPECT_LE(startPage(window), 0);
  // The refused deleteDc above left the context in being, so it still has to be released here.
  releaseWindowDc(m_owner, window);
}

TEST_F(PrinterDcTest, ADocumentOfTwoPagesIsOnePdfFileOnTheLocalesPaper) {
  // LC_ALL and LC_PAPER are cleared because either one, set by whoever runs the test, would win
  // over LANG and change the paper.
  EnvironmentScope all("LC_ALL", nullptr);
  EnvironmentScope paper("LC_PAPER", nullptr);
  EnvironmentScope language("LANG", "de_DE.UTF-8");
  const std::string file = m_temporary + "/made/at/start/two.pdf";
  WindowDc* dc = printerTo(file);
  // Making the context touches no folder; startDocument is what creates the missing ones, all
  // three levels here.
  EXPECT_FALSE(fs::exists(m_temporary + "/made"));
  ASSERT_GT(startDocument(dc, "movie"), 0);
  EXPECT_TRUE(fs::is_directory(m_temporary + "/made/at/start"));
  ASSERT_GT(startPage(dc), 0);
  // The clip box of a fresh page is the printable area in device pixels: 2480 - 150 = 2330 by 3508
  // - 150 = 3358.
  EXPECT_EQ(dcClipBox(dc).right, 2330);
  EXPECT_EQ(dcClipBox(dc).bottom, 3358);
  EXPECT_EQ(dcPixels(dc).pixels, nullptr);  // it draws through cairo, not on pixels
  dcFillRect(dc, {10, 20, 110, 70}, 0x112233);
  ASSERT_GT(endPage(dc), 0);
  EXPECT_TRUE(dcClipBox(dc).isEmpty());  // no page, no clip
  ASSERT_GT(startPage(dc), 0);
  dcFillRect(dc, {0, 0, 5, 5}, 0xABCDEF);
  ASSERT_GT(endPage(dc), 0);
  ASSERT_GT(endDocument(dc), 0);

  const std::string pdf = fileBytes(file);
  EXPECT_EQ(pdf.compare(0, 4, "%PDF"), 0);
  EXPECT_EQ(countPdfPages(pdf), 2);
  // 210 mm is 210 / 25.4 * 72 = 595.2756 points; the text compared stops after two decimals so
  // that the number of digits written does not matter.
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 595.27"), std::string::npos);  // A4 in points
  // A second document would replace the first: it fails instead.
  EXPECT_LE(startDocument(dc, "again"), 0);
  // Comparing every byte shows that the refused start did not even empty the file.
  EXPECT_EQ(fileBytes(file), pdf);
}

TEST_F(PrinterDcTest, APsDestinationIsAPostScriptFile) {
  EnvironmentScope all("LC_ALL", nullptr);
  EnvironmentScope paper("LC_PAPER", nullptr);
  EnvironmentScope language("LANG", "en_US.UTF-8");
  // The upper-case ending shows that the format is chosen without regard to case.
  const std::string file = m_temporary + "/pages.PS";
  ASSERT_TRUE(printPages(printerTo(file), 2));
  const std::string ps = fileBytes(file);
  EXPECT_EQ(ps.compare(0, 4, "%!PS"), 0);
  // The newline ties the match to the start of a line, and the colon right after "Page" leaves out
  // comments such as "%%Pages:".
  EXPECT_EQ(countOf(ps, "\n%%Page: "), 2);
  // 8.5 and 11 inches at 72 points an inch are 612 and 792.
  EXPECT_NE(ps.find("%%DocumentMedia: Letter 612 792"), std::string::npos);  // Letter in points
}

TEST_F(PrinterDcTest, CallsOutOfOrderFailAsTheSystemsDo) {
  const std::string file = m_temporary + "/order.pdf";
  WindowDc* dc = printerTo(file);
  // The refused calls must also leave no trace: startDocument and startPage still succeed below
  // when their turn comes.
  EXPECT_LE(endPage(dc), 0);      // no page
  EXPECT_LE(startPage(dc), 0);    // no document
  EXPECT_LE(endDocument(dc), 0);  // no document
  ASSERT_GT(startDocument(dc, "order"), 0);
  EXPECT_LE(startDocument(dc, "order"), 0);  // already in one
  EXPECT_LE(endPage(dc), 0);                 // still no page
  ASSERT_GT(startPage(dc), 0);
  EXPECT_LE(startPage(dc), 0);  // a page is open
  // Ending the document ends the page still open.
  EXPECT_GT(endDocument(dc), 0);
  // The page counts although endPage was not called for it.
  EXPECT_EQ(countPdfPages(fileBytes(file)), 1);
  EXPECT_LE(endPage(nullptr), 0);

  m_dcs.clear();
  EXPECT_TRUE(deleteDc(dc));
  EXPECT_FALSE(deleteDc(dc));  // a second delete is harmless
  EXPECT_FALSE(deleteDc(nullptr));
  EXPECT_TRUE(fs::exists(file));  // a finished document stays
}

TEST_F(PrinterDcTest, ADestinationThatCannotBeCreatedMakesStartDocumentFail) {
  // Below a plain file no folder can be made, whoever runs the test.
  const std::string blocker = m_temporary + "/a-file";
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before any context looks at it.
  std::ofstream(blocker) << "kept";
  struct Case {
    const char* what;
    std::string destination;
  };
  const Case cases[] = {
      {"below a file", blocker + "/printed/out.pdf"},
      {"an existing file", blocker},
      {"a folder", m_temporary},
      {"a relative path", "relative/out.pdf"},
      {"no path", ""},
  };
  for (const Case& c : cases) {
    // printerTo expects a context even for these destinations: a bad path, an empty one included,
    // is reported by startDocument and not when the context is made.
    WindowDc* dc = printerTo(c.destination);
    EXPECT_LE(startDocument(dc, "movie"), 0) << c.what;
    EXPECT_LE(startPage(dc), 0) << c.what;
  }
  // An existing file is refused, not replaced, so its text has to be unchanged.
  EXPECT_EQ(fileBytes(blocker), "kept");
  EXPECT_FALSE(fs::exists(blocker + "/printed"));
}

TEST_F(PrinterDcTest, AFileThatCannotBeWrittenWholeFailsTheDocumentAndIsRemoved) {
  const std::string file = m_temporary + "/short.pdf";
  WindowDc* dc = printerTo(file);
  // The document starts before the limit is lowered, so its file is already there and the failure
  // comes from writing the contents.
  ASSERT_GT(startDocument(dc, "movie"), 0);
  ASSERT_TRUE(fs::exists(file));
  ASSERT_GT(startPage(dc), 0);
  dcFillRect(dc, {0, 0, 100, 100}, 0x000000);
  // Files of this process may hold no more than a few bytes until the end.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {};
  struct sigaction previous {};
  // Writing past the limit raises SIGXFSZ, which by default ends the process. While it is ignored
  // the write fails with an error instead, and that error is what the context has to notice.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit tiny = saved;
  // Only the soft limit is lowered. An ordinary user could not raise a lowered hard limit again,
  // and every later test would keep it.
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  (void)endPage(dc);
  // The result is kept and checked after the limit is back, since a failure message that gtest
  // writes to a file would run into the limit as well.
  const int32_t ended = endDocument(dc);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_EQ(sigaction(SIGXFSZ, &previous, nullptr), 0);
  EXPECT_LE(ended, 0);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PrinterDcTest, DeletingTheContextInADocumentAbandonsItsFile) {
  const std::string file = m_temporary + "/abandoned.pdf";
  WindowDc* dc = printerTo(file);
  ASSERT_GT(startDocument(dc, "movie"), 0);
  ASSERT_TRUE(fs::exists(file));
  ASSERT_GT(startPage(dc), 0);
  dcFillRect(dc, {0, 0, 100, 100}, 0x000000);
  ASSERT_GT(endPage(dc), 0);
  // One page is finished and a second is open when the context goes; neither saves the file,
  // because the document was not ended.
  ASSERT_GT(startPage(dc), 0);
  m_dcs.clear();
  EXPECT_TRUE(deleteDc(dc));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PrinterDcTest, TheFolderIsTheAbsoluteSettingElseOneUnderTheUsersDataFolder) {
  EnvironmentScope dataHome("XDG_DATA_HOME", m_temporary.c_str());
  std::string folder;
  ASSERT_TRUE(printerOutputFolder(&folder));
  EXPECT_EQ(folder, m_temporary + "/deskplayer/printed");

  // A relative setting would depend on the working folder: it is not taken.
  ASSERT_TRUE(registrySetString(RegistryRoot::kCurrentUser, kPrinterSettingsKey, "relative/folder",
                                RegistryKeep::kOverwrite, kPrinterOutputFolderValue));
  ASSERT_TRUE(printerOutputFolder(&folder));
  EXPECT_EQ(folder, m_temporary + "/deskplayer/printed");
  // An absolute setting is taken as it stands, with no "deskplayer/printed" added.
  ASSERT_TRUE(registrySetString(RegistryRoot::kCurrentUser, kPrinterSettingsKey, (m_temporary + "/chosen").c_str(),
                                RegistryKeep::kOverwrite, kPrinterOutputFolderValue));
  ASSERT_TRUE(printerOutputFolder(&folder));
  EXPECT_EQ(folder, m_temporary + "/chosen");

  // This scope covers the same variable as dataHome. It is destroyed first and puts the temporary
  // folder back, then dataHome restores the value from before the test.
  EnvironmentScope relativeDataHome("XDG_DATA_HOME", "not/absolute");
  ASSERT_TRUE(registrySetString(RegistryRoot::kCurrentUser, kPrinterSettingsKey, "", RegistryKeep::kOverwrite,
                                kPrinterOutputFolderValue));
  const char* home = std::getenv("HOME");
  // With the setting empty and XDG_DATA_HOME relative, the folder comes from HOME. Without a HOME
  // there is nothing to compare with, so the check is left out.
  if (home != nullptr && home[0] != '\0') {
    ASSERT_TRUE(printerOutputFolder(&folder));
    EXPECT_EQ(folder, std::string(home) + "/.local/share/deskplayer/printed");
  }
}

TEST_F(PrinterDcTest, OnlyANamesBlockOfThisSystemsPrinterMakesAContext) {
  EXPECT_EQ(createPrinterDc(0), nullptr);
  const GlobalHandle unterminated = globalAlloc(4);
  // No byte of the block is zero, so a reader has to stop at the block's size and not search for a
  // terminator beyond it.
  std::memset(globalData(unterminated), 'x', 4);
  EXPECT_EQ(createPrinterDc(unterminated), nullptr);
  globalFree(unterminated);
  const char other[] = "Another printer\0/tmp/out.pdf\0";
  // sizeof counts the zero the compiler adds after the written one, so the block is well formed,
  // with two names and an empty one to end the list. Only the printer's name is wrong.
  const GlobalHandle foreign = globalAlloc(sizeof other);
  std::memcpy(globalData(foreign), other, sizeof other);
  EXPECT_EQ(createPrinterDc(foreign), nullptr);
  globalFree(foreign);

  const GlobalHandle names = makePrinterNamesBlock(m_temporary + "/out.pdf");
  std::string device;
  std::string destination;
  ASSERT_TRUE(printerNames(names, &device, &destination));
  EXPECT_EQ(device, kFilePrinterName);
  EXPECT_EQ(destination, m_temporary + "/out.pdf");
  WindowDc* dc = createPrinterDc(names);
  globalFree(names);
  ASSERT_NE(dc, nullptr);
  // This context did not come from printerTo, so TearDown does not know it and the test deletes
  // it.
  EXPECT_TRUE(deleteDc(dc));
}

}  // namespace
