// Scripts reach the number, boolean, math, conversion, string and array
// classes through the names the built-in class movie registered.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builtins/tests/BuiltinTestSupport.h"

namespace {

// Emits trace(name(arguments...)) for a global function.
void traceFunction(BytecodeAssembler& code, const char* name, const std::vector<std::string>& arguments) {
  // The arguments go on the stack last to first, so the first one lies nearest the count. Count
  // and name follow on top, where the call takes them before the arguments.
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) pushValue(code, *it);
  code.push({Item::integer(static_cast<int32_t>(arguments.size())), Item::string(name)});
  code.op(ActionOpcode::kCallFunction);
  traceTop(code);
}

// emit only writes bytecode; the test runs it later. Each trace in emit yields one part of traced,
// so their number and order must match.
struct ScriptCase {
  const char* what;
  std::function<void(BytecodeAssembler&)> emit;
  const char* traced;  //!< the traced texts joined by '|'
};

// Every case runs as movies of version 5 and 8 see it: no name of these
// classes is behind a version gate, and each case avoids the behaviours
// that differ between versions.
const ScriptCase kCases[] = {
    {"number: constructor, methods, constants, conversion by call",
     [](BytecodeAssembler& code) {
       emitNew(code, "n", "Number", {"#255"});
       traceCall(code, "$n", "toString", {"#16"});
       traceCall(code, "$n", "valueOf", {});
       traceMember(code, "$Number", "MAX_VALUE");
       traceMember(code, "$Number", "NEGATIVE_INFINITY");
       // pushValue has no form for a member of an object, so Number.NaN is read onto the stack
       // here and stays there as the argument of isNaN.
       code.pushString("Number").op(ActionOpcode::kGetVariable).pushString("NaN").op(ActionOpcode::kGetMember);
       code.push({Item::integer(1), Item::string("isNaN")}).op(ActionOpcode::kCallFunction);
       traceTop(code);
       // Called without new, Number converts the text '12' and gives a plain number.
       traceFunction(code, "Number", {"'12"});
     },
     "ff|255|1.79769313486232e+308|-Infinity|true|12"},
    {"boolean: constructor, methods, conversion by call",
     [](BytecodeAssembler& code) {
       emitNew(code, "b", "Boolean", {"#1"});
       traceCall(code, "$b", "toString", {});
       traceCall(code, "$b", "valueOf", {});
       traceFunction(code, "Boolean", {"#0"});
     },
     "true|true|false"},
    {"math: statics and constants on a plain object",
     [](BytecodeAssembler& code) {
       traceCall(code, "$Math", "max", {"#2", "#7"});
       traceCall(code, "$Math", "pow", {"#2", "#10"});
       // The number is written as text because the "#" form goes through std::stoi, which would
       // stop at the point and push -2. The floor of -2.5 is -3, not -2.
       traceCall(code, "$Math", "floor", {"'-2.5"});
       traceMember(code, "$Math", "PI");
       traceMember(code, "$Math", "SQRT2");
       code.pushString("Math").op(ActionOpcode::kGetVariable).op(ActionOpcode::kTypeOf);
       traceTop(code);
     },
     "7|1024|-3|3.14159265358979|1.4142135623731|object"},
    {"global functions: conversions, text functions, number tests",
     [](BytecodeAssembler& code) {
       // Without a radix the 0x prefix selects base 16: 1 * 16 + 10 = 26. The next call stops at
       // the x and keeps 2.5e1, which is 25.
       traceFunction(code, "parseInt", {"'0x1A"});
       traceFunction(code, "parseFloat", {"'2.5e1x"});
       traceFunction(code, "escape", {"'a b&"});
       traceFunction(code, "unescape", {"'a%20b"});
       traceFunction(code, "escapeMarkup", {"'<a&b>"});
       traceFunction(code, "numberOf", {"'7"});
       traceFunction(code, "textOf", {"#7"});
       traceFunction(code, "booleanOf", {"#2"});
       traceFunction(code, "isFinite", {"#3"});
     },
     "26|25|a%20b%26|a b|&lt;a&amp;b&gt;|7|7|true|true"},
    {"string: constructor, methods on objects and on primitive strings, static",
     [](BytecodeAssembler& code) {
       emitNew(code, "s", "String", {"'abc"});
       traceCall(code, "$s", "toUpperCase", {});
       traceMember(code, "$s", "length");
       // The trace shows the resulting array joined by commas, so the empty piece between the two
       // commas reappears as ",,".
       traceCall(code, "'a,b,,c", "split", {"',"});
       traceCall(code, "'hello", "substr", {"#1", "#3"});
       traceCall(code, "'hello", "lastIndexOf", {"'l"});
       traceCall(code, "$String", "fromCharCode", {"#72", "#105"});
     },
     "ABC|3|a,b,,c|ell|3|Hi"},
    {"array: constructor forms, methods, sorting",
     [](BytecodeAssembler& code) {
       // A single number is the length of the new array, while several arguments become its
       // elements.
       emitNew(code, "sized", "Array", {"#3"});
       traceMember(code, "$sized", "length");
       emitNew(code, "a", "Array", {"#10", "#9", "#1"});
       traceCall(code, "$a", "join", {"'-"});
       traceCall(code, "$a", "push", {"#2"});
       // These calls change one array in turn, so their order matters. Here it is sorted by number
       // to 1,2,9,10, where text order would give 1,10,2,9. Reversed it is 10,9,2,1; splice then
       // takes out 9,2 and leaves 10,1.
       traceCall(code, "$a", "sort", {"#16"});
       traceCall(code, "$a", "reverse", {});
       traceCall(code, "$a", "splice", {"#1", "#2"});
       traceCall(code, "$a", "toString", {});
     },
     "3|10-9-1|4|1,2,9,10|10,9,2,1|9,2|10,1"},
};

class BuiltinClassScriptTest : public BuiltinFixture, public testing::WithParamInterface<int> {};

TEST_P(BuiltinClassScriptTest, ScriptsUseTheRegisteredClasses) {
  const int version = GetParam();
  for (const ScriptCase& entry : kCases) {
    // One fixture serves all the cases of a version, so the texts of the previous case must go
    // before the next one runs.
    traced.clear();
    BytecodeAssembler code;
    entry.emit(code);
    run(code, version);
    EXPECT_EQ(traceText(), entry.traced) << entry.what << " at version " << version;
  }
}

// Version 5 lies below the gates at 6, 7 and 8, and version 8 has passed them all.
INSTANTIATE_TEST_SUITE_P(MovieVersions, BuiltinClassScriptTest, testing::Values(5, 8));

}  // namespace
