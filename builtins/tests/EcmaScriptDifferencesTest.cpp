// The cases where the built-in classes deliberately differ from ECMAScript:
// one table with our result and node's. Our results are always checked;
// node's column is checked too when node.js is installed, so that every row
// shows a real difference.
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "builtins/ArrayNatives.h"
#include "builtins/GlobalConversionNatives.h"
#include "builtins/MathNatives.h"
#include "builtins/NumberNatives.h"
#include "builtins/StringNatives.h"
#include "builtins/tests/NativeTestSupport.h"
#include "tests/support/CommandOutput.h"

namespace {

// Calls the native handlers directly with a method number, without any bytecode, and turns the
// results into text that can be compared with a line printed by node.
class EcmaScriptDifferencesTest : public NativeFixture {
 protected:
  // The number must first be stored in an object by a constructor call, since the text method
  // reads it from the object it is called on. An argument, if given, is the radix.
  std::string numberText(double value, std::vector<ScriptValue> arguments) {
    ScriptObject* object = newObject();
    call(numberObjectNatives, static_cast<intptr_t>(NumberMethod::kConstructor), object, {number(value)}, true);
    return textOf(call(numberObjectNatives, static_cast<intptr_t>(NumberMethod::kText), object, arguments));
  }
  // Math methods and the global functions below work from their arguments alone, so they are
  // called with no object.
  std::string math(MathMethod method, std::vector<ScriptValue> arguments) {
    return textOf(call(mathNatives, static_cast<intptr_t>(method), nullptr, arguments));
  }
  std::string global(GlobalConversionMethod method, std::vector<ScriptValue> arguments) {
    return textOf(call(globalConversionNatives, static_cast<intptr_t>(method), nullptr, arguments));
  }
  // Method 0 in construct mode puts the text into a new object, and the wanted method then runs on
  // it. The result stays a value because split returns an array, which the rows show through
  // bracketed.
  ScriptValue string(const char* s, StringMethod method, std::vector<ScriptValue> arguments) {
    ScriptObject* object = newObject();
    call(stringNatives, 0, object, {text(s)}, true);
    return call(stringNatives, static_cast<intptr_t>(method), object, arguments);
  }
  // The array is passed in by the caller, so a row can look at it again after a method has changed
  // it.
  ScriptValue array(ScriptObject* self, ArrayMethod method, std::vector<ScriptValue> arguments) {
    return call(arrayNatives, static_cast<intptr_t>(method), self, arguments);
  }
  // The array's elements joined by commas, in brackets.
  std::string bracketed(ScriptValue value) {
    // The elements arrive separated by '|', so a|b becomes [a,b]. The brackets make an empty array
    // visible as [] instead of an empty text.
    std::string out = elements(value);
    for (char& c : out) {
      if (c == '|') c = ',';
    }
    return "[" + out + "]";
  }
};

// ours is a function, so nothing is computed while the table is built. nodeResult is the line node
// prints, or "throws" when the expression raises an error.
struct Difference {
  const char* what;
  std::function<std::string()> ours;
  const char* oursExpected;
  const char* nodeExpression;  // evaluated by node and shown with String()
  const char* nodeResult;
};

TEST_F(EcmaScriptDifferencesTest, Table) {
  using G = GlobalConversionMethod;
  // The rows capture this variable by reference, so it has to be declared before the table and
  // outlive it.
  const ScriptValue undefined = ScriptValue::undefined();
  // Some rows turn on small details. In the round row, 0.49999999999999994 + 0.5 is already 1 as a
  // double, so its floor is 1. In the octal row, 017 is 1 * 8 + 7 = 15.
  const std::vector<Difference> table = {
      {"15 significant digits", [&] { return numberText(0.1 + 0.2, {}); }, "0.3", "0.1 + 0.2", "0.30000000000000004"},
      {"exponent from 1e15", [&] { return numberText(1e15, {}); }, "1e+15", "1e15", "1000000000000000"},
      {"exponent below 1e-5", [&] { return numberText(0.000001, {}); }, "1e-6", "0.000001", "0.000001"},
      {"radix text of the integer part", [&] { return numberText(255.9, {number(16)}); }, "ff", "(255.9).toString(16)",
       "ff.e66666666668"},
      {"radix out of range is decimal", [&] { return numberText(255, {number(1)}); }, "255", "(255).toString(1)",
       "throws"},
      {"smaller of one argument", [&] { return math(MathMethod::kMin, {number(3)}); }, "NaN", "Math.min(3)", "3"},
      {"larger of three: two count", [&] { return math(MathMethod::kMax, {number(1), number(2), number(9)}); }, "2",
       "Math.max(1, 2, 9)", "9"},
      {"round is floor(x + 0.5)", [&] { return math(MathMethod::kRound, {number(0.49999999999999994)}); }, "1",
       "Math.round(0.49999999999999994)", "0"},
      {"integer parse of an octal literal", [&] { return global(G::kParseInteger, {text("017")}); }, "15",
       "parseInt('017')", "17"},
      {"explicit radix skips a hex prefix", [&] { return global(G::kParseInteger, {text("0x10"), number(10)}); }, "10",
       "parseInt('0x10', 10)", "0"},
      {"radix 0 is no radix", [&] { return global(G::kParseInteger, {text("10"), number(0)}); }, "NaN",
       "parseInt('10', 0)", "10"},
      {"escape keeps letters and digits only", [&] { return global(G::kUrlEscape, {text("a+b@c.d")}); }, "a%2Bb%40c%2Ed",
       "escape('a+b@c.d')", "a+b@c.d"},
      {"unescape reads + as a space", [&] { return global(G::kUrlUnescape, {text("a+b")}); }, "a b",
       "unescape('a+b')", "a+b"},
      {"no length-changing case mapping", [&] { return textOf(string("\xC3\x9F", StringMethod::kUpperCase, {})); },
       "\xC3\x9F", "'\\u00df'.toUpperCase()", "SS"},
      {"empty text searched past the end", [&] { return textOf(string("abc", StringMethod::kIndexOf, {text(""), number(9)})); },
       "-1", "'abc'.indexOf('', 9)", "3"},
      {"last index before a negative start", [&] { return textOf(string("abc", StringMethod::kLastIndexOf, {text("a"), number(-1)})); },
       "-1", "'abc'.lastIndexOf('a', -1)", "0"},
      {"substring start past the end", [&] { return textOf(string("abcdefghij", StringMethod::kSubstring, {number(12), number(3)})); },
       "", "'abcdefghij'.substring(12, 3)", "defghij"},
      {"split with a negative limit", [&] { return bracketed(string("a,b", StringMethod::kSplit, {text(","), number(-1)})); },
       "[]", "'[' + 'a,b'.split(',', -1) + ']'", "[a,b]"},
      {"join writes undefined and null", [&] { return textOf(array(arrayOf({number(1), undefined, ScriptValue::null()}), ArrayMethod::kJoin, {})); },
       "1,undefined,null", "[1, undefined, null].join()", "1,,"},
      {"join by an undefined separator", [&] { return textOf(array(numbers({1, 2}), ArrayMethod::kJoin, {undefined})); },
       "1undefined2", "[1, 2].join(undefined)", "1,2"},
      {"splice with a negative count does nothing", [&] {
         // The array is kept in a variable so that the row can show both the returned value and
         // that the elements stayed as they were.
         ScriptObject* self = numbers({0, 1, 2});
         const ScriptValue removed = array(self, ArrayMethod::kSplice, {number(1), number(-1)});
         return textOf(removed) + " " + bracketed(objectValue(self));
       },
       "undefined [0,1,2]", "(() => { const a = [0, 1, 2]; const r = a.splice(1, -1); return '[' + r + '] [' + a + ']'; })()",
       "[] [0,1,2]"},
      {"undefined elements sort as their text", [&] {
         // The undefined element is compared as the text "undefined", which comes before "z", so
         // it moves to the front. It is shown as ~.
         ScriptObject* self = arrayOf({text("z"), undefined});
         array(self, ArrayMethod::kSort, {});
         return bracketed(objectValue(self));
       },
       "[~,z]", "(() => { const a = ['z', undefined]; a.sort(); return '[' + a.map((v) => v === undefined ? '~' : v) + ']'; })()",
       "[z,~]"},
      {"sort is not stable", [&] {
         // With this option the sort returns positions instead of elements. The a keys at 1 and 3
         // come out as 3,1, so equal keys lose their original order, while node keeps 1,3.
         ScriptObject* keys = texts({"b", "a", "b", "a"});
         return bracketed(array(keys, ArrayMethod::kSort, {number(8)}));
       },
       "[3,1,0,2]", "'[' + [0, 1, 2, 3].sort((x, y) => 'baba'[x].localeCompare('baba'[y])) + ']'", "[1,3,0,2]"},
      {"descending reverses equal keys", [&] {
         // The result is the ascending one, 3,1,0,2, read backwards, so the equal keys are turned
         // round as well. Node keeps them in their original order, 0,2 and 1,3.
         ScriptObject* keys = texts({"b", "a", "b", "a"});
         return bracketed(array(keys, ArrayMethod::kSort, {number(8 | 2)}));
       },
       "[2,0,1,3]", "'[' + [0, 1, 2, 3].sort((x, y) => 'baba'[y].localeCompare('baba'[x])) + ']'", "[0,2,1,3]"},
      {"a one-number constructor below zero is empty", [&] { return bracketed(call(arrayNatives, 0, nullptr, {number(-1)})); },
       "[]", "(() => { try { return String(new Array(-1)); } catch (e) { return 'throws'; } })()", "throws"},
  };
  // Our column is checked before node is looked for, so it counts on machines without node too. A
  // failing row does not stop the others.
  for (const Difference& row : table) EXPECT_EQ(row.ours(), row.oursExpected) << row.what;

  // No output means that node is not installed. The test then ends here, and its result rests on
  // our column alone.
  if (commandOutput("command -v node 2>/dev/null").empty()) return;
  char path[] = "/tmp/ecmaDifferencesXXXXXX";
  // mkstemp writes the unique name into path, which must therefore be a writable array. It also
  // creates the file; the descriptor is closed because the script is written through the path.
  const int descriptor = mkstemp(path);
  ASSERT_GE(descriptor, 0);
  close(descriptor);
  {
    // The surrounding block ends the stream's life, which flushes and closes the file before node
    // reads it.
    std::ofstream script(path);
    for (const Difference& row : table) {
      // Each expression has its own try, so one that throws still prints one line and does not
      // stop the rows after it. Lines and rows can then be matched by position.
      script << "try { console.log(String(" << row.nodeExpression << ")); } catch (e) { console.log('throws'); }\n";
    }
  }
  const std::string output = commandOutput(std::string("node ") + path);
  // The file is removed before the checks below, because a failing assertion returns at once and
  // would leave it behind.
  std::remove(path);
  std::vector<std::string> lines;
  size_t start = 0;
  // Each newline ends one result, so an empty line is kept as an empty result, and text after the
  // last newline is ignored.
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  // The loop below uses one index for both lists, so a script that failed or printed too little
  // has to stop the test here.
  ASSERT_EQ(lines.size(), table.size());
  for (size_t index = 0; index < table.size(); ++index) {
    EXPECT_EQ(lines[index], table[index].nodeResult) << table[index].what;
    // A row whose results agree belongs to the differential test instead.
    EXPECT_NE(std::string(table[index].oursExpected), table[index].nodeResult) << table[index].what;
  }
}

}  // namespace
