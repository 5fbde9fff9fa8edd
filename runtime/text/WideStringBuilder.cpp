// The growable 16-bit text buffer.
#include "runtime/text/WideStringBuilder.h"

#include <cassert>
#include <cstring>

#include "runtime/text/ScriptString.h"

// Each append measures the text against the capacity, has growFor choose a larger one when needed,
// and copies units only after reserve has moved the text into a new zero-filled array. A failure
// along the way leaves the text, length and capacity as they were.
WideStringBuilder::WideStringBuilder(int32_t capacity) {
  assert(capacity >= 1 && "doubling cannot grow a capacity of 0");
  (void)reserve(capacity);
}

WideStringBuilder::~WideStringBuilder() { freeMemory(m_units); }

bool WideStringBuilder::reserve(int32_t n) {
  if (n <= m_length) return false;
  size_t bytes = static_cast<size_t>(n) * sizeof(char16_t);
  auto* units = static_cast<char16_t*>(allocMemory(bytes));
  if (units == nullptr) return false;
  std::memset(units, 0, bytes);
  if (m_length > 0) std::memcpy(units, m_units, static_cast<size_t>(m_length) * sizeof(char16_t));
  freeMemory(m_units);
  m_units = units;
  m_capacity = n;
  return true;
}

bool WideStringBuilder::growFor(int64_t ruleCapacity, int64_t needed) {
  int64_t capacity = ruleCapacity > needed + 1 ? ruleCapacity : needed + 1;
  // The sum is 64-bit, so doubling cannot overflow before this clamp. With capacity 4 and length
  // 3, appendUnit passes 8 and 4 and gets 8; with no array at all, appending 3 units passes 3 and
  // 3 and gets 4.
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  if (capacity <= needed) return false;  // the text would pass the largest capacity
  return reserve(static_cast<int32_t>(capacity));
}

bool WideStringBuilder::appendUnit(char16_t unit) {
  if (m_length + 1 >= m_capacity && !growFor(int64_t{m_capacity} * 2, int64_t{m_length} + 1)) return false;
  m_units[m_length++] = unit;
  return true;
}

bool WideStringBuilder::append(const char16_t* units, int32_t n) {
  if (n <= 0) return n == 0;
  if (int64_t{m_length} + n >= m_capacity &&
      !growFor(int64_t{n} + int64_t{m_capacity} * 2, int64_t{m_length} + n)) {
    return false;
  }
  std::memcpy(m_units + m_length, units, static_cast<size_t>(n) * sizeof(char16_t));
  m_length += n;
  return true;
}

bool WideStringBuilder::appendScriptString(ScriptString& string) {
  ScriptString::Units view = string.units();
  // A failed flattening shows only as a differing length.
  if (view.length != string.length()) return false;  // the string could not be flattened
  return append(view.units, view.length);
}
