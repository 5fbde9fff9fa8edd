// NumberNatives: the number object class (value, text in a radix, constructor).
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"

inline constexpr int32_t kNumberClassId = 105;

// ORDER: builtins/BuiltinRegistry.txt Number
enum class NumberMethod : intptr_t {
  kValue = 0,
  kText = 1,
  kConstructor = 2,
};

// The number object's handler: one function for every method number.
void numberObjectNatives(NativeCall& call);

// The script text of a number in a radix: a radix outside 2..36, or 10,
// gives the usual decimal text; any other gives the truncated integer part
// in that radix. Shared with the global number-to-text function.
ScriptValue numberTextInRadix(ScriptContext& player, double number, int32_t radix);
