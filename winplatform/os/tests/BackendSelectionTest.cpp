// Tests of choosing the backend from the environment.
#include "winplatform/os/PlatformBackend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "winplatform/os/HeadlessBackend.h"

namespace {

// Sets or clears environment variables for one test and puts them back.
class EnvironmentScope {
 public:
  // The old value is copied into a string before the change, because the pointer getenv returned
  // may not outlive the setenv call. A null value removes the variable.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    m_saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentScope() {
    // Backwards, because a test may set one name several times: the oldest saved value is then
    // written last and is the one that stays.
    for (auto at = m_saved.rbegin(); at != m_saved.rend(); ++at) {
      if (at->had) {
        setenv(at->name.c_str(), at->value.c_str(), 1);
      } else {
        unsetenv(at->name.c_str());
      }
    }
  }

 private:
  struct Saved {
    std::string name;
    // Keeps a variable that was not set apart from one set to an empty string; the first is
    // removed again, the second restored.
    bool had;
    std::string value;
  };
  std::vector<Saved> m_saved;
};

TEST(BackendSelectionTest, WithoutADisplayTheHeadlessBackendRunsInRealTime) {
  EnvironmentScope environment;
  // All four variables that steer the choice are cleared, so the result does not depend on the
  // desktop or shell the tests run in.
  environment.set("DESKPLAYER_BACKEND", nullptr);
  environment.set("DISPLAY", nullptr);
  environment.set("WAYLAND_DISPLAY", nullptr);
  environment.set("DESKPLAYER_HEADLESS_SCRIPT", nullptr);
  std::string error;
  std::unique_ptr<PlatformBackend> backend(createBackendFromEnvironment(&error));
  ASSERT_NE(backend, nullptr) << error;
  EXPECT_EQ(headlessBackend(), backend.get());
  EXPECT_FALSE(backend->virtualTime());
}

TEST(BackendSelectionTest, AScriptMakesTheClockVirtualAndABadScriptIsRefused) {
  EnvironmentScope environment;
  environment.set("DESKPLAYER_BACKEND", "headless");
  // Both revisions run at once: each program writes its own file.
  std::string path = testing::TempDir() + "backend_selection_script_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream script(path);
    script << "wait 10\nquit\n";
  }
  environment.set("DESKPLAYER_HEADLESS_SCRIPT", path.c_str());
  std::string error;
  std::unique_ptr<PlatformBackend> backend(createBackendFromEnvironment(&error));
  ASSERT_NE(backend, nullptr) << error;
  EXPECT_TRUE(backend->virtualTime());
  backend.reset();
  {
    std::ofstream script(path);
    script << "wait 10\nclick here\n";
  }
  EXPECT_EQ(createBackendFromEnvironment(&error), nullptr);
  EXPECT_NE(error.find("script line 2: click"), std::string::npos) << error;
  std::remove(path.c_str());
}

TEST(BackendSelectionTest, UnknownOrUnbuiltBackendsAreRefusedWithAMessage) {
  EnvironmentScope environment;
  environment.set("DESKPLAYER_BACKEND", "framebuffer");
  std::string error;
  EXPECT_EQ(createBackendFromEnvironment(&error), nullptr);
  EXPECT_NE(error.find("\"framebuffer\""), std::string::npos) << error;
  // These tests link no display library, so no factory is registered.
  environment.set("DESKPLAYER_BACKEND", "sdl");
  error.clear();
  EXPECT_EQ(createBackendFromEnvironment(&error), nullptr);
  EXPECT_FALSE(error.empty());
  // A display in the environment picks the display backend.
  environment.set("DESKPLAYER_BACKEND", nullptr);
  environment.set("DISPLAY", ":99");
  error.clear();
  // With no backend named, DISPLAY alone asks for the SDL backend. Its absence is an error that
  // mentions SDL2, not a silent change to the headless one.
  EXPECT_EQ(createBackendFromEnvironment(&error), nullptr);
  EXPECT_NE(error.find("SDL2"), std::string::npos) << error;
}

}  // namespace
