// The string class: construction, search, substrings, split, case, character codes and the version table.
#include <memory>

#include "builtins/StringNatives.h"
#include "builtins/StringRanges.h"
#include "builtins/tests/NativeTestSupport.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "tests/support/CodePageScope.h"

namespace {

// Calls the string natives directly with a method number, a receiver and arguments, then compares
// the text form of what comes back. The helpers first build a string object through the
// constructor and then call the method under test on it, so every check through them exercises
// construction too. Results depend on state set before the call: the movie version, the system
// code page and, for split, whether a clip is passed. Array results are compared as their elements
// joined with "|", and by length where the joined text would be ambiguous. The last tests watch
// the abort flag and the interpreter's work counters.
class StringNativesTest : public NativeFixture {
 protected:
  // A string object made by the class's constructor, as the interpreter's
  // wrapping of a string value makes it.
  ScriptObject* stringObject(const char* chars) {
    ScriptObject* object = newObject();
    // The constructor fills in the receiver it is handed, so the result of the call is dropped and
    // the object itself returned. The trailing true sets this apart from the plain conversions
    // with a null receiver, whose result is the text.
    call(stringNatives, static_cast<intptr_t>(StringMethod::kConstructor), object, {text(chars)}, true);
    return object;
  }
  std::string run(const char* s, StringMethod method, std::vector<ScriptValue> arguments, MovieInstance* clip = nullptr) {
    return textOf(call(stringNatives, static_cast<intptr_t>(method), stringObject(s), arguments, false, clip));
  }
  // Joining hides one difference: an array of a single empty piece and an array without pieces
  // both read as the empty text. Checks that need to tell them apart read lengthValue instead.
  std::string pieces(const char* s, std::vector<ScriptValue> arguments, MovieInstance* clip = nullptr) {
    return elements(call(stringNatives, static_cast<intptr_t>(StringMethod::kSplit), stringObject(s), arguments, false, clip));
  }
};

TEST_F(StringNativesTest, ConstructorMakesAStringObjectWithItsLength) {
  ScriptObject* object = stringObject("hello");
  EXPECT_EQ(object->kind(), ObjectKind::kStringObject);
  PropertySlot* length = object->findSlot(player->lengthName(), NameComparison::kExact);
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(textOf(length->value()), "5");
  EXPECT_TRUE(length->hasAttribute(kAttributeDontEnum) && length->hasAttribute(kAttributeDontDelete));
  // The object built above is not read again after this collection; the next check makes a fresh
  // one through run.
  player->collector().collect();
  EXPECT_EQ(run("hello", StringMethod::kValue, {}), "hello");
  EXPECT_EQ(textOf(call(stringNatives, 0, nullptr, {number(12)})), "12");
  // A conversion without an argument gives the empty text, not "undefined".
  EXPECT_EQ(textOf(call(stringNatives, 0, nullptr, {})), "");
  // The value method wants a string object.
  EXPECT_TRUE(call(stringNatives, static_cast<intptr_t>(StringMethod::kValue), newObject(), {}).isUndefined());
}

TEST_F(StringNativesTest, SearchAndSubstrings) {
  struct Case {
    const char* s;
    StringMethod method;
    std::vector<ScriptValue> arguments;
    // The text form of the result, so a position is written "2" and a missing character code
    // "NaN".
    const char* expected;
  };
  const ScriptValue undefined = ScriptValue::undefined();
  // The search start is clamped at 0, so -9 finds the first "c" at 2, while an empty needle
  // starting at 9 in six characters gives -1. For the last index the bound applies to where a
  // match starts: "bc" sits at 1 and 4, and a bound of 3 leaves 1. Slice counts negatives from the
  // end, so (2, -3) of ten characters is 2 to 7, "cdefg"; substring turns negatives into 0 and
  // swaps (5, 2). Substr with a count of 2147483647 must not overflow when the count is added to
  // the start.
  const Case cases[] = {
      {"abcabc", StringMethod::kIndexOf, {text("c")}, "2"},
      {"abcabc", StringMethod::kIndexOf, {text("c"), number(3)}, "5"},
      {"abcabc", StringMethod::kIndexOf, {text("c"), number(-9)}, "2"},
      {"abcabc", StringMethod::kIndexOf, {text("x")}, "-1"},
      {"abcabc", StringMethod::kIndexOf, {text(""), number(2)}, "2"},
      {"abcabc", StringMethod::kIndexOf, {text(""), number(9)}, "-1"},
      {"abcabc", StringMethod::kIndexOf, {text("c"), undefined}, "2"},
      {"abcabc", StringMethod::kLastIndexOf, {text("bc")}, "4"},
      {"abcabc", StringMethod::kLastIndexOf, {text("bc"), number(3)}, "1"},
      {"abcabc", StringMethod::kLastIndexOf, {text("bc"), number(99)}, "4"},
      {"abcabc", StringMethod::kLastIndexOf, {text("a"), number(-1)}, "-1"},
      {"abcdefghij", StringMethod::kSlice, {number(2), number(-3)}, "cdefg"},
      {"abcdefghij", StringMethod::kSlice, {number(-3)}, "hij"},
      {"abcdefghij", StringMethod::kSlice, {number(5), number(2)}, ""},
      {"abcdefghij", StringMethod::kSubstring, {number(5), number(2)}, "cde"},
      {"abcdefghij", StringMethod::kSubstring, {number(-4), number(3)}, "abc"},
      {"abcdefghij", StringMethod::kSubstring, {number(12), number(3)}, ""},
      {"abcdefghij", StringMethod::kSubstr, {number(-4), number(2)}, "gh"},
      {"abcdefghij", StringMethod::kSubstr, {number(3)}, "defghij"},
      {"abcdefghij", StringMethod::kSubstr, {number(3), number(-1)}, ""},
      {"abcdefghij", StringMethod::kSubstr, {number(3), number(2147483647)}, "defghij"},
      {"abcdefghij", StringMethod::kCharAt, {number(-1)}, ""},
      {"abcdefghij", StringMethod::kCharAt, {}, "a"},
      {"abcdefghij", StringMethod::kCharAt, {number(9)}, "j"},
      {"abcdefghij", StringMethod::kCharCodeAt, {number(-1)}, "NaN"},
      {"abcdefghij", StringMethod::kCharCodeAt, {number(1)}, "98"},
      {"ab", StringMethod::kConcat, {number(1), ScriptValue::null(), text("c")}, "ab1nullc"},
      {"Mixed Case", StringMethod::kUpperCase, {}, "MIXED CASE"},
      {"Mixed Case", StringMethod::kLowerCase, {}, "mixed case"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.s, c.method, c.arguments), c.expected)
        << c.s << " method " << static_cast<int>(c.method);
  }
  // Without their first argument the searching and substring methods give nothing.
  for (StringMethod method : {StringMethod::kIndexOf, StringMethod::kLastIndexOf, StringMethod::kSlice,
                              StringMethod::kSubstring, StringMethod::kSubstr}) {
    // An absent argument differs from the empty result of a range that selects nothing. The
    // character lookup is not in this list because it takes a missing index as 0, as the "a" row
    // above shows.
    EXPECT_TRUE(call(stringNatives, static_cast<intptr_t>(method), stringObject("abc"), {}).isUndefined());
  }
}

