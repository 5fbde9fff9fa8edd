// The atom table: interning, case-folded name equality, the pre-version-6
// form, the integer cache, numeric atoms, rebuilding and the weak sweep.
#include "runtime/text/AtomTable.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory/Collector.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"
#include "tests/support/StringFixture.h"

namespace {


// Checks that equal texts give one atom, whichever way they arrive: as 16-bit units, bytes,
// strings, indexes or numbers. The running version, shared with the fixture, decides the form of a
// new atom, so tests set it before they intern. Other tests pin down the arithmetic of the hash
// and of the rebuild rule, then fill the table to those limits and count live atoms and deleted
// marks. The sweep tests run the collector and expect that only atoms reachable from rooted slots
// remain.
class AtomTableTest : public StringFixture {
 protected:
  ScriptString* atomOf(const char16_t* units) { return AtomTable::atomString(atoms->internUnits(units)); }
  // A distinct lower-case name per number, so no twin is ever made for it.
  static std::u16string nameFor(int i, const char16_t* prefix = u"n") {
    std::u16string name(prefix);
    do {
      // Writes the number in base 26 with the lowest digit first: 0 gives "na", 25 gives "nz" and
      // 26 gives "nab". The last of several digits is never 'a', so no two numbers share a name.
      name += static_cast<char16_t>(u'a' + i % 26);
      i /= 26;
    } while (i > 0);
    return name;
  }
};

TEST_F(AtomTableTest, InterningTheSameTextGivesTheSameAtom) {
  ScriptValue first = atoms->internUnits(u"onEnterFrame");
  EXPECT_EQ(first.tag(), ValueTag::kAtom);
  EXPECT_EQ(atoms->internUnits(u"onEnterFrame"), first);
  EXPECT_EQ(atoms->internBytes("onEnterFrame", 6), first);
  EXPECT_EQ(atoms->internBytes("onEnterFrame", 5), first) << "ASCII reads alike in both forms";
  // The text is joined from two pieces, so the match must come from its content and not from the
  // identity of the string object.
  EXPECT_EQ(atoms->internString(*make(u"onEnter").append(*atoms, make(u"Frame"))), first);
  EXPECT_NE(atoms->internUnits(u"onenterframe"), first);
  EXPECT_EQ(atoms->count(), 2) << "the atom and its lower-case twin, which the last lookup found";
}

TEST_F(AtomTableTest, InterningANewStringMakesThatObjectTheAtom) {
  ScriptStringRef fresh = make(u"freshName");
  ScriptValue atom = atoms->internString(*fresh);
  // The table adopts the string it is given instead of copying it, so the caller's object and the
  // atom are one from here on.
  EXPECT_EQ(AtomTable::atomString(atom), fresh.get());
  EXPECT_EQ(atoms->internUnits(u"freshName"), atom);
}

TEST_F(AtomTableTest, TheEmptyTextIsTheSharedEmptyAtomAndNeverStored) {
  ScriptValue empty = atoms->emptyAtom();
  EXPECT_EQ(AtomTable::atomString(empty), &atoms->emptyString());
  EXPECT_EQ(atoms->internUnits(u""), empty);
  // A null pointer is accepted and reads as the empty text. Since the empty atom is kept apart
  // from the entries, the count below stays 0 after all of these calls.
  EXPECT_EQ(atoms->internUnits(nullptr), empty);
  EXPECT_EQ(atoms->internBytes("", 6), empty);
  EXPECT_EQ(atoms->internString(atoms->emptyString()), empty);
  EXPECT_EQ(atoms->count(), 0);
}

TEST_F(AtomTableTest, NamesFoldCaseBelowVersion7AndCompareExactlyFrom7) {
  struct Case {
    int movieVersion;
    bool equalAcrossCase;
  } cases[] = {{5, true}, {6, true}, {7, false}, {8, false}};
  ScriptValue mixed = atoms->internUnits(u"MyClip");
  ScriptValue lower = atoms->internUnits(u"myclip");
  ScriptValue upper = atoms->internUnits(u"MYCLIP");
  ScriptValue other = atoms->internUnits(u"MyClop");
  for (const Case& c : cases) {
    NameComparison comparison = nameComparisonForVersion(c.movieVersion);
    EXPECT_EQ(atomsEqual(mixed, lower, comparison), c.equalAcrossCase) << c.movieVersion;
    EXPECT_EQ(atomsEqual(upper, mixed, comparison), c.equalAcrossCase) << c.movieVersion;
    // An atom equals itself under both comparisons, while "MyClop" differs by a letter and not by
    // case, so folding must not join it to "MyClip".
    EXPECT_TRUE(atomsEqual(mixed, mixed, comparison));
    EXPECT_FALSE(atomsEqual(mixed, other, comparison));
  }
}

TEST_F(AtomTableTest, FoldedKeysAreTheStringItselfOrItsInternedLowerCaseTwin) {
  ScriptString* lower = atomOf(u"width");
  EXPECT_EQ(lower->foldedKey(), lower) << "lower-case ASCII is its own key";
  ScriptString* mixed = atomOf(u"Width");
  EXPECT_EQ(mixed->foldedKey(), lower) << "the twin is the interned lower-case atom";
  int32_t count = atoms->count();
  ScriptString* accented = atomOf(u"\u00c9T\u00c9");
  ScriptString* twin = accented->foldedKey();
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(std::u16string(twin->chars()), u"\u00e9t\u00e9");
  EXPECT_EQ(twin->foldedKey(), twin);
  // One new atom is the accented name itself, the other its lower-case twin. Code that counts
  // atoms has to allow for two entries when a name has capitals.
  EXPECT_EQ(atoms->count(), count + 2) << "the twin is interned";
  EXPECT_EQ(atomOf(u"\u00e9t\u00e9"), twin);
  ScriptString* accentedLower = atomOf(u"caf\u00e9");
  EXPECT_EQ(accentedLower->foldedKey(), accentedLower) << "a lower-case text above ASCII finds itself";
}

TEST_F(AtomTableTest, TheFormIsPartOfANamesIdentityAboveAscii) {
  struct Case {
    const char16_t* name;
    bool sameAtom;
  } cases[] = {{u"plain", true}, {u"caf\u00e9", false}, {u"\u4e2d", false}};
  for (const Case& c : cases) {
    // The older form is interned first, so even the ASCII name, which both versions share, is
    // created under version 5 and reports that form. Above ASCII the change to version 6 makes a
    // second atom beside the first.
    runningVersion = 5;
    ScriptValue legacy = atoms->internUnits(c.name);
    EXPECT_TRUE(AtomTable::atomString(legacy)->isPreVersion6());
    runningVersion = 6;
    ScriptValue modern = atoms->internUnits(c.name);
    EXPECT_EQ(legacy == modern, c.sameAtom);
    runningVersion = 5;
    EXPECT_EQ(atoms->internUnits(c.name), legacy) << "each form finds its own atom again";
    runningVersion = 6;
    EXPECT_EQ(atoms->internUnits(c.name), modern);
  }
  // Byte texts decode by the movie version given; a new atom takes its form
  // from the running version.
  runningVersion = 5;
  ScriptValue legacy = atoms->internBytes("na\xEFve", 5);
  EXPECT_TRUE(AtomTable::atomString(legacy)->isPreVersion6());
  runningVersion = 6;
  // The same letter takes one byte in the version 5 text and two in the UTF-8 one. The bytes are
  // decoded by the argument and the form follows the running version, so the two have to be
  // changed together.
  ScriptValue modern = atoms->internBytes("na\xC3\xAFve", 6);
  EXPECT_NE(legacy, modern);
  EXPECT_EQ(std::u16string(AtomTable::atomString(modern)->chars()), u"na\u00efve");
}

TEST_F(AtomTableTest, OnlyWholeDecimalTextsCarryACachedInteger) {
  // The whole text must be a number: a trailing letter, a fraction or a lone minus sign leaves the
  // atom without an integer. Leading zeros are accepted, so "007" carries 7.
  struct Case {
    const char16_t* text;
    bool cached;
    int32_t value;
  } cases[] = {
      {u"7", true, 7}, {u"007", true, 7}, {u"-45", true, -45}, {u"2147483647", true, 2147483647},
      {u"12a", false, 0}, {u"abc", false, 0}, {u"1.5", false, 0}, {u"-", false, 0},
  };
  for (const Case& c : cases) {
    ScriptString* atom = atomOf(c.text);
    EXPECT_EQ(atom->hasCachedInteger(), c.cached) << std::string(c.text, c.text + 3);
    if (c.cached) {
      EXPECT_EQ(atom->cachedInteger(), c.value);
    }
  }
  // The cached integer is extra data on the atom and takes no part in its identity.
  EXPECT_NE(atomOf(u"007"), atomOf(u"7")) << "different texts are different atoms";
}

TEST_F(AtomTableTest, InternIndexCachesIndexesAndGrowsTheCacheByAQuarter) {
  // Growth by a quarter takes 100 entries to 125, which covers index 110. Index 125 would need 126
  // entries, so it is not cached and the capacity stays at 100; the same holds for 1000, and a
  // negative index is never cached.
  struct Case {
    int32_t index;
    bool cached;
    int32_t cacheCapacityAfter;
  } cases[] = {{-1, false, 100}, {0, true, 100}, {99, true, 100}, {110, true, 125}, {125, false, 100},
               {1000, false, 100}};
  for (const Case& c : cases) {
    // Growth outlasts a call: after the row for 110 the cache would hold 125 entries, and index
    // 125 would no longer be refused.
    delete atoms;  // every case starts from a cache of 100 entries
    atoms = AtomTable::create(*collector, &StringFixture::readVersion, &runningVersion);
    ASSERT_NE(atoms, nullptr);
    ScriptValue atom = atoms->internIndex(c.index);
    std::u16string expected;
    for (char ch : std::to_string(c.index)) expected += static_cast<char16_t>(ch);
    EXPECT_EQ(std::u16string(AtomTable::atomString(atom)->chars()), expected);
    EXPECT_EQ(atoms->cachedIntegerAtom(c.index) != nullptr, c.cached) << c.index;
    EXPECT_EQ(atoms->integerCacheCapacity(), c.cacheCapacityAfter) << c.index;
    EXPECT_EQ(atoms->internIndex(c.index), atom);
    // An index outside the cache still gets its ordinary atom from the table; the cache only
    // shortens the way to it.
    EXPECT_EQ(atoms->internUnits(expected.c_str()), atom) << "the cache and the table agree";
  }
}

TEST_F(AtomTableTest, InternIndexFillsAnArrayInOrderUpToTheLargestCachedInteger) {
  // Counting upwards, each index is at most one past the cache, so growth by a quarter is always
  // enough, whereas a jump straight to 1999 from 100 entries would not be cached.
  for (int32_t i = 0; i < 2000; ++i) ASSERT_EQ(atoms->internIndex(i).tag(), ValueTag::kAtom);
  EXPECT_GE(atoms->integerCacheCapacity(), 2000);
  EXPECT_NE(atoms->cachedIntegerAtom(1999), nullptr);
}

TEST_F(AtomTableTest, InternNumberFormatsNumbersAndTurnsNaNIntoZeroInVersion7Only) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(atoms->internNumber(nan, 7), atoms->internUnits(u"0"));
  EXPECT_EQ(atoms->internNumber(nan, 8), atoms->internUnits(u"NaN"));
  EXPECT_EQ(atoms->internNumber(nan, 6), atoms->internUnits(u"NaN"));
  EXPECT_EQ(atoms->internNumber(1.5, 7), atoms->internUnits(u"1.5"));
  // A whole number given as a double must end at the same atom as its index, or one array element
  // would have two names.
  EXPECT_EQ(atoms->internNumber(42, 7), atoms->internIndex(42));
}

