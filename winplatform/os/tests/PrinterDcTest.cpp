// Tests of the file printer's device context: its device values, the
// document and page cycle writing one PNG per page into the folder the
// registry setting names, the calls out of order, a folder that cannot be
// written, and names that must not leave the folder.
#include "winplatform/os/PrinterDc.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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
    if (const char* old = std::getenv(name)) m_saved = old;
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  }
  ~EnvironmentScope() { m_saved ? setenv(m_name.c_str(), m_saved->c_str(), 1) : unsetenv(m_name.c_str()); }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_saved;
};

// A decoded page: 0x00RRGGBB words.
struct PageImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// libpng reads the file back, as an independent reader.
bool readPng(const std::string& path, PageImage* page) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  page->width = static_cast<int32_t>(image.width);
  page->height = static_cast<int32_t>(image.height);
  page->pixels.clear();
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    page->pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  }
  return true;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PrinterDcTest : public UiTestWindows {
 protected:
  void SetUp() override {
    UiTestWindows::SetUp();
    char name[] = "/tmp/printerdcXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_temporary = name;
  }
  void TearDown() override {
    for (WindowDc* dc : m_dcs) (void)deleteDc(dc);
    std::error_code ignored;
    fs::remove_all(m_temporary, ignored);
    UiTestWindows::TearDown();
  }

  void setOutputFolderSetting(const std::string& folder) {
    ASSERT_TRUE(registrySetString(RegistryRoot::kCurrentUser, kPrinterSettingsKey, folder.c_str(),
                                  RegistryKeep::kOverwrite, kPrinterOutputFolderValue));
  }

  // A printer context writing into the folder the setting names now.
  WindowDc* printer() {
    std::string folder;
    EXPECT_TRUE(printerOutputFolder(&folder));
    const GlobalHandle names = makePrinterNamesBlock(folder);
    WindowDc* dc = createPrinterDc(names);
    globalFree(names);
    EXPECT_NE(dc, nullptr);
    if (dc != nullptr) m_dcs.push_back(dc);
    return dc;
  }

  RegistryScope m_registry;
  std::string m_temporary;
  std::vector<WindowDc*> m_dcs;
};

TEST_F(PrinterDcTest, ThePrinterIsA4At300DotsPerInchAndAWindowAnswersForTheScreen) {
  WindowDc* paper = printer();
  WindowDc* window = getWindowDc(m_owner);
  const ScreenInfo screen = screenInfo();
  struct Case {
    DeviceCap cap;
    int32_t printer;
    int32_t window;
  };
  const Case cases[] = {
      {DeviceCap::kPrintableWidth, 2480, screen.width}, {DeviceCap::kPrintableHeight, 3508, screen.height},
      {DeviceCap::kDotsPerInchX, 300, 96},              {DeviceCap::kDotsPerInchY, 300, 96},
      {DeviceCap::kPaperWidth, 2480, 0},                {DeviceCap::kPaperHeight, 3508, 0},
      {DeviceCap::kPrintableLeft, 0, 0},                {DeviceCap::kPrintableTop, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deviceCaps(paper, c.cap), c.printer) << static_cast<int>(c.cap);
    EXPECT_EQ(deviceCaps(window, c.cap), c.window) << static_cast<int>(c.cap);
  }
  EXPECT_TRUE(isPrinterDc(paper));
  EXPECT_FALSE(isPrinterDc(window));
  EXPECT_FALSE(deleteDc(window));  // a window's context is released, not deleted
  releaseWindowDc(m_owner, window);
}

