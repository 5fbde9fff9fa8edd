// ArrayNatives: the array class (construction, stack and queue methods,
// concatenation, slices, splices, joins, reversal and sorting).
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"

class ScriptContext;
class ScriptObject;

inline constexpr int32_t kArrayClassId = 110;

// ORDER: builtins/BuiltinRegistry.txt Array
enum class ArrayMethod : intptr_t {
  kConstructor = 0,
  kPush = 1,
  kPop = 2,
  kConcat = 3,
  kShift = 4,
  kUnshift = 5,
  kSlice = 6,
  kJoin = 7,
  kSplice = 8,
  kText = 9,
  kSort = 10,
  kReverse = 11,
  kSortByFields = 12,
};

void arrayNatives(NativeCall& call);

// The elements' texts joined by separator into a new string value;
// undefined when the array is too sparse to walk or the text too long.
ScriptValue joinElements(ScriptContext& player, ScriptObject& array, ScriptValue separator);

// Removes and inserts elements (the call's start, count and values); the
// removed elements become the result.
void spliceArray(NativeCall& call, ScriptObject& array);

// Sorts by value or compare function (kSort) or by named fields (kSortByFields).
void sortArray(NativeCall& call, ScriptObject& array);
void sortArrayByFields(NativeCall& call, ScriptObject& array);
