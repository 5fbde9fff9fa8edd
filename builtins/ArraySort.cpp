// ArraySort: the quicksort over an index array and the comparisons it uses.
#include "builtins/ArraySort.h"

#include <algorithm>
#include <bit>

#include "builtins/ArrayElements.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/script/ClipScriptObject.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ScriptString.h"
#include "runtime/values/MathLibrary.h"

namespace {

// The quicksort takes its first element as pivot, so sorted input or many
// equal keys make it quadratic, and a compare function that contradicts
// itself can keep a partition from ever ending. Past this many comparisons
// per element and level the sort finishes by merging instead, which is
// bounded whatever the comparisons answer. Below about 2,800 elements the
// quicksort's worst case stays within the budget, so small sorts always
// keep the quicksort's own order.
constexpr uint64_t kComparisonsPerElementAndLevel = 8;
constexpr uint64_t kExactQuicksortComparisons = uint64_t{4} << 20;

uint64_t comparisonBudget(int32_t count) {
  const auto n = static_cast<uint64_t>(count);
  const uint64_t levels = static_cast<uint64_t>(std::bit_width(n)) + 1;
  const uint64_t quadratic = std::min(n * n, kExactQuicksortComparisons);
  return std::max(kComparisonsPerElementAndLevel * n * levels, quadratic);
}

// The difference of the first differing units; a string that ends first
// counts as a 0 unit there.
int32_t compareUnitRuns(const char16_t* leftUnits, int32_t leftLength, const char16_t* rightUnits,
                        int32_t rightLength) {
  const ScriptString::Units left{leftUnits, leftLength};
  const ScriptString::Units right{rightUnits, rightLength};
  const int32_t shorter = std::min(left.length, right.length);
  for (int32_t index = 0; index < shorter; ++index) {
    if (left.units[index] != right.units[index]) {
      return static_cast<int32_t>(left.units[index]) - static_cast<int32_t>(right.units[index]);
    }
  }
  if (left.length == right.length) return 0;
  return left.length > right.length ? static_cast<int32_t>(left.units[shorter])
                                    : -static_cast<int32_t>(right.units[shorter]);
}

uint64_t unitPrefix(const char16_t* units, int32_t length) {
  uint64_t prefix = 0;
  for (int32_t index = 0; index < 4; ++index) {
    prefix = (prefix << 16) | (index < length ? units[index] : 0u);
  }
  return prefix;
}

int32_t compareUnits(ScriptString& a, ScriptString& b) {
  const ScriptString::Units left = a.units();
  const ScriptString::Units right = b.units();
  return compareUnitRuns(left.units, left.length, right.units, right.length);
}

// A member read through the prototypes; false when no object holds it.
bool readNamed(ScriptContext& player, ScriptObject* object, ScriptValue name, ScriptValue* out) {
  for (int32_t links = 0; object != nullptr && links < kMaxPrototypeLinks; ++links) {
    if (PropertySlot* slot = object->findSlot(name, player.activeNameComparison())) {
      *out = slot->value().unwrapped();
      return true;
    }
    object = object->prototypeOf();
  }
  return false;
}

ScriptObject* objectOf(ScriptValue value) {
  value = value.unwrapped();
  return value.isObject() ? static_cast<ScriptObject*>(value.countedObject()) : nullptr;
}

}  // namespace

SortContext::SortContext(ScriptContext& player, MovieInstance* clip, ScriptObject& array, Mode mode)
    : m_player(player), m_clip(clip), m_array(array), m_mode(mode) {}

bool SortContext::addField(ScriptValue name, uint32_t flags) { return m_fields.append(SortField{name, flags}); }

bool SortContext::copyElements() {
  const int32_t count = elementCount(m_array);
  if (count == 0 || count >= kMaxSortCount || !walkableRange(m_array, count)) return false;
  if (!m_values.allocate(static_cast<uint32_t>(count)) || !m_indexes.reserve(static_cast<size_t>(count))) {
    return false;
  }
  for (int32_t index = 0; index < count; ++index) {
    m_values.set(static_cast<uint32_t>(index), readElement(m_player, m_array, index));
    (void)m_indexes.append(index);
  }
  m_count = count;
  m_comparisonBudget = comparisonBudget(count);
  return true;
}

