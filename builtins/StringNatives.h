// StringNatives: the string class (conversion, case, characters, search,
// substrings, split, strings from character codes).
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"
#include "runtime/text/ScriptStringRef.h"

inline constexpr int32_t kStringClassId = 109;

// ORDER: builtins/BuiltinRegistry.txt String
enum class StringMethod : intptr_t {
  kConstructor = 0,
  kText = 1,
  kValue = 2,
  kUpperCase = 3,
  kLowerCase = 4,
  kCharAt = 5,
  kCharCodeAt = 6,
  kConcat = 7,
  kIndexOf = 8,
  kLastIndexOf = 9,
  kSlice = 10,
  kSubstring = 11,
  kSplit = 12,
  kSubstr = 13,
  kFromCharCode = 14,
};

// The separator that joins and splits use when none is given.
inline constexpr const char* kDefaultSeparatorText = ",";
// Split makes at most this many pieces. Each piece is an element named by
// its own index, and the index names past the atom table's integer cache
// grow ever slower to make: a text of millions of separators would hold
// the player for minutes and take gigabytes, so such a split is refused
// (the scripts stop, as when an operation cannot be finished).
inline constexpr int32_t kMaxSplitPieces = 1 << 18;

void stringNatives(NativeCall& call);

// Splits s by the call's arguments (separator, limit) into a new array
// left as the call's result.
void splitString(NativeCall& call, ScriptStringRef s);
