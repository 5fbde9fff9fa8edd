// Number formatting: radix integers and the 15-significant-digit number text.
#include "runtime/values/NumberText.h"

#include <cassert>
#include <cmath>

#include "runtime/values/MathLibrary.h"
#include "runtime/values/Numeric.h"

namespace {

constexpr char kDigitChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Every script number is shown with this many significant digits; one more
// is generated to round by.
constexpr int kSignificantDigits = 15;

// Decimal exponents from kFixedExponentMin to kFixedExponentMax are written
// without an exponent.
constexpr int32_t kFixedExponentMin = -5;
constexpr int32_t kFixedExponentMax = 14;

// Writes the text of an integer in a radix from 2 to 36 into chars, which
// has room for kNumberTextCapacity characters; returns the count.
uint32_t writeInteger(int32_t v, int radix, char* chars) {
  assert(radix >= 2 && radix <= 36);
  if (v == 0) {
    chars[0] = '0';
    return 1;
  }
  char reversed[33];
  uint32_t count = 0;
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  while (magnitude != 0) {
    reversed[count++] = kDigitChars[magnitude % static_cast<uint32_t>(radix)];
    magnitude /= static_cast<uint32_t>(radix);
  }
  uint32_t length = 0;
  if (v < 0) chars[length++] = '-';
  while (count > 0) chars[length++] = reversed[--count];
  return length;
}

// The sixteen leading decimal digits of a positive finite x and the decimal
// exponent of the first, taken in extended precision.
struct DecimalDigits {
  int digits[kSignificantDigits + 1];
  int32_t exponent;
};

DecimalDigits takeDigits(double x) {
  DecimalDigits result;
  int32_t binaryExponent;
  mathFrexp(x, &binaryExponent);
  int32_t w = roundHalfAwayFromZero((binaryExponent - 1) * log10Of2());
  long double a = scaleByPowerOfTen(-w, x);
  if (std::trunc(a) == 0) {
    a = scaleByPowerOfTen(1 - w, x);
    --w;
  } else if (std::trunc(a) >= 10) {
    a = scaleByPowerOfTen(-(w + 1), x);
    ++w;
  }
  for (int& digit : result.digits) {
    // The estimate keeps a in [0, 10); the bounds only guard against a last
    // rounding of the products.
    digit = a >= 9 ? 9 : (a > 0 ? static_cast<int>(a) : 0);
    a = (a - digit) * 10;
  }
  result.exponent = w;
  return result;
}

// The digit text before its exponent, built and then rounded and trimmed in
// place. A leading placeholder '0' takes a carry out of the first digit.
class DigitText {
 public:
  void put(char c) { m_chars[m_length++] = c; }
  void putDigit(int digit) { put(static_cast<char>('0' + digit)); }

  // Adds one to the last digit, carrying through '9's; other characters are
  // passed over, and a carry out of the front is dropped.
  void roundUp() {
    for (uint32_t position = m_length; position > 0; --position) {
      char& c = m_chars[position - 1];
      if (c < '0' || c > '9') continue;
      if (c != '9') {
        ++c;
        return;
      }
      c = '0';
    }
  }

  void trimTrailingZerosAndPoint() {
    while (m_length > 0 && m_chars[m_length - 1] == '0') --m_length;
    if (m_length > 0 && m_chars[m_length - 1] == '.') --m_length;
  }

  // For a text with an exponent: a text of only zeros is a carry that was
  // dropped, and one digit followed only by zeros moves those zeros into the
  // exponent.
  void normaliseForExponent(int32_t* exponent) {
    uint32_t first = 0;
    while (first < m_length && m_chars[first] == '0') ++first;
    if (first == m_length) {
      m_length = 0;
      put('1');
      ++*exponent;
      return;
    }
    for (uint32_t position = first + 1; position < m_length; ++position) {
      if (m_chars[position] != '0') return;
    }
    *exponent += static_cast<int32_t>(m_length - first - 1);
    m_length = first + 1;
  }

  // Drops a leading '0' that is not followed by '.'.
  void dropLeadingZero() {
    if (m_length < 2 || m_chars[0] != '0' || m_chars[1] == '.') return;
    for (uint32_t position = 1; position < m_length; ++position) m_chars[position - 1] = m_chars[position];
    --m_length;
  }