ScriptValue SortContext::stringKey(ScriptValue value, uint32_t flags, int32_t index) {
  // Primitive elements convert the same way every time, so their keys are
  // made once; objects may answer differently and are converted each time.
  const bool cacheable = m_mode == Mode::kPlain && index >= 0 && !value.isObject();
  if (cacheable && m_keys.isValid() && m_keyUnits[static_cast<size_t>(index)].units != nullptr) {
    return m_keys.get(static_cast<uint32_t>(index));
  }
  ScriptStringRef key = m_player.valueToScriptString(value);
  if ((flags & kSortCaseInsensitive) != 0) key = key.upperCased(m_player.atoms());
  if (cacheable) {
    if (!m_keys.isValid() && m_keys.allocate(static_cast<uint32_t>(m_count))) {
      (void)m_keyUnits.assign(static_cast<size_t>(m_count), KeyUnits{nullptr, 0, 0});
    }
    if (m_keys.isValid() && m_keyUnits.size() == static_cast<size_t>(m_count)) {
      m_keys.set(static_cast<uint32_t>(index), key.asStringValue());
      // A key that cannot be flattened stays uncached: its string is made
      // again next time.
      const ScriptString::Units units = key->units();
      if (!key->isPendingConcatenation()) {
        m_keyUnits[static_cast<size_t>(index)] = KeyUnits{units.units, units.length, unitPrefix(units.units, units.length)};
      }
    }
  }
  return key.asStringValue();
}

int32_t SortContext::compareKeyUnits(const KeyUnits& left, const KeyUnits& right) {
  // Most keys differ within their first four units: the prefixes decide
  // without reading the unit arrays, where that unit lies inside both.
  const uint64_t difference = left.prefix ^ right.prefix;
  const int32_t position = difference != 0 ? std::countl_zero(difference) / 16 : 4;
  if (position < 4 && position < std::min(left.length, right.length)) {
    const int shift = 48 - 16 * position;
    return static_cast<int32_t>((left.prefix >> shift) & 0xFFFF) - static_cast<int32_t>((right.prefix >> shift) & 0xFFFF);
  }
  return compareUnitRuns(left.units, left.length, right.units, right.length);
}

const SortContext::KeyUnits* SortContext::cachedKeyUnits(ScriptValue value, uint32_t flags, int32_t index) {
  if (m_mode != Mode::kPlain || index < 0 || value.isObject()) return nullptr;
  if (m_keyUnits.size() == static_cast<size_t>(m_count) && m_keyUnits[static_cast<size_t>(index)].units != nullptr) {
    return &m_keyUnits[static_cast<size_t>(index)];
  }
  (void)stringKey(value, flags, index);
  if (!m_keys.isValid() || m_keyUnits.size() != static_cast<size_t>(m_count)) return nullptr;
  const KeyUnits& key = m_keyUnits[static_cast<size_t>(index)];
  return key.units != nullptr ? &key : nullptr;
}

int32_t SortContext::compareValues(ScriptValue a, ScriptValue b, uint32_t flags, int32_t indexA, int32_t indexB) {
  int32_t result = 0;
  if ((flags & kSortNumeric) != 0 && a.isNumber() && b.isNumber()) {
    const double x = a.numberValue();
    const double y = b.numberValue();
    result = x > y ? 1 : x < y ? -1 : 0;
  } else if (a.isObject() || b.isObject()) {
    // An object's text method may run script, which may collect: the first
    // key stays reachable while the second is made.
    LocalRoots<1> roots;
    const ScriptValue left = stringKey(a, flags, indexA);
    roots.set(0, left);
    const ScriptValue right = stringKey(b, flags, indexB);
    result = compareUnits(*left.stringRef(), *right.stringRef());
  } else if (const KeyUnits* left = cachedKeyUnits(a, flags, indexA);
             left != nullptr && cachedKeyUnits(b, flags, indexB) != nullptr) {
    result = compareKeyUnits(*left, m_keyUnits[static_cast<size_t>(indexB)]);
  } else {
    const ScriptValue leftKey = stringKey(a, flags, indexA);
    const ScriptValue rightKey = stringKey(b, flags, indexB);
    result = compareUnits(*leftKey.stringRef(), *rightKey.stringRef());
  }
  return (flags & kSortDescending) != 0 ? -result : result;
}

