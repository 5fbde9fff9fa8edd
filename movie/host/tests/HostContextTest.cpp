// Tests of the host runtime context: sharing and counting, the settings
// file, the bracketed sections, trusted locations and the global flag.
#include "movie/host/HostContext.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

#include <gtest/gtest.h>

#include "movie/host/HostContextTexts.h"
#include "movie/host/JobRegistry.h"
#include "render/RendererRecords.h"
#include "runtime/memory/Memory.h"
#include "sound/AudioMixer.h"
#include "winplatform/os/CodePage.h"
#include "winplatform/os/PlatformOptionFlag.h"

namespace {

namespace fs = std::filesystem;

// An environment variable set for one test and put back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : m_name(name) {
    const char* old = std::getenv(name);
    m_wasSet = old != nullptr;
    if (m_wasSet) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() { m_wasSet ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }

 private:
  const char* m_name;
  std::string m_old;
  bool m_wasSet;
};

// A system directory and a user folder of the test's own, so that no test
// reads the machine's configuration.
class HostContextTest : public testing::Test {
 protected:
  HostContextTest()
      : m_root(makeRoot()),
        m_system("DESKPLAYER_SYSTEM_DIR", m_root + "/system"),
        m_user("XDG_CONFIG_HOME", m_root + "/user") {}
  ~HostContextTest() override {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }
  void SetUp() override {
    m_savedCodePage = systemCodePage();
    setSystemCodePage(kCodePageWestern);
  }
  void TearDown() override { setSystemCodePage(m_savedCodePage); }

  static std::string makeRoot() {
    char name[] = "/tmp/hostcontextXXXXXX";
    return mkdtemp(name) != nullptr ? name : "/tmp/hostcontext-unmade";
  }

  // Writes a file below the test's root, making its folders.
  void writeFile(const std::string& relative, const std::string& contents) const {
    fs::path path = fs::path(m_root) / relative;
    fs::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
  }
  std::string settingsFolder() const { return m_root + "/system/" + kSettingsSubFolder; }

  std::string m_root;
  ScopedVariable m_system;
  ScopedVariable m_user;
  uint32_t m_savedCodePage = 0;
};

// A job that is idle and done with: the shutdown purges it.
class FinishedJob final : public Job {
 public:
  FinishedJob(JobRegistry& registry, bool* deleted) : Job(registry, nullptr), m_deleted(deleted) {}
  ~FinishedJob() override { *m_deleted = true; }

 private:
  bool* m_deleted;
};

// The holders here take and drop references themselves, as each player
// does when it is built and torn down, so the sharing is seen without a
// player's other records.
TEST_F(HostContextTest, HoldersShareOneRegistryAndMixerUntilTheLastGoes) {
  HostContext context;
  EXPECT_EQ(context.jobRegistry(), nullptr);
  ASSERT_TRUE(context.initRuntime());  // the first player
  JobRegistry* registry = context.jobRegistry();
  AudioMixer* mixer = context.mixer();
  ASSERT_NE(registry, nullptr);
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->host(), &context);
  EXPECT_EQ(mixer->bufferCount(), AudioMixer::kDefaultBufferCount);
  EXPECT_EQ(HostContext::current(), &context);
  EXPECT_EQ(context.playerModeFlags()[1], 1);

  ASSERT_TRUE(context.initRuntime());  // the second player
  EXPECT_EQ(context.referenceCount(), 2);
  EXPECT_EQ(context.jobRegistry(), registry);
  EXPECT_EQ(context.mixer(), mixer);
  bool deleted = false;
  new FinishedJob(*registry, &deleted);

  context.shutdownRuntime();  // the first player goes
  EXPECT_EQ(context.jobRegistry(), registry);
  EXPECT_EQ(context.mixer(), mixer);
  EXPECT_FALSE(deleted);

  context.shutdownRuntime();  // the second player goes
  EXPECT_EQ(context.referenceCount(), 0);
  EXPECT_EQ(context.jobRegistry(), nullptr);
  EXPECT_EQ(context.mixer(), nullptr);
  EXPECT_TRUE(deleted) << "the last shutdown marks and purges every job";
  EXPECT_EQ(HostContext::current(), nullptr);
  EXPECT_EQ(context.settingsDirectory().length(), 0);
  // The mode flags went with the records and come back zeroed.
  EXPECT_EQ(context.playerModeFlags()[1], 0);

  // A context built again is built afresh.
  ASSERT_TRUE(context.initRuntime());
  EXPECT_NE(context.jobRegistry(), nullptr);
  context.shutdownRuntime();
}

