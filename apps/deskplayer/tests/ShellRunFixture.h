// A whole run of the desktop player's shell under the headless backend: the
// settings store in a fresh folder, the program's resources, the window
// host tests' scripted answers (every dialog without a handler of its own is
// cancelled), and movie files written by the test builders.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerMain.h"
#include "apps/deskplayer/DeskPlayerResources.h"
#include "apps/deskplayer/DeskPlayerShell.h"
#include "apps/deskplayer/tests/DeskPlayerHarness.h"
#include "movie/display/StageView.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/RegistryScope.h"
#include "winplatform/os/Dialog.h"
#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/Registry.h"
#include "winplatform/os/UiAutomation.h"
#include "winplatform/os/Window.h"

class ShellRunTest : public testing::Test {
 protected:
  ShellRunTest() {
    setPlatformBackend(&m_backend);
    setUiAutomation(&m_automation);
    m_automation.onDialog = [](Window*, int32_t) { return AutomationAnswer::kAnswered; };
    char name[] = "/tmp/shellrunXXXXXX";
    if (mkdtemp(name) != nullptr) m_folder = name;
  }
  ~ShellRunTest() override {
    deskPlayerStop(m_run);
    setUiAutomation(nullptr);
    setPlatformBackend(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  // deskPlayerStart with this command line (the part after the program
  // name, as the program's entry hands it on).
  [[nodiscard]] bool start(const std::string& commandLine) {
    return deskPlayerStart(m_run, &m_moduleToken, nullptr, commandLine.c_str(), kShowNormal);
  }
  DeskPlayerApp& app() { return *DeskPlayerApp::instance(); }
  Window* mainWindow() { return app().mainWindow(); }
  // Handles what is ready; false once the quit message was taken.
  bool pump() { return deskPlayerPumpMessages(m_run); }
  void command(int32_t id) {
    (void)sendMessage(mainWindow(), kMsgCommand, static_cast<uintptr_t>(id), 0);
    (void)pump();
  }

  // A small movie of three frames; its background colour (0xRRGGBB) tells
  // movies apart.
  static ByteVector movieBytes(uint32_t background = 0x336699) {
    deskplayertest::SquareMovie movie;
    movie.frameCount = 3;
    movie.background = background;
    return deskplayertest::squareMovieBytes(movie);
  }
  // A file in the test's folder (made with its parents); its path.
  std::string writeFile(const std::string& name, const ByteVector& bytes) {
    const std::string path = m_folder + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string writeMovie(const std::string& name, uint32_t background = 0x336699) {
    return writeFile(name, movieBytes(background));
  }

  bool movieLoaded() { return rootMovieLoadedCompletely(app()); }
  // The stage's background colour: the movies of the tests tell themselves
  // apart by it.
  int64_t stageBackground() { return app().stage() != nullptr ? app().stage()->backgroundColour() : -1; }

  // The recent-files values 1 to 9 as stored; a missing one is "".
  static std::vector<std::string> storedRecentFiles() {
    std::vector<std::string> files;
    RegistryKey* key = registryOpenKey(RegistryRoot::kCurrentUser, kShellRecentFilesKey);
    for (int32_t i = 1; i <= kRecentFileCount; ++i) {
      std::string value;
      const std::string name = kShellRecentFileValuePrefix + std::to_string(i);
      if (key == nullptr || registryQueryTextValue(key, name.c_str(), 4096, &value) != RegistryQueryResult::kFound) {
        value.clear();
      }
      files.push_back(value);
    }
    registryCloseKey(key);
    return files;
  }
  static void storeRecentFiles(const std::vector<std::string>& files) {
    RegistryKey* key = registryCreateKey(RegistryRoot::kCurrentUser, kShellRecentFilesKey);
    ASSERT_NE(key, nullptr);
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string name = kShellRecentFileValuePrefix + std::to_string(i + 1);
      ASSERT_TRUE(registrySetTextValue(key, name.c_str(), files[i].c_str()));
    }
    registryCloseKey(key);
  }

  // The first submenu's items as "id label" lines ("-" for a separator).
  std::vector<std::string> fileMenuItems() {
    std::vector<std::string> items;
    Menu* menu = subMenu(windowMenu(mainWindow()), 0);
    if (menu == nullptr) return items;
    for (int32_t i = 0; i < menuItemCount(menu); ++i) {
      const int32_t id = menuItemId(menu, i);
      std::string label;
      (void)menuItemLabel(menu, i, MenuPlace::kByPosition, &label);
      items.push_back(std::to_string(id) + " " + (id == 0 || label.empty() ? "-" : label));
    }
    return items;
  }

  RegistryScope m_registry;
  HeadlessBackend m_backend{HeadlessPacing::kVirtual};
  deskplayertest::ScriptedAnswers m_automation;
  DeskPlayerRun m_run;
  std::string m_folder;
  int m_moduleToken = 0;
};
