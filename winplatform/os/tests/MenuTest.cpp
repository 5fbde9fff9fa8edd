// Tests of the menu model: resources, reading, edits by position and by command.
#include "winplatform/os/Menu.h"
#include "winplatform/os/MenuModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Registered anew before each test. The next number, 9002, has to stay free, because the reading
// test loads kTestMenu + 1 and expects null.
constexpr int32_t kTestMenu = 9001;

// A bar with two submenus; the first holds a nested submenu between commands.
MenuTemplate testTemplate() {
  // The command ids differ from each other throughout the tree, so a search by command from the
  // bar has one possible answer. Items 110 (checked) and 117 (grayed) are the starting states the
  // flag tests build on.
  MenuTemplate bar;
  bar.items = {
      menuPopup("&File", {menuCommand("&Open...", 100), menuSeparator(),
                          menuPopup("&Quality", {menuCommand("&High", 110, kMenuChecked),
                                                 menuCommand("&Low", 111)}),
                          menuCommand("E&xit", 107)}),
      menuPopup("&Help", {menuCommand("&About", 117, kMenuGrayed)}),
  };
  return bar;
}

// Reads a single level: a submenu shows up as its own entry, -1, and its contents need a separate
// call. An empty menu gives an empty list.
std::vector<int32_t> itemIds(Menu* menu) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < menuItemCount(menu); ++i) ids.push_back(menuItemId(menu, i));
  return ids;
}

class MenuTest : public testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body but still run TearDown, so m_bar
  // needs its null initial value.
  void SetUp() override {
    registerMenuResource(kTestMenu, testTemplate());
    m_bar = loadMenuResource(kTestMenu);
    ASSERT_NE(m_bar, nullptr);
    m_file = subMenu(m_bar, 0);
    ASSERT_NE(m_file, nullptr);
  }
  // Destroys the bar only. m_file points into the bar's tree, while a submenu that a test has
  // removed is no longer part of it and is destroyed by that test.
  void TearDown() override { destroyMenu(m_bar); }
  Menu* m_bar = nullptr;
  Menu* m_file = nullptr;
};

TEST_F(MenuTest, LoadedResourceReadsAsItsTemplate) {
  EXPECT_EQ(menuItemCount(m_bar), 2);
  EXPECT_EQ(itemIds(m_bar), (std::vector<int32_t>{-1, -1}));
  // Commands by id, the separator as 0, the submenu as -1.
  EXPECT_EQ(itemIds(m_file), (std::vector<int32_t>{100, 0, -1, 107}));
  // Position 0 is the Open command, which has no submenu to return.
  EXPECT_EQ(subMenu(m_file, 0), nullptr);
  EXPECT_EQ(itemIds(subMenu(m_file, 2)), (std::vector<int32_t>{110, 111}));
  // Out of range reads as no item, not as a command.
  EXPECT_EQ(menuItemId(m_file, 4), kSubmenuItemId);
  // In reading, -1 is simply out of range; it does not mean the last position, although insertion
  // by position takes -1 as an append.
  EXPECT_EQ(subMenu(m_file, -1), nullptr);
  EXPECT_EQ(loadMenuResource(kTestMenu + 1), nullptr);

  std::string label;
  // Item 107 lies one level below the bar, so the search by command has to descend; a position, as
  // in the next lookup, counts within the given menu alone.
  ASSERT_TRUE(menuItemLabel(m_bar, 107, MenuPlace::kByCommand, &label));
  EXPECT_EQ(label, "E&xit");
  ASSERT_TRUE(menuItemLabel(m_file, 2, MenuPlace::kByPosition, &label));
  EXPECT_EQ(label, "&Quality");
  EXPECT_FALSE(menuItemLabel(m_bar, 999, MenuPlace::kByCommand, &label));

  uint32_t flags = 0;
  ASSERT_TRUE(menuItemFlags(m_bar, 110, MenuPlace::kByCommand, &flags));
  // Compares the whole flag word instead of testing one bit, so a stray extra flag would fail too.
  EXPECT_EQ(flags, kMenuChecked);
  ASSERT_TRUE(menuItemFlags(m_bar, 117, MenuPlace::kByCommand, &flags));
  EXPECT_EQ(flags, kMenuGrayed);
}

TEST_F(MenuTest, EveryLoadIsAFreshCopy) {
  Menu* second = loadMenuResource(kTestMenu);
  ASSERT_NE(second, nullptr);
  // Changes the first copy only. Had both loads shared items, the second copy's File menu would
  // lose 100 as well.
  ASSERT_TRUE(deleteMenuItemByCommand(m_bar, 100));
  EXPECT_EQ(itemIds(subMenu(second, 0)), (std::vector<int32_t>{100, 0, -1, 107}));
  destroyMenu(second);
}

