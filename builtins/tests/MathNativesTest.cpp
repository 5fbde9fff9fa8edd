// The math functions: argument defaults, the smaller and larger rules, rounding and the tests.
#include <cmath>
#include <limits>

#include "builtins/MathNatives.h"
#include "builtins/tests/NativeTestSupport.h"

namespace {

using MathNativesTest = NativeFixture;

// Runs the math natives through one hook with a method index, and compares the results as text so
// that NaN and the infinities can sit in the same table as ordinary numbers. Random has no fixed
// result, so its range is tested separately.
intptr_t m(MathMethod method) { return static_cast<intptr_t>(method); }

TEST_F(MathNativesTest, ResultsAndArgumentRules) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    MathMethod method;
    std::vector<double> arguments;
    const char* expected;
  };
  // Rounding is floor(x + 0.5), so -2.5 gives floor(-2.0) = -2, and 0.49999999999999994 gives 1
  // because the sum already rounds to 1.0 as a double. Raising 1 to infinity gives NaN here, where
  // the C library's pow returns 1. The ceiling of -0.5 prints without a minus sign.
  const Case cases[] = {
      {MathMethod::kMin, {}, "Infinity"},
      {MathMethod::kMax, {}, "-Infinity"},
      {MathMethod::kMin, {3}, "NaN"},  // the missing second argument is NaN
      {MathMethod::kMax, {3}, "NaN"},
      {MathMethod::kMin, {3, 1, -5}, "1"},  // only two arguments count
      {MathMethod::kMax, {3, std::nan("")}, "NaN"},
      {MathMethod::kRound, {2.5}, "3"},
      {MathMethod::kRound, {-2.5}, "-2"},
      {MathMethod::kRound, {0.49999999999999994}, "1"},  // floor(x + 0.5)
      {MathMethod::kExp, {inf}, "Infinity"},
      {MathMethod::kExp, {-inf}, "0"},
      {MathMethod::kAbs, {}, "NaN"},
      {MathMethod::kSqrt, {-1}, "NaN"},
      {MathMethod::kAtan2, {1, 0}, "1.5707963267949"},
      {MathMethod::kAsin, {1}, "1.5707963267949"},
      {MathMethod::kAcos, {-1}, "3.14159265358979"},
      {MathMethod::kPow, {2, 10}, "1024"},
      {MathMethod::kPow, {1, inf}, "NaN"},
      {MathMethod::kFloor, {-0.5}, "-1"},
      {MathMethod::kCeil, {-0.5}, "0"},
      {MathMethod::kIsNaN, {}, "true"},
      {MathMethod::kIsNaN, {1}, "false"},
      {MathMethod::kIsFinite, {std::nan("")}, "false"},
      {MathMethod::kIsFinite, {inf}, "false"},
      {MathMethod::kIsFinite, {-inf}, "false"},
      {MathMethod::kIsFinite, {1e308}, "true"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptValue> arguments;
    for (double value : c.arguments) arguments.push_back(number(value));
    EXPECT_EQ(textOf(call(mathNatives, m(c.method), nullptr, arguments)), c.expected)
        << "method " << m(c.method);
  }
  // An index with no math function behind it leaves the result undefined.
  EXPECT_TRUE(call(mathNatives, 20, nullptr, {number(1)}).isUndefined());
}

TEST_F(MathNativesTest, RandomStaysInTheUnitInterval) {
  for (int draw = 0; draw < 1000; ++draw) {
    const double value = player->toNumber(call(mathNatives, m(MathMethod::kRandom), nullptr, {}));
    // The interval is half open: 0 may be drawn, 1 may not.
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
  // Checks the scale at the largest positive 32-bit integer directly, because a thousand draws may
  // never come near the upper end.
  EXPECT_LT(0x7FFFFFFF * kRandomScale, 1.0);
}

}  // namespace
