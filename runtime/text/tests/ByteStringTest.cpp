// Tests of ByteString and the C-text functions.
#include "runtime/text/ByteString.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "runtime/text/CText.h"
#include "runtime/text/TextEncoding.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/PropertySlot.h"
#include "tests/support/CodePageScope.h"
#include "tests/support/ObjectTestSupport.h"
#include "winplatform/os/CodePage.h"

namespace {

// Runs ByteString and the C-text functions over tables of cases, mostly at the edges: exact fits,
// unset against empty texts, null pointers, bytes above ASCII and the ends of the integer range.
// Functions that return a new allocMemory block go through one helper, which copies the text and
// frees the block. Results that depend on the system code page are tested under a scope object
// that sets it for the block. The URL variable tests work on real script objects and set the
// player version before filling them, since names and values are read by version.
std::string take(char* text) {
  std::string result = text != nullptr ? text : "<null>";
  freeMemory(text);
  return result;
}

// ---------------------------------------------------------------------------
// Growth

TEST(ByteStringGrowthTest, AppendCharGrowsBy256) {
  ByteString text;
  EXPECT_FALSE(text.isSet());
  EXPECT_STREQ(text.text(), "");
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(text.appendChar(static_cast<char>('a' + i % 26)));
    // The terminator counts towards the capacity: 255 characters fill 256 bytes, and the character
    // at i = 255 needs a 257th, which brings the next step of 256.
    int32_t expected = i < 255 ? 256 : 512;
    ASSERT_EQ(text.capacity(), expected) << i;
  }
  EXPECT_EQ(text.length(), 300);
  EXPECT_EQ(std::strlen(text.text()), 300u);
}

TEST(ByteStringGrowthTest, AppendGrowsBySpareThenByHalf) {
  struct Case {
    int32_t initialCapacity;
    std::string initial;
    std::string appended;
    int32_t capacity;
  };
  // A text that does not fit gets a buffer of the joined length, one terminator and some spare:
  // 256 bytes for the small buffers here, half the old capacity for the one of 2000. That last row
  // needs 1990 + 10 + 1 = 2001 bytes and ends with 3001.
  const Case cases[] = {
      {0, "12345", "0123456789", 5 + 10 + 257},  // assign leaves a 6-byte buffer
      {0, "", "", 257},                          // even an empty append fills a 1-byte buffer
      {20, "12345", "0123456789", 20},           // fits: 5 + 10 + 1 < 20
      {16, "12345", "0123456789", 5 + 10 + 257}, // an exact fit still grows
      {2000, std::string(1990, 'x'), "0123456789", 1990 + 10 + 1000 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initialCapacity);
    ByteString text;
    if (c.initialCapacity > 0) {
      ASSERT_TRUE(text.initWithCapacity(c.initialCapacity));
      ASSERT_TRUE(text.append(c.initial.c_str()));
      // Filling the reserved buffer must not grow it, or the row would start its real append from
      // another capacity than the one it names.
      ASSERT_EQ(text.capacity(), c.initialCapacity);
    } else {
      ASSERT_TRUE(text.assign(c.initial.c_str()));
      ASSERT_EQ(text.capacity(), static_cast<int32_t>(c.initial.size()) + 1);
    }
    ASSERT_TRUE(text.append(c.appended.c_str()));
    EXPECT_EQ(text.capacity(), c.capacity);
    EXPECT_EQ(text.text(), c.initial + c.appended);
  }
}

TEST(ByteStringGrowthTest, AppendingItsOwnTextWhileGrowing) {
  ByteString text("abc");
  // The source lies in the buffer being replaced, and 3 + 3 + 1 bytes do not fit in 4, so the old
  // buffer has to stay alive until its text has been copied.
  ASSERT_TRUE(text.append(text.text()));
  // Now the buffer has room, and source and target share it. The source length must be fixed
  // before copying: the first byte written replaces the old terminator, and a copy that looked for
  // a 0 would run on into its own output.
  ASSERT_TRUE(text.append(text.text() + 1));
  EXPECT_STREQ(text.text(), "abcabcbcabc");
  ASSERT_TRUE(text.appendString(text));
  EXPECT_STREQ(text.text(), "abcabcbcabcabcabcbcabc");
}

// ---------------------------------------------------------------------------
// Construction and assignment

