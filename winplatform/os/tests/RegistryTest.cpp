// Tests of the file-backed registry store: values surviving a reread, the
// query limits, damaged files, the keep rules of registrySetString and
// writers that overlap.
#include "winplatform/os/Registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/RegistryScope.h"
#include "winplatform/os/PlatformTexts.h"

namespace {

class RegistryTest : public testing::Test {
 protected:
  std::string storeFile(const char* name) const {
    return m_scope.folder() + "/" + kRegistryFolderName + "/" + name;
  }
  std::string readStoreFile(const char* name) const {
    // A file that is not there reads as an empty text, the same as an empty file.
    std::ifstream in(storeFile(name), std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void writeStoreFile(const char* name, const std::string& bytes) const {
    // An ofstream creates a file but no folders, and a test may write here before the registry has
    // made its own. The stream closes on return, so the bytes are in the file before the next
    // query.
    std::filesystem::create_directories(m_scope.folder() + "/" + kRegistryFolderName);
    std::ofstream out(storeFile(name), std::ios::binary);
    out << bytes;
  }
  // The default or named text value of a key; "<missing>" when absent.
  static std::string text(RegistryRoot root, const char* subKey, const char* valueName = nullptr) {
    RegistryKey* key = registryOpenKey(root, subKey);
    if (key == nullptr) return "<no key>";
    std::string value;
    // Any result but kFound, so also a wrong type or a text too large for 4096 bytes with its
    // terminator, comes back as "<missing>". A key that cannot be opened gives "<no key>", which
    // lets a test tell the two apart.
    const RegistryQueryResult result = registryQueryTextValue(key, valueName, 4096, &value);
    registryCloseKey(key);
    return result == RegistryQueryResult::kFound ? value : "<missing>";
  }

  RegistryScope m_scope;
};

TEST_F(RegistryTest, ValuesRoundTripThroughTheFileWithEveryByteTheyHold) {
  // A hex escape takes in every hex digit that follows, so the blanks after \x07, \x7f and \xa9
  // are needed: "\x7fcaf" would be read as one number. A zero byte is left out because values are
  // passed as zero-terminated texts.
  const std::string awkward = "quote \" back \\ tab \t line\nreturn\r bell \x07 del \x7f caf\xc3\xa9 end";
  RegistryKey* key = registryCreateKey(RegistryRoot::kCurrentUser, "Software\\Tests\\Round");
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(registrySetTextValue(key, "Awkward", awkward.c_str()));
  // The default value is written here under a null name and read below under an empty one; both
  // mean the same value.
  EXPECT_TRUE(registrySetTextValue(key, nullptr, "the default"));
  // The name holds quotes and an equals sign, which the lines of the file use themselves, so it
  // only comes back if names are escaped as values are.
  EXPECT_TRUE(registrySetTextValue(key, "Name = with \"quotes\"", "odd name"));
  // The largest number of 32 bits; a reader going through a signed 32-bit type would lose it.
  EXPECT_TRUE(registrySetNumberValue(key, "Number", 0xFFFFFFFFu));
  registryCloseKey(key);

  // Names of keys and values compare without case; doubled and trailing
  // separators name the same key.
  EXPECT_EQ(text(RegistryRoot::kCurrentUser, "software\\TESTS\\round", "awkward"), awkward);
  EXPECT_EQ(text(RegistryRoot::kCurrentUser, "Software\\\\Tests\\Round\\", ""), "the default");
  EXPECT_EQ(text(RegistryRoot::kCurrentUser, "Software\\Tests\\Round", "name = with \"QUOTES\""), "odd name");
  RegistryKey* again = registryOpenKey(RegistryRoot::kCurrentUser, "Software\\Tests\\Round");
  ASSERT_NE(again, nullptr);
  uint32_t number = 0;
  EXPECT_EQ(registryQueryNumberValue(again, "NUMBER", &number), RegistryQueryResult::kFound);
  EXPECT_EQ(number, 0xFFFFFFFFu);
  registryCloseKey(again);

  // Each root is a file of its own; the others stay empty.
  EXPECT_NE(readStoreFile(kRegistryCurrentUserFile).find("Awkward"), std::string::npos);
  EXPECT_EQ(text(RegistryRoot::kClassesRoot, "Software\\Tests\\Round", "Awkward"), "<no key>");
  EXPECT_EQ(text(RegistryRoot::kLocalMachine, "Software\\Tests\\Round", "Awkward"), "<no key>");
}

TEST_F(RegistryTest, KeysExistOnceCreatedAndParentsWithThem) {
  // Opening a key does not create it, so the path is still free for the call below.
  EXPECT_EQ(registryOpenKey(RegistryRoot::kClassesRoot, "A\\B"), nullptr);
  RegistryKey* created = registryCreateKey(RegistryRoot::kClassesRoot, "A\\B\\C");
  ASSERT_NE(created, nullptr);
  registryCloseKey(created);
  // Creating the lowest key made "A" and "A\B" as well, and the second path also differs in case.
  for (const char* path : {"A\\B\\C", "a\\b", "A"}) {
    RegistryKey* key = registryOpenKey(RegistryRoot::kClassesRoot, path);
    EXPECT_NE(key, nullptr) << path;
    registryCloseKey(key);
  }
  // A key whose name only starts like another's is not its parent.
  EXPECT_EQ(registryOpenKey(RegistryRoot::kClassesRoot, "A\\B\\Cx"), nullptr);
  // "A\Bc" begins with the letters of "A\B", which exists, so names have to be compared whole, up
  // to a separator.
  EXPECT_EQ(registryOpenKey(RegistryRoot::kClassesRoot, "A\\Bc"), nullptr);
}

TEST_F(RegistryTest, QueriesReportMissingWrongTypeAndTooLarge) {
  RegistryKey* key = registryCreateKey(RegistryRoot::kLocalMachine, "Limits");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(registrySetTextValue(key, "Four", "four"));
  ASSERT_TRUE(registrySetNumberValue(key, "Count", 500));
  std::string value;
  uint32_t number = 0;
  struct Case {
    const char* name;
    size_t maxBytes;
    RegistryQueryResult result;
  };
  // Four bytes and the terminator need five.
  const Case cases[] = {
      {"Four", 5, RegistryQueryResult::kFound},
      {"Four", 4, RegistryQueryResult::kTooLarge},
      {"Count", 100, RegistryQueryResult::kWrongType},
      {"Absent", 100, RegistryQueryResult::kMissing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registryQueryTextValue(key, c.name, c.maxBytes, &value), c.result) << c.name << " " << c.maxBytes;
  }
  EXPECT_EQ(registryQueryNumberValue(key, "Four", &number), RegistryQueryResult::kWrongType);
  // The name matches without case, so the value goes at once and the second delete finds nothing
  // and reports false.
  EXPECT_TRUE(registryDeleteValue(key, "four"));
  EXPECT_FALSE(registryDeleteValue(key, "Four"));
  EXPECT_EQ(registryQueryTextValue(key, "Four", 100, &value), RegistryQueryResult::kMissing);
  // Deleting one value leaves the others of the key alone.
  EXPECT_EQ(registryQueryNumberValue(key, "Count", &number), RegistryQueryResult::kFound);
  EXPECT_EQ(number, 500u);
  registryCloseKey(key);
}

TEST_F(RegistryTest, ADamagedFileLosesOnlyItsDamagedLines) {
  // Each line is read or dropped by itself. "Orphan" has no key to belong to, and 4294967296 is
  // one more than 32 bits can hold. The damaged key line does not change the current key, so
  // "Second" still lands under "Good", and the carriage return before its newline is ignored.
  std::string damaged =
      "text \"Orphan\" = \"before any key\"\n"
      "key \"Good\"\n"
      "text \"First\" = \"kept\"\n"
      "text \"Unclosed\" = \"no end\n"
      "text \"BadEscape\" = \"\\q\"\n"
      "text \"NulEscape\" = \"\\x00\"\n"
      "number \"TooBig\" = 4294967296\n"
      "number \"NotNumber\" = 12abc\n"
      "garbage line without form\n"
      "key \"Unclosed key\n"
      "text \"Second\" = \"also kept\"\r\n";
  const char nulLine[] = "text \"Nul\" = \"a\0b\"\n";
  // The length is given because a string made from the bare pointer would end at the zero after
  // "a". The minus one leaves out the literal's own terminator but keeps the zero inside the line.
  damaged += std::string(nulLine, sizeof nulLine - 1);
  damaged += "\xff\xfe\x01\x02 binary\n";
  damaged += "number \"Count\" = 7\n";
  damaged += "text \"Last\" = \"no newline at the end\"";
  writeStoreFile(kRegistryCurrentUserFile, damaged);

  EXPECT_EQ(text(RegistryRoot::kCurrentUser, "Good", "First"), "kept");
  EXPECT_EQ(text(RegistryRoot::kCurrentUser, "Good", "Second"), "also kept");
  EXPECT_EQ(text(RegistryRoot::kCurrentUser, "Good", "Last"), "no newline at the end");
  // The two lines with a zero, one escaped and one raw, lose their value whole; it is not cut to
  // the part before the zero.
  for (const char* lost : {"Orphan", "Unclosed", "BadEscape", "NulEscape", "Nul"}) {
    EXPECT_EQ(text(RegistryRoot::kCurrentUser, "Good", lost), "<missing>") << lost;
  }
  RegistryKey* key = registryOpenKey(RegistryRoot::kCurrentUser, "Good");
  ASSERT_NE(key, nullptr);
  uint32_t number = 0;
  // A number out of range is dropped with its line, not wrapped to 0 or cut to the largest value.
  EXPECT_EQ(registryQueryNumberValue(key, "TooBig", &number), RegistryQueryResult::kMissing);
  EXPECT_EQ(registryQueryNumberValue(key, "Count", &number), RegistryQueryResult::kFound);
  EXPECT_EQ(number, 7u);
  // A write keeps what was read and drops the damage.
  EXPECT_TRUE(registrySetTextValue(key, "Third", "new"));
  registryCloseKey(key);
  // A file that was lost would pass this check too, so the two reads after it are needed to show
  // that the good values were written back.
  EXPECT_EQ(readStoreFile(kRegistryCurrentUserFile).find("garbage"), std::string::npos);
  EXPECT_EQ(text(RegistryRoot::kCurrentUser, "Good", "First"), "kept");
  EXPECT_EQ(text(RegistryRoot::kCurrentUser, "Good", "Third"), "new");
}

TEST_F(RegistryTest, SetStringKeepsOnlyANonEmptyDefaultWhenAskedTo) {
  struct Case {
    const char* label;
    const char* before;  // the default value before, or null for no key
    RegistryKeep keep;
    const char* after;
  };
  const Case cases[] = {
      {"missing key, keep", nullptr, RegistryKeep::kKeepExisting, "new"},
      {"empty default, keep", "", RegistryKeep::kKeepExisting, "new"},
      {"text default, keep", "old", RegistryKeep::kKeepExisting, "old"},
      {"text default, overwrite", "old", RegistryKeep::kOverwrite, "new"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Each row has a key of its own, "Keep\0" to "Keep\3", so none sees the value an earlier one
    // left.
    const std::string subKey = "Keep\\" + std::to_string(index++);
    // A null leaves the key uncreated, while an empty text creates it with an empty default. With
    // kKeepExisting both end up as "new".
    if (c.before != nullptr) {
      ASSERT_TRUE(registrySetString(RegistryRoot::kClassesRoot, subKey.c_str(), c.before, RegistryKeep::kOverwrite,
                                    nullptr));
    }
    // Success is expected in the row that keeps "old" too: leaving a value in place is not a
    // failure.
    EXPECT_TRUE(registrySetString(RegistryRoot::kClassesRoot, subKey.c_str(), "new", c.keep, nullptr)) << c.label;
    EXPECT_EQ(text(RegistryRoot::kClassesRoot, subKey.c_str()), c.after) << c.label;
  }
  // A named value is always written, whatever keep says.
  ASSERT_TRUE(registrySetString(RegistryRoot::kClassesRoot, "Named", "old", RegistryKeep::kOverwrite, "Value"));
  EXPECT_TRUE(registrySetString(RegistryRoot::kClassesRoot, "Named", "new", RegistryKeep::kKeepExisting, "Value"));
  EXPECT_EQ(text(RegistryRoot::kClassesRoot, "Named", "Value"), "new");
  // Writing a named value creates the key but gives it no default, hence "<missing>" and not "<no
  // key>".
  EXPECT_EQ(text(RegistryRoot::kClassesRoot, "Named"), "<missing>");
}

TEST_F(RegistryTest, WritersOfOneProcessNeverLoseEachOthersValues) {
  constexpr int kWrites = 25;
  // Both threads write to one key, and so to one file, under names that do not meet: a0 to a24 and
  // b0 to b24. If reading the file and writing it back were not one step, a thread could write
  // back a copy made before the other's last value and lose it.
  auto writer = [](const char* prefix) {
    for (int i = 0; i < kWrites; ++i) {
      const std::string name = prefix + std::to_string(i);
      EXPECT_TRUE(registrySetString(RegistryRoot::kCurrentUser, "Shared", name.c_str(), RegistryKeep::kOverwrite,
                                    name.c_str()));
    }
  };
  std::thread first(writer, "a");
  std::thread second(writer, "b");
  first.join();
  second.join();
  // All 50 values are read after both threads have ended. Each text equals its name, so a value
  // stored under the wrong name shows as well.
  for (const char* prefix : {"a", "b"}) {
    for (int i = 0; i < kWrites; ++i) {
      const std::string name = prefix + std::to_string(i);
      EXPECT_EQ(text(RegistryRoot::kCurrentUser, "Shared", name.c_str()), name);
    }
  }
}

TEST(RegistryWithoutFolderTest, EveryOperationFailsQuietlyWithoutASettingsFolder) {
  RegistryScope scope;  // restores both variables afterwards
  const char* home = std::getenv("HOME");
  // The text is copied because the pointer from getenv need not stay valid once the variable is
  // unset.
  const std::string savedHome = home != nullptr ? home : "";
  // Both variables have to go, since the settings folder can be found from either one.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  // With no folder to work in, the calls answer by null or false as for any other failure, and a
  // caller needs no special case.
  EXPECT_EQ(registryCreateKey(RegistryRoot::kCurrentUser, "Any"), nullptr);
  EXPECT_EQ(registryOpenKey(RegistryRoot::kCurrentUser, "Any"), nullptr);
  EXPECT_FALSE(registrySetString(RegistryRoot::kCurrentUser, "Any", "text", RegistryKeep::kOverwrite, "Name"));
  if (home != nullptr) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
