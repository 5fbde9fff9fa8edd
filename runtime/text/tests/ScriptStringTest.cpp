// Script strings: lazy concatenation and flattening, substrings, unit
// access and searches, comparisons, case mapping, byte-text conversions and
// the wide string builder.
#include "runtime/text/ScriptString.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/text/WideStringBuilder.h"
#include "tests/support/StringFixture.h"

namespace {


using ScriptStringTest = StringFixture;

// ---- Concatenation and flattening ----

TEST_F(ScriptStringTest, AppendingTheEmptyStringKeepsTheOtherObject) {
  // The checks compare handles, and the messages speak of one shared object, so these cases are
  // about getting the same string back and not merely an equal text. Appending an empty operand on
  // either side returns the other operand, and a null text counts as empty.
  ScriptStringRef empty = ScriptStringRef::initEmpty(*atoms);
  ScriptStringRef word = make(u"word");
  EXPECT_EQ(word.append(*atoms, empty), word);
  EXPECT_EQ(empty.append(*atoms, word), word);
  EXPECT_EQ(empty.append(*atoms, empty), empty);
  EXPECT_EQ(ScriptStringRef::fromWide(*atoms, u"", 6), empty) << "every empty text is the shared empty string";
  EXPECT_EQ(ScriptStringRef::fromText(*atoms, nullptr, 6), empty);
}

// The loop keeps the result of every append, so after the final string has been flattened the test
// can go back to a string from halfway along the chain and see whether that flattening disturbed
// it.
TEST_F(ScriptStringTest, AChainOfAppendsFlattensOnceAndThePartsKeepTheirUnits) {
  std::u16string expected;
  std::vector<ScriptStringRef> prefixes;
  ScriptStringRef built = ScriptStringRef::initEmpty(*atoms);
  for (int i = 0; i < 1000; ++i) {
    // The third element is the terminator that lets the chunk be read as a zero-terminated text.
    // For i = 27 the units are 'a' + 1 and '0' + 7, so the chunk is "b7".
    char16_t chunk[3] = {static_cast<char16_t>(u'a' + i % 26), static_cast<char16_t>(u'0' + i % 10), 0};
    built = built.append(*atoms, make(chunk));
    expected += chunk;
    prefixes.push_back(built);
  }
  EXPECT_EQ(built.length(), 2000);
  // This has to be asked before text(built), because reading the units is what flattens the node.
  EXPECT_TRUE(built->isPendingConcatenation()) << "appending copies nothing";
  EXPECT_EQ(text(built), expected);
  EXPECT_FALSE(built->isPendingConcatenation());
  EXPECT_EQ(built.chars()[2000], 0) << "the flattened array is zero-terminated";
  // The middle of the chain was not touched and still reads its own prefix.
  ScriptStringRef middle = prefixes[499];
  // prefixes[499] is the result of the 500th append, so it holds 500 * 2 = 1000 units, which is
  // the length of the prefix compared below.
  EXPECT_TRUE(middle->isPendingConcatenation());
  EXPECT_EQ(text(middle), expected.substr(0, 1000));
}

// Flattening the right operand at append time means a new node can have unflattened nodes only
// down its left side.
TEST_F(ScriptStringTest, ARightPartIsFlattenedWhenANodeIsMade) {
  ScriptStringRef right = make(u"cd").append(*atoms, make(u"ef"));
  // Without this precondition the later check that right is no longer pending would also pass for
  // a string that had been flat from the start.
  ASSERT_TRUE(right->isPendingConcatenation());
  ScriptStringRef whole = make(u"ab").append(*atoms, right);
  // The state is read before text(right), which would flatten right by itself and hide whether
  // append had done it.
  EXPECT_FALSE(right->isPendingConcatenation());
  EXPECT_EQ(text(whole), u"abcdef");
  EXPECT_EQ(text(right), u"cdef");
}

// A separator in either part of a concatenation counts, and a string asked
// again (its answer kept) answers the same.
TEST_F(ScriptStringTest, PathCharactersAreFoundInEveryPartOfTheText) {
  // Rows with an empty right part test a plain string, since appending the empty string returns
  // the left object unchanged. The last three rows build real nodes, with the separator at the end
  // of the left part, at the start of the right part, or absent.
  struct Case {
    const char16_t* left;
    const char16_t* right;
    bool expected;
  } cases[] = {
      {u"plain", u"", false},     {u"a/b", u"", true},         {u"a:b", u"", true},
      {u"a.b", u"", true},        {u"left.", u"right", true}, {u"left", u"/right", true},
      {u"left", u"right", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.left, test.left + std::char_traits<char16_t>::length(test.left)));
    ScriptStringRef string = make(test.left).append(*atoms, make(test.right));
    for (int ask = 0; ask < 2; ++ask) EXPECT_EQ(string->hasPathCharacter(), test.expected) << "ask " << ask;
  }
}