TEST_F(PrinterDcTest, EachPageBecomesOnePngInTheFolderCreatedOnTheFirstPage) {
  const std::string folder = m_temporary + "/made/on/first/page";
  setOutputFolderSetting(folder);
  WindowDc* dc = printer();
  EXPECT_GT(startDocument(dc, "movie"), 0);
  EXPECT_FALSE(fs::exists(folder));

  ASSERT_GT(startPage(dc), 0);
  WindowPixels canvas = dcPixels(dc);
  ASSERT_NE(canvas.pixels, nullptr);
  EXPECT_EQ(canvas.width, 2480);
  EXPECT_EQ(canvas.height, 3508);
  EXPECT_EQ(dcClipBox(dc).right, 2480);
  EXPECT_EQ(dcClipBox(dc).bottom, 3508);
  dcFillRect(dc, {10, 20, 110, 70}, 0x112233);
  canvas.pixels[3507 * canvas.stride + 2479] = 0x445566;  // drawn straight into the canvas
  EXPECT_GT(endPage(dc), 0);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(dcPixels(dc).pixels, nullptr);  // no canvas between pages

  ASSERT_GT(startPage(dc), 0);
  dcFillRect(dc, {0, 0, 5, 5}, 0xABCDEF);
  EXPECT_GT(endPage(dc), 0);
  EXPECT_GT(endDocument(dc), 0);

  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"movie-1-page-1.png", "movie-1-page-2.png"}));
  PageImage first;
  ASSERT_TRUE(readPng(folder + "/movie-1-page-1.png", &first));
  EXPECT_EQ(first.width, 2480);
  EXPECT_EQ(first.height, 3508);
  EXPECT_EQ(first.at(10, 20), 0x112233u);
  EXPECT_EQ(first.at(109, 69), 0x112233u);
  EXPECT_EQ(first.at(110, 69), 0xFFFFFFu);
  EXPECT_EQ(first.at(9, 20), 0xFFFFFFu);
  EXPECT_EQ(first.at(2479, 3507), 0x445566u);
  // Every page starts white: the second does not keep the first's drawing.
  PageImage second;
  ASSERT_TRUE(readPng(folder + "/movie-1-page-2.png", &second));
  EXPECT_EQ(second.at(4, 4), 0xABCDEFu);
  EXPECT_EQ(second.at(10, 20), 0xFFFFFFu);
  EXPECT_EQ(second.at(2479, 3507), 0xFFFFFFu);
}

TEST_F(PrinterDcTest, ALaterDocumentOfTheSameNameNeverOverwritesAnEarlierOne) {
  const std::string folder = m_temporary + "/out";
  setOutputFolderSetting(folder);
  for (int run = 0; run < 2; ++run) {
    WindowDc* dc = printer();
    ASSERT_GT(startDocument(dc, "movie"), 0);
    ASSERT_GT(startPage(dc), 0);
    ASSERT_GT(endPage(dc), 0);
    ASSERT_GT(endDocument(dc), 0);
  }
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"movie-1-page-1.png", "movie-2-page-1.png"}));
}

TEST_F(PrinterDcTest, CallsOutOfOrderFailAsTheSystemsDo) {
  setOutputFolderSetting(m_temporary);
  WindowDc* dc = printer();
  EXPECT_LE(endPage(dc), 0);      // no page
  EXPECT_LE(startPage(dc), 0);    // no document
  EXPECT_LE(endDocument(dc), 0);  // no document
  ASSERT_GT(startDocument(dc, "order"), 0);
  EXPECT_LE(startDocument(dc, "order"), 0);  // already in one
  EXPECT_LE(endPage(dc), 0);                 // still no page
  ASSERT_GT(startPage(dc), 0);
  EXPECT_LE(startPage(dc), 0);  // a page is open
  // Ending the document writes the page still open.
  EXPECT_GT(endDocument(dc), 0);
  EXPECT_EQ(filesIn(m_temporary), (std::vector<std::string>{"order-1-page-1.png"}));

  // Neither a window's context nor none is a printer.
  WindowDc* window = getWindowDc(m_owner);
  EXPECT_LE(startDocument(window, "window"), 0);
  EXPECT_LE(startPage(window), 0);
  EXPECT_LE(endPage(nullptr), 0);
  releaseWindowDc(m_owner, window);

  m_dcs.clear();
  EXPECT_TRUE(deleteDc(dc));
  EXPECT_FALSE(deleteDc(dc));  // a second delete is harmless
  EXPECT_FALSE(deleteDc(nullptr));
}