  const char* chars() const { return m_chars; }
  uint32_t length() const { return m_length; }

 private:
  // "00." and four zeros before fifteen digits is the longest layout.
  char m_chars[kSignificantDigits + 8];
  uint32_t m_length = 0;
};

// Lays out the digits of a positive finite value that is not a small integer;
// *hasExponent tells whether *exponent is to be written after them.
DigitText layOutDigits(const DecimalDigits& decimal, bool* hasExponent, int32_t* exponent) {
  DigitText text;
  const int32_t w = decimal.exponent;
  int next = 0;
  *hasExponent = false;
  *exponent = w;
  if (w >= kFixedExponentMin && w < 0) {
    text.put('0');
    text.put('0');
    text.put('.');
    for (int32_t zeros = -w - 1; zeros > 0; --zeros) text.put('0');
    while (next < kSignificantDigits) text.putDigit(decimal.digits[next++]);
  } else if (w >= 0 && w <= kFixedExponentMax) {
    text.put('0');
    text.putDigit(decimal.digits[next++]);
    for (int32_t more = w; more > 0; --more) text.putDigit(decimal.digits[next++]);
    text.put('.');
    while (next < kSignificantDigits) text.putDigit(decimal.digits[next++]);
  } else {
    // Exponent layouts: a placeholder only below the fixed range.
    if (w < kFixedExponentMin) text.put('0');
    text.putDigit(decimal.digits[next++]);
    text.put('.');
    while (next < kSignificantDigits) text.putDigit(decimal.digits[next++]);
    *hasExponent = true;
  }
  if (decimal.digits[kSignificantDigits] >= 5) text.roundUp();
  text.trimTrailingZerosAndPoint();
  if (*hasExponent) text.normaliseForExponent(exponent);
  text.dropLeadingZero();
  return text;
}

// Writes the text of x into chars (room for kNumberTextCapacity); returns
// the count.
uint32_t writeNumber(double x, char* chars) {
  if (isNotANumber(x)) {
    kNotANumberText.copy(chars, kNotANumberText.size());
    return static_cast<uint32_t>(kNotANumberText.size());
  }
  if (infinitySign(x) != 0) {
    const std::string_view fixed = x < 0 ? kNegativeInfinityText : kInfinityText;
    fixed.copy(chars, fixed.size());
    return static_cast<uint32_t>(fixed.size());
  }
  const int32_t nearest = roundToInt(x);
  if (nearest != INT32_MIN && static_cast<double>(nearest) == x) return writeInteger(nearest, 10, chars);

  uint32_t length = 0;
  if (x < 0) {
    chars[length++] = '-';
    x = -x;
  }
  bool hasExponent;
  int32_t exponent;
  const DigitText digits = layOutDigits(takeDigits(x), &hasExponent, &exponent);
  for (uint32_t position = 0; position < digits.length(); ++position) chars[length++] = digits.chars()[position];
  if (hasExponent) {
    chars[length++] = 'e';
    if (exponent > 0) chars[length++] = '+';
    length += writeInteger(exponent, 10, chars + length);
  }
  assert(length < kNumberTextCapacity);
  return length;
}

}  // namespace

bool formatIntegerRadix(int32_t v, int radix, NumberText* out) {
  if (radix < 2 || radix > 36) return false;
  out->length = writeInteger(v, radix, out->chars);
  out->chars[out->length] = 0;
  return true;
}

bool formatIntegerRadixWide(int32_t v, char16_t* units, size_t capacity, int radix) {
  NumberText text;
  if (!formatIntegerRadix(v, radix, &text) || capacity <= text.length) return false;
  for (uint32_t position = 0; position <= text.length; ++position) units[position] = static_cast<char16_t>(text.chars[position]);
  return true;
}

NumberText formatNumber(double x) {
  NumberText text;
  text.length = writeNumber(x, text.chars);
  text.chars[text.length] = 0;
  return text;
}

size_t formatNumberWide(double x, char16_t* units, size_t capacity) {
  const NumberText text = formatNumber(x);
  if (capacity <= text.length) return 0;
  for (uint32_t position = 0; position <= text.length; ++position) units[position] = static_cast<char16_t>(text.chars[position]);
  return text.length;
}