// The device-font layer's answers: kept by face without regard to case, an
// answer replaced by a later one, all of them gone with the platform's part.
TEST_F(HostContextTest, InstalledFontAnswersAreKeptByFaceUntilThePlatformPartGoes) {
  HostContext context;
  bool installed = true;
  EXPECT_FALSE(context.findInstalledFont("Serif", &installed)) << "no table before the first answer";
  EXPECT_FALSE(installed);
  ASSERT_TRUE(context.initRuntime());
  ASSERT_TRUE(context.rememberInstalledFont("Serif", true));
  ASSERT_TRUE(context.rememberInstalledFont("Missing Face", false));
  EXPECT_TRUE(context.findInstalledFont("sERIF", &installed));
  EXPECT_TRUE(installed);
  EXPECT_TRUE(context.findInstalledFont("missing face", &installed));
  EXPECT_FALSE(installed) << "a face answered as not installed is still an answer";
  ASSERT_TRUE(context.rememberInstalledFont("SERIF", false));
  EXPECT_TRUE(context.findInstalledFont("Serif", &installed));
  EXPECT_FALSE(installed) << "the later answer replaces the earlier one";
  EXPECT_FALSE(context.findInstalledFont("Sans", &installed));
  context.shutdownRuntime();
  EXPECT_FALSE(context.findInstalledFont("Serif", &installed)) << "the answers go with the platform's part";
}

// Buffers made without a host take the renderer's process records; the
// process's context hands out those same records, any other context its own.
TEST(HostContextRenderer, TheProcessContextSharesTheRenderersProcessRecords) {
  EXPECT_EQ(&HostContext::process().renderer(), &RendererRecords::process());
  HostContext own;
  EXPECT_NE(&own.renderer(), &RendererRecords::process());
  EXPECT_EQ(&own.renderer(), &own.renderer());
}

TEST_F(HostContextTest, SettingsFileLinesAreReadByTheirKindsAndOrder) {
  setPlatformOptionFlag(true);
  writeFile("system/deskplayer/host.cfg",
            "# a comment line\n"
            "  CapabilitySwitch1 = 1\n"       // spaces before the key: no setting
            "capabilityswitch2 =1\r\n"        // keys ignore case
            "NetworkSwitchA=true\n"
            "NetworkSwitchB = True\n"         // the words keep their case
            "GeneralSwitch = yesterday\n"     // a value that starts with a word
            "GeneralNumber = -42\n"
            "GeneralTextA =  two words  \n"   // trailing spaces go
            "GeneralTextB=\n"
            "DisablePackageInstall==1\n"
            "LevelNumber = 9\n"               // out of 0..5: ignored
            "NetworkMode = 1\n"
            "CapabilitySwitch3 = 0\n"
            "DomainPermission = ALLOW\n"
            "UserTrustedLocations = 0\n"
            "AlwaysConvertSpeech = 1\n"
            "StrictSwitch = true\n"           // true only for the value 1
            "PlatformOption = 1\n"
            "TriStateSwitch = no\n"
            "NetworkTimeout = 30\n"
            "TimingStatistics = yes\n"
            "ServiceHost = bad/host\n"        // not a host name: ignored
            "Unknown = 1\n"
            "GeneralTextC = last line without a break");
  HostContext context;
  ASSERT_TRUE(context.initRuntime());
  const HostSettings& settings = context.settings();
  EXPECT_EQ(settings.capabilitySwitch1, 0);
  EXPECT_EQ(settings.capabilitySwitch2, 1);
  EXPECT_EQ(settings.networkSwitchA, 1);
  EXPECT_EQ(settings.networkSwitchB, 0);
  EXPECT_EQ(settings.generalSwitch, 1);
  EXPECT_EQ(settings.generalNumber, -42);
  EXPECT_STREQ(settings.generalTextA.text(), "two words");
  EXPECT_TRUE(settings.generalTextB.isSet());
  EXPECT_STREQ(settings.generalTextB.text(), "");
  EXPECT_EQ(settings.packageInstallDisabled, 1);
  EXPECT_EQ(settings.levelNumber, 0);
  EXPECT_EQ(settings.networkMode, 3);
  EXPECT_EQ(settings.capabilitySwitch3, 0);
  EXPECT_EQ(settings.sandboxPolicy, 3);
  EXPECT_EQ(settings.userTrustedListEnabled, 0);
  EXPECT_EQ(settings.alwaysConvertSpeech, 1);
  EXPECT_EQ(settings.strictSwitch, 0);
  EXPECT_FALSE(platformOptionFlag());
  EXPECT_EQ(settings.triStateSwitch, 2);
  EXPECT_EQ(settings.networkTimeoutMs, 30000);
  EXPECT_EQ(settings.timingStatistics, 1);
  EXPECT_STREQ(settings.settingsAddress.text(), "https://deskplayer.invalid/settings/");
  EXPECT_STREQ(settings.builtInUrlPrefix.text(), "https://deskplayer.invalid/builtin/");
  EXPECT_STREQ(settings.generalTextC.text(), "last line without a break");
  EXPECT_STREQ(context.settingsDirectory().text(), settingsFolder().c_str());
  context.shutdownRuntime();
}

