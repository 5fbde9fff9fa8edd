// Scanners, literal tests, radix integers, decimal parsing and the number
// text, including malformed and over-long input.
#include "runtime/values/NumberText.h"
#include "runtime/text/ReservedNames.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

// Checks the conversions between text and numbers in both directions, for byte strings and for
// UTF-16. The parsing tests run each text twice, once accepting a valid prefix and once demanding
// that the whole text be used, and preset the outputs to values the tables do not expect. The
// formatting tests compare the narrow and the wide form of the same number, including the
// terminator and buffers that are one unit too small. A last test joins the two halves by parsing
// formatted numbers again.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares bytes so that "-0" must really give -0.0, which == could not tell from 0.0. NaNs match
// whatever their payload.
bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// ---- Scanners and literal tests ----

TEST(NumberTextTest, BlanksAreOnlyTabNewlineReturnAndSpace) {
  EXPECT_EQ(skipBlanks(" \t\r\n12"), "12");
  // Vertical tab and form feed count as blanks in C's isspace but not here, so the text comes back
  // unchanged.
  EXPECT_EQ(skipBlanks("\v12"), "\v12");
  EXPECT_EQ(skipBlanks("\f12"), "\f12");
  EXPECT_EQ(skipBlanks("   "), "");
  EXPECT_EQ(skipBlanksWide(u" \u00A0x"), u"\u00A0x");
  bool negative = false;
  // Only one sign is taken. The plus stays in the rest, where a parser then finds no digit and
  // rejects the text.
  EXPECT_EQ(skipSign("-+5", &negative), "+5");
  EXPECT_TRUE(negative);
  // Reset by hand, so the next check shows only that a plus sign does not set the flag.
  negative = false;
  EXPECT_EQ(skipSign("+5", &negative), "5");
  EXPECT_FALSE(negative);
}

// Letters of either case continue the digits from 10, so Z is 35, the highest digit of radix 36.
// The characters '/' and '[' sit directly before '0' and after 'Z' and catch range checks that are
// off by one.
TEST(NumberTextTest, DigitValues) {
  EXPECT_EQ(digitValue('0'), 0);
  EXPECT_EQ(digitValue('9'), 9);
  EXPECT_EQ(digitValue('a'), 10);
  EXPECT_EQ(digitValue('Z'), 35);
  EXPECT_EQ(digitValue('/'), -1);
  EXPECT_EQ(digitValue('['), -1);
  EXPECT_EQ(digitValue(0xFF21), -1);  // a full-width 'A' is not a digit
}

// Both tests allow one leading sign. Hexadecimal needs only the 0x or 0X prefix, so a bare "0x"
// counts although no digit follows. Octal needs a leading 0 and nothing but octal digits after it:
// "017" passes, "08" fails on the 8, and "17" fails for want of the 0.
TEST(NumberTextTest, LiteralTests) {
  struct Case {
    std::string_view text;
    bool hex;
    bool octal;
  } cases[] = {
      {"+0X1F", true, false}, {"0x", true, false}, {"-0x1", true, false}, {"0", false, true},
      {"-017", false, true},  {"08", false, false}, {"0.7", false, false}, {"", false, false},
      {"-", false, false},    {"x0", false, false}, {"00", false, true},  {"17", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isHexLiteral(c.text), c.hex) << c.text;
    EXPECT_EQ(isOctalLiteral(c.text), c.octal) << c.text;
    // The table is plain ASCII, so copying each byte to one UTF-16 unit gives the same text for
    // the wide overloads.
    const std::u16string units(c.text.begin(), c.text.end());
    EXPECT_EQ(isHexLiteral(units), c.hex) << c.text;
    EXPECT_EQ(isOctalLiteral(units), c.octal) << c.text;
  }
}