TEST_F(AtomTableTest, HashUnitsUsesSignedArithmetic) {
  EXPECT_EQ(AtomTable::hashUnits(u""), 0);
  EXPECT_EQ(AtomTable::hashUnits(u"a"), 97);
  EXPECT_EQ(AtomTable::hashUnits(u"ab"), (97 << 4) ^ 98);
  // Reference in 64-bit arithmetic: h = (h << 4) ^ (h >> 28) ^ u on a signed
  // 32-bit h, the right shift copying the sign.
  std::u16string longText = u"\uffff\u8000ABCDEFGHIJ\u1234";
  int64_t h = 0;
  for (char16_t u : longText) {
    int32_t h32 = static_cast<int32_t>(h);
    int64_t shifted = static_cast<int32_t>(static_cast<uint32_t>(h32) << 4);
    int64_t sign = h32 < 0 ? -1 : 0;
    // Setting the bits above the low four from the sign gives the same value whichever way the
    // shift itself treats negative numbers: for 0x80000000 it is -8.
    int64_t down = (h32 >> 28) | (sign << 4);
    h = static_cast<int32_t>(shifted ^ down ^ u);
  }
  EXPECT_EQ(AtomTable::hashUnits(longText.c_str()), static_cast<int32_t>(h));
}

TEST_F(AtomTableTest, RebuildThresholds) {
  // The limit counts live atoms, deleted marks and the entry about to be added: 300 + 518 + 1 =
  // 819 gives 4095 and stays, 300 + 520 + 1 = 821 gives 4105 and rebuilds. The capacity doubles
  // only when more than half of it is live, so 513 of 1024 doubles and 512 does not.
  struct Case {
    int32_t count;
    int32_t deleted;
    int32_t capacity;
    int32_t rebuildAt;  // 0: no rebuild
  } cases[] = {
      {818, 0, 1024, 0},       // (818 + 1) * 5 = 4095 <= 4096
      {819, 0, 1024, 2048},    // more than 80 % used, more than half live
      {300, 520, 1024, 1024},  // more than 80 % used, most of it deleted marks
      {300, 518, 1024, 0},
      {513, 306, 1024, 2048},
      {512, 307, 1024, 1024},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AtomTable::rebuildCapacityFor(c.count, c.deleted, c.capacity), c.rebuildAt)
        << c.count << " live, " << c.deleted << " deleted";
  }
}

