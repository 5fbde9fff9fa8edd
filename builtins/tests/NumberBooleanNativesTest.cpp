// Number and boolean objects: construction, conversion calls, values and texts.
#include <cmath>

#include "builtins/BooleanNatives.h"
#include "builtins/NumberNatives.h"
#include "builtins/tests/NativeTestSupport.h"

namespace {

using NumberNativesTest = NativeFixture;

// call() takes the method as a plain integer, so the enumerators are converted once here.
constexpr intptr_t kNumberValue = static_cast<intptr_t>(NumberMethod::kValue);
constexpr intptr_t kNumberText = static_cast<intptr_t>(NumberMethod::kText);
constexpr intptr_t kNumberConstructor = static_cast<intptr_t>(NumberMethod::kConstructor);

// The construct flag decides what the constructor does. With it the this object becomes a number
// object holding the converted argument, and without it the number is just returned.
TEST_F(NumberNativesTest, ConstructionHoldsTheNumberOrZero) {
  ScriptObject* withValue = newObject();
  call(numberObjectNatives, kNumberConstructor, withValue, {text("42.5")}, true);
  EXPECT_EQ(withValue->kind(), ObjectKind::kNumberObject);
  EXPECT_EQ(textOf(call(numberObjectNatives, kNumberValue, withValue, {})), "42.5");
  ScriptObject* empty = newObject();
  call(numberObjectNatives, kNumberConstructor, empty, {}, true);
  EXPECT_EQ(textOf(call(numberObjectNatives, kNumberValue, empty, {})), "0");
  // The conversion call without arguments is 0, not NaN, and changes no object.
  ScriptObject* untouched = newObject();
  EXPECT_EQ(textOf(call(numberObjectNatives, kNumberConstructor, untouched, {})), "0");
  EXPECT_EQ(textOf(call(numberObjectNatives, kNumberConstructor, untouched, {text("7")})), "7");
  EXPECT_EQ(untouched->kind(), ObjectKind::kPlain);
}

// call() presets the result to undefined. A this of another kind, no this at all and method number
// 3 must each leave the caller with undefined.
TEST_F(NumberNativesTest, MethodsOfOtherKindsDoNothing) {
  ScriptObject* plain = newObject();
  EXPECT_TRUE(call(numberObjectNatives, kNumberValue, plain, {}).isUndefined());
  EXPECT_TRUE(call(numberObjectNatives, kNumberText, plain, {number(16)}).isUndefined());
  EXPECT_TRUE(call(numberObjectNatives, kNumberValue, nullptr, {}).isUndefined());
  EXPECT_TRUE(call(numberObjectNatives, 3, plain, {}).isUndefined());
}

// Each row makes a new number object and asks for its text. The radix values are made with
// number(), which needs the running player, so the table has to be built inside the test.
TEST_F(NumberNativesTest, TextInARadix) {
  struct Case {
    double value;
    ScriptValue radix;  // undefined word: no argument
    bool hasRadix;
    const char* expected;
  };
  // 255.9 is cut to 255, which is 15 * 16 + 15 and so "ff". Radix 36.9 is cut to 36, where 35 is
  // the last digit, "z". The rows giving "-80000000" show the smallest 32-bit integer,
  // -2147483648, written as a sign and its magnitude.
  const Case cases[] = {
      {255.9, number(16), true, "ff"},            // the integer part only
      {255.9, number(1), true, "255.9"},          // out of range: decimal
      {255.9, number(37), true, "255.9"},
      {255.9, number(10), true, "255.9"},
      {255.9, ScriptValue(), false, "255.9"},
      {-255, number(2), true, "-11111111"},
      {35, number(36.9), true, "z"},              // the radix is truncated
      {1e300, number(16), true, "-80000000"},     // beyond 32 bits: the processor's truncation
      {std::nan(""), number(16), true, "-80000000"},
      {0.1 + 0.2, ScriptValue(), false, "0.3"},   // 15 significant digits
  };
  for (const Case& c : cases) {
    ScriptObject* object = newObject();
    call(numberObjectNatives, kNumberConstructor, object, {number(c.value)}, true);
    std::vector<ScriptValue> arguments;
    // Without a radix the argument list is empty, which is a different call from one that passes
    // undefined.
    if (c.hasRadix) arguments.push_back(c.radix);
    EXPECT_EQ(textOf(call(numberObjectNatives, kNumberText, object, arguments)), c.expected) << c.value;
  }
}

// The object is reachable through held, so the collection must keep both it and the number stored
// with it.
TEST_F(NumberNativesTest, TheRecordSurvivesACollection) {
  ScriptObject* object = newObject();
  call(numberObjectNatives, kNumberConstructor, object, {number(2.25)}, true);
  player->collector().collect();
  EXPECT_EQ(textOf(call(numberObjectNatives, kNumberValue, object, {})), "2.25");
}

// What changes with the running movie's version, one row per version.
TEST_F(NumberNativesTest, VersionTable) {
  struct Row {
    int version;
    const char* ofUndefined;
    const char* ofNull;
    const char* ofOctalText;
  };
  // "017" read as octal is 1 * 8 + 7 = 15; read as decimal it is 17. Version 5 is the one row that
  // expects the decimal reading, and undefined and null turn from 0 to NaN between versions 6 and
  // 7.
  const Row rows[] = {
      {5, "0", "0", "17"}, {6, "0", "0", "15"}, {7, "NaN", "NaN", "15"}, {8, "NaN", "NaN", "15"},
  };
  for (const Row& row : rows) {
    // The version must be set before the calls, because the conversions depend on the version that
    // is running.
    setVersion(row.version);
    // Below version 6 the running code reads "017" as a decimal number.
    ScriptObject* object = newObject();
    // Undefined is passed explicitly because it is not the same as no argument: at version 8 it
    // gives NaN, while a construct call without arguments gives 0.
    call(numberObjectNatives, kNumberConstructor, object, {ScriptValue::undefined()}, true);
    EXPECT_EQ(textOf(call(numberObjectNatives, kNumberValue, object, {})), row.ofUndefined) << row.version;
    EXPECT_EQ(textOf(call(numberObjectNatives, kNumberConstructor, nullptr, {ScriptValue::null()})), row.ofNull)
        << row.version;
    EXPECT_EQ(textOf(call(numberObjectNatives, kNumberConstructor, nullptr, {text("017")})), row.ofOctalText)
        << row.version;
  }
}

using BooleanNativesTest = NativeFixture;

constexpr intptr_t kBooleanValue = static_cast<intptr_t>(BooleanMethod::kValue);
constexpr intptr_t kBooleanText = static_cast<intptr_t>(BooleanMethod::kText);
constexpr intptr_t kBooleanConstructor = static_cast<intptr_t>(BooleanMethod::kConstructor);

// A missing argument separates the two uses: the construct call stores false, while the plain call
// returns undefined.
TEST_F(BooleanNativesTest, ConstructionAndConversion) {
  ScriptObject* yes = newObject();
  call(booleanObjectNatives, kBooleanConstructor, yes, {text("x")}, true);
  EXPECT_EQ(yes->kind(), ObjectKind::kBooleanObject);
  EXPECT_EQ(call(booleanObjectNatives, kBooleanValue, yes, {}), ScriptValue::boolean(true));
  EXPECT_EQ(textOf(call(booleanObjectNatives, kBooleanText, yes, {})), "true");
  ScriptObject* no = newObject();
  call(booleanObjectNatives, kBooleanConstructor, no, {}, true);
  EXPECT_EQ(call(booleanObjectNatives, kBooleanValue, no, {}), ScriptValue::boolean(false));
  EXPECT_EQ(textOf(call(booleanObjectNatives, kBooleanText, no, {})), "false");
  // As a function: the truth of the argument, and nothing without one.
  EXPECT_EQ(call(booleanObjectNatives, kBooleanConstructor, nullptr, {number(0)}), ScriptValue::boolean(false));
  EXPECT_TRUE(call(booleanObjectNatives, kBooleanConstructor, nullptr, {}).isUndefined());
  // A plain object has no boolean to give, so the value method answers undefined instead of false.
  EXPECT_TRUE(call(booleanObjectNatives, kBooleanValue, newObject(), {}).isUndefined());
}

}  // namespace