// The returned count leaves out the terminator. Each byte becomes one unit with the same value, so
// 0xE9 turns into U+00E9 without any UTF-8 decoding.
TEST(NumberTextTest, WidenAndFindLast) {
  char16_t units[8];
  EXPECT_EQ(widenText("ab\xE9", units, 8), 3u);
  EXPECT_EQ(units[2], u'\u00E9');
  EXPECT_EQ(units[3], 0);
  // Four units hold three characters and the terminator, so a text that is too long is cut but
  // still ends properly.
  EXPECT_EQ(widenText("abcdefghij", units, 4), 3u);  // cut to the buffer
  EXPECT_EQ(units[3], 0);
  EXPECT_EQ(widenText(std::string_view("a\0b", 3), units, 8), 1u);  // a 0 byte ends the text
  const std::string_view path = "a/b.c/d";
  // Whichever of the two characters comes last wins, regardless of argument order: the slash at
  // index 5 beats the dot at index 3. The result points into the caller's text and is null when
  // neither occurs.
  EXPECT_EQ(findLastOfTwoChars('/', '.', path), path.data() + 5);
  EXPECT_EQ(findLastOfTwoChars('x', 'y', path), nullptr);
  EXPECT_EQ(findLastOfTwoChars('/', '.', ""), nullptr);
  const std::u16string_view wide = u"_a:b/c";
  EXPECT_EQ(findLastOfTwoUnits(u':', u'/', wide), wide.data() + 4);
}

// Names are the level prefix followed by the signed decimal number, except for kGlobalsLevel,
// which has a name of its own. A negative level is not rejected.
TEST(NumberTextTest, LevelNames) {
  // Level 0 is named as the level-0 target that binding keys and loads use.
  EXPECT_EQ(formatLevelName(0).view(), ReservedNames::kLevelZeroTarget);
  EXPECT_EQ(formatLevelName(12).view(), std::string(ReservedNames::kLevelPrefix) + "12");
  EXPECT_EQ(formatLevelName(kGlobalsLevel).view(), ReservedNames::kGlobalsLevelName);
  EXPECT_EQ(formatLevelName(INT32_MIN).view(), std::string(ReservedNames::kLevelPrefix) + "-2147483648");
}

// ---- Integer parsing ----

TEST(NumberTextTest, ParseInt32Radix) {
  // A prefix parse succeeds as soon as one digit is read and stops at the first character that is
  // no digit of the radix, so "19" in radix 8 gives 1. A whole-text parse fails if anything is
  // left over. Overflow is no failure, because the value is kept modulo 2^32: 4294967297 becomes
  // 1, and thirty-two binary ones become -1.
  struct Case {
    std::string_view text;
    int radix;
    bool prefixResult;
    bool wholeResult;
    int32_t value;  // when parsed
  } cases[] = {
      {"  -ff", 16, true, true, -255},
      {"12ab", 10, true, false, 12},
      {"-", 10, false, false, 0},
      {"", 10, false, false, 0},
      {"   ", 10, false, false, 0},
      {"x", 10, false, false, 0},
      {"+z", 36, true, true, 35},
      {"4294967297", 10, true, true, 1},                   // wraps at 32 bits
      {"2147483648", 10, true, true, INT32_MIN},
      {"-2147483648", 10, true, true, INT32_MIN},
      {"11111111111111111111111111111111", 2, true, true, -1},
      {"12 ", 10, true, false, 12},                        // a trailing blank is a character
      {"0x1f", 16, true, false, 0},                        // no prefix handling
      {"19", 8, true, false, 1},
  };
  for (const Case& c : cases) {
    // 77 appears nowhere in the table, so a parse that reports success without storing a value is
    // caught.
    int32_t prefix = 77;
    EXPECT_EQ(parseInt32Radix(c.text, &prefix, c.radix, ParseExtent::kPrefix), c.prefixResult) << c.text;
    if (c.prefixResult) {
      EXPECT_EQ(prefix, c.value) << c.text;
    }
    int32_t whole = 77;
    EXPECT_EQ(parseInt32Radix(c.text, &whole, c.radix, ParseExtent::kWholeText), c.wholeResult) << c.text;
    if (c.wholeResult) {
      EXPECT_EQ(whole, c.value) << c.text;
    }
    const std::u16string units(c.text.begin(), c.text.end());
    int32_t wide = 77;
    EXPECT_EQ(parseInt32RadixWide(units, &wide, c.radix, ParseExtent::kPrefix), c.prefixResult) << c.text;
  }
  // A refused radix or an empty view must leave the output alone, which the check for 5 at the end
  // confirms.
  int32_t out = 5;
  EXPECT_FALSE(parseInt32Radix("10", &out, 1, ParseExtent::kPrefix));
  EXPECT_FALSE(parseInt32Radix("10", &out, 37, ParseExtent::kPrefix));
  EXPECT_FALSE(parseInt32RadixWide(std::u16string_view(), &out, 10, ParseExtent::kPrefix));
  EXPECT_EQ(out, 5);
}

