// Number parsing: the small scanners, literal tests, radix integers and
// decimal doubles, over byte texts and 16-bit units alike.
#include "runtime/values/NumberText.h"

#include <cmath>
#include <type_traits>

#include "runtime/values/MathLibrary.h"
#include "runtime/values/Numeric.h"
#include "runtime/text/ReservedNames.h"

namespace {

constexpr int kMinimumRadix = 2;
constexpr int kMaximumRadix = 36;

bool isValidRadix(int radix) { return radix >= kMinimumRadix && radix <= kMaximumRadix; }

// A read position in a text that ends at its length or at its first 0 unit.
// Units are read as unsigned values, so bytes above 127 are never taken for
// signs or digits.
template <typename Unit>
class TextCursor {
 public:
  explicit TextCursor(std::basic_string_view<Unit> text) : m_text(text) {}

  uint32_t peek() const {
    return m_position < m_text.size() ? static_cast<std::make_unsigned_t<Unit>>(m_text[m_position]) : 0;
  }
  bool atEnd() const { return peek() == 0; }
  void advance() { ++m_position; }
  size_t position() const { return m_position; }
  void moveTo(size_t position) { m_position = position; }
  std::basic_string_view<Unit> rest() const { return m_text.substr(m_position); }

  void skipBlanks() {
    for (uint32_t unit = peek(); unit == 9 || unit == 10 || unit == 13 || unit == 32; unit = peek()) advance();
  }

  // Skips one sign; true when it was '-'.
  bool skipSign() {
    const uint32_t unit = peek();
    if (unit != '+' && unit != '-') return false;
    advance();
    return unit == '-';
  }