TEST_F(ScriptStringTest, FlatteningStopsAtALeftPartThatWasFlattenedAlready) {
  ScriptStringRef left = make(u"ab").append(*atoms, make(u"cd"));
  // whole is built while left is still pending, as ((left + "ef") + "gh"). Reading left first then
  // turns a node deep inside whole into a flat string, and flattening whole has to take "abcd"
  // from it as it now stands.
  ScriptStringRef whole = left.append(*atoms, make(u"ef")).append(*atoms, make(u"gh"));
  EXPECT_EQ(text(left), u"abcd");  // flattens the inner node first
  EXPECT_EQ(text(whole), u"abcdefgh");
}

TEST_F(ScriptStringTest, AConcatenationKeepsTheLeftPartsForm) {
  // The second argument of make is a version number: 5 gives the pre-version-6 form and 6 the
  // other. Both operand orders are tried, so a rule that favoured one form over the other would
  // fail one of the two checks.
  ScriptStringRef legacy = make(u"ab", 5);
  ScriptStringRef modern = make(u"cd", 6);
  EXPECT_TRUE(legacy.append(*atoms, modern)->isPreVersion6());
  EXPECT_FALSE(modern.append(*atoms, legacy)->isPreVersion6());
}

TEST_F(ScriptStringTest, ANodeKeepsItsSharedUnitsAliveThroughACollection) {
  RootedSlots rooted;
  {
    // Only the node is rooted: its left part and the right part's units
    // are reachable through the node's fields alone.
    ScriptStringRef node = make(u"left ").append(*atoms, make(u"right"));
    rooted.slots[0] = node.get();
  }
  collector->collect();
  ScriptStringRef node = ScriptStringRef::fromPointer(static_cast<ScriptString*>(rooted.slots[0]));
  EXPECT_EQ(text(node), u"left right");
  // By now text(node) has flattened the node, so this second collection tests different references
  // from the first one, which ran while the node was still a concatenation.
  collector->collect();
  EXPECT_EQ(text(node), u"left right") << "the flattened array is reachable too";
}

TEST_F(ScriptStringTest, FlatteningWhileTheCollectorMarksKeepsTheNewArray) {
  RootedSlots rooted;
  ScriptStringRef node = make(u"abc").append(*atoms, make(u"def")).append(*atoms, make(u"ghi"));
  rooted.slots[0] = node.get();
  // Fill the heap a little so that one small step cannot finish the cycle.
  for (int i = 0; i < 200; ++i) rooted.slots[1 + i % 8] = make(u"filler text").append(*atoms, make(u"x")).get();
  collector->step(1);
  // If the small step had completed the cycle, the flattening below would not happen during
  // marking and the test would prove nothing.
  ASSERT_TRUE(collector->isMarking());
  // The node may be marked already; its new unit array must survive anyway.
  EXPECT_EQ(text(node), u"abcdefghi");
  // The cycle that was running during the flattening is driven to its end, then a full collection
  // follows, and only then is the text read again.
  while (!collector->step(64)) {
  }
  collector->collect();
  EXPECT_EQ(text(node), u"abcdefghi");
}

// ---- Substrings ----