TEST(HostSettingsTest, ValuesOfEachKind) {
  struct Case {
    const char* line;
    int32_t HostSettings::*number;  // null: check text instead
    int32_t expected;
  };
  const Case cases[] = {
      {"LevelNumber=3", &HostSettings::levelNumber, 3},
      {"LevelNumber=5", &HostSettings::levelNumber, 5},
      {"LevelNumber=-1", &HostSettings::levelNumber, 0},
      {"NetworkMode=0", &HostSettings::networkMode, 2},
      {"NetworkMode=7", &HostSettings::networkMode, 0},
      {"DomainPermission=Deny", &HostSettings::sandboxPolicy, 2},
      {"DomainPermission=denied", &HostSettings::sandboxPolicy, 0},
      {"NetworkTimeout=0", &HostSettings::networkTimeoutMs, 0},
      // Past the 32-bit range the number and the milliseconds stay at the bound.
      {"NetworkTimeout=99999999999", &HostSettings::networkTimeoutMs, INT32_MAX},
      {"NetworkTimeout=-3000000", &HostSettings::networkTimeoutMs, INT32_MIN},
      {"GeneralNumber=12abc", &HostSettings::generalNumber, 12},
      {"GeneralNumber=abc", &HostSettings::generalNumber, 0},
  };
  for (const Case& c : cases) {
    HostSettings settings;
    ASSERT_TRUE(settings.setDefaults());
    settings.parse(c.line, static_cast<int32_t>(std::strlen(c.line)));
    EXPECT_EQ(settings.*c.number, c.expected) << c.line;
  }

  struct BooleanCase {
    const char* value;
    uint8_t expected;
  };
  const BooleanCase booleans[] = {{"1", 1},   {"10", 1}, {"true", 1}, {"yes", 1}, {"0", 0},
                                  {"TRUE", 0}, {"Yes", 0}, {"no", 0},  {"", 0}};
  for (const BooleanCase& c : booleans) {
    HostSettings settings;
    ASSERT_TRUE(settings.setDefaults());
    std::string line = std::string("AlwaysConvertSpeech = ") + c.value;
    settings.parse(line.c_str(), static_cast<int32_t>(line.size()));
    EXPECT_EQ(settings.alwaysConvertSpeech, c.expected) << c.value;
  }

  HostSettings settings;
  ASSERT_TRUE(settings.setDefaults());
  const char text[] = "ServiceHost = media-1.example.org\nStrictSwitch=1\nTriStateSwitch=1\0GeneralNumber=5";
  settings.parse(text, sizeof text - 1);
  EXPECT_STREQ(settings.settingsAddress.text(), "https://media-1.example.org/settings/");
  EXPECT_STREQ(settings.builtInUrlPrefix.text(), "https://media-1.example.org/builtin/");
  EXPECT_EQ(settings.strictSwitch, 1);
  EXPECT_EQ(settings.triStateSwitch, 1);
  EXPECT_EQ(settings.generalNumber, -1) << "a zero byte ends the text";
}

