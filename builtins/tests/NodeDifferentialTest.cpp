// Differential test against node.js: random cases where the built-in
// classes follow ECMAScript, generated with node's results by
// tests/node/differentialCases.js and run here through the handlers. The
// program exits with 77 (a skip for CTest) when node is not installed.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/ArrayNatives.h"
#include "builtins/MathNatives.h"
#include "builtins/NumberNatives.h"
#include "builtins/StringNatives.h"
#include "builtins/tests/NativeTestSupport.h"
#include "tests/support/CommandOutput.h"

namespace {

// CTest counts an exit code as a skip when the test's SKIP_RETURN_CODE names it, so this number
// and the test's registration must agree.
constexpr int kSkipExitCode = 77;

// The path is built from __FILE__, so the source tree must still be where it was compiled when the
// test runs.
std::string caseScript() {
  return (std::filesystem::path(__FILE__).parent_path() / "node" / "differentialCases.js").string();
}

// A global environment is set up before the first test, so exiting here ends the program before
// the fixture tries to run the case script.
class NodeEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // The shell prints where it found node and prints nothing when there is none, so empty output
    // means it is not installed.
    if (commandOutput("command -v node 2>/dev/null").empty()) {
      std::fprintf(stderr, "node.js is not installed: the differential test is skipped\n");
      std::exit(kSkipExitCode);
    }
  }
};
// Initializing this variable registers the environment before the tests start. GoogleTest owns the
// object and deletes it, so nothing here may.
const testing::Environment* const g_nodeEnvironment = testing::AddGlobalTestEnvironment(new NodeEnvironment);

std::vector<std::string> splitFields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream stream(line);
  while (std::getline(stream, field, separator)) fields.push_back(field);
  // std::getline yields no field after a final separator, so it is added here: "a,b," gives "a",
  // "b" and "". Without it an empty last field of a case would be missing when a check indexes it.
  // An empty line gives no fields at all.
  if (!line.empty() && line.back() == separator) fields.push_back("");
  return fields;
}

// A leading '=' marks a string, so "=12" is the text 12 while "12" is a number, and "=" alone is
// the empty string.
bool isText(const std::string& field) { return !field.empty() && field[0] == '='; }

// The case script runs again for each test, because SetUp does. Each output line is one case of
// tab-separated fields whose first field is the kind; a test picks its kinds with runKind and
// knows their field layout.
class NodeDifferentialTest : public NativeFixture {
 protected:
  void SetUp() override {
    NativeFixture::SetUp();
    // DIFFERENTIAL_SEED picks another set of random cases.
    const char* seed = std::getenv("DIFFERENTIAL_SEED");
    // The seed passes through atol, so only a number reaches the command line; text that is no
    // number becomes 0. Without the variable the script gets no seed argument.
    const std::string output =
        commandOutput("node '" + caseScript() + "' " + (seed != nullptr ? std::to_string(std::atol(seed)) : ""));
    ASSERT_FALSE(output.empty()) << "the case script did not run";
    for (const std::string& line : splitFields(output, '\n')) {
      // Output ending in a newline splits into one extra empty line. Dropping empty lines also
      // ensures that every stored case has the fields[0] that runKind reads.
      if (!line.empty()) cases.push_back(splitFields(line, '\t'));
    }
  }
  // Every case of a kind, each checked by check (which returns our result
  // text when it differs, else empty). Mismatches are listed with the case.
  template <typename Check>
  void runKind(const char* kind, Check check) {
    int count = 0;
    int mismatches = 0;
    for (const std::vector<std::string>& fields : cases) {
      if (fields[0] != kind) continue;
      count += 1;
      // Each case is a fresh start for the values it holds.
      const int base = heldCount;
      const std::string ours = check(fields);
      if (!ours.empty()) {
        mismatches += 1;
        std::string line;
        for (const std::string& field : fields) line += field + "  ";
        // ADD_FAILURE does not stop the test, so one run lists every mismatch of the kind.
        ADD_FAILURE() << kind << " case: " << line << " ours: " << ours;
      }
      // Releasing the case's values lets the slots be used again. Otherwise a long run would fill
      // the kHeld slots, and hold() would report a failure and stop rooting new values.
      for (int index = base; index < heldCount; ++index) held[index].clear();
      heldCount = base;
    }
    // A kind that the script does not produce would otherwise pass without checking anything.
    EXPECT_GT(count, 0) << kind;
    EXPECT_EQ(mismatches, 0) << kind;
  }
  // strtod also reads NaN, Infinity and -Infinity, which is how JavaScript spells those numbers.
  ScriptValue argument(const std::string& field) {
    return isText(field) ? text(field.c_str() + 1) : number(std::strtod(field.c_str(), nullptr));
  }
  // The construct flag makes the constructor store the number in the new object itself, which the
  // methods then read as their this object.
  ScriptObject* numberObject(double value) {
    ScriptObject* object = newObject();
    call(numberObjectNatives, static_cast<intptr_t>(NumberMethod::kConstructor), object, {number(value)}, true);
    return object;
  }
  // "=3,1" becomes the array [3, 1], and "=" alone becomes an empty array.
  ScriptObject* listArray(const std::string& field) {
    std::vector<ScriptValue> values;
    const std::string body = field.substr(1);
    if (!body.empty()) {
      for (const std::string& item : splitFields(body, ',')) values.push_back(number(std::strtod(item.c_str(), nullptr)));
    }
    return arrayOf(values);
  }
  // The items stay strings, so a sort sees texts and not numbers. A word cannot contain a comma.
  ScriptObject* wordArray(const std::string& field) {
    std::vector<ScriptValue> values;
    for (const std::string& item : splitFields(field.substr(1), ',')) values.push_back(text(item.c_str()));
    return arrayOf(values);
  }
  // The elements' texts joined by commas, as the case lists write them.
  std::string commaList(ScriptValue value) {
    std::string out = elements(value);
    // elements() separates with '|', so [3, 1] comes back as "3|1" and leaves here as "=3,1". An
    // element containing '|' would be changed too.
    for (char& c : out) {
      if (c == '|') c = ',';
    }
    return "=" + out;
  }