TEST(ByteStringAssignTest, AssignmentForms) {
  ByteString text("hello");
  EXPECT_EQ(text.length(), 5);
  EXPECT_EQ(text.capacity(), 6);

  // Assigning null gives a text that is set and empty, with a one-byte buffer for the terminator.
  // That differs from an unset text, which has no buffer and a capacity of 0.
  ASSERT_TRUE(text.assign(nullptr));
  EXPECT_TRUE(text.isSet());
  EXPECT_EQ(text.length(), 0);
  EXPECT_EQ(text.capacity(), 1);

  // A prefix longer than the text takes the text; only its bytes are
  // copied, never the n bytes into the shorter buffer.
  struct PrefixCase {
    const char* text;
    int32_t n;
    const char* expected;
  };
  const PrefixCase prefixes[] = {{"hello", 3, "hel"}, {"hi", 10, "hi"}, {"hi", 0, ""}, {"hi", -4, ""}, {nullptr, 3, ""}};
  for (const PrefixCase& c : prefixes) {
    SCOPED_TRACE(c.n);
    ASSERT_TRUE(text.assignPrefix(c.text, c.n));
    EXPECT_STREQ(text.text(), c.expected);
    // Checks that the buffer fits the bytes actually copied: asking for 10 bytes of "hi" gives a
    // capacity of 3, not 11.
    EXPECT_EQ(text.capacity(), text.length() + 1);
  }

  EXPECT_STREQ(text.assignText("again").text(), "again");
  ByteString unset;
  ASSERT_TRUE(text.assignCopy(text));
  EXPECT_STREQ(text.text(), "again");
  // Copying from an unset text drops what the target held and leaves it unset, not empty.
  ASSERT_TRUE(text.assignCopy(unset));
  EXPECT_FALSE(text.isSet());

  ByteString source("copied");
  ByteString copy;
  ASSERT_TRUE(copy.initCopy(source));
  EXPECT_TRUE(copy.equals(source));
  ASSERT_TRUE(copy.initCopy(unset));
  EXPECT_FALSE(copy.isSet());

  ASSERT_TRUE(copy.initWithCapacity(40));
  EXPECT_TRUE(copy.isSet());
  EXPECT_EQ(copy.capacity(), 40);
  EXPECT_STREQ(copy.text(), "");
  // A capacity of 0 means no buffer at all, so the text becomes unset again.
  ASSERT_TRUE(copy.initWithCapacity(0));
  EXPECT_FALSE(copy.isSet());

  EXPECT_EQ(take(source.copyText()), "copied");
  // Even an unset text hands out a real empty block, which the caller must free; a null would show
  // here as "<null>".
  EXPECT_EQ(take(unset.copyText()), "");
  source.clear();
  EXPECT_FALSE(source.isSet());
  EXPECT_EQ(source.capacity(), 0);
}

// ---------------------------------------------------------------------------
// Numbers and the formatter

TEST(ByteStringFormatTest, AppendIntegerAndHexByte) {
  struct Case {
    int32_t value;
    int radix;
    const char* text;
  };
  // A radix of 1 or 37 is outside 2 to 36 and appends nothing, yet the call succeeds. INT32_MIN is
  // tried in several bases because its magnitude, 0x80000000, does not fit in an int32_t, so
  // simple negation cannot produce the digits.
  const Case cases[] = {
      {-255, 16, "-ff"}, {0, 2, "0"},     {5, 37, ""},          {5, 1, ""},
      {35, 36, "z"},     {255, 2, "11111111"}, {INT32_MIN, 10, "-2147483648"},
      {INT32_MAX, 10, "2147483647"}, {INT32_MIN, 2, "-10000000000000000000000000000000"},
      {INT32_MIN, 16, "-80000000"},  {INT32_MIN, 36, "-zik0zk"}, {INT32_MAX, 36, "zik0zj"},
      {INT32_MIN + 1, 16, "-7fffffff"}, {-1, 2, "-1"},            {1, 36, "1"},
  };
  for (const Case& c : cases) {
    ByteString text("[");
    ASSERT_TRUE(text.appendInteger(c.value, c.radix));
    EXPECT_EQ(std::string(text.text()), std::string("[") + c.text) << c.value << " radix " << c.radix;
  }
  ByteString hex;
  // A byte always takes two digits, so 0x0F keeps its leading zero.
  ASSERT_TRUE(hex.appendHexByte(0x0F) && hex.appendHexByte(0xAB));
  EXPECT_STREQ(hex.text(), "0FAB");
}

