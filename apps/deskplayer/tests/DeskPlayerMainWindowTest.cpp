// Tests of the main window's procedure: dropped files, the close and about
// commands, greying as a menu opens, projector mode, the open-location
// dialog with its browse button, failures told to the user, and centring a
// dialog over its owner.
#include <gtest/gtest.h>

#include <cstdio>

#include "apps/deskplayer/DeskPlayerDialogs.h"
#include "apps/deskplayer/tests/ShellRunFixture.h"

namespace {

using DeskPlayerMainWindowTest = ShellRunTest;

// The client point in screen coordinates.
WinPoint onScreen(Window* window, int32_t x, int32_t y) { return clientToScreen(window, WinPoint{x, y}); }

// Both files exist and come in one drop. The first slot of the stored list holds the first file,
// and the empty second slot shows that the other was not opened even briefly.
TEST_F(DeskPlayerMainWindowTest, ADropOpensOnlyTheFirstFile) {
  const std::string first = writeMovie("first.pmv");
  const std::string second = writeMovie("second.pmv");
  ASSERT_TRUE(start(""));
  const WinPoint at = onScreen(mainWindow(), 10, 10);
  m_backend.dropFiles({first, second}, at.x, at.y);
  (void)pump();
  EXPECT_TRUE(movieLoaded());
  EXPECT_EQ(storedRecentFiles()[0], first);
  EXPECT_EQ(storedRecentFiles()[1], "");
}

// Each case drops one path on a window that already plays a movie and expects exactly one message
// box. The first four are refused before the playing movie is given up; the truncated file gets
// far enough to take its place and then breaks off.
TEST_F(DeskPlayerMainWindowTest, WhatCannotBeOpenedIsToldAndTheWindowStaysUsable) {
  const std::string movie = writeMovie("movie.pmv", 0x00102030);
  const std::string text = writeFile("notes.pmv", ByteVector{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  ByteVector cut = movieBytes();
  // Half of a valid movie still begins like one, so it is reported as having stopped playing, not
  // as something that is no movie.
  cut.resize(cut.size() / 2);
  const std::string truncated = writeFile("truncated.pmv", cut);
  std::filesystem::create_directories(m_folder + "/a folder");
  ASSERT_TRUE(start("\"" + movie + "\""));
  ASSERT_TRUE(movieLoaded());
  // The background colour stands for the movie: a refused file must leave it unchanged.
  const int64_t shown = stageBackground();
  struct Case {
    std::string path;
    const char* words;  // a part of the message
    bool keepsPlaying;  // the movie opened before still plays
  };
  const Case cases[] = {
      {m_folder + "/a folder", "is a folder", true},
      {m_folder + "/missing.pmv", "Cannot open", true},
      {text, "is not a movie", true},
      {"http://example.com/movie.pmv", "network", true},
      {truncated, "stopped playing", false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the count of one below belongs to this drop alone.
    m_automation.messageBoxes.clear();
    const WinPoint at = onScreen(mainWindow(), 10, 10);
    m_backend.dropFiles({c.path}, at.x, at.y);
    (void)pump();
    ASSERT_EQ(m_automation.messageBoxes.size(), 1u) << c.path;
    EXPECT_NE(m_automation.messageBoxes[0].text.find(c.words), std::string::npos) << m_automation.messageBoxes[0].text;
    if (c.keepsPlaying) {
      EXPECT_EQ(stageBackground(), shown) << c.path;
    }
    EXPECT_TRUE(isWindow(mainWindow()));
  }
  // Nothing that failed went into the list; the movie that broke off did.
  const std::vector<std::string> recent = storedRecentFiles();
  // The list runs from newest to oldest: the truncated movie, then the one given at the start. The
  // empty third slot shows that none of the four refused paths was stored.
  EXPECT_EQ(recent[0], truncated);
  EXPECT_EQ(recent[1], movie);
  EXPECT_EQ(recent[2], "");
  // The window still opens movies.
  const WinPoint at = onScreen(mainWindow(), 10, 10);
  m_backend.dropFiles({movie}, at.x, at.y);
  (void)pump();
  EXPECT_TRUE(movieLoaded());
}

TEST_F(DeskPlayerMainWindowTest, CloseMovieClearsThePlayerAndPaintsWhite) {
  const std::string movie = writeMovie("movie.pmv", 0x00204080);
  ASSERT_TRUE(start("\"" + movie + "\""));
  ASSERT_TRUE(movieLoaded());
  command(kCommandCloseMovie);
  EXPECT_FALSE(movieLoaded());
  EXPECT_TRUE(isWindow(mainWindow()));
  WindowPixels pixels = windowPixels(mainWindow());
  ASSERT_NE(pixels.pixels, nullptr);
  // This is the pixel in the middle of the window. The stride counts pixels, not bytes, and the
  // mask drops the top byte, which carries no colour. The movie's own background is not white, so
  // a stage left on the window would fail here.
  EXPECT_EQ(pixels.pixels[pixels.stride * (pixels.height / 2) + pixels.width / 2] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(DeskPlayerMainWindowTest, OpeningTheFileMenuGreysWhatDoesNotApply) {
  ASSERT_TRUE(start(""));
  Menu* bar = windowMenu(mainWindow());
  Menu* file = subMenu(bar, 0);
  ASSERT_NE(file, nullptr);
  // The check inside matters: for an item that is not found the flags stay 0, which would read as
  // not greyed.
  auto grey = [&](int32_t id) {
    uint32_t flags = 0;
    EXPECT_TRUE(menuItemFlags(file, id, MenuPlace::kByCommand, &flags)) << id;
    return (flags & kMenuGrayed) != 0;
  };
  // Sends what the window gets when the popup at index 0 of the bar, the file menu, is selected.
  // The items are greyed in answer to this message, so it must be sent again after each change of
  // state before the flags are read.
  auto open = [&] {
    (void)sendMessage(mainWindow(), kMsgMenuSelect,
                      static_cast<uintptr_t>(makeLongArgument(0, static_cast<int32_t>(kMenuSelectPopup))),
                      reinterpret_cast<intptr_t>(bar));
  };
  open();
  EXPECT_FALSE(grey(kCommandOpenLocation));
  EXPECT_TRUE(grey(kCommandCloseMovie));
  const std::string movie = writeMovie("movie.pmv");
  app().openFromShell(movie.c_str(), false);
  ASSERT_TRUE(movieLoaded());
  open();
  EXPECT_FALSE(grey(kCommandCloseMovie));
  // Playing a projector, the open item is grey and nothing can be closed.
  app().m_projector = 1;
  // The movie is still loaded here, so the greyed close item comes from the projector flag alone.
  open();
  EXPECT_TRUE(grey(kCommandOpenLocation));
  EXPECT_TRUE(grey(kCommandCloseMovie));
  app().m_projector = 0;
}

TEST_F(DeskPlayerMainWindowTest, AProjectorIgnoresDropsAndItsCloseCommandQuits) {
  const std::string movie = writeMovie("movie.pmv");
  ASSERT_TRUE(start(""));
  app().m_projector = 1;
  const WinPoint at = onScreen(mainWindow(), 10, 10);
  m_backend.dropFiles({movie}, at.x, at.y);
  (void)pump();
  EXPECT_FALSE(movieLoaded());
  // The handle is kept because the close command destroys the window and the test asks about it
  // afterwards.
  Window* window = mainWindow();
  (void)sendMessage(window, kMsgCommand, kCommandCloseMovie, 0);
  EXPECT_FALSE(isWindow(window));
  EXPECT_FALSE(pump());  // the quit message
}

TEST_F(DeskPlayerMainWindowTest, OpenLocationKeepsOkDisabledUntilSomethingIsTyped) {
  const std::string movie = writeMovie("typed.pmv");
  ASSERT_TRUE(start(""));
  // Both flags start as the opposite of what is expected, so the test also fails if the dialog
  // never opens.
  bool okAtFirst = true;
  bool okAfterTyping = false;
  // Plays the user while the command is still inside the dialog; what it sees is copied out and
  // checked after the command returns.
  m_automation.onDialog = [&](Window* dialog, int32_t id) {
    EXPECT_EQ(id, kOpenLocationDialogResource);
    okAtFirst = windowEnabled(dialogItem(dialog, kIdOk));
    EXPECT_FALSE(clickDialogButton(dialog, kIdOk));
    EXPECT_EQ(focusWindow(), dialogItem(dialog, kOpenLocationEditControl));
    // The text goes to whichever control has the focus, hence the check before it. It arrives as
    // messages, which must be pumped before the OK button is looked at again.
    m_backend.typeText(movie.c_str());
    (void)pumpPendingMessages();
    okAfterTyping = windowEnabled(dialogItem(dialog, kIdOk));
    EXPECT_TRUE(clickDialogButton(dialog, kIdOk));
    return AutomationAnswer::kAnswered;
  };
  command(kCommandOpenLocation);
  EXPECT_FALSE(okAtFirst);
  EXPECT_TRUE(okAfterTyping);
  EXPECT_TRUE(movieLoaded());
  EXPECT_EQ(storedRecentFiles()[0], movie);
}

TEST_F(DeskPlayerMainWindowTest, BrowseFillsTheFieldAndCancelOpensNothing) {
  const std::string movie = writeMovie("browsed.pmv");
  ASSERT_TRUE(start(""));
  m_automation.chosenFile = movie;
  std::string field;
  bool okAfterBrowse = false;
  m_automation.onDialog = [&](Window* dialog, int32_t) {
    EXPECT_TRUE(clickDialogButton(dialog, kOpenLocationBrowseButton));
    (void)windowText(dialogItem(dialog, kOpenLocationEditControl), &field);
    okAfterBrowse = windowEnabled(dialogItem(dialog, kIdOk));
    EXPECT_EQ(focusWindow(), dialogItem(dialog, kIdOk));
    // Cancelling with the field filled and OK enabled shows that choosing a file does not by
    // itself open it.
    EXPECT_TRUE(clickDialogButton(dialog, kIdCancel));
    return AutomationAnswer::kAnswered;
  };
  command(kCommandOpenLocation);
  EXPECT_EQ(m_automation.fileChoosers, 1);
  EXPECT_EQ(field, movie);
  EXPECT_TRUE(okAfterBrowse);
  EXPECT_FALSE(movieLoaded());
  // A cancelled chooser leaves the field as it was.
  m_automation.chosenFile.clear();
  m_automation.onDialog = [&](Window* dialog, int32_t) {
    setWindowText(dialogItem(dialog, kOpenLocationEditControl), "kept");
    EXPECT_TRUE(clickDialogButton(dialog, kOpenLocationBrowseButton));
    (void)windowText(dialogItem(dialog, kOpenLocationEditControl), &field);
    EXPECT_TRUE(clickDialogButton(dialog, kIdCancel));
    return AutomationAnswer::kAnswered;
  };
  command(kCommandOpenLocation);
  EXPECT_EQ(field, "kept");
}

TEST_F(DeskPlayerMainWindowTest, AboutOpensItsDialogAndOkClosesIt) {
  ASSERT_TRUE(start(""));
  bool closed = false;
  m_automation.onDialog = [&](Window* dialog, int32_t) {
    closed = clickDialogButton(dialog, kIdOk);
    return AutomationAnswer::kAnswered;
  };
  command(kCommandAbout);
  EXPECT_TRUE(closed);
  EXPECT_EQ(m_automation.dialogs, std::vector<int32_t>{kAboutDialogResource});
  // A modal dialog disables its owner while it is open, so the main window must be enabled again
  // afterwards.
  EXPECT_TRUE(windowEnabled(mainWindow()));
}

TEST_F(DeskPlayerMainWindowTest, ADialogIsCentredOverItsOwnerAndKeptOnTheScreen) {
  ASSERT_TRUE(start(""));
  const ScreenInfo screen = screenInfo();
  struct Case {
    WinRect owner;
    int32_t width, height;
    WinPoint expected;
  };
  // In the first case the owner is 400 by 300, so the dialog's left is 100 + (400 - 200) / 2 = 200
  // and its top 100 + (300 - 100) / 2 = 200. In the second the same sums give -200 and -100, which
  // are raised to 0. In the last, fitting the right and bottom edges alone would give -50, so the
  // limit at 0 has to win.
  const Case cases[] = {
      {{100, 100, 500, 400}, 200, 100, {200, 200}},
      {{-300, -200, 100, 100}, 200, 100, {0, 0}},
      {{screen.width - 100, screen.height - 50, screen.width + 300, screen.height + 250}, 200, 100,
       {screen.width - 200, screen.height - 100}},
      // Larger than the screen: its top left corner stays on it.
      {{100, 100, 500, 400}, screen.width + 50, screen.height + 50, {0, 0}},
  };
  Window* owner = mainWindow();
  for (const Case& c : cases) {
    setWindowRect(owner, c.owner, false);
    Window* dialog = nullptr;
    m_automation.onDialog = [&](Window* opened, int32_t) {
      dialog = opened;
      // Starts the dialog at a place that no case expects, so one that was not moved fails.
      setWindowRect(opened, WinRect{5, 5, 5 + c.width, 5 + c.height}, false);
      centreDialogOverOwner(opened, owner);
      const WinRect placed = windowRect(opened);
      EXPECT_EQ(placed.left, c.expected.x);
      EXPECT_EQ(placed.top, c.expected.y);
      EXPECT_EQ(placed.width(), c.width);
      EXPECT_EQ(placed.height(), c.height);
      return AutomationAnswer::kAnswered;
    };
    command(kCommandAbout);
    // The checks on the position run inside the callback; this shows that it was called.
    EXPECT_NE(dialog, nullptr);
  }
  // Without a dialog or an owner nothing moves.
  centreDialogOverOwner(nullptr, owner);
  centreDialogOverOwner(owner, nullptr);
}

}  // namespace
