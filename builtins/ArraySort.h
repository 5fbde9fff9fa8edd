// ArraySort: the sort context of the array class's sorts: the value copy,
// the index array, the comparisons and the quicksort over the indexes.
#pragma once

#include <cstdint>

#include "builtins/RootedValues.h"
#include "runtime/memory/EngineArray.h"
#include "runtime/values/ScriptValue.h"

class MovieInstance;
class ScriptContext;
class ScriptObject;

// Sort option bits, as scripts pass them.
enum SortFlag : uint32_t {
  kSortCaseInsensitive = 1,
  kSortDescending = 2,
  kSortUnique = 4,
  kSortReturnIndexes = 8,
  kSortNumeric = 16,
};

// Arrays of this many elements or more are left as they are.
inline constexpr int32_t kMaxSortCount = 0x3FFFC000;

// A field of a field sort: the property name (an atom) and its flags.
struct SortField {
  ScriptValue name;
  uint32_t flags;
};

// One sort call. It works on a rooted copy of the elements and sorts an
// array of their indexes; the array itself changes only at the end, so a
// compare function that fails leaves it as it was.
class SortContext {
 public:
  enum class Mode : uint8_t { kPlain, kFields };

  SortContext(ScriptContext& player, MovieInstance* clip, ScriptObject& array, Mode mode);
  SortContext(const SortContext&) = delete;
  SortContext& operator=(const SortContext&) = delete;

  void setCompareFunction(ScriptValue function) { m_compareFunction = function; }
  void setFlags(uint32_t flags) { m_flags = flags; }
  // Field names are atoms held by the caller for the sort's duration.
  [[nodiscard]] bool addField(ScriptValue name, uint32_t flags);

  // Copies the elements and sorts their indexes; then the result the call
  // leaves (see finish). The descending bit belongs to the caller.
  ScriptValue run(bool descending);

  // Comparisons so far, and the point past which the quicksort is given up
  // for a merge sort (see the definition).
  uint64_t comparisons() const { return m_comparisons; }

 private:
  struct KeyUnits {
    const char16_t* units;  //!< null until the key is made
    int32_t length;
    uint64_t prefix;  //!< the first four units, the first in the top bits, 0 past the end
  };

  [[nodiscard]] bool copyElements();
  void quicksort();
  void mergeSort();
  ScriptValue finish(bool descending);
  bool hasUniqueFailure();

  // Compares elements by index; a stopped sort compares everything equal.
  int32_t compareElements(int32_t a, int32_t b);
  int32_t callCompareFunction(ScriptValue a, ScriptValue b);
  int32_t compareFields(ScriptValue a, ScriptValue b);
  int32_t compareValues(ScriptValue a, ScriptValue b, uint32_t flags, int32_t indexA, int32_t indexB);
  ScriptValue stringKey(ScriptValue value, uint32_t flags, int32_t index);
  // The cached key units of a primitive element, made on first use; null
  // when the key cannot be cached.
  const KeyUnits* cachedKeyUnits(ScriptValue value, uint32_t flags, int32_t index);
  static int32_t compareKeyUnits(const KeyUnits& left, const KeyUnits& right);
  bool stopped() const { return m_stopped; }

  ScriptContext& m_player;
  MovieInstance* m_clip;
  ScriptObject& m_array;
  Mode m_mode;
  ScriptValue m_compareFunction;  //!< undefined: the built-in comparison
  uint32_t m_flags = 0;
  EngineArray<SortField> m_fields;
  int32_t m_count = 0;
  RootedValues m_values;  //!< the element copy
  RootedValues m_keys;    //!< string keys of primitive elements, made on first use
  // The units of each made key, beside m_keys: a comparison of two cached
  // keys reads the unit arrays only, not the strings that hold them. A
  // key's units stay where they are while m_keys holds the key.
  EngineArray<KeyUnits> m_keyUnits;
  EngineArray<int32_t> m_indexes;
  uint64_t m_comparisons = 0;
  uint64_t m_comparisonBudget = 0;
  bool m_stopped = false;
  bool m_keysDecide = false;  //!< the built-in comparison of texts: made keys compare by their units
  bool m_overBudget = false;
};