TEST(ByteStringFormatTest, Directives) {
  ByteString text;
  struct Case {
    const char* format;
    FormatArgument arguments[2];
    int32_t count;
    const char* expected;
  };
  // A digit directive depends on its argument: a number is padded with zeros to that width, so 5
  // under %2 gives "05", while a text is cut to that many bytes. %c keeps the low byte, so 0x141
  // gives 0x41, an 'A'. Unknown directives, %% and a lone % at the end write nothing and use up no
  // argument.
  const Case cases[] = {
      {"%2:%2", {5, 30}, 2, "05:30"},
      {"%%", {0, 0}, 0, ""},
      {"a%zb", {0, 0}, 0, "ab"},
      {"%b%b", {0, 7}, 2, "ft"},
      {"%c", {0x141, 0}, 1, "A"},
      {"%d/%d", {-12, 0}, 2, "-12/0"},
      {"<%s>", {"hi", 0}, 1, "<hi>"},
      {"<%s>", {nullptr, 0}, 1, "<>"},
      {"%3!", {"abcdef", 0}, 1, "abc!"},
      {"end%", {0, 0}, 0, "end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // appendFormatted adds to what is there, so the result of the previous row has to go first.
    text.clear();
    ASSERT_TRUE(text.appendFormatted(c.format, c.arguments, c.count));
    EXPECT_STREQ(text.text(), c.expected);
  }
  // format replaces the text, while appendFormat below continues it.
  ASSERT_TRUE(text.format("%d-", {7}));
  EXPECT_STREQ(text.text(), "7-");
  ASSERT_TRUE(text.format("end"));
  ASSERT_TRUE(text.appendFormat("+%d", {1}));
  EXPECT_STREQ(text.text(), "end+1");
  // A missing argument, or one of the other kind, stops the formatting.
  EXPECT_FALSE(text.format("a%db", {}));
  EXPECT_STREQ(text.text(), "a");
  EXPECT_FALSE(text.format("a%sb", {3}));
  EXPECT_STREQ(text.text(), "a");
}

// ---------------------------------------------------------------------------
// URL encoding

TEST(ByteStringUrlTest, AppendUrlEncoded) {
  CodePageScope western(1252);
  struct Case {
    int version;
    SpaceEncoding spaces;
    UrlCodePage codePage;
    const char* expected;
  };
  // The letter is written as its two UTF-8 bytes. Version 5 encodes the bytes as they stand,
  // version 6 with kConvert first turns them into the single byte E9 of code page 1252, and
  // kKeepUtf8 leaves both. The hyphen is encoded in every row, the digit in none.
  const char* text = "a b&\xC3\xA9-1";
  const Case cases[] = {
      {5, SpaceEncoding::kPlus, UrlCodePage::kConvert, "a+b%26%C3%A9%2D1"},
      {6, SpaceEncoding::kPlus, UrlCodePage::kConvert, "a+b%26%E9%2D1"},
      {6, SpaceEncoding::kPercent, UrlCodePage::kKeepUtf8, "a%20b%26%C3%A9%2D1"},
  };
  for (const Case& c : cases) {
    ByteString url("x=");
    ASSERT_TRUE(url.appendUrlEncoded(text, c.version, c.spaces, c.codePage));
    EXPECT_EQ(std::string(url.text()), std::string("x=") + c.expected) << c.version;
  }
  ByteString url;
  // A null text is a success that appends nothing, so the target does not even become set.
  ASSERT_TRUE(url.appendUrlEncoded(nullptr, 6, SpaceEncoding::kPlus, UrlCodePage::kConvert));
  EXPECT_FALSE(url.isSet());
  // When the conversion fails the UTF-8 bytes are encoded.
  CodePageScope unknown(4);
  ASSERT_TRUE(url.appendUrlEncoded("\xC3\xA9", 6, SpaceEncoding::kPlus, UrlCodePage::kConvert));
  EXPECT_STREQ(url.text(), "%C3%A9");
}

TEST(ByteStringUrlTest, UrlEscape) {
  struct Case {
    const char* text;
    EscapeScope scope;
    const char* expected;
  };
  // This escape has its own set of characters: '.' and '-' stay and '_' becomes %5F, whereas
  // appendUrlEncoded encodes the hyphen. With kMultiByteOnly every ASCII character stays, and only
  // bytes that belong to a multi-byte sequence are escaped.
  const Case cases[] = {
      {"a b.-_\xC3\xA9", EscapeScope::kAll, "a%20b.-%5F%C3%A9"},
      {"a b/\xC3\xA9", EscapeScope::kMultiByteOnly, "a b/%C3%A9"},
      {"\x80", EscapeScope::kMultiByteOnly, "\x80"},           // a stray byte is one character
      {"a\xE2\x82", EscapeScope::kMultiByteOnly, "a%E2%82"},   // cut short by the terminator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ByteString text(c.text);
    EXPECT_EQ(take(text.urlEscape(c.scope)), c.expected);
  }
  // An empty or unset text yields null and not an empty block, so callers have to test the result
  // before using it.
  EXPECT_EQ(ByteString("").urlEscape(EscapeScope::kAll), nullptr);
  EXPECT_EQ(ByteString().urlEscape(EscapeScope::kAll), nullptr);
}

// ---------------------------------------------------------------------------
// URL variables

class UrlVariablesTest : public ObjectFixture {
 protected:
  std::string variables(const char* initial, ScriptObject* object, int version,
                        QuestionMark questionMark = QuestionMark::kAdd, UrlCodePage codePage = UrlCodePage::kKeepUtf8) {
    ByteString url(initial);
    // The version given here should match the one set on the player when the object was filled,
    // because the texts are read by it.
    EXPECT_TRUE(url.appendUrlVariables(*player, *object, version, questionMark, codePage));
    return url.text();
  }
};

TEST_F(UrlVariablesTest, SeparatorsFollowWhatTheTextHolds) {
  ScriptObject* object = newObject();
  ASSERT_TRUE(object->putNumberByCString("a", 1));
  // This property has no attributes and would be enumerable; its absence from the results shows
  // that the leading '$' keeps it out. The next one is left out by its attribute.
  ASSERT_NE(object->putByCString("$hidden", number(2), 0), nullptr);
  ASSERT_NE(object->putByCString("quiet", number(3), kAttributeDontEnum), nullptr);
  ASSERT_TRUE(object->putStringByCString("b", "x y"));
  struct Case {
    const char* initial;
    QuestionMark questionMark;
    const char* expected;
  };
  // A '?', '=' or '&' already in the text brings an '&' before the first pair, even directly after
  // another separator. Without any of them kAdd puts a '?' and kOmit puts nothing, so "body" runs
  // straight into "a=1".
  const Case cases[] = {
      {"", QuestionMark::kAdd, "?a=1&b=x+y"},
      {"http://h/p", QuestionMark::kAdd, "http://h/p?a=1&b=x+y"},
      {"http://h/p?q", QuestionMark::kAdd, "http://h/p?q&a=1&b=x+y"},
      {"http://h/p?", QuestionMark::kAdd, "http://h/p?&a=1&b=x+y"},
      {"k=v", QuestionMark::kAdd, "k=v&a=1&b=x+y"},
      {"k&", QuestionMark::kOmit, "k&&a=1&b=x+y"},
      {"", QuestionMark::kOmit, "a=1&b=x+y"},
      {"body", QuestionMark::kOmit, "bodya=1&b=x+y"},
  };
  for (const Case& row : cases) EXPECT_EQ(variables(row.initial, object, 7, row.questionMark), row.expected) << row.initial;
  // An object without enumerable properties appends nothing, not even '?'.
  ScriptObject* empty = newObject();
  ASSERT_NE(empty->putByCString("quiet", number(3), kAttributeDontEnum), nullptr);
  EXPECT_EQ(variables("http://h/p", empty, 7), "http://h/p");
}

TEST_F(UrlVariablesTest, NamesAndValuesAreEscaped) {
  ScriptObject* object = newObject();
  // A space turns into '+', so a real '+' has to become %2B, or the two could not be told apart
  // when the query is read.
  ASSERT_TRUE(object->putStringByCString("my var", "a+b&c=d?e/f.g-h_i~%"));
  ASSERT_NE(object->putByCString("n", number(-0.5), 0), nullptr);
  ASSERT_NE(object->putByCString("u", ScriptValue::undefined(), 0), nullptr);
  ASSERT_NE(object->putByCString("t", ScriptValue::boolean(true), 0), nullptr);
  EXPECT_EQ(variables("", object, 7), "?my+var=a%2Bb%26c%3Dd%3Fe%2Ff%2Eg%2Dh%5Fi%7E%25&n=%2D0%2E5&u=undefined&t=true");
  // Below version 7 undefined has the empty text, which still makes a pair.
  setVersion(6);
  EXPECT_EQ(variables("", object, 6), "?my+var=a%2Bb%26c%3Dd%3Fe%2Ff%2Eg%2Dh%5Fi%7E%25&n=%2D0%2E5&u=&t=true");
}

TEST_F(UrlVariablesTest, TextOfEachVersionAndTheCodePageSwitch) {
  CodePageScope scope(1252);
  struct Case {
    int version;
    const char* name;   // as the movie of that version writes it
    const char* value;
    UrlCodePage codePage;
    const char* expected;
  };
  const Case cases[] = {
      {7, "caf\xC3\xA9", "\xC3\xA9t\xC3\xA9", UrlCodePage::kKeepUtf8, "?caf%C3%A9=%C3%A9t%C3%A9"},
      {6, "caf\xC3\xA9", "\xC3\xA9t\xC3\xA9", UrlCodePage::kConvert, "?caf%E9=%E9t%E9"},
      {5, "caf\xE9", "\xE9t\xE9", UrlCodePage::kKeepUtf8, "?caf%E9=%E9t%E9"},
      {5, "caf\xE9", "\xE9t\xE9", UrlCodePage::kConvert, "?caf%E9=%E9t%E9"},  // no conversion below 6
  };
  for (const Case& row : cases) {
    // The version comes before the object, so that the byte texts are stored and read back under
    // the same rules. For version 5 the name is written with the single byte E9, for version 6 and
    // 7 with two UTF-8 bytes.
    setVersion(row.version);
    ScriptObject* object = newObject();
    ASSERT_TRUE(object->putStringByCString(row.name, row.value));
    EXPECT_EQ(variables("", object, row.version, QuestionMark::kAdd, row.codePage), row.expected) << row.version;
  }
}

TEST_F(UrlVariablesTest, QuerySearchReadsDoubleByteTextBelowVersion6) {
  // 0x93 leads a double-byte character in code page 932, so below version 6
  // "\x93?" is one character and the text holds no query yet; from version 6
  // the same bytes are a stray byte and a '?'.
  CodePageScope scope(932);
  struct Case {
    int version;
    const char* expected;
  };
  // In version 5 the '?' is the second half of a character, so a query mark of its own is added.
  // In version 6 it counts as an existing query mark and '&' follows.
  const Case cases[] = {{5, "\x93??a=1"}, {6, "\x93?&a=1"}};
  for (const Case& row : cases) {
    setVersion(row.version);
    ScriptObject* object = newObject();
    ASSERT_TRUE(object->putNumberByCString("a", 1));
    EXPECT_EQ(variables("\x93?", object, row.version), row.expected) << row.version;
  }
}

// The native method below is called by the text conversion with no link to the object being
// walked, so the test passes it here. It is set just before the walk and reset afterwards, so no
// later test sees an old object.
ScriptObject* g_walkedObject = nullptr;

// A text method that reshapes the object whose variables are being
// appended: it deletes a later property and adds enough new ones that the
// slot array is replaced, then collects.
void reshapeWalkedObject(NativeCall& call) {
  ScriptContext& player = *call.player;
  // "z" comes after the property whose conversion is running, so a walk that went back to the live
  // slots would miss it.
  ASSERT_TRUE(g_walkedObject->deleteProperty(player.intern("z")));
  for (int i = 0; i < 40; ++i) {
    const std::string name = "added" + std::to_string(i);
    ASSERT_TRUE(g_walkedObject->putNumberByCString(name.c_str(), i));
  }
  // Collecting here frees whatever the interrupted walk uses without keeping it alive.
  player.collector().collect();
  call.result = ScriptStringRef::fromText(player.atoms(), "made", player.runningVersion()).asStringValue();
}

TEST_F(UrlVariablesTest, ValuesAreTakenBeforeAnyConversionRunsScript) {
  ScriptObject* object = newObject();
  ScriptObject* value = newObject();
  ASSERT_NE(player->defineNativeMethod(*value, "toString", reshapeWalkedObject, 0), nullptr);
  ASSERT_TRUE(object->putNumberByCString("a", 1));
  ASSERT_NE(object->putByCString("o", objectValue(value), 0), nullptr);
  ASSERT_TRUE(object->putStringByCString("z", "last"));
  g_walkedObject = object;
  // "z=last" appears though the property was deleted during "o", and none of the added names do:
  // the set of pairs was fixed before the first conversion.
  EXPECT_EQ(variables("", object, 7), "?a=1&o=made&z=last");
  g_walkedObject = nullptr;
  EXPECT_EQ(valueOf(object, "z"), ScriptValue::null());  // the text method did run
  // Confirms that the slots really outgrew their first array, without which the test would not
  // cover a walk over replaced storage.
  EXPECT_GE(object->slotCapacity(), 40u);
}

// ---------------------------------------------------------------------------
// Other operations

TEST(ByteStringOperationsTest, ExtractRange) {
  ByteString text("hello");
  struct Case {
    int32_t start;
    int32_t end;
    const char* expected;  // null: unset
  };
  // Both ends are included, so 1 to 1 gives one byte, and an end of -1 stands for the last byte. A
  // start or end at the length 5, a start past the end, and any other negative index give an unset
  // text.
  const Case cases[] = {
      {2, -1, "llo"}, {0, 4, "hello"}, {1, 1, "e"},    {3, 2, nullptr}, {5, 5, nullptr},
      {-1, 2, nullptr}, {0, 5, nullptr}, {0, -2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    ByteString range = text.extractRange(c.start, c.end);
    if (c.expected == nullptr) {
      EXPECT_FALSE(range.isSet());
    } else {
      EXPECT_STREQ(range.text(), c.expected);
    }
  }
  EXPECT_FALSE(ByteString().extractRange(0, -1).isSet());
}

TEST(ByteStringOperationsTest, ByteValueTruncateEquals) {
  // The literal is split because a hex escape takes every hex digit that follows, and 'a' is one.
  ByteString text("\xFF" "a");
  // Bytes are read as signed, so 0xFF gives -1. An index outside the text gives NaN, which no byte
  // can produce.
  EXPECT_EQ(text.byteValueAt(0), -1.0);
  EXPECT_EQ(text.byteValueAt(1), 97.0);
  EXPECT_TRUE(std::isnan(text.byteValueAt(2)));
  EXPECT_TRUE(std::isnan(text.byteValueAt(-1)));
  EXPECT_TRUE(std::isnan(ByteString().byteValueAt(0)));

  ByteString word("abcdef");
  // A length beyond the text, like the negative one below, changes nothing; truncate can only
  // shorten.
  word.truncate(10);
  EXPECT_STREQ(word.text(), "abcdef");
  word.truncate(3);
  EXPECT_STREQ(word.text(), "abc");
  EXPECT_EQ(word.length(), 3);
  word.truncate(-1);
  EXPECT_STREQ(word.text(), "abc");

  ByteString unset;
  ByteString otherUnset;
  ByteString empty("");
  EXPECT_TRUE(unset.equals(otherUnset));
  // Unset and empty are different values although both read as "", so the comparison has to look
  // at isSet as well as at the bytes.
  EXPECT_FALSE(unset.equals(empty));
  EXPECT_FALSE(empty.equals(unset));
  EXPECT_TRUE(word.equals(word));
  EXPECT_TRUE(word.equals(ByteString("abc")));
  EXPECT_FALSE(word.equals(ByteString("abd")));
}

TEST(ByteStringOperationsTest, FoldCaseFollowsTheSystemCodePage) {
  {
    CodePageScope western(1252);
    ByteString text("\xC0\xC9" "Bc\x8A\x9F\xD7");
    text.foldCase();
    EXPECT_STREQ(text.text(), "\xE0\xE9" "bc\x9A\xFF\xD7");
    // The table stores the XOR between the two cases. Here it is 0x60, while C0 and E0 differ by
    // 0x20 and 8A and 9A by 0x10, so no single bit can stand in for the table.
    EXPECT_EQ(upperFoldTable()[0xFF] ^ 0xFF, 0x9F);
    EXPECT_EQ(upperFoldTable()[0xB5], 0);  // micro sign: its capital is not in 1252
  }
  {
    // Lead bytes and half-width katakana keep their values.
    CodePageScope japanese(932);
    // 0x93 and 0xC1 form one double-byte character here, and the last 0xC1 is a katakana byte.
    // Under 1252 the same byte would fold to E1, so the table has to follow the page.
    ByteString text("\x93\xC1" "A\xC1");
    text.foldCase();
    EXPECT_STREQ(text.text(), "\x93\xC1" "a\xC1");
  }
}

// The byte that a code page's own conversions give for the other case of
// the letter of byte, or -1 when the code page lacks it: each conversion
// one character at a time.
int otherCaseByte(uint32_t codePage, uint8_t byte, char16_t (*toCase)(char16_t)) {
  const char source = static_cast<char>(byte);
  char16_t unit = 0;
  if (codePageToUtf16(codePage, &source, 1, &unit, 1) != 1 || unit == 0xFFFD) return -1;
  const char16_t cased = toCase(unit);
  char target = 0;
  if (utf16ToCodePage(codePage, &cased, 1, &target, 1) != 1) return -1;
  char16_t back = 0;
  // A conversion may offer a similar character for one the page lacks. Requiring the byte to lead
  // back to the same unit rejects such substitutes.
  if (codePageToUtf16(codePage, &target, 1, &back, 1) != 1 || back != cased) return -1;
  // The cast to unsigned keeps results in 0 to 255, so that byte 0xFF cannot be confused with the
  // -1 for "none".
  return static_cast<uint8_t>(target);
}

// The fold tables of single-byte code pages hold every letter of the page
// that has its other case in the page too, whatever the page's conversions
// do with text of several characters (1258 composes and splits accented
// letters). The Western page's table, built without its conversions, must
// agree with them all the same.
TEST(ByteStringOperationsTest, FoldTablesOfSingleByteCodePagesHoldEachLettersOtherCase) {
  struct PageCase {
    // The least number of folds guards against an empty pass: if every conversion failed, the
    // expected folds would all be 0 and would agree with a table that has none.
    uint32_t codePage;
    int leastFolded;  // bytes of the page with a lower-case fold, at least
  };
  // Hebrew has no cases: its table stays that of ASCII.
  const PageCase pages[] = {{1252, 30}, {1250, 20}, {1251, 20}, {1253, 20}, {1255, 0}, {1258, 20}};
  for (const auto& [codePage, leastFolded] : pages) {
    // A page that the system does not offer is skipped, as there is nothing to compare its table
    // with.
    if (!isValidCodePage(codePage)) continue;
    CodePageScope scope(codePage);
    int folded = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const int lower = otherCaseByte(codePage, static_cast<uint8_t>(byte), toLowerUnit);
      const int upper = otherCaseByte(codePage, static_cast<uint8_t>(byte), toUpperUnit);
      // A character without case maps to itself, so byte ^ lower is 0, the same entry as for a
      // letter whose other case the page lacks.
      EXPECT_EQ(lowerFoldTable()[byte], lower < 0 ? 0 : byte ^ lower) << codePage << " " << byte;
      EXPECT_EQ(upperFoldTable()[byte], upper < 0 ? 0 : byte ^ upper) << codePage << " " << byte;
      folded += lowerFoldTable()[byte] != 0 ? 1 : 0;
    }
    EXPECT_GE(folded, leastFolded) << codePage;
  }
}

// ---------------------------------------------------------------------------
// C-text functions

TEST(CTextTest, HexDigitsAndLetters) {
  // Only the low four bits count, so 0x1A gives the digit for 10.
  EXPECT_EQ(hexDigitChar(0x1A), 'A');
  EXPECT_EQ(hexDigitChar(9), '9');
  // The refused characters are the direct neighbours of the three accepted ranges. The last row
  // passes a byte as a sign-extended char, -23, which must be refused and not used as an index.
  const struct {
    int c;
    int value;
  } digits[] = {{'0', 0}, {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', -1},
                {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {0, -1},   {0xE9, -1},
                {static_cast<signed char>(0xE9), -1}};
  for (const auto& d : digits) EXPECT_EQ(hexDigitValue(d.c), d.value) << d.c;
  EXPECT_TRUE(isAsciiLetter('z'));
  EXPECT_FALSE(isAsciiLetter('@'));
  EXPECT_FALSE(isAsciiLetter(0xE9));
}

TEST(CTextTest, Prefixes) {
  const char* text = "Http://x";
  // A match returns the place just after the prefix, so the result both answers the question and
  // lets the caller read on; null means no match. An empty prefix matches and returns the text
  // itself.
  EXPECT_EQ(skipPrefix(text, "Http:"), text + 5);
  EXPECT_EQ(skipPrefix(text, "http:"), nullptr);
  EXPECT_EQ(skipPrefix("ab", "abc"), nullptr);
  EXPECT_EQ(skipPrefix(text, ""), text);
  EXPECT_EQ(skipPrefixNoCase(text, "hTTP:"), text + 5);
  EXPECT_EQ(skipPrefixNoCase("ab", "abc"), nullptr);
  EXPECT_EQ(skipPrefixNoCase(nullptr, "a"), nullptr);
  const char16_t* wide = u"FILE:\u00E9";
  EXPECT_EQ(skipPrefixWide(wide, "FILE:"), wide + 5);
  EXPECT_EQ(skipPrefixWide(wide, "file:"), nullptr);
  EXPECT_EQ(skipPrefixNoCaseWide(wide, "file:"), wide + 5);
  // Units are compared with the prefix's byte values.
  const char16_t* accented = u"\u00E9x";
  EXPECT_EQ(skipPrefixWide(accented, "\xE9"), accented + 1);
  // The low byte of this unit is E9. It must still fail, which it would not if units were narrowed
  // to bytes before comparing.
  EXPECT_EQ(skipPrefixWide(u"\u01E9x", "\xE9"), nullptr);
}

TEST(CTextTest, Comparisons) {
  CodePageScope western(1252);
  EXPECT_TRUE(equalsNoCase("Caf\xC9", "cAF\xE9"));
  EXPECT_FALSE(equalsNoCase("abc", "abcd"));
  EXPECT_FALSE(equalsNoCase(nullptr, "a"));
  EXPECT_TRUE(namesEqual("Name", "nAME", false));
  EXPECT_FALSE(namesEqual("Name", "nAME", true));
  EXPECT_TRUE(namesEqual("Name", "Name", true));
  EXPECT_FALSE(namesEqual("a", nullptr, true));

  struct Case {
    const char* a;
    const char* b;
    int32_t n;  // -1: unbounded
    int exact;
    int noCase;
  };
  // Results are differences at the first unequal position, and the two families read bytes
  // differently: E9 against 'a' is -23 - 97 = -120 in the exact one and 233 - 97 = 136 in the
  // case-blind one, so even the sign changes. Case-blind differences use lower case, which makes
  // "A" against "b" -1.
  const Case cases[] = {
      {"abc", "abc", -1, 0, 0},
      {"\xE9", "a", -1, -23 - 'a', 0xE9 - 'a'},  // signed versus unsigned bytes
      {"abC", "ABc", 3, 'a' - 'A', 0},           // the last compared position is folded
      {"abX", "abY", 2, 0, 0},
      {"a", "b", 0, 0, 0},
      {"ab", "a", -1, 'b', 'b'},
      {"A", "b", -1, 'A' - 'b', 'a' - 'b'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.n);
    // A negative n in a row selects the unbounded pair of functions; it is never passed on as a
    // bound. A bound of 0 compares nothing and gives equality.
    if (c.n < 0) {
      EXPECT_EQ(compareText(c.a, c.b), c.exact);
      EXPECT_EQ(compareStringsNoCase(c.a, c.b), c.noCase);
    } else {
      EXPECT_EQ(compareStringsBounded(c.a, c.b, c.n), c.exact);
      EXPECT_EQ(compareStringsNoCaseBounded(c.a, c.b, c.n), c.noCase);
    }
  }
}

TEST(CTextTest, ParseDecimal) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"123", 123}, {"-12x", -12}, {"", 0}, {"--1", 0}, {"4294967297", 1}, {"2147483648", INT32_MIN}, {"+5", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
  }
  // U+0660 is a decimal digit in Unicode but not an ASCII one, so it ends the number.
  EXPECT_EQ(parseDecimalWide(u"-77\u0660"), -77);
}

TEST(CTextTest, CopiesAndSearches) {
  EXPECT_EQ(take(concatenateText("ab", "cd")), "abcd");
  // A null operand makes the whole result null; it is not read as an empty text.
  EXPECT_EQ(concatenateText("ab", nullptr), nullptr);
  EXPECT_EQ(take(duplicateText("dup")), "dup");
  EXPECT_EQ(duplicateText(nullptr), nullptr);
  EXPECT_EQ(take(duplicateBytes("abcdef", 3)), "abc");
  EXPECT_EQ(duplicateBytes(nullptr, 3), nullptr);

  char padded[6];
  std::memset(padded, 'x', sizeof padded);
  copyStringPadded(padded, "ab", 5);
  // Five bytes are written, the text and three zeros, and the sixth keeps its 'x', so the count is
  // also the limit of what is touched.
  EXPECT_EQ(std::string(padded, 6), std::string("ab\0\0\0x", 6));
  copyStringPadded(padded, "abcdefgh", 3);
  EXPECT_EQ(std::string(padded, 3), "abc");

  char overlap[] = "abcdef";
  // Source and target overlap, first with the target above and then below. Each direction needs
  // its own copying order, or bytes would be overwritten before they are read.
  moveBytes(overlap + 2, overlap, 3);
  EXPECT_STREQ(overlap, "ababcf");
  moveBytes(overlap, overlap + 1, 3);
  EXPECT_STREQ(overlap, "babbcf");

  const char* text = "a.b.c\xE9";
  EXPECT_EQ(findChar(text, '.'), text + 1);
  EXPECT_EQ(findChar(text, 0xE9), text + 5);
  // The same byte is found whether the caller passes 0xE9 or its sign-extended value -23.
  EXPECT_EQ(findChar(text, -23), text + 5);
  // The terminator is not part of the search, unlike with strchr, so looking for 0 gives null.
  EXPECT_EQ(findChar(text, 0), nullptr);
  EXPECT_EQ(findChar(text, 'z'), nullptr);
  EXPECT_EQ(findLastChar(text, '.'), text + 3);
  EXPECT_EQ(findLastChar("", 'a'), nullptr);
  EXPECT_EQ(findSubstring(text, "b.c"), text + 2);
  EXPECT_EQ(findSubstring(text, "x"), nullptr);
  EXPECT_EQ(findSubstring(text, ""), text);
  // A null needle is treated like an empty one and matches at the start.
  EXPECT_EQ(findSubstring(text, nullptr), text);
}

}  // namespace