TEST_F(StringNativesTest, RangeNormalisation) {
  struct Case {
    int32_t length, start, end;
    int32_t sliceStart, sliceEnd, substringStart, substringEnd;
  };
  // With length 10, (-3, -1) becomes 7 to 9 for slice, but both ends clamp to 0 for substring. (5,
  // 2) collapses to 5, 5 for slice and is swapped to 2, 5 for substring. A substring start at or
  // past the length gives 0, 0 before any swap: (10, 3) does not become 3 to 10.
  const Case cases[] = {
      {10, 2, 5, 2, 5, 2, 5},      {10, -3, -1, 7, 9, 0, 0},   {10, 5, 2, 5, 5, 2, 5},
      {10, 12, 20, 10, 10, 0, 0},  {10, -20, 3, 0, 3, 0, 3},   {10, 10, 3, 10, 10, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},       {10, INT32_MIN, INT32_MAX, 0, 10, 0, 10},
  };
  for (const Case& c : cases) {
    int32_t start = c.start;
    int32_t end = c.end;
    // Both functions rewrite start and end in place, and they take the length in different
    // positions, so check the argument order when changing either call.
    normaliseSliceRange(c.length, &end, &start);
    EXPECT_EQ(start, c.sliceStart) << c.start << "," << c.end;
    EXPECT_EQ(end, c.sliceEnd) << c.start << "," << c.end;
    // The slice call has overwritten both values, so they are reloaded from the row before the
    // substring rules run.
    start = c.start;
    end = c.end;
    normaliseSubstringRange(&end, c.length, &start);
    EXPECT_EQ(start, c.substringStart) << c.start << "," << c.end;
    EXPECT_EQ(end, c.substringEnd) << c.start << "," << c.end;
  }
}