TEST(HostSettingsTest, EveryKeyCanBeReached) {
  // Keys are tried in order as prefixes of the line, so none may be the
  // prefix of a later one.
  for (int32_t i = 0; i < HostSettings::kSettingCount; ++i) {
    for (int32_t j = i + 1; j < HostSettings::kSettingCount; ++j) {
      EXPECT_NE(strncasecmp(kHostSettingKeys[j], kHostSettingKeys[i], std::strlen(kHostSettingKeys[i])), 0)
          << kHostSettingKeys[i] << " hides " << kHostSettingKeys[j];
    }
  }
}

TEST(HostSettingsTest, BracketedEntriesFallBackToTheDefaultSection) {
  HostSettings settings;
  ASSERT_TRUE(settings.setDefaults());
  auto find = [&](const char* name) {
    char* found = settings.findBracketedEntry(name);
    std::string text = found != nullptr ? found : "<null>";
    freeMemory(found);
    return text;
  };
  EXPECT_EQ(find("alpha"), "<null>") << "an empty list";
  const char text[] =
      "SectionEntry = [alpha]a=1\n"
      "SectionEntry = b=2\n"  // no section named: under the default header
      "SectionEntry = [Beta]c=3[gamma]d\n";
  settings.parse(text, sizeof text - 1);
  EXPECT_STREQ(settings.sectionList.text(), "[alpha]a=1[default]b=2[Beta]c=3[gamma]d");
  EXPECT_EQ(find("ALPHA"), "a=1");
  EXPECT_EQ(find("beta"), "c=3");
  EXPECT_EQ(find("gamma"), "d");
  EXPECT_EQ(find("missing"), "b=2");
  EXPECT_EQ(find("alp"), "b=2") << "the whole name must be in the brackets";
}

TEST_F(HostContextTest, SettingsFileIsLookedForInTheSubFolderFirst) {
  HostContext context;
  // No file at all: the defaults stay.
  ASSERT_TRUE(context.initRuntime());
  EXPECT_EQ(context.settings().generalNumber, -1);
  EXPECT_EQ(context.settings().userTrustedListEnabled, 1);
  EXPECT_STREQ(context.settingsDirectory().text(), settingsFolder().c_str());
  EXPECT_FALSE(context.loadSettingsFile(""));
  context.shutdownRuntime();

  writeFile("system/host.cfg", "GeneralNumber = 2\n");
  ASSERT_TRUE(context.initRuntime());
  EXPECT_EQ(context.settings().generalNumber, 2);
  EXPECT_STREQ(context.settingsDirectory().text(), settingsFolder().c_str());
  context.shutdownRuntime();

  writeFile("system/deskplayer/host.cfg", "GeneralNumber = 1\n");
  ASSERT_TRUE(context.initRuntime());
  EXPECT_EQ(context.settings().generalNumber, 1);
  context.shutdownRuntime();
}

