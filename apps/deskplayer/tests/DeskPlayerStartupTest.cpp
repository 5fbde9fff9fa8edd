// Tests of the desktop player's start-up, shell associations, message loop
// and teardown: the command line's rules, what an empty one does, the
// store's keep and rewrite rules, accelerators, the exit code and the state
// teardown leaves.
#include <gtest/gtest.h>

#include "apps/deskplayer/tests/ShellRunFixture.h"
#include "movie/host/HostContext.h"
#include "tests/support/CodePageScope.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/ProcessCommandLine.h"

namespace {

// The bracketed markers keep an absent key and an absent value apart from each other and from a
// value that is stored but empty. The null name reads the key's unnamed value, the same one the
// tests below set with a null name.
std::string classesRootText(const char* subKey) {
  RegistryKey* key = registryOpenKey(RegistryRoot::kClassesRoot, subKey);
  if (key == nullptr) return "<no key>";
  std::string value;
  const RegistryQueryResult result = registryQueryTextValue(key, nullptr, 4096, &value);
  registryCloseKey(key);
  return result == RegistryQueryResult::kFound ? value : "<missing>";
}

TEST(SkipProgramNameTest, SkipsTheNameAndTheBlanksAfterIt) {
  struct Case {
    const char* line;
    const char* rest;
  };
  // A quoted name ends at its closing quote even when no blank follows, as the third line shows.
  // An unclosed quote takes the whole line as the name. Quotes around the argument itself are
  // kept.
  const Case cases[] = {
      {"deskplayer movie.pmv", "movie.pmv"},
      {"\"/opt/desk player/deskplayer\"   \"/a b/c.pmv\"", "\"/a b/c.pmv\""},
      {"\"/opt/desk player/deskplayer\"\"x\"", "\"x\""},
      {"\"no closing quote", ""},
      {"deskplayer", ""},
      {"deskplayer \t ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(skipProgramName(c.line), c.rest) << c.line;
}

TEST(WideCommandLineArgumentTest, SkipsTheNameAndHasNoArgumentAfterAnUnclosedQuote) {
  struct Case {
    const char* line;
    bool found;
    const char* argument;
  };
  const Case cases[] = {
      {"deskplayer  \"/a b.pmv\"", true, "\"/a b.pmv\""},
      {"\"/opt/desk player/deskplayer\" /c.pmv", true, "/c.pmv"},
      {"\"/opt/desk player/deskplayer /c.pmv", false, ""},
      {"deskplayer", true, ""},
  };
  for (const Case& c : cases) {
    // The old text shows that a found argument replaces what was there: for the line "deskplayer"
    // the result has to be "" and not "stale".
    std::string argument = "stale";
    EXPECT_EQ(wideCommandLineArgument(c.line, &argument), c.found) << c.line;
    // When nothing is found, the content of the output string is left open, so it is not compared.
    if (c.found) {
      EXPECT_EQ(argument, c.argument) << c.line;
    }
  }
}

TEST(JoinCommandLineTest, QuotesEveryPartSoThatStrippingGivesItBack) {
  const char* const argv[] = {"/usr/bin/deskplayer", "/tmp/a b/\"odd\".pmv", ""};
  // Quotes inside a part are not escaped; a part is just wrapped in an outer pair. The empty last
  // argument still appears, as "", so the number of parts is kept.
  EXPECT_EQ(joinCommandLine(3, argv), "\"/usr/bin/deskplayer\" \"/tmp/a b/\"odd\".pmv\" \"\"");
}

using DeskPlayerStartupTest = ShellRunTest;

TEST_F(DeskPlayerStartupTest, AQuotedPathWithBlanksOpensThatMovie) {
  const std::string path = writeMovie("folder with blanks/the movie.pmv");
  // The quotes belong to the command line only. The path stored in the list below is expected
  // without them.
  ASSERT_TRUE(start("\"" + path + "\""));
  EXPECT_TRUE(movieLoaded());
  EXPECT_EQ(storedRecentFiles()[0], path);
  EXPECT_TRUE(windowVisible(mainWindow()));
  EXPECT_TRUE(m_automation.messageBoxes.empty());
}

TEST_F(DeskPlayerStartupTest, TheNarrowCommandLineIsSystemCodePageText) {
  // The code page has to be set before the start, since the command line is converted during it.
  CodePageScope western(kCodePageWestern);
  const std::string path = writeMovie("caf\xc3\xa9.pmv");  // UTF-8 on disk
  const std::string narrow = m_folder + "/caf\xe9.pmv";     // the same name in code page 1252
  // On disk the name has the bytes C3 A9, while the command line has the single byte E9. The movie
  // is found only if the path is converted before the file is opened.
  ASSERT_TRUE(start("\"" + narrow + "\""));
  EXPECT_TRUE(movieLoaded());
  // The list keeps UTF-8 whatever the command line was.
  EXPECT_EQ(storedRecentFiles()[0], path);
}

TEST_F(DeskPlayerStartupTest, ALoneQuoteIsAnEmptyPathAndOpensNothing) {
  ASSERT_TRUE(start("\""));
  EXPECT_FALSE(movieLoaded());
  // An empty path has to be treated as no path at all: an attempt to open it could end in an error
  // message or an entry in the list.
  EXPECT_TRUE(m_automation.messageBoxes.empty());
  EXPECT_EQ(storedRecentFiles()[0], "");
}

TEST_F(DeskPlayerStartupTest, AnEmptyCommandLineOpensNothingWritesTheAssociationsAndRebuildsTheMenu) {
  storeRecentFiles({"/movies/one.pmv", "/movies/two.pmv"});
  ASSERT_TRUE(start(""));
  EXPECT_FALSE(movieLoaded());
  EXPECT_FALSE(app().projector());
  EXPECT_TRUE(m_automation.messageBoxes.empty());
  const std::string program = modulePath();
  ASSERT_FALSE(program.empty());
  // The program path is quoted because it may contain blanks. The %1 is the place where the shell
  // puts the path of the file being opened.
  EXPECT_EQ(classesRootText(kShellMovieOpenCommandKey), "\"" + program + "\" %1");
  EXPECT_EQ(classesRootText(kShellCompressedOpenCommandKey), "\"" + program + "\" %1");
  EXPECT_EQ(classesRootText(kShellMovieIconKey), program + kShellMovieIconSuffix);
  EXPECT_EQ(classesRootText(kShellCompressedIconKey), program + kShellCompressedIconSuffix);
  EXPECT_EQ(classesRootText(kShellMovieExtension), kShellMovieTypeName);
  EXPECT_EQ(classesRootText(kShellMovieLongExtension), kShellMovieTypeName);
  EXPECT_EQ(classesRootText(kShellCompressedExtension), kShellCompressedMovieTypeName);
  const std::vector<std::string> items = fileMenuItems();
  // Positions are counted from the end, so the items above the recent files can change without
  // touching this test. The four needed are two entries, the separator and Quit.
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[items.size() - 4], "20092 &1 /movies/one.pmv");
  EXPECT_EQ(items[items.size() - 3], "20093 &2 /movies/two.pmv");
  EXPECT_EQ(items[items.size() - 2], "20101 -");
  // Only the id is compared, with the blank after it so that a longer number starting with the
  // same digits does not match.
  EXPECT_EQ(items.back().substr(0, 6), "20007 ");
  // The stored list itself is left as it was.
  EXPECT_EQ(storedRecentFiles()[0], "/movies/one.pmv");
  EXPECT_EQ(storedRecentFiles()[2], "");
}

TEST_F(DeskPlayerStartupTest, LocalFilesAreSandboxedWithTheSettingFixedAndQueried) {
  ASSERT_TRUE(start(""));
  const uint8_t* mode = app().host().playerModeFlags();
  EXPECT_EQ(mode[0], 1);
  EXPECT_EQ(mode[1], 1);
  EXPECT_EQ(mode[2], 1);
}

// There are two rules here. The open commands are overwritten whatever they hold, so they follow a
// program that has moved. Icons and extensions are written only where the value is missing or
// empty, so another program's choice stays.
TEST_F(DeskPlayerStartupTest, AssociationsRewriteTheOpenCommandsAndKeepIconsAndExtensionsThatAreSet) {
  const struct {
    const char* key;
    const char* before;
  } existing[] = {
      {kShellMovieOpenCommandKey, "old command"},
      {kShellCompressedOpenCommandKey, "old command"},
      {kShellMovieIconKey, "kept icon"},
      {kShellCompressedIconKey, ""},  // empty: rewritten
      {kShellMovieExtension, "someone.else"},
      {kShellCompressedExtension, "another.type"},
  };
  // kShellMovieLongExtension is left out on purpose: it covers the value that does not exist yet
  // and has to be written.
  for (const auto& value : existing) {
    ASSERT_TRUE(registrySetString(RegistryRoot::kClassesRoot, value.key, value.before, RegistryKeep::kOverwrite,
                                  nullptr));
  }
  // Called directly and without a start, so that the program path is a fixed text instead of the
  // test's own module path.
  writeShellAssociations("/opt/deskplayer");
  EXPECT_EQ(classesRootText(kShellMovieOpenCommandKey), "\"/opt/deskplayer\" %1");
  EXPECT_EQ(classesRootText(kShellCompressedOpenCommandKey), "\"/opt/deskplayer\" %1");
  EXPECT_EQ(classesRootText(kShellMovieIconKey), "kept icon");
  EXPECT_EQ(classesRootText(kShellCompressedIconKey), std::string("/opt/deskplayer") + kShellCompressedIconSuffix);
  EXPECT_EQ(classesRootText(kShellMovieExtension), "someone.else");
  EXPECT_EQ(classesRootText(kShellMovieLongExtension), kShellMovieTypeName);
  EXPECT_EQ(classesRootText(kShellCompressedExtension), "another.type");
}

TEST_F(DeskPlayerStartupTest, AcceleratorsCommandTheWindowUnlessTheMovieTakesEveryKey) {
  const std::string path = writeMovie("movie.pmv");
  ASSERT_TRUE(start("\"" + path + "\""));
  // Both halves judge the key by whether the movie is still loaded, so it has to be loaded before
  // the first one.
  ASSERT_TRUE(movieLoaded());
  // Ctrl+W while the movie takes every key reaches the movie as keys.
  app().m_keysToMovie = 1;
  // Control has to be down while W is tapped. The pump after the release handles these keys before
  // the check, so none is left over for the second half.
  m_backend.pressKey(kVkControl);
  m_backend.tapKey('W');
  m_backend.releaseKey(kVkControl);
  (void)pump();
  EXPECT_TRUE(movieLoaded());
  // Without that, Ctrl+W closes the movie.
  app().m_keysToMovie = 0;
  m_backend.pressKey(kVkControl);
  m_backend.tapKey('W');
  m_backend.releaseKey(kVkControl);
  (void)pump();
  EXPECT_FALSE(movieLoaded());
}

TEST_F(DeskPlayerStartupTest, TheLoopEndsWithTheQuitMessagesCode) {
  ASSERT_TRUE(start(""));
  // The message is posted before the loop is entered, so the loop finds it waiting and returns its
  // code.
  postQuitMessage(3);
  EXPECT_EQ(deskPlayerRunLoop(m_run), 3);
}

TEST_F(DeskPlayerStartupTest, QuitDestroysTheWindowAndTeardownLeavesNothingBehind) {
  ASSERT_TRUE(start(""));
  // The window and the class atom are read now, because app() has no instance to go through after
  // the teardown.
  Window* window = mainWindow();
  const uint16_t atom = app().classAtom();
  ASSERT_NE(atom, 0);
  EXPECT_EQ(findWindowClass(kShellWindowClassName), atom);
  (void)sendMessage(window, kMsgCommand, kCommandQuit, 0);
  EXPECT_FALSE(isWindow(window));
  // Destroying the window posted the quit message with code 0.
  EXPECT_EQ(deskPlayerRunLoop(m_run), 0);
  deskPlayerStop(m_run);
  EXPECT_EQ(DeskPlayerApp::instance(), nullptr);
  // The class has to be unregistered as well as the window destroyed, so that the second start
  // below can register the same name again.
  EXPECT_EQ(findWindowClass(kShellWindowClassName), 0);
  EXPECT_EQ(m_run.host, nullptr);
  // A second run of the same process starts afresh.
  ASSERT_TRUE(start(""));
  EXPECT_NE(app().classAtom(), 0);
}

TEST_F(DeskPlayerStartupTest, TheMainRoutineReturnsTheQuitCodeAfterTearingDown) {
  // A quit already waiting ends the loop at its first message.
  postQuitMessage(7);
  // The routine starts, loops and stops by itself, so the quit has to be posted beforehand and
  // must survive the start-up. The fixture's own m_run is never started here, yet its destructor
  // still passes it to deskPlayerStop.
  EXPECT_EQ(deskPlayerMain(&m_moduleToken, nullptr, "", kShowNormal), 7);
  EXPECT_EQ(DeskPlayerApp::instance(), nullptr);
  EXPECT_EQ(findWindowClass(kShellWindowClassName), 0);
}

}  // namespace
