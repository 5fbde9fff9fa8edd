// Value conversions: the fixed texts and member names that the conversions use.
#pragma once

// The conversions themselves are ScriptContext members (valueToCString,
// valueToNumber, valueToPrimitive, valueToBoolean, lessThan, valuesEqual),
// defined in ValueConversion.cpp; they depend on the running code's movie
// version, which the context knows. The geometry readers are the player's
// (player/PlayerGeometryValues.cpp).

// Texts of values that are not strings. Booleans below version 5 (legacy
// frames) print as digits.
inline constexpr const char* kUndefinedText = "undefined";
inline constexpr const char* kNullText = "null";
inline constexpr const char* kTrueText = "true";
inline constexpr const char* kFalseText = "false";
inline constexpr const char* kLegacyTrueText = "1";
inline constexpr const char* kLegacyFalseText = "0";
inline constexpr const char* kFunctionPlaceholderText = "[function]";
inline constexpr const char* kObjectPlaceholderText = "[object]";

// Member names the object readers take rectangles, points and matrices from.
inline constexpr const char* kXMemberText = "x";
inline constexpr const char* kYMemberText = "y";
inline constexpr const char* kWidthMemberText = "width";
inline constexpr const char* kHeightMemberText = "height";
inline constexpr const char* kMatrixAMemberText = "a";
inline constexpr const char* kMatrixBMemberText = "b";
inline constexpr const char* kMatrixCMemberText = "c";
inline constexpr const char* kMatrixDMemberText = "d";
inline constexpr const char* kMatrixTxMemberText = "tx";
inline constexpr const char* kMatrixTyMemberText = "ty";

// Pixels to twips, for the translation members of a matrix.
inline constexpr double kTwipsPerPixel = 20.0;
