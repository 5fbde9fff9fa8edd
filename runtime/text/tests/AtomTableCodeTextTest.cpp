// The atom table's cache of texts in script code: it gives what interning the
// bytes gives, whatever changed at the cached address, and holds its atoms.
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "tests/support/StringFixture.h"

namespace {

class AtomTableCodeTextTest : public StringFixture {
 protected:
  // The text at the one code address the tests reuse, as script code has it
  // (zero-terminated); the count includes the terminator.
  int32_t place(const char* text) {
    const size_t length = std::strlen(text);
    EXPECT_LT(length, sizeof code);
    std::memset(code, 0, sizeof code);
    std::memcpy(code, text, length);
    return static_cast<int32_t>(length + 1);
  }
  ScriptValue codeText(const char* text, int movieVersion) {
    return atoms->internCodeText(code, place(text), movieVersion);
  }
  char code[64] = {};
};

TEST_F(AtomTableCodeTextTest, EveryLookupGivesWhatInterningTheBytesGives) {
  // One address throughout: each row changes the text or a version that the
  // previous row cached under.
  struct Case {
    const char* text;
    int movieVersion;
    int runningVersion;
  };
  const Case cases[] = {
      {"fib", 6, 6},
      {"fib", 6, 6},                             // a hit
      {"fob", 6, 6},                             // new bytes at the same address
      {"fo", 6, 6},                              // a shorter text there
      {"Fo", 6, 6},                              // the case rule of version 6 folds it
      {"Fo", 6, 7},                              // and that of 7 does not
      {"\xC3\xA9t\xC3\xA9", 6, 6},               // UTF-8 from version 6
      {"\xC3\xA9t\xC3\xA9", 5, 5},               // double-byte text below 6
      {"aNameLongerThanTheCacheHolds", 7, 7},    // past the cached length
      {"aNameLongerThanTheCacheHolds", 7, 7},
      {"", 6, 6},
  };
  // "fo" exists in lower case, so the folding rows have a twin to find.
  ScriptString* lower = AtomTable::atomString(atoms->internBytes("fo", 6));
  RootedSlots rooted;
  rooted.slots[0] = lower;
  for (const Case& c : cases) {
    runningVersion = c.runningVersion;
    const ScriptValue cached = codeText(c.text, c.movieVersion);
    EXPECT_EQ(cached, atoms->internBytes(c.text, c.movieVersion))
        << c.text << " at version " << c.movieVersion << ", running " << c.runningVersion;
  }
}

TEST_F(AtomTableCodeTextTest, ACachedAtomOutlivesCollectionsAndStaysTheTablesAtom) {
  const ScriptValue first = codeText("onlyInCode", 7);
  collector->collect();
  collector->collect();
  EXPECT_EQ(codeText("onlyInCode", 7), first);
  EXPECT_EQ(atoms->internBytes("onlyInCode", 7), first) << "the table still has it: no twin was made";
  EXPECT_EQ(text(ScriptStringRef(*AtomTable::atomString(first))), u"onlyInCode");
}

}  // namespace