TEST_F(PrinterDcTest, AFolderThatCannotBeWrittenMakesEndPageFail) {
  // Below a plain file no folder can be made, whoever runs the test.
  const std::string blocker = m_temporary + "/a-file";
  std::ofstream(blocker) << "x";
  setOutputFolderSetting(blocker + "/printed");
  WindowDc* dc = printer();
  ASSERT_GT(startDocument(dc, "movie"), 0);
  ASSERT_GT(startPage(dc), 0);
  EXPECT_LE(endPage(dc), 0);
  // The page is closed all the same, and the next one fails as well.
  EXPECT_LE(endPage(dc), 0);
  ASSERT_GT(startPage(dc), 0);
  EXPECT_LE(endDocument(dc), 0);
  EXPECT_FALSE(fs::exists(blocker + "/printed"));
}

TEST_F(PrinterDcTest, DocumentNamesNameFilesInsideTheFolderOnly) {
  const std::string folder = m_temporary + "/out";
  setOutputFolderSetting(folder);
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {
      {"../../escape", "_.._escape-1-page-1.png"},
      {"/etc/passwd", "_etc_passwd-1-page-1.png"},
      {".hidden", "hidden-1-page-1.png"},
      {"two words\n", "two_words_-1-page-1.png"},
      {"", "document-1-page-1.png"},
      {nullptr, "document-2-page-1.png"},
  };
  for (const Case& c : cases) {
    WindowDc* dc = printer();
    ASSERT_GT(startDocument(dc, c.name), 0);
    ASSERT_GT(startPage(dc), 0);
    ASSERT_GT(endPage(dc), 0);
    ASSERT_GT(endDocument(dc), 0);
    EXPECT_TRUE(fs::exists(folder + "/" + c.file)) << (c.name != nullptr ? c.name : "(null)");
  }
  EXPECT_EQ(filesIn(folder).size(), std::size(cases));
  EXPECT_EQ(filesIn(m_temporary), (std::vector<std::string>{"out"}));
}

TEST_F(PrinterDcTest, TheFolderIsTheAbsoluteSettingElseOneUnderTheUsersDataFolder) {
  EnvironmentScope dataHome("XDG_DATA_HOME", m_temporary.c_str());
  std::string folder;
  ASSERT_TRUE(printerOutputFolder(&folder));
  EXPECT_EQ(folder, m_temporary + "/deskplayer/printed");

  // A relative setting would depend on the working folder: it is not taken.
  setOutputFolderSetting("relative/folder");
  ASSERT_TRUE(printerOutputFolder(&folder));
  EXPECT_EQ(folder, m_temporary + "/deskplayer/printed");
  setOutputFolderSetting(m_temporary + "/chosen");
  ASSERT_TRUE(printerOutputFolder(&folder));
  EXPECT_EQ(folder, m_temporary + "/chosen");

  EnvironmentScope relativeDataHome("XDG_DATA_HOME", "not/absolute");
  setOutputFolderSetting("");
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    ASSERT_TRUE(printerOutputFolder(&folder));
    EXPECT_EQ(folder, std::string(home) + "/.local/share/deskplayer/printed");
  }
}

TEST_F(PrinterDcTest, OnlyANamesBlockOfThisSystemsPrinterMakesAContext) {
  EXPECT_EQ(createPrinterDc(0), nullptr);
  const GlobalHandle unterminated = globalAlloc(4);
  std::memset(globalData(unterminated), 'x', 4);
  EXPECT_EQ(createPrinterDc(unterminated), nullptr);
  globalFree(unterminated);
  const char other[] = "Another printer\0/tmp\0";
  const GlobalHandle foreign = globalAlloc(sizeof other);
  std::memcpy(globalData(foreign), other, sizeof other);
  EXPECT_EQ(createPrinterDc(foreign), nullptr);
  globalFree(foreign);

  const GlobalHandle names = makePrinterNamesBlock(m_temporary);
  std::string device;
  std::string folder;
  ASSERT_TRUE(printerNames(names, &device, &folder));
  EXPECT_EQ(device, kFilePrinterName);
  EXPECT_EQ(folder, m_temporary);
  WindowDc* dc = createPrinterDc(names);
  globalFree(names);
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(deleteDc(dc));
}

}  // namespace
