// The array class: construction, stack and queue methods, concatenation, slices, splices, joins and reversal.
#include "builtins/ArrayNatives.h"
#include "builtins/tests/NativeTestSupport.h"

namespace {

// Calls arrayNatives directly, with a method number, a this object and arguments, and checks both
// the returned value and the array left behind. Contents are compared as text: elements() joins
// them with | and shows an empty or undefined position as ~. Method 0 constructs, and the other
// numbers come from ArrayMethod through the method() helper. Tests that depend on the movie's
// version call setVersion before the calls concerned.
class ArrayNativesTest : public NativeFixture {
 protected:
  ScriptValue method(ArrayMethod which, ScriptObject* self, std::vector<ScriptValue> arguments) {
    return call(arrayNatives, static_cast<intptr_t>(which), self, arguments);
  }
  // The cast is unchecked, so the value must hold an object; a test that expects undefined must
  // not pass its result through here.
  ScriptObject* objectOf(ScriptValue value) { return static_cast<ScriptObject*>(value.unwrapped().countedObject()); }
};

TEST_F(ArrayNativesTest, Construction) {
  // A lone number is a length, so 3 gives three empty positions. The text "3", or a second
  // argument, turns the arguments into elements instead.
  ScriptValue three = call(arrayNatives, 0, nullptr, {number(3)});
  EXPECT_EQ(objectOf(three)->kind(), ObjectKind::kArray);
  EXPECT_EQ(elements(three), "~|~|~");
  EXPECT_EQ(elements(call(arrayNatives, 0, nullptr, {text("3")})), "3");
  EXPECT_EQ(elements(call(arrayNatives, 0, nullptr, {number(1), text("b")})), "1|b");
  EXPECT_EQ(objectOf(call(arrayNatives, 0, nullptr, {}))->lengthValue(), 0);
  // A negative length is taken as 0 rather than refused.
  EXPECT_EQ(objectOf(call(arrayNatives, 0, nullptr, {number(-4)}))->lengthValue(), 0);
  // A constructor call makes the new object the array.
  ScriptObject* self = newObject();
  EXPECT_EQ(call(arrayNatives, 0, self, {number(2)}, true), objectValue(self));
  EXPECT_EQ(self->kind(), ObjectKind::kArray);
  EXPECT_EQ(self->lengthValue(), 2);
}

TEST_F(ArrayNativesTest, ArraysOfTheInterpreterTakeEveryMethod) {
  ScriptObject* array = numbers({1, 2});
  // This 4 is the new length, 2 + 2; the 4 on the next line is the element that pop takes off the
  // end.
  EXPECT_EQ(textOf(method(ArrayMethod::kPush, array, {number(3), number(4)})), "4");
  EXPECT_EQ(textOf(method(ArrayMethod::kPop, array, {})), "4");
  EXPECT_EQ(textOf(method(ArrayMethod::kShift, array, {})), "1");
  // Pop and shift have left 2 and 3. Unshift puts its arguments in front in their given order and
  // answers the new length, 4.
  EXPECT_EQ(textOf(method(ArrayMethod::kUnshift, array, {text("a"), text("b")})), "4");
  EXPECT_EQ(elements(array), "a|b|2|3");
  EXPECT_EQ(elements(method(ArrayMethod::kReverse, array, {})), "3|2|b|a");
  EXPECT_TRUE(method(ArrayMethod::kPop, numbers({}), {}).isUndefined());
  EXPECT_TRUE(method(ArrayMethod::kShift, numbers({}), {}).isUndefined());
  ScriptObject* single = numbers({7});
  EXPECT_EQ(elements(method(ArrayMethod::kReverse, single, {})), "7");
  // Without a this object the call ends with undefined.
  EXPECT_TRUE(method(ArrayMethod::kPush, nullptr, {number(1)}).isUndefined());
}

TEST_F(ArrayNativesTest, ConcatFlattensArraysOneLevel) {
  ScriptObject* inner = numbers({3, 4});
  ScriptObject* nested = arrayOf({objectValue(numbers({5}))});
  ScriptObject* array = numbers({1, 2});
  // The argument inner is spread into 3 and 4, the text is added as it is, and nested gives up its
  // one element, which is itself an array.
  ScriptValue result = method(ArrayMethod::kConcat, array, {objectValue(inner), text("x"), objectValue(nested)});
  // The nested array stays one element (without the class's prototype it has no text method).
  EXPECT_EQ(elements(result), "1|2|3|4|x|[object]");
  // Concat builds a new array, so the one it was called on keeps its two elements.
  EXPECT_EQ(elements(array), "1|2");
}

TEST_F(ArrayNativesTest, Slice) {
  ScriptObject* array = numbers({0, 1, 2, 3, 4});
  const ScriptValue undefined = ScriptValue::undefined();
  struct Case {
    std::vector<ScriptValue> arguments;
    const char* expected;
  };
  // The end position is exclusive, and negative positions count from the end: with 5 elements, -2
  // starts at 3. An undefined start reads as 0 and an undefined end as the length. Positions
  // outside the array are clamped, and a start past the end position gives an empty array.
  const Case cases[] = {
      {{number(1), number(3)}, "1|2"}, {{number(-2)}, "3|4"},      {{undefined, number(2)}, "0|1"},
      {{number(3), number(1)}, ""},    {{number(1), undefined}, "1|2|3|4"}, {{}, "0|1|2|3|4"},
      {{number(-99), number(99)}, "0|1|2|3|4"},
  };
  for (const Case& c : cases) EXPECT_EQ(elements(method(ArrayMethod::kSlice, array, c.arguments)), c.expected);
}

TEST_F(ArrayNativesTest, Splice) {
  const ScriptValue undefined = ScriptValue::undefined();
  struct Case {
    std::vector<ScriptValue> arguments;
    const char* removed;  // null: no result
    const char* after;
  };
  // Arguments are the start, the count and then the elements to insert. A missing count removes
  // everything from the start on, but an undefined start or count, a negative count or no
  // arguments at all give no result and change nothing. In the last row 2 + 2147483647 does not
  // fit 32 bits, so the count has to be cut to the 3 elements left before it is added to the
  // start.
  const Case cases[] = {
      {{number(1), number(2)}, "1|2", "0|3|4"},
      {{number(1), number(0), text("a"), text("b")}, "", "0|a|b|1|2|3|4"},
      {{number(-2)}, "3|4", "0|1|2"},
      {{number(9), number(1), text("z")}, "", "0|1|2|3|4|z"},  // past the end: append
      {{number(3), number(99)}, "3|4", "0|1|2"},
      {{number(1), number(-1)}, nullptr, "0|1|2|3|4"},
      {{undefined, number(1)}, nullptr, "0|1|2|3|4"},
      {{number(1), undefined}, nullptr, "0|1|2|3|4"},
      {{}, nullptr, "0|1|2|3|4"},
      {{number(2), number(2147483647)}, "2|3|4", "0|1"},
  };
  for (const Case& c : cases) {
    // Splice changes the array in place, so each case needs a new one.
    ScriptObject* array = numbers({0, 1, 2, 3, 4});
    ScriptValue removed = method(ArrayMethod::kSplice, array, c.arguments);
    if (c.removed == nullptr) {
      EXPECT_TRUE(removed.isUndefined());
    } else {
      EXPECT_EQ(elements(removed), c.removed);
    }
    EXPECT_EQ(elements(array), c.after);
  }
}

TEST_F(ArrayNativesTest, JoinTexts) {
  ScriptObject* array = arrayOf({number(1), ScriptValue::undefined(), ScriptValue::null(), text("x"), number(0.5)});
  EXPECT_EQ(textOf(method(ArrayMethod::kJoin, array, {text("-")})), "1-undefined-null-x-0.5");
  EXPECT_EQ(textOf(method(ArrayMethod::kJoin, array, {})), "1,undefined,null,x,0.5");
  // The text method ignores its argument and uses the comma.
  EXPECT_EQ(textOf(method(ArrayMethod::kText, array, {text("-")})), "1,undefined,null,x,0.5");
  // A separator passed as undefined is not a missing one: its text "undefined" goes between the
  // elements, next to the element that is undefined itself.
  EXPECT_EQ(textOf(method(ArrayMethod::kJoin, array, {ScriptValue::undefined()})),
            "1undefinedundefinedundefinednullundefinedxundefined0.5");
  setVersion(6);
  EXPECT_EQ(textOf(method(ArrayMethod::kJoin, array, {})), "1,,null,x,0.5");
  EXPECT_EQ(textOf(method(ArrayMethod::kJoin, numbers({}), {})), "");
}

// A join counts its units toward the interpreter's time check: a loop of
// big joins would otherwise run 65,536 instructions before the host is asked.
TEST_F(ArrayNativesTest, BigJoinsBringTheTimeCheckForward) {
  // A join's units are its characters plus its separators: 20,000 elements give 20,000 + 19,999 =
  // 39,999, under 65,536, and a second join brings the sum to 79,998.
  struct Case {
    int32_t elements;  // one-character texts
    int joins;
    bool checkForced;  // the next instruction runs the time check
  } cases[] = {
      {100, 1, false},
      {40000, 1, true},   // 40,000 characters, 39,999 separators
      {20000, 1, false},  // 39,999 units
      {20000, 2, true},   // together past 65,536
  };
  for (const Case& c : cases) {
    std::vector<ScriptValue> values(static_cast<size_t>(c.elements), text("x"));
    ScriptObject* array = arrayOf(values);
    // Clears the work counted so far, so that the cases do not add up, and starts the counter at 5
    // so that 0xFFFF can only come from a join forcing the check.
    state->bulkWork = 0;
    state->instructionCounter = 5;
    for (int i = 0; i < c.joins; ++i) (void)method(ArrayMethod::kJoin, array, {text(",")});
    EXPECT_EQ(state->instructionCounter == 0xFFFF, c.checkForced) << c.elements << " x " << c.joins;
  }
}

// What changes with the running movie's version, one row per version.
TEST_F(ArrayNativesTest, VersionTable) {
  struct Row {
    int version;
    const char* joinWithUndefined;
    const char* sortedWithUndefined;
    const char* sortedByUpperCaseName;  // names of other case match below 7
  };
  // Up to version 6 undefined has an empty text, which joins as nothing and sorts first; from 7
  // its text is "undefined", which sorts after "a" and "b". From 7 the field "KEY" also no longer
  // finds "key", so no record has the sort field, all compare equal and 3, 1, 2 stays as it was.
  const Row rows[] = {
      {5, ",b", "~|a|b", "1|2|3"},
      {6, ",b", "~|a|b", "1|2|3"},
      {7, "undefined,b", "a|b|~", "3|1|2"},
      {8, "undefined,b", "a|b|~", "3|1|2"},
  };
  for (const Row& row : rows) {
    setVersion(row.version);
    EXPECT_EQ(textOf(method(ArrayMethod::kJoin, arrayOf({ScriptValue::undefined(), text("b")}), {})),
              row.joinWithUndefined)
        << row.version;
    ScriptObject* withUndefined = arrayOf({text("b"), ScriptValue::undefined(), text("a")});
    method(ArrayMethod::kSort, withUndefined, {});
    EXPECT_EQ(elements(withUndefined), row.sortedWithUndefined) << row.version;
    std::vector<ScriptValue> records;
    for (double key : {3, 1, 2}) {
      ScriptObject* object = newObject();
      (void)object->put(player->intern("key"), number(key), 0);
      records.push_back(objectValue(object));
    }
    ScriptObject* array = arrayOf(records);
    method(ArrayMethod::kSortByFields, array, {text("KEY")});
    std::string keys;
    for (int32_t index = 0; index < 3; ++index) {
      if (index > 0) keys += '|';
      ScriptObject* object = static_cast<ScriptObject*>(readElement(*player, *array, index).countedObject());
      keys += textOf(object->findSlot(player->intern("key"), NameComparison::kIgnoreCase)->value());
    }
    EXPECT_EQ(keys, row.sortedByUpperCaseName) << row.version;
  }
}

// Lengths come from scripts: the walks over missing positions are bounded.
TEST_F(ArrayNativesTest, HugeLengthsAreRefusedOrCheap) {
  // Only the length is huge; no element is stored.
  ScriptValue huge = call(arrayNatives, 0, nullptr, {number(2147483647)});
  ScriptObject* array = objectOf(huge);
  EXPECT_EQ(array->lengthValue(), 2147483647);
  // Join, reverse, concat, a slice from 0 and a splice at 0 would have to walk about two billion
  // positions, so they answer undefined.
  EXPECT_TRUE(method(ArrayMethod::kJoin, array, {}).isUndefined());
  EXPECT_TRUE(method(ArrayMethod::kReverse, array, {}).isUndefined());
  EXPECT_TRUE(method(ArrayMethod::kConcat, array, {}).isUndefined());
  EXPECT_TRUE(method(ArrayMethod::kSlice, array, {number(0)}).isUndefined());
  // Cheap despite the length: the slice covers just the last two positions.
  EXPECT_EQ(elements(method(ArrayMethod::kSlice, array, {number(-2)})), "~|~");
  EXPECT_TRUE(method(ArrayMethod::kSplice, array, {number(0), number(1)}).isUndefined());
  // The refused calls must not have changed the length on their way out.
  EXPECT_EQ(array->lengthValue(), 2147483647);
  // Pushing at the largest length cannot wrap it.
  method(ArrayMethod::kPush, array, {number(1)});
  EXPECT_GE(array->lengthValue(), 2147483647);
  ScriptObject* wide = numbers({1});
  EXPECT_TRUE(method(ArrayMethod::kUnshift, wide, std::vector<ScriptValue>(3, number(9))).isNumber());
  EXPECT_EQ(elements(wide), "9|9|9|1");
}

}  // namespace