 private:
  std::basic_string_view<Unit> m_text;
  size_t m_position = 0;
};

bool isDecimalDigit(uint32_t unit) { return unit >= '0' && unit <= '9'; }

template <typename Unit>
bool isHexLiteralUnits(std::basic_string_view<Unit> text) {
  TextCursor<Unit> cursor(text);
  cursor.skipSign();
  if (cursor.peek() != '0') return false;
  cursor.advance();
  return cursor.peek() == 'x' || cursor.peek() == 'X';
}

template <typename Unit>
bool isOctalLiteralUnits(std::basic_string_view<Unit> text) {
  TextCursor<Unit> cursor(text);
  cursor.skipSign();
  if (cursor.peek() != '0') return false;
  for (cursor.advance(); !cursor.atEnd(); cursor.advance()) {
    if (cursor.peek() < '0' || cursor.peek() > '7') return false;
  }
  return true;
}

template <typename Unit>
bool parseInt32Units(std::basic_string_view<Unit> text, int32_t* out, int radix, ParseExtent extent) {
  if (!isValidRadix(radix)) return false;
  TextCursor<Unit> cursor(text);
  cursor.skipBlanks();
  const bool negative = cursor.skipSign();
  if (cursor.atEnd()) return false;
  int32_t value = 0;
  bool anyDigit = false;
  for (int digit = digitValue(cursor.peek()); digit >= 0 && digit < radix; digit = digitValue(cursor.peek())) {
    value = wrappingAdd32(wrappingMul32(value, radix), digit);
    anyDigit = true;
    cursor.advance();
  }
  if (!cursor.atEnd() && extent == ParseExtent::kWholeText) return false;
  *out = negative ? wrappingNeg32(value) : value;
  return cursor.atEnd() || anyDigit;
}

template <typename Unit>
double parseIntegerUnits(std::basic_string_view<Unit> text, int radix) {
  if (!isValidRadix(radix)) return notANumber();
  TextCursor<Unit> cursor(text);
  cursor.skipBlanks();
  const bool negative = cursor.skipSign();
  double value = 0;
  bool anyDigit = false;
  for (int digit = digitValue(cursor.peek()); digit >= 0 && digit < radix; digit = digitValue(cursor.peek())) {
    value = value * radix + digit;
    anyDigit = true;
    cursor.advance();
  }
  if (!anyDigit) return notANumber();
  return negative ? -value : value;
}

// Exponent digits are accumulated up to this bound and then saturate: every
// decimal exponent beyond it scales a digit to infinity or to zero anyway,
// and a wrapping sum would turn a huge exponent into a small one.
constexpr int64_t kExponentDigitsLimit = 1'000'000'000'000'000;

// The decimal exponent of one term is held to this range before it is
// scaled: 10^(2^30) is infinite and 10^-(2^30) is zero in every precision.
constexpr int64_t kTermExponentLimit = int64_t{1} << 30;

int32_t clampTermExponent(int64_t exponent) {
  if (exponent > kTermExponentLimit) return static_cast<int32_t>(kTermExponentLimit);
  if (exponent < -kTermExponentLimit) return static_cast<int32_t>(-kTermExponentLimit);
  return static_cast<int32_t>(exponent);
}

// Reads an exponent part, 'e' or 'E', a sign and decimal digits, into
// *exponent. Without digits nothing is consumed: the number ends before the
// 'e'.
template <typename Unit>
void readExponent(TextCursor<Unit>* cursor, int64_t* exponent) {
  if (cursor->peek() != 'e' && cursor->peek() != 'E') return;
  const size_t start = cursor->position();
  cursor->advance();
  const bool negative = cursor->skipSign();
  if (!isDecimalDigit(cursor->peek())) {
    cursor->moveTo(start);
    return;
  }
  int64_t value = 0;
  for (; isDecimalDigit(cursor->peek()); cursor->advance()) {
    value = value * 10 + (cursor->peek() - '0');
    if (value > kExponentDigitsLimit) value = kExponentDigitsLimit;
  }
  *exponent += negative ? -value : value;
}

template <typename Unit>
bool parseDoubleUnits(std::basic_string_view<Unit> text, double* out, ParseExtent extent) {
  TextCursor<Unit> cursor(text);
  cursor.skipBlanks();
  const bool negative = cursor.skipSign();
  const size_t firstDigit = cursor.position();
  int64_t integerDigits = 0;
  for (; isDecimalDigit(cursor.peek()); cursor.advance()) ++integerDigits;
  int64_t fractionDigits = 0;
  if (cursor.peek() == '.') {
    cursor.advance();
    for (; isDecimalDigit(cursor.peek()); cursor.advance()) ++fractionDigits;
  }
  const size_t digitsEnd = cursor.position();
  int64_t exponent = integerDigits - 1;
  readExponent(&cursor, &exponent);
  if (integerDigits + fractionDigits == 0) return false;
  if (extent == ParseExtent::kWholeText && !cursor.atEnd()) return false;

  // The value is the sum of each digit scaled by its decimal exponent. Zero
  // digits add nothing and are skipped: scaling a zero by a power of ten that
  // overflows would give NaN instead of zero.
  long double sum = 0.0L;
  for (size_t position = firstDigit; position < digitsEnd; ++position) {
    const uint32_t unit = static_cast<std::make_unsigned_t<Unit>>(text[position]);
    if (unit == '.') continue;
    if (unit != '0') sum += scaleByPowerOfTen(clampTermExponent(exponent), static_cast<long double>(unit - '0'));
    --exponent;
  }
  const double value = static_cast<double>(sum);
  *out = negative ? -value : value;
  return true;
}

template <typename Unit>
const Unit* findLastOfTwo(Unit a, Unit b, std::basic_string_view<Unit> text) {
  for (size_t position = text.size(); position > 0; --position) {
    if (text[position - 1] == a || text[position - 1] == b) return text.data() + position - 1;
  }
  return nullptr;
}

}  // namespace

// ---- Small scanners ----

std::string_view skipBlanks(std::string_view text) {
  TextCursor<char> cursor(text);
  cursor.skipBlanks();
  return cursor.rest();
}

std::u16string_view skipBlanksWide(std::u16string_view units) {
  TextCursor<char16_t> cursor(units);
  cursor.skipBlanks();
  return cursor.rest();
}

std::string_view skipSign(std::string_view text, bool* negative) {
  TextCursor<char> cursor(text);
  if (cursor.skipSign()) *negative = true;
  return cursor.rest();
}

std::u16string_view skipSign(std::u16string_view units, bool* negative) {
  TextCursor<char16_t> cursor(units);
  if (cursor.skipSign()) *negative = true;
  return cursor.rest();
}

int digitValue(uint32_t unit) {
  if (unit >= '0' && unit <= '9') return static_cast<int>(unit - '0');
  if (unit >= 'a' && unit <= 'z') return static_cast<int>(unit - 'a' + 10);
  if (unit >= 'A' && unit <= 'Z') return static_cast<int>(unit - 'A' + 10);
  return -1;
}