  std::vector<std::vector<std::string>> cases;
};

// A numtext case holds the value and the expected text. A radix case holds the value, the radix
// and the expected text, and differs in the call by passing that one argument.
TEST_F(NodeDifferentialTest, NumberTexts) {
  runKind("numtext", [&](const std::vector<std::string>& f) {
    const std::string ours = textOf(call(numberObjectNatives, 1, numberObject(std::strtod(f[1].c_str(), nullptr)), {}));
    return ours == f[2] ? std::string() : ours;
  });
  runKind("radix", [&](const std::vector<std::string>& f) {
    const std::string ours =
        textOf(call(numberObjectNatives, 1, numberObject(std::strtod(f[1].c_str(), nullptr)), {argument(f[2])}));
    return ours == f[3] ? std::string() : ours;
  });
}

// The fields are the function name, the argument count, the arguments and the expected number.
// With a count of 2 the arguments are f[3] and f[4], and the result is f[5].
TEST_F(NodeDifferentialTest, MathOnRandomArguments) {
  const std::map<std::string, MathMethod> methods = {
      {"sin", MathMethod::kSin},     {"cos", MathMethod::kCos},     {"tan", MathMethod::kTan},
      {"atan", MathMethod::kAtan},   {"atan2", MathMethod::kAtan2}, {"exp", MathMethod::kExp},
      {"log", MathMethod::kLog},     {"sqrt", MathMethod::kSqrt},   {"asin", MathMethod::kAsin},
      {"acos", MathMethod::kAcos},   {"pow", MathMethod::kPow},     {"abs", MathMethod::kAbs},
      {"floor", MathMethod::kFloor}, {"ceil", MathMethod::kCeil},   {"round", MathMethod::kRound},
      {"min", MathMethod::kMin},     {"max", MathMethod::kMax},
  };
  // The extended-precision functions and node's library may differ in the
  // last bits; everything that rounds to an integer or compares is exact.
  const std::vector<std::string> exact = {"sqrt", "abs", "floor", "ceil", "round", "min", "max"};
  runKind("math", [&](const std::vector<std::string>& f) {
    const int count = std::atoi(f[2].c_str());
    std::vector<ScriptValue> arguments;
    for (int index = 0; index < count; ++index) arguments.push_back(argument(f[3 + index]));
    const double expected = std::strtod(f[3 + count].c_str(), nullptr);
    const double ours =
        player->toNumber(call(mathNatives, static_cast<intptr_t>(methods.at(f[1])), nullptr, arguments));
    const bool isExact = std::find(exact.begin(), exact.end(), f[1]) != exact.end();
    // The tolerance is relative above 1 and absolute below it: an expected 2000 allows 2e-10, an
    // expected 0.001 allows 1e-13.
    const double tolerance = isExact ? 0.0 : 1e-13 * std::max(1.0, std::fabs(expected));
    // NaN equals nothing, so a pair of NaNs needs its own test. The plain comparison is needed for
    // equal infinities, whose difference is NaN and fails the tolerance test.
    const bool same = (std::isnan(ours) && std::isnan(expected)) || ours == expected ||
                      std::fabs(ours - expected) <= tolerance;
    char buffer[64];
    // Seventeen significant digits tell any two doubles apart, so a difference in the last bit
    // shows in the message.
    std::snprintf(buffer, sizeof buffer, "%.17g", ours);
    return same ? std::string() : std::string(buffer);
  });
}

