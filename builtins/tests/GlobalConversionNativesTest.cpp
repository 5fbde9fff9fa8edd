// The global conversion and text functions: argument counts, radix rules, parsing and escaping.
#include "builtins/GlobalConversionNatives.h"
#include "builtins/NumberNatives.h"
#include "builtins/tests/NativeTestSupport.h"
#include "runtime/text/ReservedNames.h"

namespace {

using GlobalConversionNativesTest = NativeFixture;

// Drives the conversion natives through their single hook, globalConversionNatives, where a method
// index chooses the function. Each test passes an index, a this object or null, and an argument
// list to call, then compares the result, mostly as text through textOf so that NaN can be matched
// too. Most functions ignore this; only the number text test needs an object that was prepared
// first. The last test repeats a few conversions under several movie versions and sets the version
// before each row.
intptr_t g(GlobalConversionMethod method) { return static_cast<intptr_t>(method); }

TEST_F(GlobalConversionNativesTest, ConversionsNeedExactlyOneArgument) {
  using M = GlobalConversionMethod;
  EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kToText), nullptr, {number(1.5)})), "1.5");
  // Number conversion reads the hexadecimal prefix in text: 1 * 16 + 10 = 26.
  EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kToNumber), nullptr, {text("0x1A")})), "26");
  EXPECT_EQ(call(globalConversionNatives, g(M::kToBoolean), nullptr, {text("")}), ScriptValue::boolean(false));
  // A surplus argument is not ignored here: with two arguments, as with none, the result is
  // undefined rather than a conversion of the first.
  for (M method : {M::kToText, M::kToNumber, M::kToBoolean, M::kToObject}) {
    EXPECT_TRUE(call(globalConversionNatives, g(method), nullptr, {}).isUndefined());
    EXPECT_TRUE(call(globalConversionNatives, g(method), nullptr, {number(1), number(2)}).isUndefined());
  }
  ScriptObject* object = newObject();
  // An object comes back as the same object, not as a wrapper or copy, while null gives undefined
  // instead of a new object.
  EXPECT_EQ(call(globalConversionNatives, g(M::kToObject), nullptr, {objectValue(object)}), objectValue(object));
  EXPECT_TRUE(call(globalConversionNatives, g(M::kToObject), nullptr, {ScriptValue::null()}).isUndefined());
}

TEST_F(GlobalConversionNativesTest, NumberTextOfThis) {
  ScriptObject* object = newObject();
  // Gives the object the value 255, which the number text calls below read back through its value
  // method.
  call(numberObjectNatives, static_cast<intptr_t>(NumberMethod::kConstructor), object, {number(255)}, true);
  // The number class's prototype would give the object its value method.
  ASSERT_NE(player->defineNativeMethod(*object, ReservedNames::kValueMethodName, numberObjectNatives,
                                       static_cast<intptr_t>(NumberMethod::kValue)),
            nullptr);
  using M = GlobalConversionMethod;
  // 255 is 15 * 16 + 15, hence two f digits. A radix out of range, such as 40, falls back to
  // decimal instead of failing, and so does a missing one.
  EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kNumberText), object, {number(16)})), "ff");
  EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kNumberText), object, {number(40)})), "255");
  EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kNumberText), object, {})), "255");
}