TEST_F(StringNativesTest, ModernSplit) {
  const ScriptValue undefined = ScriptValue::undefined();
  EXPECT_EQ(pieces("a,b,,c", {text(",")}), "a|b||c");
  // A separator at the very end still yields a last, empty piece.
  EXPECT_EQ(pieces("a,b,", {text(",")}), "a|b|");
  EXPECT_EQ(pieces("a--b--c", {text("--")}), "a|b|c");
  EXPECT_EQ(pieces("abc", {text("")}), "a|b|c");
  EXPECT_EQ(pieces("abc", {}), "abc");
  EXPECT_EQ(pieces("abc", {undefined}), "abc");
  EXPECT_EQ(pieces("", {}), "");
  EXPECT_EQ(elements(call(stringNatives, 12, stringObject(""), {text(",")})).size(), 0u);  // one empty piece
  // A null object pointer wraps to a value that reads as undefined.
  EXPECT_EQ(textOf(objectValue(nullptr)), "undefined");
  // An empty string split by an empty separator has no characters to hand out, so the array is
  // empty; split by a comma it yields one empty piece.
  ScriptValue empty = call(stringNatives, 12, stringObject(""), {text("")});
  EXPECT_EQ(static_cast<ScriptObject*>(empty.countedObject())->lengthValue(), 0);
  ScriptValue one = call(stringNatives, 12, stringObject(""), {text(",")});
  EXPECT_EQ(static_cast<ScriptObject*>(one.countedObject())->lengthValue(), 1);
  EXPECT_EQ(pieces("a,b,c,d", {text(","), number(2)}), "a|b");
  // A limit of 0 is a real limit and gives an empty array, whereas an undefined limit, in the last
  // check, means no limit.
  ScriptValue limited = call(stringNatives, 12, stringObject("a,b"), {text(","), number(0)});
  EXPECT_EQ(static_cast<ScriptObject*>(limited.countedObject())->lengthValue(), 0);
  EXPECT_EQ(pieces("a,b,c", {text(","), undefined}), "a|b|c");
}

// Legacy splitting applies to calls from a clip of a movie below version 6.
TEST_F(StringNativesTest, LegacySplitInAClip) {
  std::unique_ptr<StageView> stage(new StageView());
  // The test owns this clip and deletes it at the end, while the stage it was made on still
  // exists.
  MovieInstance* clip = MovieInstance::createMovie(stage.get(), nullptr, 0);
  ASSERT_NE(clip, nullptr);
  setVersion(5);
  EXPECT_EQ(pieces("a,b,,c", {text(",")}, clip), "a|b||c");
  EXPECT_EQ(pieces("a,b", {}, clip), "a|b");              // the default separator
  EXPECT_EQ(pieces("a,b", {text("")}, clip), "a,b");      // an empty separator keeps the string
  EXPECT_EQ(pieces("a--b", {text("--")}, clip), "a--b");  // a longer separator never matches
  EXPECT_EQ(pieces("", {text(",")}, clip), "");
  // The joined text above cannot show whether there is a piece, so the length confirms that legacy
  // splitting also yields one empty piece.
  ScriptValue one = call(stringNatives, 12, stringObject(""), {text(",")}, false, clip);
  EXPECT_EQ(static_cast<ScriptObject*>(one.countedObject())->lengthValue(), 1);
  EXPECT_EQ(pieces("a,b,c", {text(","), number(2)}, clip), "a|b");
  // Outside any clip the modern rules hold at every version.
  EXPECT_EQ(pieces("a,b", {}), "a,b");
  // The same clip now follows the modern rules: a missing separator no longer means a comma, so
  // the string stays whole.
  setVersion(6);
  EXPECT_EQ(pieces("a,b", {}, clip), "a,b");
  delete clip;
}

// What changes with the running movie's version, one row per version.
TEST_F(StringNativesTest, VersionTable) {
  struct Row {
    int version;
    const char* codePastEnd;
    const char* codeOfEmpty;
    // Below version 7 undefined joins as the empty text, from 7 on as the word "undefined".
    const char* undefinedConcat;
    // The null in the version 5 row skips the check, since there the same two bytes would be read
    // through the code page rather than as UTF-8.
    const char* upperOfEszett;  // UTF-8 text, from version 6 only
    const char* fromCodes;
  };
  const Row rows[] = {
      {5, "0", "0", "a", nullptr, "A\x82\xA0"},
      {6, "NaN", "NaN", "a", "\xC3\x9F", "A\xE2\x82\xAC"},
      {7, "NaN", "NaN", "aundefined", "\xC3\x9F", "A\xE2\x82\xAC"},
      {8, "NaN", "NaN", "aundefined", "\xC3\x9F", "A\xE2\x82\xAC"},
  };
  // A double-byte code page shows how codes above 255 read below version 6.
  CodePageScope codePage(932);
  for (const Row& row : rows) {
    // The version goes in before any string of the row is made, because it decides how the bytes
    // of the literals are read as well as how the natives answer.
    setVersion(row.version);
    EXPECT_EQ(run("ab", StringMethod::kCharCodeAt, {number(5)}), row.codePastEnd) << row.version;
    EXPECT_EQ(run("", StringMethod::kCharCodeAt, {number(0)}), row.codeOfEmpty) << row.version;
    EXPECT_EQ(run("a", StringMethod::kConcat, {ScriptValue::undefined()}), row.undefinedConcat) << row.version;
    // Upper case has no mapping that changes the length: the sharp s stays.
    if (row.upperOfEszett != nullptr) {
      EXPECT_EQ(run("\xC3\x9F", StringMethod::kUpperCase, {}), row.upperOfEszett) << row.version;
    }
    // Below version 6 the code 0x82A0 comes out as the code page's two bytes 82 A0. From version 6
    // on, 0x20AC is a Unicode code and comes out as the UTF-8 bytes E2 82 AC.
    const int32_t secondCode = row.version > 5 ? 0x20AC : 0x82A0;
    EXPECT_EQ(textOf(call(stringNatives, 14, nullptr, {number(65), number(secondCode)})), row.fromCodes)
        << row.version;
  }
}

