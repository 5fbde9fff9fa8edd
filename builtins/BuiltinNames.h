// BuiltinNames: the fixed texts of the built-in classes that scripts see
// and that the built-in class movie and the natives must agree on.
#pragma once

#include "runtime/text/ReservedNames.h"

namespace BuiltinNames {

// The two global functions that make native function objects: the first
// makes plain functions, the second constructors with a prototype.
inline constexpr const char* kMakeFunctionName = "makeNativeFunction";
inline constexpr const char* kMakeConstructorName = "makeNativeConstructor";
// The name under which the built-in class movie finds the global object
// while it runs: the global object holds itself under it for that time.
inline constexpr const char* kGlobalSelfName = ReservedNames::kGlobalName;
// The classes the installation makes before the built-in class movie runs.
inline constexpr const char* kObjectClassName = ReservedNames::kObjectClassName;
inline constexpr const char* kFunctionClassName = ReservedNames::kFunctionClassName;
// The global array class, whose prototype the arrays of the interpreter get.
inline constexpr const char* kArrayClassName = "Array";

// The texts of the base object's text method: plain objects, functions.
inline constexpr const char* kObjectText = "[object Object]";
inline constexpr const char* kFunctionText = "[object Function]";
// The member of a broadcasting object that holds its listener array.
inline constexpr const char* kListenersName = "listeners";

// The script classes the geometry object makers construct.
inline constexpr const char* kRectangleClassName = "Rectangle";
inline constexpr const char* kPointClassName = "Point";

// The members of the token objects that the markup parser makes.
inline constexpr const char* kTokenKindName = "kind";
inline constexpr const char* kTokenTextName = "text";
inline constexpr const char* kTokenFlagName = "closing";
inline constexpr const char* kTokenAttributesName = "attributes";

}  // namespace BuiltinNames