TEST_F(MenuTest, RemovingByPositionLeavesTheNextItemAtThatPosition) {
  // The context menu walk removes absent entries and reads the same
  // position again; a removed submenu stays alive for its holder.
  Menu* quality = subMenu(m_file, 2);
  // File goes from 100, 0, -1, 107 to 100, 0, 107, so 107 moves down from position 3 to 2.
  // Removing position 0 next leaves 0, 107.
  ASSERT_TRUE(removeMenuItemAt(m_file, 2));
  EXPECT_EQ(menuItemId(m_file, 2), 107);
  ASSERT_TRUE(removeMenuItemAt(m_file, 0));
  EXPECT_EQ(itemIds(m_file), (std::vector<int32_t>{0, 107}));
  // Two items are left, so position 2 is one past the end.
  EXPECT_FALSE(removeMenuItemAt(m_file, 2));
  EXPECT_FALSE(removeMenuItemAt(m_file, -1));
  EXPECT_EQ(menuItemCount(quality), 2);
  // The removed submenu is out of the bar's tree, so destroying the bar in TearDown does not cover
  // it.
  destroyMenu(quality);
}

TEST_F(MenuTest, DeletingByCommandSearchesSubmenus) {
  ASSERT_TRUE(deleteMenuItemByCommand(m_bar, 111));
  EXPECT_EQ(itemIds(subMenu(m_file, 2)), (std::vector<int32_t>{110}));
  ASSERT_TRUE(deleteMenuItemByCommand(m_bar, 117));
  // Deleting the last command empties the Help submenu but leaves the submenu itself in the bar.
  EXPECT_EQ(menuItemCount(subMenu(m_bar, 1)), 0);
  EXPECT_FALSE(deleteMenuItemByCommand(m_bar, 117));
  // A separator's id 0 is not a command.
  EXPECT_FALSE(deleteMenuItemByCommand(m_bar, 0));
  // The refused deletions changed nothing here: the separator is still at position 1.
  EXPECT_EQ(itemIds(m_file), (std::vector<int32_t>{100, 0, -1, 107}));
}

TEST_F(MenuTest, InsertingBeforeACommandPutsTheItemInThatCommandsMenu) {
  // The recent-files pattern: entries in order, then a separator, all
  // before the quit command, and a rebuild deletes them by command.
  ASSERT_TRUE(insertMenuItem(m_bar, 107, MenuPlace::kByCommand, kMenuString, 200, "&1 a.pmv"));
  // Each insertion lands directly before 107, hence after the entries put there earlier, so
  // calling in reading order yields 200, 201, 209.
  ASSERT_TRUE(insertMenuItem(m_bar, 107, MenuPlace::kByCommand, kMenuString, 201, "&2 b.pmv"));
  // This separator carries the id 209 instead of 0, which lets the deletion by command below find
  // it.
  ASSERT_TRUE(insertMenuItem(m_bar, 107, MenuPlace::kByCommand, kMenuSeparator, 209, nullptr));
  EXPECT_EQ(itemIds(m_file), (std::vector<int32_t>{100, 0, -1, 200, 201, 209, 107}));
  uint32_t flags = 0;
  ASSERT_TRUE(menuItemFlags(m_file, 5, MenuPlace::kByPosition, &flags));
  EXPECT_EQ(flags, kMenuSeparator);
  std::string label;
  ASSERT_TRUE(menuItemLabel(m_bar, 201, MenuPlace::kByCommand, &label));
  // Skips the three characters of the "&2 " prefix, leaving the file name.
  EXPECT_EQ(label.substr(3), "b.pmv");
  for (int32_t id : {200, 201, 209}) EXPECT_TRUE(deleteMenuItemByCommand(m_bar, id));
  EXPECT_EQ(itemIds(m_file), (std::vector<int32_t>{100, 0, -1, 107}));

  // Into a nested submenu, and failing for an absent command.
  ASSERT_TRUE(insertMenuItem(m_bar, 111, MenuPlace::kByCommand, kMenuString, 112, "&Medium"));
  EXPECT_EQ(itemIds(subMenu(m_file, 2)), (std::vector<int32_t>{110, 112, 111}));
  EXPECT_FALSE(insertMenuItem(m_bar, 555, MenuPlace::kByCommand, kMenuString, 1, "x"));
}