int32_t SortContext::compareFields(ScriptValue a, ScriptValue b) {
  ScriptObject* left = objectOf(a);
  ScriptObject* right = objectOf(b);
  if (left == nullptr || right == nullptr) return compareValues(a, b, m_fields[0].flags, -1, -1);
  for (const SortField& field : m_fields) {
    ScriptValue leftValue;
    ScriptValue rightValue;
    const bool leftHas = readNamed(m_player, left, field.name, &leftValue);
    const bool rightHas = readNamed(m_player, right, field.name, &rightValue);
    if (!leftHas && !rightHas) continue;
    // Field values that are objects may run script when converted, which
    // may take them out of their elements: they are held meanwhile.
    int32_t result = 0;
    if (leftValue.isObject() || rightValue.isObject()) {
      LocalRoots<2> roots;
      roots.set(0, leftValue);
      roots.set(1, rightValue);
      result = compareValues(leftValue, rightValue, field.flags, -1, -1);
    } else {
      result = compareValues(leftValue, rightValue, field.flags, -1, -1);
    }
    if (result != 0 || stopped()) return result;
  }
  return 0;
}

int32_t SortContext::callCompareFunction(ScriptValue a, ScriptValue b) {
  const ScriptValue arguments[2] = {a, b};
  ScriptObject* thisObject = m_clip != nullptr ? m_clip->scriptObject() : nullptr;
  ScriptValue result;
  const bool ran = m_player.callFunction(m_compareFunction, thisObject, arguments, 2, &result);
  const InterpreterState* state = m_player.interpreterState();
  // A function that cannot run, stops the scripts or throws ends the sort.
  if (!ran || m_player.scriptAborted() || (state != nullptr && state->unwindState != 0)) {
    m_stopped = true;
    return 0;
  }
  LocalRoots<1> roots;
  roots.set(0, result);
  const double number = m_player.toNumber(result);
  if (m_player.scriptAborted()) m_stopped = true;
  if (isNotANumber(number) || number == 0) return 0;
  return number > 0 ? 1 : -1;
}

int32_t SortContext::compareElements(int32_t a, int32_t b) {
  if (m_stopped) return 0;
  m_comparisons += 1;
  // Two primitives whose keys are made compare by their keys alone.
  if (m_keysDecide && m_keyUnits.size() == static_cast<size_t>(m_count)) {
    const KeyUnits& leftKey = m_keyUnits[static_cast<size_t>(a)];
    const KeyUnits& rightKey = m_keyUnits[static_cast<size_t>(b)];
    if (leftKey.units != nullptr && rightKey.units != nullptr) {
      const int32_t result = compareKeyUnits(leftKey, rightKey);
      return (m_flags & kSortDescending) != 0 ? -result : result;
    }
  }
  const ScriptValue left = m_values.get(static_cast<uint32_t>(a));
  const ScriptValue right = m_values.get(static_cast<uint32_t>(b));
  if (!m_compareFunction.isUndefined()) return callCompareFunction(left, right);
  if (m_mode == Mode::kFields) return compareFields(left, right);
  return compareValues(left, right, m_flags, a, b);
}