TEST_F(ScriptStringTest, ExtractRangeCutsTheRangeToTheString) {
  // An end of -1 means the end of the string, while another negative end such as -5 gives an empty
  // range. A negative start is raised to 0, so -3..2 yields "he", and an end past the length is
  // cut to it. A start at or beyond the end gives the empty string.
  struct Case {
    int32_t start;
    int32_t end;
    const char16_t* expected;
  } cases[] = {
      {2, -1, u"llo"}, {0, 5, u"hello"}, {-3, 2, u"he"}, {1, 100, u"ello"},
      {3, 3, u""},     {7, -1, u""},     {4, 2, u""},    {0, -5, u""},
  };
  ScriptStringRef hello = make(u"hello");
  ScriptStringRef empty = ScriptStringRef::initEmpty(*atoms);
  for (const Case& c : cases) {
    ScriptStringRef range = hello.extractRange(*atoms, c.start, c.end);
    EXPECT_EQ(text(range), c.expected) << c.start << ".." << c.end;
    if (c.expected[0] == 0) {
      EXPECT_EQ(range, empty) << "an empty range is the shared empty string";
    } else {
      // The row 0..5 covers all of "hello" and must still produce a new object.
      EXPECT_NE(range, hello) << "substrings are copies";
      EXPECT_EQ(range.chars()[range.length()], 0);
    }
  }
  EXPECT_EQ(empty.extractRange(*atoms, 0, -1), empty);
}

TEST_F(ScriptStringTest, ASubstringOfAPendingNodeReadsTheFlattenedText) {
  ScriptStringRef node = make(u"abc").append(*atoms, make(u"def"));
  // The range 2..4 crosses the join: 'c' comes from the left part and 'd' from the right one.
  ScriptStringRef middle = node.extractRange(*atoms, 2, 4);
  EXPECT_EQ(text(middle), u"cd");
  EXPECT_TRUE(make(u"xyz", 5).extractRange(*atoms, 1, -1)->isPreVersion6()) << "the form comes from the source";
}

// ---- Unit access and searches ----

TEST_F(ScriptStringTest, UnitValueAtPastTheEndDependsOnTheForm) {
  ScriptStringRef modern = make(u"hello", 6);
  ScriptStringRef legacy = make(u"hello", 5);
  EXPECT_EQ(modern.unitValueAt(0), 'h');
  EXPECT_EQ(modern.unitValueAt(4), 'o');
  // Index 5 equals the length, the first position past the end. The newer form answers NaN there
  // and the older one 0, whereas a negative index gives NaN in both.
  EXPECT_TRUE(std::isnan(modern.unitValueAt(5)));
  EXPECT_EQ(legacy.unitValueAt(5), 0.0);
  EXPECT_TRUE(std::isnan(modern.unitValueAt(-1)));
  EXPECT_TRUE(std::isnan(legacy.unitValueAt(-1)));
  EXPECT_EQ(make(u"\u20ac").unitValueAt(0), 0x20AC);
}

TEST_F(ScriptStringTest, OffsetOfUnitCountsFromTheStartAndNeverReportsTheLastUnit) {
  ScriptStringRef text = make(u"abcab");
  EXPECT_EQ(text.offsetOfUnit(u'b', 0), 1);
  // The search starts at index 1 and finds 'a' at index 3, so the result is 3 - 1 = 2. A caller
  // who needs the position in the whole string must add the start back.
  EXPECT_EQ(text.offsetOfUnit(u'a', 1), 2);
  EXPECT_EQ(text.offsetOfUnit(u'b', 2), -1) << "the first b from 2 on is the last unit";
  EXPECT_EQ(text.offsetOfUnit(u'z', 0), -1);
  // A start beyond the five units finds nothing and reports -1, the same answer as for a unit that
  // does not occur.
  EXPECT_EQ(text.offsetOfUnit(u'a', 9), -1);
}

TEST_F(ScriptStringTest, MatchesTextComparesBytesAsSignedValues) {
  ScriptStringRef hello = make(u"hello");
  // This is a prefix test, not an equality test: "he" matches "hello", and the empty text matches
  // too. A null text does not match.
  EXPECT_TRUE(hello.matchesText("he"));
  EXPECT_TRUE(hello.matchesText("hello"));
  EXPECT_TRUE(hello.matchesText(""));
  EXPECT_FALSE(hello.matchesText("hello!")) << "a string shorter than the text";
  EXPECT_FALSE(hello.matchesText("hex"));
  EXPECT_FALSE(hello.matchesText(nullptr));
  // 0xE9 as a signed byte is negative and never equals the unit 0xE9.
  EXPECT_FALSE(make(u"\u00e9").matchesText("\xE9"));
}

