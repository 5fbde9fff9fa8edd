// MathNatives: the math functions, including the global not-a-number and finite tests.
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"

class RandomGenerator;
class ScriptContext;

inline constexpr int32_t kMathClassId = 107;

// ORDER: builtins/BuiltinRegistry.txt Math
enum class MathMethod : intptr_t {
  kAbs = 0,
  kMin = 1,
  kMax = 2,
  kSin = 3,
  kCos = 4,
  kAtan2 = 5,
  kTan = 6,
  kExp = 7,
  kLog = 8,
  kSqrt = 9,
  kRound = 10,
  kRandom = 11,
  kFloor = 12,
  kCeil = 13,
  kAtan = 14,
  kAsin = 15,
  kAcos = 16,
  kPow = 17,
  kIsNaN = 18,
  kIsFinite = 19,
};

// Maps the generator's 31-bit values onto [0, 1): 2^-31, so the largest
// value 0x7FFFFFFF stays below 1.
inline constexpr double kRandomScale = 1.0 / 2147483648.0;

void mathNatives(NativeCall& call);

// The generator behind the random function: the process's one, which the
// random opcode draws from too.
RandomGenerator* mathRandomSource(ScriptContext& player);