void SortContext::quicksort() {
  struct Range {
    int32_t low;
    int32_t high;
  };
  EngineArray<Range> pending;
  if (!pending.append(Range{0, m_count - 1})) {
    m_overBudget = true;
    return;
  }
  int32_t* indexes = m_indexes.begin();
  while (!pending.empty() && !m_stopped) {
    Range range = pending.back();
    pending.removeLast();
    int32_t low = range.low;
    const int32_t high = range.high;
    while (low < high && !m_stopped) {
      if (m_comparisons > m_comparisonBudget) {
        m_overBudget = true;
        return;
      }
      if (high == low + 1) {
        if (compareElements(indexes[low], indexes[high]) > 0) std::swap(indexes[low], indexes[high]);
        break;
      }
      const int32_t pivot = indexes[low];
      int32_t i = low + 1;
      int32_t j = high;
      for (;;) {
        while (i < j && compareElements(pivot, indexes[i]) > 0) ++i;
        while (j > low && compareElements(pivot, indexes[j]) <= 0) --j;
        if (i >= j || m_stopped || m_comparisons > m_comparisonBudget) break;
        std::swap(indexes[i], indexes[j]);
      }
      if (m_comparisons > m_comparisonBudget) {
        m_overBudget = true;
        return;
      }
      if (j != low) std::swap(indexes[low], indexes[j]);
      // The left part is sorted first, then the loop goes on with the right.
      if (j + 1 < high && !pending.append(Range{j + 1, high})) {
        m_overBudget = true;
        return;
      }
      if (low < j - 1) {
        if (!pending.append(Range{low, j - 1})) {
          m_overBudget = true;
          return;
        }
      }
      break;
    }
  }
}

void SortContext::mergeSort() {
  EngineArray<int32_t> scratch;
  if (!scratch.assign(static_cast<size_t>(m_count), 0)) {
    m_stopped = true;
    return;
  }
  int32_t* from = m_indexes.begin();
  int32_t* to = scratch.begin();
  for (int64_t width = 1; width < m_count && !m_stopped; width *= 2) {
    for (int64_t start = 0; start < m_count; start += 2 * width) {
      const int64_t middle = std::min<int64_t>(start + width, m_count);
      const int64_t end = std::min<int64_t>(start + 2 * width, m_count);
      int64_t left = start;
      int64_t right = middle;
      for (int64_t out = start; out < end; ++out) {
        const bool takeRight = left >= middle || (right < end && compareElements(from[left], from[right]) > 0);
        to[out] = takeRight ? from[right++] : from[left++];
      }
    }
    std::swap(from, to);
  }
  if (from != m_indexes.begin()) std::copy(from, from + m_count, m_indexes.begin());
}

bool SortContext::hasUniqueFailure() {
  // The uniqueness test always uses the built-in comparison.
  const ScriptValue function = m_compareFunction;
  m_compareFunction = ScriptValue::undefined();
  bool equalPair = false;
  for (int32_t position = 1; position < m_count && !equalPair && !m_stopped; ++position) {
    equalPair = compareElements(m_indexes[static_cast<size_t>(position - 1)], m_indexes[static_cast<size_t>(position)]) == 0;
  }
  m_compareFunction = function;
  return equalPair;
}

ScriptValue SortContext::finish(bool descending) {
  if (descending) std::reverse(m_indexes.begin(), m_indexes.begin() + m_count);
  ScriptValue self;
  self.setObject(&m_array);
  if ((m_flags & kSortUnique) != 0 && hasUniqueFailure()) return m_stopped ? ScriptValue::undefined() : ScriptValue::smallInteger(0);
  if (m_stopped) return ScriptValue::undefined();
  if ((m_flags & kSortReturnIndexes) != 0) {
    ScriptObject* result = m_player.newArray(static_cast<uint32_t>(m_count));
    if (result == nullptr) return ScriptValue::undefined();
    LocalRoots<1> roots;
    ScriptValue resultValue;
    resultValue.setObject(result);
    roots.set(0, resultValue);
    for (int32_t position = 0; position < m_count; ++position) {
      (void)result->pushElement(ScriptValue::smallInteger(m_indexes[static_cast<size_t>(position)]), 0);
    }
    return resultValue;
  }
  for (int32_t position = 0; position < m_count; ++position) {
    const int32_t index = m_indexes[static_cast<size_t>(position)];
    if (index != position) writeElement(m_player, m_array, position, m_values.get(static_cast<uint32_t>(index)));
  }
  return self;
}

ScriptValue SortContext::run(bool descending) {
  if (!copyElements()) {
    // Nothing to sort (or no room to sort it): the array, or no indexes.
    m_count = 0;
    return finish(false);
  }
  m_keysDecide = m_compareFunction.isUndefined() && m_mode == Mode::kPlain && (m_flags & kSortNumeric) == 0;
  quicksort();
  if (m_overBudget && !m_stopped) mergeSort();
  return finish(descending);
}