// The fields are the method, the string, the argument count, the arguments and the expected
// result. With a count of 1 the argument is f[4] and the result is f[5].
TEST_F(NodeDifferentialTest, StringMethods) {
  const std::map<std::string, StringMethod> methods = {
      {"indexOf", StringMethod::kIndexOf},         {"lastIndexOf", StringMethod::kLastIndexOf},
      {"slice", StringMethod::kSlice},             {"substring", StringMethod::kSubstring},
      {"substr", StringMethod::kSubstr},           {"charAt", StringMethod::kCharAt},
      {"charCodeAt", StringMethod::kCharCodeAt},   {"split", StringMethod::kSplit},
      {"toUpperCase", StringMethod::kUpperCase},   {"toLowerCase", StringMethod::kLowerCase},
      {"concat", StringMethod::kConcat},
  };
  runKind("str", [&](const std::vector<std::string>& f) {
    ScriptObject* self = newObject();
    // The construct call gives the new object its text; adding 1 skips the '=' mark.
    call(stringNatives, 0, self, {text(f[2].c_str() + 1)}, true);
    const int count = std::atoi(f[3].c_str());
    std::vector<ScriptValue> arguments;
    for (int index = 0; index < count; ++index) arguments.push_back(argument(f[4 + index]));
    const std::string& expected = f[4 + count];
    const StringMethod method = methods.at(f[1]);
    const ScriptValue result = call(stringNatives, static_cast<intptr_t>(method), self, arguments);
    // A split result is compared with its parts separated by '|', not by commas as in the array
    // cases. The '=' also keeps a wrong empty string from looking like the empty text that means a
    // match.
    std::string ours = method == StringMethod::kSplit ? "=" + elements(result)
                       : isText(expected)             ? "=" + textOf(result)
                                                      : textOf(result);
    return ours == expected ? std::string() : ours;
  });
}

// These cases carry two expectations, the returned value and the array after the call, since a
// method can return the right value and still leave wrong elements. With a count of 1 the argument
// is f[4], the result f[5] and the array afterwards f[6].
TEST_F(NodeDifferentialTest, ArrayMethods) {
  const std::map<std::string, ArrayMethod> methods = {
      {"slice", ArrayMethod::kSlice},     {"splice", ArrayMethod::kSplice}, {"join", ArrayMethod::kJoin},
      {"reverse", ArrayMethod::kReverse}, {"push", ArrayMethod::kPush},     {"unshift", ArrayMethod::kUnshift},
      {"pop", ArrayMethod::kPop},         {"shift", ArrayMethod::kShift},
  };
  runKind("arr", [&](const std::vector<std::string>& f) {
    ScriptObject* array = listArray(f[2]);
    const int count = std::atoi(f[3].c_str());
    std::vector<ScriptValue> arguments;
    for (int index = 0; index < count; ++index) arguments.push_back(argument(f[4 + index]));
    const std::string& expected = f[4 + count];
    const std::string& after = f[5 + count];
    const ArrayMethod method = methods.at(f[1]);
    const ScriptValue result = call(arrayNatives, static_cast<intptr_t>(method), array, arguments);
    // These three return an array. The others return one value, which is marked with '=' when the
    // case expects a text.
    const bool listResult = method == ArrayMethod::kSlice || method == ArrayMethod::kSplice || method == ArrayMethod::kReverse;
    const std::string ours = listResult ? commaList(result) : isText(expected) ? "=" + textOf(result) : textOf(result);
    const std::string oursAfter = commaList(objectValue(array));
    if (ours == expected && oursAfter == after) return std::string();
    return ours + " then " + oursAfter;
  });
}

// The fields are the sort flags, the elements and the expected order. Both kinds share one check
// and differ in whether the elements are numbers or strings.
TEST_F(NodeDifferentialTest, SortsOfDistinctKeys) {
  auto check = [&](const std::vector<std::string>& f, ScriptObject* array) {
    const ScriptValue result = call(arrayNatives, static_cast<intptr_t>(ArrayMethod::kSort), array, {argument(f[1])});
    const uint32_t flags = static_cast<uint32_t>(std::atoi(f[1].c_str()));
    std::string ours;
    // Here the sort has to refuse: it returns 0 and leaves the elements in their input order. If
    // it returns 0 but has moved elements, the "0" returned here is not empty and so still counts
    // as a mismatch.
    if (f[3] == "unique-failure") {
      ours = textOf(result) == "0" && commaList(objectValue(array)) == f[2] ? "" : textOf(result);
      return ours;
    }
    // With bit 8 set the answer is the returned array, otherwise it is the array sorted in place.
    // Flags 24 (16 + 8) take the first way, flags 18 (16 + 2) the second.
    ours = (flags & 8) != 0 ? commaList(result) : commaList(objectValue(array));
    return ours == f[3] ? std::string() : ours;
  };
  runKind("sort", [&](const std::vector<std::string>& f) { return check(f, listArray(f[2])); });
  runKind("sortwords", [&](const std::vector<std::string>& f) { return check(f, wordArray(f[2])); });
}

}  // namespace