TEST_F(StringNativesTest, DoubleByteTextBelowVersion6CountsCharacters) {
  CodePageScope codePage(932);
  setVersion(5);
  // Two double-byte characters, then an ASCII letter: three units.
  const char* text3 = "\x82\xA0\x82\xA2x";
  EXPECT_EQ(run(text3, StringMethod::kIndexOf, {text("x")}), "2");
  EXPECT_EQ(run(text3, StringMethod::kCharCodeAt, {number(1)}), std::to_string(0x82A2));
  EXPECT_EQ(run(text3, StringMethod::kSubstr, {number(1), number(1)}), "\x82\xA2");
  EXPECT_EQ(run(text3, StringMethod::kCharAt, {number(3)}), "");
}

}  // namespace

namespace {

// A split of more pieces than the bound is refused: the scripts stop and
// the array stays empty. At the bound, or with a limit, it splits.
TEST_F(StringNativesTest, HugeSplitsAreRefusedPastTheBound) {
  // A text of n commas has n + 1 pieces, so one separator fewer than the bound lands exactly on
  // it. The last row has far more separators than the bound but passes, because its limit stops it
  // at three pieces.
  const struct {
    int32_t separators;
    int32_t limit;  // 0: none
    int32_t length;  // of the result; -1 refused
  } cases[] = {
      {kMaxSplitPieces - 1, 0, kMaxSplitPieces},
      {kMaxSplitPieces, 0, -1},
      {4 * kMaxSplitPieces, 3, 3},
  };
  for (const auto& c : cases) {
    // The refused row leaves the abort flag set, which would make the row after it fail.
    player->clearScriptAbort();
    const std::string commas(static_cast<size_t>(c.separators), ',');
    std::vector<ScriptValue> arguments{text(",")};
    // Here 0 stands for leaving the argument out; passing a limit of 0 would produce an empty
    // array instead.
    if (c.limit > 0) arguments.push_back(number(c.limit));
    const ScriptValue result = call(stringNatives, static_cast<intptr_t>(StringMethod::kSplit), stringObject(commas.c_str()),
                                    arguments);
    ASSERT_TRUE(result.isObject()) << c.separators;
    // Even a refused split returns an array object, so -1 is translated to a length of 0 and the
    // abort flag below tells the refusal.
    EXPECT_EQ(static_cast<ScriptObject*>(result.countedObject())->lengthValue(), c.length < 0 ? 0 : c.length);
    EXPECT_EQ(player->scriptAborted(), c.length < 0) << c.separators;
  }
  player->clearScriptAbort();
}

// A split counts its pieces and units toward the interpreter's time check.
TEST_F(StringNativesTest, BigSplitsBringTheTimeCheckForward) {
  struct Case {
    size_t separators;
    bool checkForced;
  } cases[] = {
      {100, false},
      {40000, true},   // 40,001 pieces of a 40,000-unit text
      {20000, false},  // 40,001 units in all
  };
  for (const Case& c : cases) {
    const std::string commas(c.separators, ',');
    // Work left over from the previous row could otherwise push a small split over the threshold.
    state->bulkWork = 0;
    // Any value other than 0xFFFF would do: the split writes 0xFFFF when it brings the check
    // forward. The rows place the threshold between 40,001 and 80,001 pieces and units together.
    state->instructionCounter = 5;
    (void)call(stringNatives, static_cast<intptr_t>(StringMethod::kSplit), stringObject(commas.c_str()), {text(",")});
    EXPECT_EQ(state->instructionCounter == 0xFFFF, c.checkForced) << c.separators;
  }
}

}  // namespace
