// GlobalConversionNatives: the global conversion functions (to text, number,
// truth value, object, number text in a radix) and the global text
// functions (URL escaping, integer and float parsing, markup escaping).
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"

class ScriptContext;

inline constexpr int32_t kGlobalConversionClassId = 108;

// The text functions share the class with the conversions; their numbers
// start at kTextFunctionBase so that both sets keep their own order.
inline constexpr intptr_t kTextFunctionBase = 10;

// ORDER: builtins/BuiltinRegistry.txt GlobalConversion
enum class GlobalConversionMethod : intptr_t {
  kToText = 0,
  kToNumber = 1,
  kToBoolean = 2,
  kToObject = 3,
  kNumberText = 4,
  kUrlEscape = kTextFunctionBase + 0,
  kUrlUnescape = kTextFunctionBase + 1,
  kParseInteger = kTextFunctionBase + 2,
  kParseFloat = kTextFunctionBase + 3,
  kUnused = kTextFunctionBase + 4,
  kMarkupEscape = kTextFunctionBase + 5,
};

void globalConversionNatives(NativeCall& call);

// Whether text from outside is taken as system-code-page text for
// version-6 movies: the switch property of the global system object.
bool readSystemCodePageSwitch(ScriptContext& player);

// The integer parse of the global function: one argument reads a hex
// literal in radix 16 and an octal literal in radix 8, else radix 10; an
// explicit radix skips a hex literal's prefix whatever the radix.
enum class ExplicitRadix : uint8_t { kAbsent, kGiven };
double parseIntegerText(const char* text, ExplicitRadix given, int32_t radix);
