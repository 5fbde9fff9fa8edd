// Tests of the file layer: path conversion, the open modes, seeking, paths,
// times, temporary files, folders and directory listings.
#include "winplatform/os/FileLayer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "winplatform/os/Clock.h"
#include "winplatform/os/CodePage.h"
#include "winplatform/os/DirectoryListing.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards; the system code page is
// put back too, since some tests change it.
class FileLayerTest : public testing::Test {
 protected:
  // The Western code page is set for each test so that code page names convert the same way
  // whatever the machine's locale is.
  void SetUp() override {
    m_savedCodePage = systemCodePage();
    setSystemCodePage(kCodePageWestern);
    // mkdtemp replaces the X characters in place, so the name has to be a writable array and not a
    // string literal.
    char name[] = "/tmp/filelayerXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_root = name;
  }
  void TearDown() override {
    setSystemCodePage(m_savedCodePage);
    // The overload with an error code does not throw, so a failed removal cannot turn into an
    // exception during teardown.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  // An empty name gives the root with a final separator, which the listing test uses.
  std::string path(const std::string& name) const { return m_root + "/" + name; }

  // Goes through the C library and not the file layer, so the expected contents do not depend on
  // the code under test.
  void writeFile(const std::string& name, const std::string& contents) const {
    FILE* file = std::fopen(path(name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
  }

  std::string readFile(const std::string& name) const {
    std::string contents;
    FILE* file = std::fopen(path(name).c_str(), "rb");
    // A marker and not an empty string, so that a missing file cannot pass for an empty one.
    if (file == nullptr) return "<missing>";
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, got);
    std::fclose(file);
    return contents;
  }

  std::string m_root;
  uint32_t m_savedCodePage = 0;
};

// Each mode is tried on a missing name and on a file holding "abc". Mode 4 keeps the contents,
// refuses the read and writes from the start, so "xy" leaves "xyc". Mode 2 empties the file first,
// so the size and the read give 0 and the file ends as "xy". Mode 3 takes the name away while the
// file is open, so its contents are checked only through the handle.
TEST_F(FileLayerTest, OpenModesFollowTheModeTable) {
  struct Case {
    int32_t mode;
    bool opensMissing;  // creates a file that does not exist
    bool keepsContents; // an existing file keeps "abc"
    bool reads;
    bool writes;
    bool nameStays;     // the name is still there while the file is open
  };
  const Case cases[] = {
      {0, false, true, true, false, true},   {1, true, false, false, true, true},
      {2, true, false, true, true, true},    {3, true, false, true, true, false},
      {4, true, true, false, true, true},    {7, false, true, true, false, true},  // any other mode reads
      {-1, false, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string missing = "missing" + std::to_string(c.mode);
    FileHandle handle;
    bool opened = fileOpen(&handle, path(missing).c_str(), c.mode, kNoPlayerPath);
    EXPECT_EQ(opened, c.opensMissing);
    if (opened) {
      EXPECT_TRUE(fileClose(handle));
    } else {
      // A failed open must also store the invalid handle, not leave the variable as it was.
      EXPECT_EQ(handle, kInvalidFileHandle);
    }

    std::string existing = "existing" + std::to_string(c.mode);
    writeFile(existing, "abc");
    ASSERT_TRUE(fileOpen(&handle, path(existing).c_str(), c.mode, kNoPlayerPath));
    EXPECT_EQ(fs::exists(path(existing)), c.nameStays);
    EXPECT_EQ(fileSize(handle), c.keepsContents ? 3u : 0u);
    char buffer[4] = {};
    // The read comes before the write and both share one position. That does not disturb the
    // expected contents: the modes that read "abc" do not write, and in the others the read
    // returns nothing.
    EXPECT_EQ(fileRead(handle, buffer, 3), c.reads && c.keepsContents ? 3u : 0u);
    EXPECT_EQ(fileWrite(handle, "xy", 2), c.writes ? 2u : 0u);
    EXPECT_TRUE(fileClose(handle));
    if (c.nameStays) {
      std::string expected = c.keepsContents ? "abc" : "";
      if (c.writes) expected = c.keepsContents ? "xyc" : "xy";
      EXPECT_EQ(readFile(existing), expected);
    }
    // Checked again after the close: the file of mode 3 stays gone and the others remain.
    EXPECT_EQ(fs::exists(path(existing)), c.nameStays);
  }
}

// The empty and null paths are tried in mode 1, which creates missing files, so the refusal is due
// to the path and not to a file that is absent.
TEST_F(FileLayerTest, OpenRefusesDirectoriesAndEmptyPaths) {
  FileHandle handle;
  EXPECT_FALSE(fileOpen(&handle, m_root.c_str(), 0, kNoPlayerPath));
  EXPECT_FALSE(fileOpen(&handle, "", 1, kNoPlayerPath));
  EXPECT_FALSE(fileOpen(&handle, nullptr, 1, kNoPlayerPath));
  EXPECT_EQ(handle, kInvalidFileHandle);
}

// The cases run on one handle and build on each other: 4, then 4+2 = 6, 6-1 = 5, 10-3 = 7 from the
// end, and 7+1 = 8. Changing the order changes the expected positions.
TEST_F(FileLayerTest, SeekCountsFromStartEndOrCurrentPosition) {
  writeFile("seek", "0123456789");
  FileHandle handle;
  ASSERT_TRUE(fileOpen(&handle, path("seek").c_str(), 0, kNoPlayerPath));
  struct Case {
    int64_t offset;
    int32_t origin;
    int64_t position;
  };
  const Case cases[] = {
      {4, kSeekFromStart, 4}, {2, 3, 6},  {-1, 0, 5},  // origins other than 1 and 2 move from the current position
      {-3, kSeekFromEnd, 7},  {1, 99, 8}, {-20, kSeekFromStart, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileSeek(handle, c.offset, c.origin), c.position) << c.offset << " " << c.origin;
  }
  // The last seek asked for a place before the start. It returned -1 and must leave the position
  // at 8, which the byte read next confirms.
  EXPECT_EQ(fileTell(handle), 8);
  char byte = 0;
  EXPECT_EQ(fileRead(handle, &byte, 1), 1u);
  EXPECT_EQ(byte, '8');
  EXPECT_TRUE(fileClose(handle));
  // A handle whose size cannot be read.
  EXPECT_EQ(fileSize(kInvalidFileHandle), 0u);
  EXPECT_EQ(fileSize(handle), 0u);
  EXPECT_EQ(fileTell(kInvalidFileHandle), -1);
  EXPECT_EQ(fileRead(kInvalidFileHandle, &byte, 1), 0u);
  EXPECT_FALSE(fileClose(kInvalidFileHandle));
}

// The file is 2^32 + 5 bytes long, so the low 32 bits are 5. Extending it with ftruncate writes no
// data, and a file system that refuses the length skips the test.
TEST_F(FileLayerTest, SizesKeepTheLow32Bits) {
  int descriptor = open(path("sparse").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(descriptor, 0);
  if (ftruncate(descriptor, (int64_t{1} << 32) + 5) != 0) {
    close(descriptor);
    GTEST_SKIP() << "the file system has no sparse files of that size";
  }
  close(descriptor);
  uint32_t size = 0;
  ASSERT_TRUE(fileSizeByPath(path("sparse").c_str(), &size, kNoPlayerPath));
  EXPECT_EQ(size, 5u);
  FileHandle handle;
  ASSERT_TRUE(fileOpen(&handle, path("sparse").c_str(), 0, kNoPlayerPath));
  EXPECT_EQ(fileSize(handle), 5u);
  EXPECT_TRUE(fileClose(handle));
  EXPECT_FALSE(fileSizeByPath(path("absent").c_str(), &size, kNoPlayerPath));
}

// The return value alone could hide a level that was not made, so the deepest directories are also
// looked up on disk afterwards.
TEST_F(FileLayerTest, CreatePathMakesEveryMissingLevel) {
  fs::create_directory(path("a"));
  writeFile("file", "x");
  struct Case {
    std::string relative;
    bool result;
  };
  const Case cases[] = {
      {"a/b/c/d", true},   // a exists, b, c and d are made
      {"a/e/f/", true},    // a final separator: the walk makes every level
      {"a", true},         // already a directory
      {"file", false},     // an existing file is not a directory
      {"file/sub", false}, // nothing can be made below a file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directoryCreatePath(path(c.relative).c_str(), kNoPlayerPath), c.result) << c.relative;
  }
  EXPECT_TRUE(fs::is_directory(path("a/b/c/d")));
  EXPECT_TRUE(fs::is_directory(path("a/e/f")));
  EXPECT_FALSE(directoryCreatePath("", kNoPlayerPath));
}

TEST_F(FileLayerTest, PathOperationsReportTheirResults) {
  writeFile("old", "1");
  writeFile("taken", "2");
  EXPECT_TRUE(fileExists(path("old").c_str(), kNoPlayerPath));
  EXPECT_TRUE(fileExists(m_root.c_str(), kNoPlayerPath));
  EXPECT_FALSE(fileExists("", kNoPlayerPath));
  // A move never replaces an existing file, and both names must be given.
  EXPECT_FALSE(fileRename(path("taken").c_str(), path("old").c_str(), kNoPlayerPath));
  EXPECT_EQ(readFile("taken"), "2");
  EXPECT_FALSE(fileRename("", path("old").c_str(), kNoPlayerPath));
  EXPECT_FALSE(fileRename(path("new").c_str(), "", kNoPlayerPath));
  // The new name is the first argument and the old name the second: this moves "old" to "new". The
  // refused call above would have moved "old" onto "taken".
  EXPECT_TRUE(fileRename(path("new").c_str(), path("old").c_str(), kNoPlayerPath));
  EXPECT_EQ(readFile("new"), "1");
  EXPECT_FALSE(fileExists(path("old").c_str(), kNoPlayerPath));

  directoryCreate(path("dir").c_str(), kNoPlayerPath);
  // Files and directories have separate removal calls, and neither does more than its part: a
  // directory is no file to delete, and one with contents is not removed until the file inside has
  // gone.
  EXPECT_FALSE(fileDelete(path("dir").c_str(), kNoPlayerPath));  // not a file
  writeFile("dir/inside", "3");
  EXPECT_FALSE(directoryRemove(path("dir").c_str(), kNoPlayerPath));  // not empty
  EXPECT_TRUE(fileDelete(path("dir/inside").c_str(), kNoPlayerPath));
  EXPECT_TRUE(directoryRemove(path("dir").c_str(), kNoPlayerPath));
  EXPECT_FALSE(fileDelete(path("dir/inside").c_str(), kNoPlayerPath));
}

// File times count units of 100 nanoseconds from 1601, so 10'000 of them make a millisecond and a
// single one gives 0.0001. Fractions of a millisecond are therefore kept.
TEST_F(FileLayerTest, TimesCountMillisecondsFrom1970) {
  EXPECT_EQ(fileTimeToMs(kUnixEpochFileTime), 0.0);
  EXPECT_EQ(fileTimeToMs(kUnixEpochFileTime + 10'000), 1.0);
  EXPECT_DOUBLE_EQ(fileTimeToMs(kUnixEpochFileTime + 1), 0.0001);
  EXPECT_EQ(fileTimeToMs(0), -11'644'473'600'000.0);  // 1601-01-01

  writeFile("stamped", "x");
  // 2001-09-09 01:46:40.5 UTC.
  timespec times[2] = {{1'000'000'000, 500'000'000}, {1'000'000'000, 500'000'000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("stamped").c_str(), times, 0), 0);
  // 10^9 seconds and half a second make 1'000'000'000'500 ms. A missing file gives 0.0, the same
  // value as a file stamped exactly at the epoch.
  EXPECT_EQ(fileModificationTimeMs(path("stamped").c_str(), kNoPlayerPath), 1'000'000'000'500.0);
  EXPECT_EQ(fileModificationTimeMs(path("absent").c_str(), kNoPlayerPath), 0.0);

  double created = 0;
  // Not every file system records a creation time, so it is checked only when one is reported. It
  // must be close to now, although the modification time was set back to 2001.
  if (fileCreationTimeMs(path("stamped").c_str(), &created, kNoPlayerPath)) {
    EXPECT_NEAR(created, currentTimeMs(), 60'000.0);
  }
  EXPECT_FALSE(fileCreationTimeMs(path("absent").c_str(), &created, kNoPlayerPath));
}

TEST_F(FileLayerTest, PlayerPathsBelowVersion6AreCodePageText) {
  // "café" in code page 1252 and in UTF-8: the same name on disk.
  const char* codePageName = "caf\xE9";
  const char* utf8Name = "caf\xC3\xA9";
  FileHandle handle;
  // The name is given as code page bytes on behalf of a version 5 player, and the file must appear
  // on disk under its UTF-8 name.
  ASSERT_TRUE(fileOpen(&handle, path(codePageName).c_str(), 1, playerPath(5)));
  EXPECT_TRUE(fileClose(handle));
  EXPECT_TRUE(fs::exists(path(utf8Name)));
  EXPECT_TRUE(fileExists(path(utf8Name).c_str(), playerPath(6)));
  EXPECT_TRUE(fileExists(path(utf8Name).c_str(), kNoPlayerPath));
  // Without a player the bytes are the name: the code-page name is another file.
  EXPECT_FALSE(fileExists(path(codePageName).c_str(), kNoPlayerPath));

  char system[64];
  ASSERT_TRUE(toSystemPath(codePageName, playerPath(5), system, sizeof system));
  EXPECT_STREQ(system, utf8Name);
  char back[64];
  ASSERT_TRUE(fromSystemName(utf8Name, playerPath(5), back, sizeof back));
  EXPECT_STREQ(back, codePageName);
  ASSERT_TRUE(fromSystemName(utf8Name, playerPath(8), back, sizeof back));
  EXPECT_STREQ(back, utf8Name);
  EXPECT_FALSE(toSystemPath(codePageName, playerPath(5), system, 5));  // 5 UTF-8 bytes and the terminator

  // A failed conversion fails the operation before the system is asked.
  setSystemCodePage(54321);
  EXPECT_FALSE(fileOpen(&handle, path("plain").c_str(), 1, playerPath(5)));
  EXPECT_FALSE(fs::exists(path("plain")));
  EXPECT_TRUE(fileOpen(&handle, path("plain").c_str(), 1, playerPath(6)));
  EXPECT_TRUE(fileClose(handle));
}

TEST_F(FileLayerTest, ListingsGiveKindsAndMatchWithoutCase) {
  writeFile("a.txt", "");
  writeFile("B.TXT", "");
  writeFile("noext", "");
  writeFile("caf\xC3\xA9.txt", "");
  fs::create_directory(path("sub.txt"));
  // Collects a whole listing as "kind:name" strings, where 0 is a file, 1 a directory, 2 the entry
  // "." and 3 the entry "..". A set is used because the order of directory entries is not fixed.
  auto list = [&](const std::string& pattern, PathOwner owner) {
    std::set<std::string> names;
    DirectoryListing listing;
    DirectoryEntry entry;
    bool more = directoryFindFirst(&listing, pattern.c_str(), &entry, owner);
    while (more) {
      names.insert(std::to_string(static_cast<int>(entry.kind)) + ":" + entry.name);
      more = directoryFindNext(&listing, &entry, owner);
    }
    // Once a listing has run out, asking again must still give false. The isOpen test comes first
    // because a pattern without a match may leave nothing open.
    EXPECT_FALSE(listing.isOpen() && directoryFindNext(&listing, &entry, owner));
    return names;
  };
  using Names = std::set<std::string>;
  EXPECT_EQ(list(path("*.txt"), kNoPlayerPath),
            (Names{"0:a.txt", "0:B.TXT", "0:caf\xC3\xA9.txt", "1:sub.txt"}));
  EXPECT_EQ(list(path("?.TxT"), kNoPlayerPath), (Names{"0:a.txt", "0:B.TXT"}));
  // "*.*" must match the same names as "*", including "noext", which has no dot.
  EXPECT_EQ(list(path("*.*"), kNoPlayerPath), list(path("*"), kNoPlayerPath));
  EXPECT_EQ(list(path("*"), kNoPlayerPath), (Names{"2:.", "3:..", "0:a.txt", "0:B.TXT", "0:noext",
                                                  "0:caf\xC3\xA9.txt", "1:sub.txt"}));
  // Below version 6 the names come back in the code page.
  EXPECT_EQ(list(path("c*"), playerPath(5)), (Names{"0:caf\xE9.txt"}));
  EXPECT_EQ(list(path("*.none"), kNoPlayerPath), Names{});
  EXPECT_EQ(list(path("absent/*"), kNoPlayerPath), Names{});
  EXPECT_EQ(list(path(""), kNoPlayerPath), Names{});  // a directory is no name pattern

  DirectoryListing listing;
  // Closing a listing that was never opened reports false.
  EXPECT_FALSE(directoryFindClose(&listing));
}

TEST_F(FileLayerTest, TempFilesAreNewFilesInTheTemporaryFolder) {
  const char* savedTemp = std::getenv("TMPDIR");
  // The value is copied because the setenv below may invalidate the text that getenv returned;
  // afterwards the pointer serves only to tell whether the variable was set.
  std::string saved = savedTemp != nullptr ? savedTemp : "";
  setenv("TMPDIR", m_root.c_str(), 1);
  char first[kMinTempNameBytes];
  char second[kMinTempNameBytes];
  EXPECT_TRUE(tempFileName(first, sizeof first, kNoPlayerPath));
  EXPECT_TRUE(tempFileName(second, sizeof second, playerPath(9)));
  // One byte less than the minimum is refused, whatever the length of the actual name.
  char small[kMinTempNameBytes - 1];
  EXPECT_FALSE(tempFileName(small, sizeof small, kNoPlayerPath));
  if (savedTemp != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_STRNE(first, second);
  for (const char* name : {first, second}) {
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(m_root)) << name;
    // rfind with start position 0 can match only at the beginning, so this tests that the name
    // starts with the prefix.
    EXPECT_EQ(fs::path(name).filename().string().rfind(kTempFilePrefix, 0), 0u) << name;
    // The call must create the file, not just make up a name; the two files go with the test's
    // directory.
    EXPECT_TRUE(fs::is_regular_file(name)) << name;
  }
}

TEST_F(FileLayerTest, FoldersComeFromTheEnvironment) {
  struct Saved {
    const char* name;
    std::string value;
    // Tells an unset variable from an empty one, so that the last loop puts back exactly what was
    // there.
    bool set;
  };
  Saved saved[] = {{"XDG_CONFIG_HOME", "", false}, {"HOME", "", false}, {"DESKPLAYER_SYSTEM_DIR", "", false}};
  for (Saved& s : saved) {
    const char* value = std::getenv(s.name);
    s.set = value != nullptr;
    if (s.set) s.value = value;
  }
  struct Case {
    const char* xdg;  // null: unset
    const char* home;
    PathOwner owner;
    const char* folder;  // null: no folder
  };
  const Case cases[] = {
      {"/x/config", "/home/u", kNoPlayerPath, "/x/config"},
      {"relative", "/home/u", kNoPlayerPath, "/home/u/.config"},  // only an absolute folder counts
      {nullptr, "/home/u", kNoPlayerPath, "/home/u/.config"},
      {"", nullptr, kNoPlayerPath, nullptr},
      {"/h\xC3\xA9", nullptr, playerPath(5), "/h\xE9"},
      {"/h\xC3\xA9", nullptr, playerPath(6), "/h\xC3\xA9"},
  };
  for (const Case& c : cases) {
    // Both variables are set or unset for each case, since HOME is the fallback and a value left
    // from the case before would change the result.
    c.xdg != nullptr ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home != nullptr ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    char folder[kMaxUserFolderBytes];
    bool found = userFolderPath(folder, sizeof folder, c.owner);
    EXPECT_EQ(found, c.folder != nullptr) << (c.xdg ? c.xdg : "(unset)");
    if (found && c.folder != nullptr) {
      EXPECT_STREQ(folder, c.folder);
    }
  }
  // With its leading separator this path is one byte longer than the largest buffer, even before
  // the terminator. The last case left HOME unset, so no fallback can supply a folder instead.
  std::string longFolder = "/" + std::string(kMaxUserFolderBytes, 'x');
  setenv("XDG_CONFIG_HOME", longFolder.c_str(), 1);
  char folder[kMaxUserFolderBytes];
  EXPECT_FALSE(userFolderPath(folder, sizeof folder, kNoPlayerPath));

  char system[kMaxSystemDirectoryBytes];
  unsetenv("DESKPLAYER_SYSTEM_DIR");
  ASSERT_TRUE(systemDirectoryPath(system, sizeof system));
  EXPECT_STREQ(system, "/etc");
  // Final separators are removed, however many there are.
  setenv("DESKPLAYER_SYSTEM_DIR", "/opt/settings//", 1);
  ASSERT_TRUE(systemDirectoryPath(system, sizeof system));
  EXPECT_STREQ(system, "/opt/settings");

  for (const Saved& s : saved) s.set ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
}

// The working directory follows a change of directory; a buffer too
// small for it gives false.
TEST(WorkingDirectoryTest, FollowsTheProcessDirectory) {
  // The working directory belongs to the whole process, so it is saved here and restored at the
  // end for the tests that follow.
  char saved[kMaxSystemPathBytes];
  ASSERT_TRUE(workingDirectoryPath(saved, sizeof saved));
  ASSERT_EQ(chdir("/tmp"), 0);
  char now[kMaxSystemPathBytes];
  ASSERT_TRUE(workingDirectoryPath(now, sizeof now));
  char real[kMaxSystemPathBytes];
  // The system reports the directory with symbolic links resolved, and /tmp may itself be a link,
  // so the expected text is the resolved path.
  ASSERT_NE(realpath("/tmp", real), nullptr);
  EXPECT_STREQ(now, real);
  char small[2];
  EXPECT_FALSE(workingDirectoryPath(small, sizeof small));
  EXPECT_FALSE(workingDirectoryPath(nullptr, 0));
  ASSERT_EQ(chdir(saved), 0);
}

// The replacement is made in place and keeps the length, so the text must be a writable array. A
// null pointer is accepted and does nothing.
TEST(EscapeColonsTest, ReplacesEveryColon) {
  char text[] = "host:1935:/a:b";
  escapeColons(text);
  EXPECT_STREQ(text, "host#1935#/a#b");
  escapeColons(nullptr);
}

}  // namespace
