// The host context's first reference fails cleanly at each allocation it
// makes: no reference is taken and none of the shared records is kept.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "movie/host/HostContext.h"
#include "movie/host/HostContextTexts.h"
#include "tests/support/LeakCheck.h"

namespace {

namespace fs = std::filesystem;

// A system directory of the test's own with a settings file, so that the
// settings are read (and allocate) without touching the machine's.
class HostContextAllocationFailureTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/hostfailureXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_root = name;
    fs::create_directories(fs::path(m_root) / kSettingsSubFolder);
    FILE* file = std::fopen((fs::path(m_root) / kSettingsSubFolder / kSettingsFileName).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const char text[] = "ServiceHost = media-1.example.org\nSectionEntry=[alpha]a=1\nGeneralTextA=some text\n";
    std::fwrite(text, 1, sizeof text - 1, file);
    std::fclose(file);
    setenv("DESKPLAYER_SYSTEM_DIR", m_root.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DESKPLAYER_SYSTEM_DIR");
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  std::string m_root;
};

TEST_F(HostContextAllocationFailureTest, AFailedFirstReferenceKeepsNothing) {
  HostContext host;
  size_t allocations = 0;
  EXPECT_TRUE(failsCleanlyAtEveryAllocation(
      [&host](size_t) {
        const bool taken = host.initRuntime();
        EXPECT_EQ(host.referenceCount(), taken ? 1 : 0);
        if (!taken) {
          EXPECT_EQ(host.jobRegistry(), nullptr);
          EXPECT_EQ(host.mixer(), nullptr);
        }
        return taken;
      },
      [&host] { host.shutdownRuntime(); }, &allocations));
  // The registry, the mixer and the settings at the least.
  EXPECT_GE(allocations, 3u);
}

}  // namespace