TEST_F(GlobalConversionNativesTest, IntegerParse) {
  struct Case {
    const char* text;
    const char* radix;  // null: one argument
    const char* expected;
  };
  // Without a radix the text decides: 0x means hexadecimal, and a leading 0 means octal only if
  // the digits allow it, so 017 is 1 * 8 + 7 = 15 but 019 stays decimal 19. With radix 10, 0x10
  // loses its prefix and the remaining 10 reads as ten. Radix 36 is the largest accepted; 0, 1 and
  // 37 give NaN. Parsing skips leading spaces and stops at the first character that is no digit.
  const Case cases[] = {
      {"0x1A", nullptr, "26"},   {"0X1a", nullptr, "26"},  {"-0x1A", nullptr, "-26"},
      {"0x10", "10", "10"},      // an explicit radix still skips the prefix
      {"0x10", "16", "16"},      {"017", nullptr, "15"},   {"019", nullptr, "19"},
      {"  42abc", nullptr, "42"}, {"abc", nullptr, "NaN"}, {"ff", "16", "255"},
      {"10", "1", "NaN"},        {"10", "37", "NaN"},      {"10", "0", "NaN"},
      {"z", "36", "35"},         {"", nullptr, "NaN"},     {"-", nullptr, "NaN"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptValue> arguments{text(c.text)};
    // The radix is passed as text, so these cases also cover its conversion to a number. A null
    // radix must add no argument at all, since an explicit 0 gives NaN.
    if (c.radix != nullptr) arguments.push_back(text(c.radix));
    EXPECT_EQ(textOf(call(globalConversionNatives, g(GlobalConversionMethod::kParseInteger), nullptr, arguments)),
              c.expected)
        << c.text << " radix " << (c.radix != nullptr ? c.radix : "-");
  }
}

TEST_F(GlobalConversionNativesTest, FloatParse) {
  // The longest numeric start of the text counts: 1e has no exponent digits, so only the 1 is
  // used. The word Infinity is not read as a number.
  const std::pair<const char*, const char*> cases[] = {
      {"3.25abc", "3.25"}, {"  -1e3", "-1000"}, {"1e", "1"}, {".5", "0.5"},
      {"Infinity", "NaN"}, {"x", "NaN"},       {"", "NaN"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(textOf(call(globalConversionNatives, g(GlobalConversionMethod::kParseFloat), nullptr, {text(input)})),
              expected)
        << input;
  }
}

TEST_F(GlobalConversionNativesTest, UrlEscapingRoundTrips) {
  using M = GlobalConversionMethod;
  // Escaping works on UTF-8 bytes, so the one accented letter becomes two escapes, and a space
  // becomes %20 rather than a plus sign.
  EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kUrlEscape), nullptr, {text("a b&c=d/\xC3\xA9")})),
            "a%20b%26c%3Dd%2F%C3%A9");
  // Unescaping accepts more than escaping produces: a plus sign becomes a space, hex digits may be
  // lower case, and the malformed %zz stays as it is.
  EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kUrlUnescape), nullptr, {text("a%20b+c%3d%zz%C3%A9")})),
            "a b c=%zz\xC3\xA9");
  EXPECT_TRUE(call(globalConversionNatives, g(M::kUrlEscape), nullptr, {}).isUndefined());
  // This index gives undefined even with a valid argument.
  EXPECT_TRUE(call(globalConversionNatives, g(M::kUnused), nullptr, {text("a")}).isUndefined());
}

TEST_F(GlobalConversionNativesTest, MarkupEscape) {
  using M = GlobalConversionMethod;
  EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kMarkupEscape), nullptr, {text("<a href=\"x\">&'</a>")})),
            "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;");
  const ScriptValue plain = text("plain");
  // Compares string pointers, not contents: text with nothing to escape must come back as the same
  // string object.
  EXPECT_EQ(call(globalConversionNatives, g(M::kMarkupEscape), nullptr, {plain}).stringRef().get(),
            plain.stringRef().get());
}

// What changes with the running movie's version, one row per version.
TEST_F(GlobalConversionNativesTest, VersionTable) {
  using M = GlobalConversionMethod;
  struct Row {
    int version;
    const char* textOfUndefined;
    const char* numberOfUndefined;
    const char* numberOfOctalText;
    const char* textOfFalse;
  };
  // The changes come at different versions: false becomes a word from 5, 017 is read as octal from
  // 6 (15 instead of 17), and undefined turns into NaN only at 7.
  const Row rows[] = {
      {4, "", "0", "17", "0"},
      {5, "", "0", "17", "false"},
      {6, "", "0", "15", "false"},
      {7, "undefined", "NaN", "15", "false"},
  };
  for (const Row& row : rows) {
    setVersion(row.version);
    EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kToText), nullptr, {ScriptValue::undefined()})),
              row.textOfUndefined)
        << row.version;
    EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kToNumber), nullptr, {ScriptValue::undefined()})),
              row.numberOfUndefined)
        << row.version;
    EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kToNumber), nullptr, {text("017")})), row.numberOfOctalText)
        << row.version;
    EXPECT_EQ(textOf(call(globalConversionNatives, g(M::kToText), nullptr, {ScriptValue::boolean(false)})),
              row.textOfFalse)
        << row.version;
  }
}

}  // namespace