// Unlike the int32 parser, this one has no separate success flag: a bad radix and a text without
// digits both give NaN. Trailing characters are ignored, so " \t-7fz" in radix 16 stops at the z
// and gives -127.
TEST(NumberTextTest, ParseIntegerRadix) {
  EXPECT_TRUE(std::isnan(parseIntegerRadix("10", 1)));
  EXPECT_TRUE(std::isnan(parseIntegerRadix("10", 37)));
  EXPECT_EQ(parseIntegerRadix("z", 36), 35);
  EXPECT_EQ(parseIntegerRadix(" \t-7fz", 16), -127);
  EXPECT_TRUE(std::isnan(parseIntegerRadix("-", 10)));
  EXPECT_TRUE(std::isnan(parseIntegerRadix("g", 16)));
  EXPECT_EQ(parseIntegerRadix("0x1f", 16), 0);
  // Large values lose precision instead of overflowing.
  EXPECT_EQ(parseIntegerRadix("ffffffffffffffffffff", 16), std::pow(16.0, 20));
  // Four hundred nines are close to 1e400, beyond the largest double, so the sum ends at infinity
  // and not at an error.
  EXPECT_EQ(parseIntegerRadix(std::string(400, '9'), 10), kInf);
  EXPECT_EQ(parseIntegerRadix(u"  12", 10), 12);
}

// ---- Decimal parsing ----

TEST(NumberTextTest, ParseDoubleGrammar) {
  // The grammar is blanks, an optional sign, digits with an optional point, and an optional
  // exponent, with at least one digit before the exponent. An exponent without digits is not
  // consumed: "1e+" gives 1 as a prefix and fails as a whole text. Blanks are allowed in front but
  // not behind. Overflow and underflow still count as success and give infinity or zero with the
  // sign kept.
  struct Case {
    std::string_view text;
    bool prefixResult;
    bool wholeResult;
    double value;
  } cases[] = {
      {".5", true, true, 0.5},          {"1e3", true, true, 1000},      {"e3", false, false, 0},
      {".", false, false, 0},           {"1.5x", true, false, 1.5},     {"", false, false, 0},
      {"  ", false, false, 0},          {"-", false, false, 0},         {"+.", false, false, 0},
      {" \t\r\n-2.5E-1", true, true, -0.25}, {"5.", true, true, 5},     {"007", true, true, 7},
      {"-0", true, true, -0.0},         {"1e", true, false, 1},          {"1e+", true, false, 1},
      {"1E-", true, false, 1},          {"1e5e", true, false, 1e5},     {"12 ", true, false, 12},
      {"Infinity", false, false, 0},    {"1.2.3", true, false, 1.2},    {"\v1", false, false, 0},
      {"0e400", true, true, 0},         {"-0e99999", true, true, -0.0},  {"1e-400", true, true, 0},
      {"1e309", true, true, kInf},      {"-1e99999999999999999999999", true, true, -kInf},
      {"1e-99999999999999999999999", true, true, 0},
  };
  for (const Case& c : cases) {
    double prefix = 99;
    EXPECT_EQ(parseDouble(c.text, &prefix, ParseExtent::kPrefix), c.prefixResult) << c.text;
    if (c.prefixResult) {
      EXPECT_TRUE(sameDouble(prefix, c.value)) << c.text << " gave " << prefix;
    }
    double whole = 99;
    EXPECT_EQ(parseDouble(c.text, &whole, ParseExtent::kWholeText), c.wholeResult) << c.text;
    if (c.wholeResult) {
      EXPECT_TRUE(sameDouble(whole, c.value)) << c.text;
    }
  }
}

