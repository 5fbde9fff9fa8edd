// BooleanNatives: the boolean object class (value, text, constructor).
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"

inline constexpr int32_t kBooleanClassId = 106;

// ORDER: builtins/BuiltinRegistry.txt Boolean
enum class BooleanMethod : intptr_t {
  kValue = 0,
  kText = 1,
  kConstructor = 2,
};

// The texts of the two truth values (the host commands send the same ones).
inline constexpr const char* kBooleanTrueText = "true";
inline constexpr const char* kBooleanFalseText = "false";

void booleanObjectNatives(NativeCall& call);