TEST_F(AtomTableTest, TheLookupAfter819AtomsDoublesTheTableAndKeepsEveryAtom) {
  std::vector<ScriptValue> interned;
  for (int i = 0; i < 819; ++i) interned.push_back(atoms->internUnits(nameFor(i).c_str()));
  ASSERT_EQ(atoms->count(), 819);
  // The last insert saw 818 atoms, and 819 * 5 = 4095 is within 4096. The next lookup sees 819 and
  // passes the limit, although it adds nothing.
  EXPECT_EQ(atoms->capacity(), 1024);
  EXPECT_EQ(atoms->internUnits(nameFor(0).c_str()), interned[0]) << "the lookup itself rebuilds";
  EXPECT_EQ(atoms->capacity(), 2048);
  for (int i = 0; i < 819; ++i) ASSERT_EQ(atoms->internUnits(nameFor(i).c_str()), interned[i]) << i;
  EXPECT_EQ(atoms->count(), 819);
}

TEST_F(AtomTableTest, UnmarkedAtomsAreSweptAndReferencedOnesSurvive) {
  RootedSlots rooted;
  rooted.slots[0] = atomOf(u"kept");
  rooted.slots[1] = atomOf(u"Keeper");  // its twin "keeper" is held through its key
  // These fifty names are held by nobody. With "5" from the index cache they are the 51 atoms the
  // sweep should remove out of 54.
  for (int i = 0; i < 50; ++i) atoms->internUnits(nameFor(i, u"gone").c_str());
  atoms->internIndex(5);
  ASSERT_NE(atoms->cachedIntegerAtom(5), nullptr);
  int32_t before = atoms->count();
  collector->collect();
  EXPECT_EQ(atoms->count(), 3) << "kept, Keeper and its twin keeper";
  EXPECT_EQ(atoms->deletedCount(), before - 3);
  EXPECT_EQ(atoms->cachedIntegerAtom(5), nullptr) << "the cache entry of a swept atom is cleared";
  EXPECT_EQ(atomOf(u"kept"), rooted.slots[0]);
  // The twin was never put in a slot, so it can only have survived through the folded key of
  // "Keeper".
  EXPECT_EQ(atomOf(u"keeper"), static_cast<ScriptString*>(rooted.slots[1])->foldedKey());
  EXPECT_EQ(atoms->count(), 3);
  // A swept name comes back as a new atom, in an entry of its own.
  ScriptValue again = atoms->internUnits(nameFor(0, u"gone").c_str());
  // Three survivors and the returning name make four.
  EXPECT_EQ(atoms->count(), 4);
  EXPECT_EQ(atoms->internUnits(nameFor(0, u"gone").c_str()), again);
  EXPECT_EQ(atoms->internIndex(5), atoms->internIndex(5));
}

