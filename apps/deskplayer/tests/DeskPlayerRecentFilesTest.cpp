// Tests of the recent-files list: how an opened path moves the stored
// entries, the menu items it rebuilds, and opening an entry from the menu.
#include <gtest/gtest.h>

#include "apps/deskplayer/tests/ShellRunFixture.h"
#include "tests/support/CodePageScope.h"

namespace {

using DeskPlayerRecentFilesTest = ShellRunTest;

// Element 0 is /movies/1.pmv. storeRecentFiles writes element i under value i + 1, so a smaller
// number means a newer entry.
std::vector<std::string> numbered(int count) {
  std::vector<std::string> files;
  for (int i = 1; i <= count; ++i) files.push_back("/movies/" + std::to_string(i) + ".pmv");
  return files;
}

TEST_F(DeskPlayerRecentFilesTest, AnOpenedPathBecomesTheNewestAndTheOthersMoveDownToWhereItWas) {
  ASSERT_TRUE(start(""));
  struct Case {
    const char* label;
    int stored;            // entries before: /movies/1.pmv ... /movies/N.pmv
    std::string opened;
    std::vector<std::string> after;
  };
  const std::vector<std::string> nine = numbered(9);
  // Each expected list has nine elements, because storedRecentFiles reports an absent value as "".
  // In the first case entry 4 goes to the front, 1 to 3 move down one place and 5 to 9 stay. In
  // the second the path is not in the list, so all nine move and /movies/9.pmv drops off.
  const Case cases[] = {
      {"entry 4 again", 9, "/movies/4.pmv",
       {"/movies/4.pmv", "/movies/1.pmv", "/movies/2.pmv", "/movies/3.pmv", "/movies/5.pmv", "/movies/6.pmv",
        "/movies/7.pmv", "/movies/8.pmv", "/movies/9.pmv"}},
      {"a tenth path", 9, "/movies/new.pmv",
       {"/movies/new.pmv", "/movies/1.pmv", "/movies/2.pmv", "/movies/3.pmv", "/movies/4.pmv", "/movies/5.pmv",
        "/movies/6.pmv", "/movies/7.pmv", "/movies/8.pmv"}},
      {"the newest again", 3, "/movies/1.pmv", {"/movies/1.pmv", "/movies/2.pmv", "/movies/3.pmv", "", "", "", "", "", ""}},
      {"a short list grows", 2, "/movies/new.pmv",
       {"/movies/new.pmv", "/movies/1.pmv", "/movies/2.pmv", "", "", "", "", "", ""}},
      {"the first ever", 0, "/movies/new.pmv", {"/movies/new.pmv", "", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    RegistryKey* key = registryCreateKey(RegistryRoot::kCurrentUser, kShellRecentFilesKey);
    // storeRecentFiles writes just the values it is given, so the ones left by the previous case
    // have to go first. Otherwise "a short list grows" would still find /movies/3.pmv as its third
    // entry.
    for (int i = 1; i <= kRecentFileCount; ++i) {
      (void)registryDeleteValue(key, (kShellRecentFileValuePrefix + std::to_string(i)).c_str());
    }
    registryCloseKey(key);
    storeRecentFiles(std::vector<std::string>(nine.begin(), nine.begin() + c.stored));
    app().updateRecentFiles(c.opened.c_str(), false);
    EXPECT_EQ(storedRecentFiles(), c.after) << c.label;
  }
}

TEST_F(DeskPlayerRecentFilesTest, TheMenuListsTheEntriesBeforeQuitWithOneSeparator) {
  ASSERT_TRUE(start(""));
  const std::vector<std::string> before = fileMenuItems();
  app().updateRecentFiles("/movies/a.pmv", false);
  app().updateRecentFiles("/movies/b & c.pmv", false);
  // Rebuilding again keeps one copy of every item.
  app().updateRecentFiles(nullptr, false);
  // The last item is Quit. The recent entries and their separator are expected in front of it, so
  // it is taken off here and put back at the end.
  std::vector<std::string> expected(before.begin(), before.end() - 1);
  // The path opened last is number 1. Entry n has the id 20091 + n, so nine entries end at 20100,
  // just below the separator's 20101.
  expected.push_back("20092 &1 /movies/b & c.pmv");
  expected.push_back("20093 &2 /movies/a.pmv");
  expected.push_back("20101 -");
  expected.push_back(before.back());
  EXPECT_EQ(fileMenuItems(), expected);
}

TEST_F(DeskPlayerRecentFilesTest, NothingOpenedOnlyRebuildsTheMenuFromTheStore) {
  // The store is filled before the start, because it is the start with an empty command line that
  // rebuilds the menu here.
  storeRecentFiles(numbered(9));
  ASSERT_TRUE(start(""));
  const std::vector<std::string> items = fileMenuItems();
  int recent = 0;
  for (const std::string& item : items) {
    // Entries 1 to 8 have the ids 20092 to 20099 and the ninth has 20100. The longer second prefix
    // keeps the separator, 20101, out of the count.
    if (item.rfind("2009", 0) == 0 || item.rfind("20100", 0) == 0) ++recent;
  }
  EXPECT_EQ(recent, 9);
  EXPECT_EQ(storedRecentFiles(), numbered(9));
}

TEST_F(DeskPlayerRecentFilesTest, AnEmptyValueEndsTheList) {
  storeRecentFiles({"/movies/1.pmv", "", "/movies/3.pmv"});
  ASSERT_TRUE(start(""));
  const std::vector<std::string> items = fileMenuItems();
  ASSERT_GE(items.size(), 3u);
  // Counted from the end, the items are Quit, the separator and the last recent entry. If the list
  // went on past the empty value, /movies/3.pmv would stand here instead.
  EXPECT_EQ(items[items.size() - 3], "20092 &1 /movies/1.pmv");
  EXPECT_EQ(items[items.size() - 2], "20101 -");
}

TEST_F(DeskPlayerRecentFilesTest, ACodePagePathIsStoredAsUtf8) {
  CodePageScope western(kCodePageWestern);
  ASSERT_TRUE(start(""));
  // The true marks the path as code page text: the single byte E9 has to reach the store as the
  // two bytes C3 A9.
  app().updateRecentFiles("/movies/caf\xe9.pmv", true);
  EXPECT_EQ(storedRecentFiles()[0], "/movies/caf\xc3\xa9.pmv");
  // The same movie opened by its UTF-8 name is the same entry.
  app().updateRecentFiles("/movies/caf\xc3\xa9.pmv", false);
  // A comparison of unconverted bytes would have taken the second opening for a new path and moved
  // the first one down to this place.
  EXPECT_EQ(storedRecentFiles()[1], "");
}

TEST_F(DeskPlayerRecentFilesTest, ChoosingAnEntryOpensItAndMakesItTheNewest) {
  const std::string first = writeMovie("first.pmv", 0x00112233);
  const std::string second = writeMovie("second.pmv", 0x00445566);
  storeRecentFiles({first, second});
  ASSERT_TRUE(start(""));
  ASSERT_FALSE(movieLoaded());
  // Commands count from zero, so + 1 chooses the second entry.
  command(kCommandFirstRecentFile + 1);
  EXPECT_TRUE(movieLoaded());
  EXPECT_EQ(storedRecentFiles()[0], second);
  EXPECT_EQ(storedRecentFiles()[1], first);
  // The separator's id opens nothing.
  const int64_t shown = stageBackground();
  // The two movies differ in background colour, so an opening by mistake would show in
  // stageBackground as well as in the stored order.
  command(kCommandRecentSeparator);
  EXPECT_EQ(stageBackground(), shown);
  EXPECT_EQ(storedRecentFiles()[0], second);
  EXPECT_TRUE(m_automation.messageBoxes.empty());
}

}  // namespace
