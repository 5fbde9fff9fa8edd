// Array sorts: the quicksort's own order, every flag, field sorts, native
// compare functions that misbehave, and the bounds on large and sparse arrays.
#include <algorithm>
#include <random>

#include "builtins/ArrayNatives.h"
#include "builtins/ArraySort.h"
#include "builtins/tests/NativeTestSupport.h"

namespace {

class ArraySortTest : public NativeFixture {
 protected:
  ScriptValue sort(ScriptObject* array, std::vector<ScriptValue> arguments) {
    return call(arrayNatives, static_cast<intptr_t>(ArrayMethod::kSort), array, arguments);
  }
  ScriptValue sortByFields(ScriptObject* array, std::vector<ScriptValue> arguments) {
    return call(arrayNatives, static_cast<intptr_t>(ArrayMethod::kSortByFields), array, arguments);
  }
  // An object {key: key, id: id}.
  ScriptValue record(ScriptValue key, const char* id) {
    ScriptObject* object = newObject();
    (void)object->put(player->intern("key"), key, 0);
    (void)object->put(player->intern("id"), text(id), 0);
    return objectValue(object);
  }
  std::string ids(ScriptObject* array) {
    std::string out;
    for (int32_t index = 0; index < array->lengthValue(); ++index) {
      ScriptValue element = readElement(*player, *array, index);
      if (!out.empty()) out += '|';
      auto* object = static_cast<ScriptObject*>(element.countedObject());
      out += textOf(object->findPropertyByCString("id")->value());
    }
    return out;
  }
};

TEST_F(ArraySortTest, FlagsTable) {
  struct Case {
    std::vector<const char*> texts;  // empty: the numbers below
    std::vector<double> numbers;
    std::vector<double> arguments;
    const char* sorted;   // the array afterwards
    const char* result;   // the result's text, or "array"
  };
  const Case cases[] = {
      {{}, {10, 9, 1}, {}, "1|10|9", "array"},
      {{}, {10, 9, 1}, {16}, "1|9|10", "array"},
      {{}, {10, 9, 1}, {16 | 2}, "10|9|1", "array"},
      {{}, {10, 9, 1}, {2}, "9|10|1", "array"},
      {{"b", "A", "a", "B"}, {}, {}, "A|B|a|b", "array"},
      {{"b", "A", "c", "B"}, {}, {1}, "A|b|B|c", "array"},
      {{"b", "a", "b"}, {}, {4}, "b|a|b", "0"},           // unique fails: unchanged
      {{"b", "a", "c"}, {}, {4}, "a|b|c", "array"},
      {{"c", "a", "b"}, {}, {8}, "c|a|b", "1|2|0"},       // the indexes; the array stays
      {{"c", "a", "b"}, {}, {8 | 2}, "c|a|b", "0|2|1"},
      {{"", "a", "ab"}, {}, {}, "|a|ab", "array"},        // the empty text sorts first
  };
  for (const Case& c : cases) {
    ScriptObject* array = nullptr;
    if (!c.texts.empty()) {
      std::vector<ScriptValue> values;
      for (const char* item : c.texts) values.push_back(text(item));
      array = arrayOf(values);
    } else {
      std::vector<ScriptValue> values;
      for (double item : c.numbers) values.push_back(number(item));
      array = arrayOf(values);
    }
    std::vector<ScriptValue> arguments;
    for (double argument : c.arguments) arguments.push_back(number(argument));
    const ScriptValue result = sort(array, arguments);
    EXPECT_EQ(elements(array), c.sorted) << c.sorted;
    if (std::string(c.result) == "array") {
      EXPECT_EQ(result, objectValue(array));
    } else if (result.isObject()) {
      EXPECT_EQ(elements(result), c.result);
    } else {
      EXPECT_EQ(textOf(result), c.result);
    }
  }
}

// Keys compare unit by unit, a key that ends first counting as a zero unit
// there. The sort decides most comparisons on the keys' first four units,
// so keys that share them, end inside them, hold zero units or units
// above 0x7FFF are where a shortcut would go wrong.
TEST_F(ArraySortTest, KeysCompareUnitByUnit) {
  const auto key = [&](std::u16string units) {
    ScriptString* string = ScriptString::create(player->collector(), units.data(), static_cast<int32_t>(units.size()),
                                                TextForm::kUtf16);
    return hold(ScriptStringRef(*string).asStringValue());
  };
  const auto compare = [](const std::u16string& a, const std::u16string& b) {
    const size_t shorter = std::min(a.size(), b.size());
    for (size_t index = 0; index < shorter; ++index) {
      if (a[index] != b[index]) return static_cast<int>(a[index]) - static_cast<int>(b[index]);
    }
    if (a.size() == b.size()) return 0;
    return a.size() > b.size() ? static_cast<int>(a[shorter]) : -static_cast<int>(b[shorter]);
  };
  const auto unitsOf = [&](ScriptValue value) {
    ScriptString::Units units = value.unwrapped().stringRef()->units();
    return std::u16string(units.units, static_cast<size_t>(units.length));
  };
  const char16_t alphabet[] = {0, u'A', u'a', 0x7FFF, 0x8000, 0xFFFF};
  std::mt19937 generator(25);
  for (double flags : {0.0, 2.0}) {
    std::vector<ScriptValue> values;
    for (int item = 0; item < 600; ++item) {
      std::u16string units;
      const size_t length = generator() % 8;
      for (size_t unit = 0; unit < length; ++unit) units += alphabet[generator() % std::size(alphabet)];
      values.push_back(key(units));
    }
    ScriptObject* array = arrayOf(values);
    sort(array, {number(flags)});
    ASSERT_EQ(array->lengthValue(), 600);
    for (int32_t index = 1; index < 600; ++index) {
      const int order = compare(unitsOf(readElement(*player, *array, index - 1)), unitsOf(readElement(*player, *array, index)));
      EXPECT_TRUE(flags == 0 ? order <= 0 : order >= 0) << "at " << index << " with flags " << flags;
    }
  }
  // A zero unit where the other key ended compares equal, so two such keys
  // stay in the order the quicksort leaves equal keys.
  for (const auto& pair : {std::pair<std::u16string, std::u16string>{u"ab", std::u16string(u"ab\0c", 4)},
                           {std::u16string(u"ab\0c", 4), u"ab"}}) {
    ScriptObject* array = arrayOf({key(pair.first), key(pair.second)});
    sort(array, {});
    EXPECT_EQ(unitsOf(readElement(*player, *array, 0)), pair.first);
  }
}

TEST_F(ArraySortTest, NumericFlagOnlyForNumbersAndNaNIsEqual) {
  const double nan = std::nan("");
  ScriptObject* mixed = arrayOf({number(10), text("9"), number(2)});
  sort(mixed, {number(16)});
  // "9" is a string, so its comparisons are by text: "10" < "9".
  EXPECT_EQ(elements(mixed), "2|10|9");
  ScriptObject* withNaN = numbers({3, nan, 1});
  sort(withNaN, {number(16)});
  EXPECT_EQ(elements(withNaN), "1|3|NaN");
}

// Equal keys come out in the quicksort's order, not in their first order;
// descending is the reverse of ascending, so equal keys reverse too.
TEST_F(ArraySortTest, EqualKeysFollowTheQuicksort) {
  ScriptObject* array = arrayOf({record(number(1), "a"), record(number(0), "b"), record(number(1), "c"),
                                 record(number(0), "d")});
  sortByFields(array, {text("key")});
  EXPECT_EQ(ids(array), "d|b|a|c");
  ScriptObject* again = arrayOf({record(number(1), "a"), record(number(0), "b"), record(number(1), "c"),
                                 record(number(0), "d")});
  sortByFields(again, {text("key"), number(2)});
  EXPECT_EQ(ids(again), "c|a|b|d");
}

TEST_F(ArraySortTest, FieldSorts) {
  // Several fields: the first that differs decides.
  auto make = [&](double group, const char* name, const char* id) {
    ScriptObject* object = newObject();
    (void)object->put(player->intern("group"), number(group), 0);
    (void)object->put(player->intern("name"), text(name), 0);
    (void)object->put(player->intern("id"), text(id), 0);
    return objectValue(object);
  };
  ScriptObject* array = arrayOf({make(2, "b", "1"), make(1, "z", "2"), make(2, "a", "3"), make(10, "a", "4")});
  sortByFields(array, {objectValue(texts({"group", "name"}))});
  EXPECT_EQ(ids(array), "2|4|3|1");  // groups by text: "1" < "10" < "2"
  sortByFields(array, {objectValue(texts({"group", "name"})), objectValue(numbers({16, 2}))});
  EXPECT_EQ(ids(array), "2|1|3|4");  // numeric groups, names descending
  sortByFields(array, {objectValue(texts({"group", "name"})), number(16 | 2)});
  EXPECT_EQ(ids(array), "4|1|3|2");  // every field numeric, the whole order descending
  // A flag list of another length leaves every flag 0.
  sortByFields(array, {objectValue(texts({"group", "name"})), objectValue(numbers({16}))});
  EXPECT_EQ(ids(array), "2|4|3|1");
  // Flags 8 through a single number: the indexes, the array unchanged.
  // The two names "a" keep the quicksort's order: indexes 2, 1.
  EXPECT_EQ(elements(sortByFields(array, {text("name"), number(8)})), "2|1|3|0");
  EXPECT_EQ(ids(array), "2|4|3|1");
  // Elements that are not objects are compared themselves.
  ScriptObject* plain = numbers({3, 1, 2});
  sortByFields(plain, {text("key"), number(16)});
  EXPECT_EQ(elements(plain), "1|2|3");
  // A missing field on both sides is skipped; on one side it reads as undefined.
  ScriptObject* partial = arrayOf({record(text("b"), "x"), objectValue(newObject()), record(text("a"), "y")});
  (void)static_cast<ScriptObject*>(readElement(*player, *partial, 1).countedObject())
      ->put(player->intern("id"), text("none"), 0);
  sortByFields(partial, {text("key")});
  EXPECT_EQ(ids(partial), "y|x|none");  // "undefined" sorts after "a" and "b"
  EXPECT_TRUE(sortByFields(partial, {}).isUndefined());
  EXPECT_TRUE(sortByFields(partial, {objectValue(newObject())}).isUndefined());
  EXPECT_TRUE(sortByFields(partial, {objectValue(texts({}))}).isUndefined());
}

TEST_F(ArraySortTest, ArgumentsThatEndTheCall) {
  ScriptObject* array = numbers({2, 1});
  EXPECT_TRUE(sort(array, {text("x")}).isUndefined());
  EXPECT_TRUE(sort(array, {ScriptValue::undefined()}).isUndefined());
  EXPECT_EQ(elements(array), "2|1");
}

// ---- Native compare functions ----

int32_t g_calls = 0;
ScriptObject* g_victim = nullptr;

void reverseCompare(NativeCall& call) {
  g_calls += 1;
  const double a = call.player->toNumber(call.arguments[0]);
  const double b = call.player->toNumber(call.arguments[1]);
  call.result = call.player->numberValue(b - a);
}

// Contradicts itself: every answer is the opposite of the last one.
void flipFlopCompare(NativeCall& call) {
  g_calls += 1;
  call.result = ScriptValue::smallInteger((g_calls & 1) != 0 ? 1 : -1);
}

void textCompare(NativeCall& call) {
  g_calls += 1;
  call.result = ScriptStringRef::fromText(call.player->atoms(), "abc", 8).asStringValue();
}

// Empties the array being sorted on its first call.
void emptyingCompare(NativeCall& call) {
  g_calls += 1;
  if (g_calls == 1) g_victim->setLength(0, ScriptObject::LengthCreation::kCreate);
  call.result = ScriptValue::smallInteger(1);
}

void stoppingCompare(NativeCall& call) {
  g_calls += 1;
  if (g_calls == 3) call.player->setScriptAbort();
  call.result = ScriptValue::smallInteger(1);
}

TEST_F(ArraySortTest, CompareFunctions) {
  g_calls = 0;
  ScriptObject* array = numbers({1, 3, 2});
  sort(array, {objectValue(player->newScriptObject(4))});  // not callable: the sort stops
  ScriptObject* function = newObject();
  function->setNativeHook(reverseCompare);
  sort(array, {objectValue(function)});
  EXPECT_EQ(elements(array), "3|2|1");
  EXPECT_GT(g_calls, 0);
  // Flags beside a function: descending reverses its order.
  sort(array, {objectValue(function), number(2)});
  EXPECT_EQ(elements(array), "1|2|3");
  // The uniqueness test uses the built-in comparison, never the function.
  ScriptObject* twins = numbers({1, 1});
  g_calls = 0;
  EXPECT_EQ(textOf(sort(twins, {objectValue(function), number(4)})), "0");
}

TEST_F(ArraySortTest, MisbehavingCompareFunctionsEndCleanly) {
  ScriptObject* flipFlop = newObject();
  flipFlop->setNativeHook(flipFlopCompare);
  std::vector<ScriptValue> values;
  for (int index = 0; index < 3000; ++index) values.push_back(number(index % 17));
  ScriptObject* array = arrayOf(values);
  g_calls = 0;
  EXPECT_EQ(sort(array, {objectValue(flipFlop)}), objectValue(array));
  // Whatever the order, the elements are the same ones.
  std::vector<int> seen;
  for (int32_t index = 0; index < array->lengthValue(); ++index) {
    seen.push_back(player->toInteger(readElement(*player, *array, index)));
  }
  std::sort(seen.begin(), seen.end());
  std::vector<int> expected;
  for (int index = 0; index < 3000; ++index) expected.push_back(index % 17);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);