std::string utf16(const std::string& ascii, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

TEST_F(HostContextTest, TrustedLocationsMatchDirectoriesAndTheirContents) {
  writeFile("system/deskplayer/trusted/plain",
            "# movies of the studio\n"
            "  /data/Movies  \n"
            "\n"
            "/data/shared/ # a trailing separator and a comment\n"
            "file://localhost/srv/a%20b\r\n"
            "/caf\xE9\n");  // code-page text
  writeFile("system/deskplayer/trusted/wide-little", utf16("/wide/little\n", false));
  writeFile("system/deskplayer/trusted/wide-big", utf16("/wide/big", true));
  writeFile("system/deskplayer/trusted/marked", "\xEF\xBB\xBF/na\xC3\xAFve\n");
  writeFile("system/deskplayer/trusted/folder/ignored", "/ignored\n");  // below a directory: not read
  writeFile("user/deskplayer/security/trusted/mine", "/home/me/movies\n");
  HostContext context;
  ASSERT_TRUE(context.initRuntime());
  struct Case {
    const char* path;
    int32_t level;
  };
  const Case cases[] = {
      {"/data/Movies", 3},
      {"/DATA/movies", 3},            // the same path in other letter case
      {"/data/Movies/a/b.pmv", 3},    // inside the directory
      {"/data/movies/b.pmv", 0},      // inside, but the prefix compares with case
      {"/data/MoviesOld/b.pmv", 0},   // a longer name that starts with the entry
      {"/data", 0},
      {"/data/shared/x", 3},
      {"file:///data/shared/y", 3},   // queried paths are normalised too
      {"/srv/a b/c", 3},
      {"/caf\xC3\xA9/x", 3},
      {"/wide/little/x", 3},
      {"/wide/big", 3},
      {"/na\xC3\xAFve", 3},
      {"/ignored", 0},
      {"/home/me/movies/x", 3},       // the user's list
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(context.trustedLocationLevel(c.path, nullptr), c.level) << c.path;
  EXPECT_EQ(context.hostTrustedLocations().count(), 7);
  EXPECT_EQ(context.userTrustedLocations().count(), 1);
  context.shutdownRuntime();

  // With the user's list switched off, only the host's entries count.
  writeFile("system/deskplayer/host.cfg", "UserTrustedLocations = 0\n");
  ASSERT_TRUE(context.initRuntime());
  EXPECT_EQ(context.trustedLocationLevel("/home/me/movies/x", nullptr), 0);
  EXPECT_EQ(context.trustedLocationLevel("/data/Movies", nullptr), 3);
  context.shutdownRuntime();
}

TEST(TrustedLocationsTest, LocationsAreNormalisedAsLocalPaths) {
  struct Case {
    const char* text;
    const char* path;  // null: not a path
  };
  const Case cases[] = {
      {"/a/b", "/a/b"},       {"/a/b/", "/a/b"},     {"\\a\\b", "/a/b"},
      {"file:///a/b", "/a/b"}, {"FILE://host/a", "/a"}, {"/a%2Fb%zz%4", "/a/b%zz%4"},
      {"/", ""},              {"", nullptr},         {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    ByteString out;
    bool normalised = normaliseLocationPath(c.text, out);
    EXPECT_EQ(normalised, c.path != nullptr) << (c.text ? c.text : "(null)");
    if (normalised) {
      EXPECT_STREQ(out.text(), c.path);
    }
  }
}

TEST(TrustedLocationsTest, GlobalConfigFlagNeedsKeyEqualsAndTrueWord) {
  struct Case {
    const char* text;
    uint8_t flag;
  };
  const Case cases[] = {
      {"AllowPrompts=true", 1},
      {"allowprompts  =  TRUE\n", 1},
      {"# settings\r\nother=1\r\nAllowPrompts=Trueish", 1},
      {"  AllowPrompts=true", 0},  // not at the line's start
      {"#AllowPrompts=true", 0},
      {"AllowPrompts true", 0},
      {"AllowPrompts=false", 0},
      {"AllowPromptsX=true", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseGlobalConfigFlag(c.text, static_cast<int32_t>(std::strlen(c.text))), c.flag) << c.text;
  }
}

TEST_F(HostContextTest, GlobalConfigFlagIsReadWithTheLists) {
  HostContext context;
  ASSERT_TRUE(context.initRuntime());
  EXPECT_EQ(context.globalConfigFlag(nullptr), 0);
  context.shutdownRuntime();
  writeFile("system/deskplayer/global.cfg", "# global\nAllowPrompts = true\n");
  ASSERT_TRUE(context.initRuntime());
  EXPECT_EQ(context.globalConfigFlag(nullptr), 1);
  context.shutdownRuntime();
}

}  // namespace