TEST_F(MenuTest, InsertingByPositionCountsFromTheStartOrAppends) {
  Menu* popup = createPopupMenu();
  struct Case {
    int32_t position;
    int32_t id;
  };
  // The list grows as 1; then 2, 1; then 2, 3, 1; the position -1 appends 4, and 99, beyond the
  // end, appends 5.
  const Case cases[] = {{0, 1}, {0, 2}, {1, 3}, {-1, 4}, {99, 5}};
  for (const Case& c : cases) {
    ASSERT_TRUE(insertMenuItem(popup, c.position, MenuPlace::kByPosition,
                               kMenuGrayed | kMenuDisabled, c.id, "item"));
  }
  EXPECT_EQ(itemIds(popup), (std::vector<int32_t>{2, 3, 1, 4, 5}));
  uint32_t flags = 0;
  // Under kByCommand the 3 is an id, and that item sits at position 1.
  ASSERT_TRUE(menuItemFlags(popup, 3, MenuPlace::kByCommand, &flags));
  EXPECT_EQ(flags, kMenuGrayed | kMenuDisabled);
  destroyMenu(popup);
}

TEST_F(MenuTest, EnableAndCheckChangeOnlyTheirFlags) {
  uint32_t flags = 0;
  // Item 117 starts grayed. Enabling clears that flag and checking adds its own, so exactly
  // kMenuChecked is expected; graying it again must then keep the check mark.
  ASSERT_TRUE(enableMenuItem(m_bar, 117, MenuPlace::kByCommand, MenuEnable::kEnabled));
  ASSERT_TRUE(checkMenuItem(m_bar, 117, MenuPlace::kByCommand, true));
  ASSERT_TRUE(menuItemFlags(m_bar, 117, MenuPlace::kByCommand, &flags));
  EXPECT_EQ(flags, kMenuChecked);
  ASSERT_TRUE(enableMenuItem(m_bar, 117, MenuPlace::kByCommand, MenuEnable::kGrayed));
  ASSERT_TRUE(menuItemFlags(m_bar, 117, MenuPlace::kByCommand, &flags));
  EXPECT_EQ(flags, kMenuChecked | kMenuGrayed);
  // Sets the flags by position in File and reads them back by command through the bar, so both
  // ways of addressing have to reach the same item.
  ASSERT_TRUE(checkMenuItem(m_file, 0, MenuPlace::kByPosition, true));
  ASSERT_TRUE(enableMenuItem(m_file, 0, MenuPlace::kByPosition, MenuEnable::kDisabled));
  ASSERT_TRUE(menuItemFlags(m_bar, 100, MenuPlace::kByCommand, &flags));
  EXPECT_EQ(flags, kMenuChecked | kMenuDisabled);
  ASSERT_TRUE(checkMenuItem(m_bar, 110, MenuPlace::kByCommand, false));
  ASSERT_TRUE(menuItemFlags(m_bar, 110, MenuPlace::kByCommand, &flags));
  EXPECT_EQ(flags, 0u);
  EXPECT_FALSE(enableMenuItem(m_bar, 999, MenuPlace::kByCommand, MenuEnable::kGrayed));
  EXPECT_FALSE(checkMenuItem(m_file, 9, MenuPlace::kByPosition, true));
}

TEST_F(MenuTest, CaptionSearchCoversSubmenusWithOrWithoutMnemonicMarks) {
  // The mark may be left out of the caption, but the rest must match exactly: "low" fails on its
  // case and "E&xit " on its trailing space. An empty caption finds nothing.
  const struct {
    const char* caption;
    bool found;
  } cases[] = {
      {"&Low", true},     {"Low", true},      {"About", true}, {"Quality", true},
      {"&File", true},    {"Medium", false},  {"low", false},  {"", false},
      {"Exit", true},     {"E&xit ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(menuHasCaption(m_bar, c.caption), c.found) << c.caption;
  EXPECT_FALSE(menuHasCaption(nullptr, "Low"));
}

TEST(MenuDisplayText, MnemonicMarksAreDroppedAndDoubledOnesKept) {
  // The index counts in the shown text, not in the label: "A&&B &C" is shown as "A&B C", where C
  // is at 4, though it is at 6 in the label. A mark with nothing after it is dropped and gives -1.
  const struct {
    const char* label;
    const char* shown;
    int32_t mnemonic;
  } cases[] = {
      {"&Open", "Open", 0}, {"E&xit", "Exit", 1}, {"Save && Quit", "Save & Quit", -1},
      {"A&&B &C", "A&B C", 4}, {"Trailing&", "Trailing", -1}, {"", "", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menuDisplayText(c.label), c.shown) << c.label;
    EXPECT_EQ(menuMnemonicIndex(c.label), c.mnemonic) << c.label;
  }
}

}  // namespace
