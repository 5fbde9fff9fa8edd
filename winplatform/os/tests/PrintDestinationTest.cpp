// Tests of the print destination: the paths a typed destination becomes or
// why it is refused, the default file's fresh name, the format an
// extension picks, and the folders made for a destination.
#include "winplatform/os/PrintDestination.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Checks how typed text becomes a print file path, using a real temporary folder because the
// answers depend on what exists and what may be written. SetUp lays out a taken PDF, a plain file
// where a folder might be expected and a folder closed to writing. Checking a destination and
// picking a fresh name only work out paths; folders are made by makePrintFolders alone.
class PrintDestinationTest : public testing::Test {
 protected:
  void SetUp() override {
    // An array, since mkdtemp writes the name it chose over the X characters.
    char name[] = "/tmp/printdestinationXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_temporary = name;
    std::ofstream(m_temporary + "/taken.pdf") << "kept";
    std::ofstream(m_temporary + "/plain-file") << "kept";
    fs::create_directory(m_temporary + "/locked");
    // The owner may list and enter the folder but not write in it.
    chmod((m_temporary + "/locked").c_str(), 0500);
  }
  void TearDown() override {
    // Write permission comes back first, so that anything made inside could be removed too.
    chmod((m_temporary + "/locked").c_str(), 0700);
    std::error_code ignored;
    fs::remove_all(m_temporary, ignored);
  }
  std::string m_temporary;
};

TEST_F(PrintDestinationTest, ATypedPathBecomesANewFileOrIsRefusedWithAReason) {
  const std::string t = m_temporary;
  struct Case {
    std::string typed;
    PrintDestinationCheck check;
    std::string path;  //!< when accepted
  };
  // Outer blanks are dropped. An extension of pdf or ps stays as typed, in either case, and any
  // other name gets ".pdf" added: "out.png" becomes "out.png.pdf". The test for an existing file
  // comes after that.
  const Case cases[] = {
      {t + "/out.pdf", PrintDestinationCheck::kAccepted, t + "/out.pdf"},
      {t + "/out.ps", PrintDestinationCheck::kAccepted, t + "/out.ps"},
      {t + "/OUT.PDF", PrintDestinationCheck::kAccepted, t + "/OUT.PDF"},
      {t + "/out", PrintDestinationCheck::kAccepted, t + "/out.pdf"},
      {t + "/out.png", PrintDestinationCheck::kAccepted, t + "/out.png.pdf"},
      {"  " + t + "/blanks.ps ", PrintDestinationCheck::kAccepted, t + "/blanks.ps"},
      {t + "/new/deeper/out.pdf", PrintDestinationCheck::kAccepted, t + "/new/deeper/out.pdf"},
      {"", PrintDestinationCheck::kEmpty, ""},
      {"   ", PrintDestinationCheck::kEmpty, ""},
      {t + "/", PrintDestinationCheck::kEmpty, ""},
      {"out.pdf", PrintDestinationCheck::kNotAbsolute, ""},
      {"~/out.pdf", PrintDestinationCheck::kNotAbsolute, ""},
      {t + "/taken.pdf", PrintDestinationCheck::kExists, ""},
      {t + "/taken", PrintDestinationCheck::kExists, ""},  // taken once ".pdf" is added
      {t + "/plain-file/out.pdf", PrintDestinationCheck::kFolderUnusable, ""},
      {t + "/plain-file/below/out.pdf", PrintDestinationCheck::kFolderUnusable, ""},
  };
  for (const Case& c : cases) {
    // A marker that shows a refusal leaves the output alone.
    std::string path = "unchanged";
    EXPECT_EQ(checkPrintDestination(c.typed, &path), c.check) << c.typed;
    EXPECT_EQ(path, c.check == PrintDestinationCheck::kAccepted ? c.path : "unchanged") << c.typed;
  }
  // Checking makes nothing.
  EXPECT_FALSE(fs::exists(t + "/new"));
  // A folder the user may not write in (root may write anywhere).
  if (geteuid() != 0) {
    std::string path;
    EXPECT_EQ(checkPrintDestination(t + "/locked/out.pdf", &path), PrintDestinationCheck::kFolderUnusable);
    // The folder "below" does not exist, so the nearest existing one, "locked", decides.
    EXPECT_EQ(checkPrintDestination(t + "/locked/below/out.pdf", &path), PrintDestinationCheck::kFolderUnusable);
  }
}

TEST_F(PrintDestinationTest, TheDefaultFileIsTheFirstNumberNotTaken) {
  std::string path;
  ASSERT_TRUE(freshPrintFile(m_temporary, &path));
  EXPECT_EQ(path, m_temporary + "/document-1.pdf");
  std::ofstream(m_temporary + "/document-1.pdf") << "x";
  // A folder of that name counts as taken too, so 1 and 2 are both passed over.
  fs::create_directory(m_temporary + "/document-2.pdf");
  ASSERT_TRUE(freshPrintFile(m_temporary, &path));
  EXPECT_EQ(path, m_temporary + "/document-3.pdf");
}

TEST_F(PrintDestinationTest, TheExtensionPicksTheFormat) {
  EXPECT_EQ(printFileFormat("/a/b.ps"), PrintFileFormat::kPostScript);
  EXPECT_EQ(printFileFormat("/a/b.Ps"), PrintFileFormat::kPostScript);
  EXPECT_EQ(printFileFormat("/a/b.pdf"), PrintFileFormat::kPdf);
  EXPECT_EQ(printFileFormat("/a/b.eps.pdf"), PrintFileFormat::kPdf);
  // Without a dot, "ps" is the file's name and not its extension, so the format falls back to PDF.
  EXPECT_EQ(printFileFormat("/a/ps"), PrintFileFormat::kPdf);
}

TEST_F(PrintDestinationTest, FoldersAreMadeWithTheirParentsPrivateToTheUser) {
  const std::string folder = m_temporary + "/one/two/three";
  ASSERT_TRUE(makePrintFolders(folder));
  EXPECT_TRUE(fs::is_directory(folder));
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(makePrintFolders(folder));  // already there
  EXPECT_FALSE(makePrintFolders(m_temporary + "/plain-file/below"));
  // Existing is not enough: the path must be a folder.
  EXPECT_FALSE(makePrintFolders(m_temporary + "/plain-file"));
}

}  // namespace