// ---- Comparisons ----

TEST_F(ScriptStringTest, CompareSortsTheEmptyStringLastAndSeparatesForms) {
  // ASCII texts compare equal across forms, but a unit above 127 makes strings of different forms
  // unequal even when their units agree. That result is 1 whichever operand comes first, so
  // swapping the operands does not flip the sign as it does for "abc" and "abd".
  struct Case {
    const char16_t* left;
    int leftVersion;
    const char16_t* right;
    int rightVersion;
    int expected;  // sign only
  } cases[] = {
      {u"", 6, u"a", 6, 1},
      {u"a", 6, u"", 6, -1},
      {u"", 6, u"", 5, 0},
      {u"abc", 6, u"abd", 6, -1},
      {u"abd", 6, u"abc", 6, 1},
      {u"ab", 6, u"abc", 6, -1},
      {u"abc", 5, u"abc", 6, 0},
      {u"\u00e9", 5, u"\u00e9", 6, 1},
      {u"\u00e9", 6, u"\u00e9", 5, 1},
      {u"\u00e9", 5, u"\u00e9", 5, 0},
      {u"b\u00e9", 6, u"a\u00e9", 5, 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    int result = ScriptString::compare(*make(c.left, c.leftVersion), *make(c.right, c.rightVersion));
    // The expression reduces any result to -1, 0 or 1. A result of -2, for instance, becomes 0 - 1
    // = -1.
    EXPECT_EQ((result > 0) - (result < 0), c.expected) << "case " << i;
  }
  ScriptStringRef same = make(u"x");
  EXPECT_EQ(ScriptString::compare(*same, *same), 0);
  // 'a' is 97 and 'c' is 99, so the result is 97 - 99 = -2. Callers may rely on the sign but must
  // not expect exactly -1 or 1.
  EXPECT_EQ(ScriptString::compare(*make(u"a"), *make(u"c")), -2) << "the difference of the first differing units";
  // The right operand is still a pending concatenation, so equality has to depend on the text and
  // not on how the string was built.
  EXPECT_TRUE(ScriptStringRef::equals(make(u"abc"), make(u"ab").append(*atoms, make(u"c"))));
}

TEST_F(ScriptStringTest, CompareWideFollowsTheSameRules) {
  ScriptStringRef abc = make(u"abc");
  ScriptStringRef empty = ScriptStringRef::initEmpty(*atoms);
  EXPECT_EQ(ScriptString::compareWide(*abc, abc.chars(), TextForm::kUtf16), 0);
  // A null text gives -1 against a non-empty string, the same as the empty text does below, in
  // keeping with empty sorting last.
  EXPECT_EQ(ScriptString::compareWide(*abc, nullptr, TextForm::kUtf16), -1);
  EXPECT_EQ(ScriptString::compareWide(*empty, u"a", TextForm::kUtf16), 1);
  EXPECT_EQ(ScriptString::compareWide(*empty, u"", TextForm::kUtf16), 0);
  EXPECT_EQ(ScriptString::compareWide(*abc, u"", TextForm::kUtf16), -1);
  EXPECT_EQ(ScriptString::compareWide(*abc, u"abc", TextForm::kPreVersion6), 0);
  EXPECT_EQ(ScriptString::compareWide(*make(u"\u00e9"), u"\u00e9", TextForm::kPreVersion6), 1);
  EXPECT_LT(ScriptString::compareWide(*abc, u"abd", TextForm::kUtf16), 0);
}

TEST_F(ScriptStringTest, RegionEqualsComparesARangeWithAnotherString) {
  struct Case {
    const char16_t* source;
    int sourceVersion;
    int32_t start;
    int32_t end;
    const char16_t* other;
    int otherVersion;
    bool expected;
  } cases[] = {
      {u"hello world", 6, 6, -1, u"world", 6, true},
      {u"hello world", 6, 0, 5, u"hello", 6, true},
      {u"hello world", 6, 0, 5, u"help!", 6, false},
      {u"hello world", 6, 0, 4, u"hello", 6, false},   // lengths differ
      {u"hello world", 6, 3, 3, u"", 6, true},         // start equal to end
      {u"hello world", 6, 3, 3, u"x", 6, false},
      {u"hello", 6, 9, -1, u"", 6, true},              // start past the length
      {u"", 6, 0, -1, u"", 6, true},
      {u"", 6, 0, -1, u"a", 6, false},
      {u"hello", 6, 2, 50, u"llo", 6, true},           // the end is cut to the string
      {u"hello", 5, 1, 3, u"el", 6, true},             // forms differ, ASCII only
      {u"h\u00e9llo", 5, 1, 3, u"\u00e9l", 6, false},  // forms differ, a unit above 127
      {u"h\u00e9llo", 5, 1, 3, u"\u00e9l", 5, true},
  };
  for (const Case& c : cases) {
    ScriptStringRef source = make(c.source, c.sourceVersion);
    ScriptStringRef other = make(c.other, c.otherVersion);
    EXPECT_EQ(source.regionEquals(c.start, c.end, other), c.expected) << c.start << ".." << c.end;
  }
}

// ---- Case mapping ----

TEST_F(ScriptStringTest, CaseMappingFoldsAsciiAndMapsTheRestByTheUnicodeTables) {
  // The second row maps U+00E9 to U+00C9 and the third maps U+03A3 to U+03C3, while digits, spaces
  // and punctuation pass through unchanged.
  struct Case {
    const char16_t* source;
    const char16_t* upper;
    const char16_t* lower;
  } cases[] = {
      {u"Hello, World 42", u"HELLO, WORLD 42", u"hello, world 42"},
      {u"caf\u00e9 Bar", u"CAF\u00c9 BAR", u"caf\u00e9 bar"},
      {u"\u03a3igma \u00c0b", u"\u03a3IGMA \u00c0B", u"\u03c3igma \u00e0b"},
  };
  for (const Case& c : cases) {
    ScriptStringRef source = make(c.source);
    EXPECT_EQ(text(source.upperCased(*atoms)), c.upper);
    EXPECT_EQ(text(source.lowerCased(*atoms)), c.lower);
    EXPECT_EQ(text(source), c.source) << "the source is unchanged";
  }
  ScriptStringRef empty = ScriptStringRef::initEmpty(*atoms);
  EXPECT_EQ(empty.upperCased(*atoms), empty);
  // Case mapping must also accept a string whose units have not been joined yet.
  ScriptStringRef pending = make(u"ab").append(*atoms, make(u"Cd"));
  EXPECT_EQ(text(pending.upperCased(*atoms)), u"ABCD");
}

// ---- Byte texts ----

TEST_F(ScriptStringTest, FromTextDecodesByMovieVersion) {
  // With version 6 the bytes are read as UTF-8: C3 A9 becomes U+00E9 and E2 82 AC becomes U+20AC,
  // so nine bytes give six units.
  ScriptStringRef utf8 = ScriptStringRef::fromText(*atoms, "caf\xC3\xA9 \xE2\x82\xAC", 6);
  EXPECT_EQ(text(utf8), u"caf\u00e9 \u20ac");
  EXPECT_FALSE(utf8->isPreVersion6());
  ScriptStringRef legacy = ScriptStringRef::fromText(*atoms, "caf\xE9", 5);
  EXPECT_EQ(text(legacy), u"caf\u00e9") << "a single-byte code page gives one unit per byte";
  EXPECT_TRUE(legacy->isPreVersion6());
  // C3 opens a two-byte UTF-8 character whose second byte is absent here, so the result has two
  // units, not three.
  EXPECT_EQ(text(ScriptStringRef::fromText(*atoms, "ab\xC3", 6)), u"ab") << "a cut character is not counted";
  EXPECT_EQ(ScriptStringRef::fromText(*atoms, "", 5), ScriptStringRef::initEmpty(*atoms));
  std::string longText(1000, 'x');
  // The text now has 1002 bytes, but the last two form one character, hence the expected length of
  // 1001.
  longText += "\xC3\xA9";
  EXPECT_EQ(ScriptStringRef::fromText(*atoms, longText.c_str(), 6).length(), 1001) << "decoded off the stack";
}

TEST_F(ScriptStringTest, ConversionsToBytesAreCachedCopies) {
  ScriptStringRef modern = make(u"caf\u00e9");
  // The caller owns the returned buffer and has to release it with freeMemory, once for every
  // call.
  char* first = modern->toUtf8();
  char* second = modern->toMultibyte();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(first, "caf\xC3\xA9");
  EXPECT_STREQ(second, "caf\xC3\xA9");
  EXPECT_NE(first, second) << "every caller gets its own copy";
  freeMemory(first);
  freeMemory(second);

  // The form of the string decides the multibyte encoding: the same character came out as the two
  // bytes C3 A9 above and is the single byte E9 for the older form.
  char* legacy = make(u"caf\u00e9", 5)->toMultibyte();
  ASSERT_NE(legacy, nullptr);
  EXPECT_STREQ(legacy, "caf\xE9");
  freeMemory(legacy);

  char* pending = make(u"a").append(*atoms, make(u"b"))->toUtf8();
  ASSERT_NE(pending, nullptr);
  EXPECT_STREQ(pending, "ab");
  freeMemory(pending);

  // An empty string converts to null, not to an empty text, so callers must test the pointer
  // before reading it.
  EXPECT_EQ(ScriptStringRef::initEmpty(*atoms)->toUtf8(), nullptr);
  EXPECT_EQ(ScriptStringRef::initEmpty(*atoms)->toMultibyte(), nullptr);
}

// ---- The wide string builder ----

TEST(WideStringBuilderTest, GrowsByItsRulesAndStaysZeroTerminated) {
  // Growth happens as soon as length + added reaches the capacity, not when it exceeds it, which
  // leaves room for the terminating 0. One unit therefore already makes a capacity of 1 grow.
  WideStringBuilder builder(1);
  EXPECT_EQ(builder.capacity(), 1);
  ASSERT_TRUE(builder.appendUnit(u'a'));  // 0 + 1 >= 1: twice the capacity
  EXPECT_EQ(builder.capacity(), 2);
  ASSERT_TRUE(builder.appendUnit(u'b'));  // 1 + 1 >= 2
  EXPECT_EQ(builder.capacity(), 4);
  // The length is 2 and the capacity 4, so the new capacity is 5 + 2 * 4 = 13.
  ASSERT_TRUE(builder.append(u"cdefg", 5));  // 2 + 5 >= 4: 5 + twice the capacity
  EXPECT_EQ(builder.capacity(), 13);
  ASSERT_TRUE(builder.append(u"hi", 2));  // 7 + 2 < 13: no growth
  EXPECT_EQ(builder.capacity(), 13);
  EXPECT_EQ(builder.length(), 9);
  EXPECT_EQ(std::u16string(builder.units()), u"abcdefghi") << "read up to the 0 unit";
  ASSERT_TRUE(builder.append(u"", 0));
  EXPECT_EQ(builder.length(), 9);
}

TEST_F(ScriptStringTest, BuilderAppendsAFlattenedScriptString) {
  // The seven units of "one two" do not fit into a capacity of 4, so the append also has to grow
  // the buffer.
  WideStringBuilder builder(4);
  ScriptStringRef pending = make(u"one ").append(*atoms, make(u"two"));
  ASSERT_TRUE(builder.appendScriptString(*pending));
  // Appending an empty string succeeds and adds nothing, so the length stays at 7.
  ASSERT_TRUE(builder.appendScriptString(*ScriptStringRef::initEmpty(*atoms)));
  EXPECT_EQ(std::u16string(builder.units(), static_cast<size_t>(builder.length())), u"one two");
  EXPECT_EQ(builder.units()[builder.length()], 0);
}

}  // namespace