TEST_F(AtomTableTest, DeletedMarksAreClearedByARebuildAtTheSameCapacity) {
  for (int i = 0; i < 600; ++i) atoms->internUnits(nameFor(i, u"first").c_str());
  collector->collect();
  ASSERT_EQ(atoms->count(), 0);
  ASSERT_EQ(atoms->deletedCount(), 600);
  int i = 0;
  while (atoms->deletedCount() > 0 && i < 1000) atoms->internUnits(nameFor(i++, u"second").c_str());
  EXPECT_EQ(atoms->deletedCount(), 0) << "the deleted marks were dropped";
  EXPECT_EQ(atoms->capacity(), 1024) << "few live atoms: the capacity is kept";
  EXPECT_LT(i, 1000);
  EXPECT_EQ(atoms->count(), i);
}

TEST_F(AtomTableTest, TheEmptyStringSurvivesCollections) {
  ScriptString* empty = &atoms->emptyString();
  collector->collect();
  collector->collect();
  // The empty string is not among the table's entries, so something other than a rooted slot or an
  // entry has to keep it alive; a changed address would break every holder of the empty atom.
  EXPECT_EQ(&atoms->emptyString(), empty);
  EXPECT_EQ(empty->length(), 0);
  EXPECT_EQ(empty->chars()[0], 0);
}

}  // namespace