  ScriptObject* texty = newObject();
  texty->setNativeHook(textCompare);
  ScriptObject* small = numbers({2, 1, 3});
  sort(small, {objectValue(texty)});  // a text answer is NaN: never positive
  EXPECT_EQ(elements(small), "2|1|3");

  ScriptObject* emptying = newObject();
  emptying->setNativeHook(emptyingCompare);
  g_victim = numbers({3, 1, 2});
  g_calls = 0;
  sort(g_victim, {objectValue(emptying)});
  EXPECT_EQ(g_victim->lengthValue(), 3);  // the sorted copy is written back

  ScriptObject* stopping = newObject();
  stopping->setNativeHook(stoppingCompare);
  ScriptObject* stopped = numbers({5, 4, 3, 2, 1});
  g_calls = 0;
  EXPECT_TRUE(sort(stopped, {objectValue(stopping)}).isUndefined());
  EXPECT_EQ(elements(stopped), "5|4|3|2|1");  // left as it was
  EXPECT_EQ(g_calls, 3);
  player->clearScriptAbort();
}

// Sorted input and equal keys make the first-element pivot quadratic; the
// sort still ends with every element in order.
TEST_F(ArraySortTest, LargeSortedAndEqualInputs) {
  constexpr int kCount = 100000;
  std::vector<ScriptValue> sorted;
  std::vector<ScriptValue> equal;
  for (int index = 0; index < kCount; ++index) {
    sorted.push_back(ScriptValue::smallInteger(index));
    equal.push_back(ScriptValue::smallInteger(7));
  }
  ScriptObject* ascending = arrayOf(sorted);
  sort(ascending, {number(16)});
  bool inOrder = true;
  for (int index = 0; index < kCount && inOrder; ++index) {
    inOrder = readElement(*player, *ascending, index) == ScriptValue::smallInteger(index);
  }
  EXPECT_TRUE(inOrder);
  ScriptObject* same = arrayOf(equal);
  EXPECT_EQ(sort(same, {number(16)}), objectValue(same));
  EXPECT_EQ(same->lengthValue(), kCount);
}

TEST_F(ArraySortTest, CountsAtTheLimitAndSparseArraysAreLeftAlone) {
  ScriptObject* limit = numbers({});
  limit->setLength(kMaxSortCount, ScriptObject::LengthCreation::kCreate);
  EXPECT_EQ(sort(limit, {}), objectValue(limit));
  EXPECT_EQ(elements(sort(limit, {number(8)})), "");
  ScriptObject* sparse = numbers({3, 2, 1});
  sparse->setLength(200000000, ScriptObject::LengthCreation::kCreate);
  EXPECT_EQ(sort(sparse, {}), objectValue(sparse));
  EXPECT_EQ(textOf(readElement(*player, *sparse, 0)), "3");
  ScriptObject* empty = numbers({});
  EXPECT_EQ(sort(empty, {}), objectValue(empty));
  EXPECT_EQ(elements(sort(empty, {number(8)})), "");
}

}  // namespace