// Texts without a terminator are read only up to their length, and a 0
// unit ends a text early, as it ends a zero-terminated one.
TEST(NumberTextTest, ParsingStopsAtTheEndOfTheView) {
  // The array has no terminator and more digits follow the view, so reading past the length would
  // give 123 or 1234 and not 12.
  const char buffer[] = {'1', '2', '3', '4'};
  double value = 0;
  ASSERT_TRUE(parseDouble(std::string_view(buffer, 2), &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, 12);
  // The literal is split because "\05" would be read as one octal escape. The view holds four
  // characters, and the parse counts as complete at the 0 although a 5 follows.
  ASSERT_TRUE(parseDouble(std::string_view("12\0" "5", 4), &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, 12);
  // After the e the parser looks for a sign or a digit. Here the view ends there, so it has to
  // check the length first and fall back to 1.
  const char exponentCut[] = {'1', 'e'};
  ASSERT_TRUE(parseDouble(std::string_view(exponentCut, 2), &value, ParseExtent::kPrefix));
  EXPECT_EQ(value, 1);
  int32_t integer = 0;
  ASSERT_TRUE(parseInt32Radix(std::string_view(buffer, 3), &integer, 10, ParseExtent::kWholeText));
  EXPECT_EQ(integer, 123);
  EXPECT_FALSE(parseDouble(std::string_view(), &value, ParseExtent::kPrefix));
}

TEST(NumberTextTest, OverLongTexts) {
  double value = 0;
  // A one followed by ten thousand zeros overflows; zero digits do not turn
  // the infinite sum into NaN.
  ASSERT_TRUE(parseDouble("1" + std::string(10000, '0'), &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, kInf);
  // Leading zeros add nothing, however many there are, and must not use up precision or a digit
  // limit.
  ASSERT_TRUE(parseDouble(std::string(10000, '0') + "1", &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, 1);
  // The 1 stands at 10^-10001, which is below even the extended range, and the exponent lifts it
  // to 10^4. The digit position and the written exponent therefore have to be added before any
  // scaling, or the value would be lost as 0.
  ASSERT_TRUE(parseDouble("0." + std::string(10000, '0') + "1e10005", &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, 1e4);
  ASSERT_TRUE(parseDouble("1." + std::string(100000, '3'), &value, ParseExtent::kWholeText));
  EXPECT_NEAR(value, 4.0 / 3.0, 1e-15);
  // An exponent of more digits than any integer type holds saturates.
  ASSERT_TRUE(parseDouble("1e" + std::string(50, '9'), &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, kInf);
  // 4294967297 is 2^32 + 1. An exponent that wrapped at 32 bits would become 1, giving 10 here and
  // 0.5 in the next case.
  ASSERT_TRUE(parseDouble("1e4294967297", &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, kInf);
  ASSERT_TRUE(parseDouble("5e-4294967297", &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, 0);
  int32_t integer = 0;
  // Only success is checked. The value wraps many times over, and the length of the text alone is
  // no reason to refuse it.
  ASSERT_TRUE(parseInt32Radix(std::string(100000, '7'), &integer, 10, ParseExtent::kWholeText));
}

// Where the decimal sum and parseFloat disagree on the extended range.
TEST(NumberTextTest, ParseDoubleNeedsTheExtendedRange) {
  double value = 0;
  ASSERT_TRUE(parseDouble("4.9406564584124654e-324", &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, 5e-324);
  ASSERT_TRUE(parseDouble("1.7976931348623157e308", &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, 1.7976931348623157e308);
  // The digit stands at 10^-32, so the result is 1e308, an ordinary double. The factor 10^340 is
  // not: it overflows a double but fits in extended precision.
  ASSERT_TRUE(parseDouble("0.00000000000000000000000000000001e340", &value, ParseExtent::kWholeText));
  EXPECT_EQ(value, 1e308);
}

TEST(NumberTextTest, ScaleByPowerOfTen) {
  EXPECT_EQ(scaleByPowerOfTen(0, 7.0L), 7.0L);
  EXPECT_EQ(scaleByPowerOfTen(3, 7.0L), 7000.0L);
  EXPECT_EQ(scaleByPowerOfTen(-2, 7.0L), 0.07L);
  // Both powers exceed the range of a double, so the division must happen in extended precision
  // and only the quotient is narrowed.
  EXPECT_EQ(static_cast<double>(scaleByPowerOfTen(400, 1.0L) / scaleByPowerOfTen(399, 1.0L)), 10.0);
  EXPECT_EQ(static_cast<double>(scaleByPowerOfTen(-324, 4.94065645841246544L)), 5e-324);
  // Small powers are exact: the same as ten multiplied by itself.
  long double power = 1.0L;
  // The comparison is exact. Negative exponents must match a division by the positive power, since
  // 10^-n has no exact binary form and multiplying by it would round twice.
  for (int32_t n = 0; n < 30; ++n, power *= 10.0L) {
    EXPECT_EQ(scaleByPowerOfTen(n, 3.0L), 3.0L * power) << n;
    EXPECT_EQ(scaleByPowerOfTen(-n, 3.0L), 3.0L / power) << n;
  }
  // The extreme exponents must end at infinity and zero. INT32_MIN cannot be negated in int32_t,
  // so its magnitude needs a wider or unsigned type.
  EXPECT_EQ(scaleByPowerOfTen(INT32_MAX, 1.0L), std::numeric_limits<long double>::infinity());
  EXPECT_EQ(scaleByPowerOfTen(INT32_MIN, 1.0L), 0.0L);
}

// ---- Formatting ----

TEST(NumberTextTest, FormatIntegerRadix) {
  // Digits above 9 are lower-case letters, and negative numbers are a minus sign before the
  // magnitude, not a two's complement pattern. INT32_MIN in radix 2 is the longest result, with a
  // sign and 32 digits, so a buffer needs 34 characters with the terminator.
  struct Case {
    int32_t v;
    int radix;
    std::string_view text;
  } cases[] = {
      {255, 2, "11111111"},     {0, 2, "0"},         {0, 36, "0"},        {-255, 16, "-ff"},
      {35, 36, "z"},            {INT32_MIN, 16, "-80000000"},              {INT32_MAX, 36, "zik0zj"},
      {INT32_MIN, 2, "-10000000000000000000000000000000"},                  {-7, 10, "-7"},
  };
  for (const Case& c : cases) {
    NumberText text;
    ASSERT_TRUE(formatIntegerRadix(c.v, c.radix, &text));
    EXPECT_EQ(text.view(), c.text);
    // The terminator sits just past the counted length, so the text can also be handed on as a C
    // string.
    EXPECT_EQ(text.chars[text.length], 0);
    char16_t units[kNumberTextCapacity];
    ASSERT_TRUE(formatIntegerRadixWide(c.v, units, kNumberTextCapacity, c.radix));
    EXPECT_EQ(std::u16string_view(units), std::u16string(c.text.begin(), c.text.end()));
  }
  NumberText text;
  EXPECT_FALSE(formatIntegerRadix(10, 1, &text));
  EXPECT_FALSE(formatIntegerRadix(10, 37, &text));
  char16_t small[4];
  EXPECT_FALSE(formatIntegerRadixWide(-255, small, 4, 10));  // "-255" and its terminator need 5
  // "-25" and its terminator fill the four units exactly, the boundary on the fitting side.
  EXPECT_TRUE(formatIntegerRadixWide(-25, small, 4, 10));
}

// The layouts and their thresholds; where the text differs from
// JavaScript's String(x), the JavaScript text is given beside it.
TEST(NumberTextTest, FormatNumberLayouts) {
  // Texts carry at most 15 significant digits with trailing zeros dropped, so 0.1 + 0.2 reads
  // "0.3". The layout is picked from the decimal exponent before rounding: 999999999999999.9
  // rounds up to 1e15 but stays "1000000000000000", while 1e15 itself becomes "1e+15". In the same
  // way 9.999999999999999e-6 gives "1e-5" although 0.00001 is written in full.
  struct Case {
    double x;
    std::string_view text;
    std::string_view javaScript;  // empty when the same
  } cases[] = {
      {0.1, "0.1", ""},
      {123.456, "123.456", ""},
      {0.00001, "0.00001", ""},
      {0.000001, "1e-6", "0.000001"},
      {1.5e-7, "1.5e-7", ""},
      {1e15, "1e+15", "1000000000000000"},
      {3e9, "3000000000", ""},
      {1.0 / 3, "0.333333333333333", "0.3333333333333333"},
      {2147483647.5, "2147483647.5", ""},
      {0.5, "0.5", ""},
      {-0.5, "-0.5", ""},
      {9.9999999999999999e22, "1e+23", "1e+23"},
      {0.1 + 0.2, "0.3", "0.30000000000000004"},
      {2.0 / 3, "0.666666666666667", "0.6666666666666666"},
      {9007199254740992.0, "9.00719925474099e+15", "9007199254740992"},
      {9.999999999999999e-6, "1e-5", "0.000009999999999999999"},
      {5e-324, "4.94065645841247e-324", "5e-324"},
      {1.7976931348623157e308, "1.79769313486232e+308", "1.7976931348623157e+308"},
      {-2147483648.0, "-2147483648", ""},
      {2147483648.0, "2147483648", ""},
      {-0.0, "0", ""},
      {99999.99999999999, "100000", "99999.99999999999"},
      {0.9999999999999999, "1", "0.9999999999999999"},
      {999999999999999.9, "1000000000000000", "999999999999999.9"},  // w = 14: no exponent
      {123456789012345680000.0, "1.23456789012346e+20", "123456789012345680000"},
      {-1.25e-300, "-1.25e-300", ""},
      {1e21, "1e+21", ""},
      {1e100, "1e+100", ""},
      {std::nan(""), "NaN", ""},
      {kInf, "Infinity", ""},
      {-kInf, "-Infinity", ""},
  };
  for (const Case& c : cases) {
    const NumberText text = formatNumber(c.x);
    EXPECT_EQ(text.view(), c.text);
    EXPECT_EQ(text.chars[text.length], 0);
    char16_t units[kNumberTextCapacity];
    // The wide form returns its length without the terminator. No number has an empty text, so 0
    // is free to mean that the buffer was too small.
    ASSERT_EQ(formatNumberWide(c.x, units, kNumberTextCapacity), c.text.size());
    EXPECT_EQ(std::u16string_view(units), std::u16string(c.text.begin(), c.text.end()));
  }
  char16_t small[4];
  EXPECT_EQ(formatNumberWide(0.25, small, 4), 0u);  // "0.25" and its terminator need 5
  EXPECT_EQ(formatNumberWide(0.5, small, 4), 3u);
}

// Every formatted number reads back to a double within the 15 digits.
TEST(NumberTextTest, FormattedNumbersReadBack) {
  const double values[] = {1e-320, 2.2250738585072014e-308, 1.0 / 7, 6.02214076e23, -7.77e-7, 4294967295.5};
  for (double x : values) {
    double back = 0;
    ASSERT_TRUE(parseDouble(formatNumber(x).view(), &back, ParseExtent::kWholeText)) << x;
    // Rounding to 15 digits can shift a value by up to 5e-15 of its size, reached when the leading
    // digits are near 1. For 1e-320 the tolerance itself underflows to 0, so that subnormal must
    // read back exactly.
    EXPECT_NEAR(back, x, std::fabs(x) * 5e-15) << x;
  }
}

}  // namespace