size_t widenText(std::string_view text, char16_t* units, size_t capacity) {
  if (capacity == 0) return 0;
  size_t count = 0;
  for (; count < text.size() && count + 1 < capacity && text[count] != 0; ++count) {
    units[count] = static_cast<unsigned char>(text[count]);
  }
  units[count] = 0;
  return count;
}

const char* findLastOfTwoChars(char a, char b, std::string_view text) { return findLastOfTwo(a, b, text); }

const char16_t* findLastOfTwoUnits(char16_t a, char16_t b, std::u16string_view units) {
  return findLastOfTwo(a, b, units);
}

NumberText formatLevelName(int32_t level) {
  NumberText name;
  if (level == kGlobalsLevel) {
    ReservedNames::kGlobalsLevelName.copy(name.chars, ReservedNames::kGlobalsLevelName.size());
    name.length = static_cast<uint32_t>(ReservedNames::kGlobalsLevelName.size());
    name.chars[name.length] = 0;
    return name;
  }
  NumberText digits;
  const bool formatted = formatIntegerRadix(level, 10, &digits);
  (void)formatted;  // radix 10 is always valid
  ReservedNames::kLevelPrefix.copy(name.chars, ReservedNames::kLevelPrefix.size());
  digits.view().copy(name.chars + ReservedNames::kLevelPrefix.size(), digits.length);
  name.length = static_cast<uint32_t>(ReservedNames::kLevelPrefix.size() + digits.length);
  name.chars[name.length] = 0;
  return name;
}

static_assert(ReservedNames::kLevelPrefix.size() + 11 < kNumberTextCapacity, "a level name fits a NumberText");
static_assert(ReservedNames::kGlobalsLevelName.size() < kNumberTextCapacity, "the globals' name fits a NumberText");

// ---- Literal tests ----

bool isHexLiteral(std::string_view text) { return isHexLiteralUnits(text); }
bool isHexLiteral(std::u16string_view units) { return isHexLiteralUnits(units); }
bool isOctalLiteral(std::string_view text) { return isOctalLiteralUnits(text); }
bool isOctalLiteral(std::u16string_view units) { return isOctalLiteralUnits(units); }

// ---- Integer and decimal parsing ----

bool parseInt32Radix(std::string_view text, int32_t* out, int radix, ParseExtent extent) {
  return parseInt32Units(text, out, radix, extent);
}

bool parseInt32RadixWide(std::u16string_view units, int32_t* out, int radix, ParseExtent extent) {
  return parseInt32Units(units, out, radix, extent);
}

double parseIntegerRadix(std::string_view text, int radix) { return parseIntegerUnits(text, radix); }
double parseIntegerRadix(std::u16string_view units, int radix) { return parseIntegerUnits(units, radix); }

bool parseDouble(std::string_view text, double* out, ParseExtent extent) { return parseDoubleUnits(text, out, extent); }
bool parseDouble(std::u16string_view units, double* out, ParseExtent extent) {
  return parseDoubleUnits(units, out, extent);
}

namespace {

// 10^0 to 10^27 are exact in the 64-bit mantissa of extended precision
// (5^27 < 2^64), and so are the squares and products that build them, so a
// table of them gives the same powers as repeated squaring, faster.
constexpr int kExactPowersOfTen = 28;

constexpr auto kPowersOfTen = [] {
  struct Table {
    long double powers[kExactPowersOfTen];
  } table{};
  long double power = 1.0L;
  for (long double& entry : table.powers) {
    entry = power;
    power *= 10.0L;
  }
  return table;
}();

}  // namespace

long double scaleByPowerOfTen(int32_t n, long double x) {
  uint32_t bits = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  if (bits < kExactPowersOfTen) return n < 0 ? x / kPowersOfTen.powers[bits] : x * kPowersOfTen.powers[bits];
  long double power = 1.0L;
  long double square = 10.0L;
  while (bits != 0) {
    if ((bits & 1) != 0) power *= square;
    bits >>= 1;
    if (bits != 0) square *= square;
  }
  if (n > 0) return x * power;
  if (n < 0) return x / power;
  return x;
}
