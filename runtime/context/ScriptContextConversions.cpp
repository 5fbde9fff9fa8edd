// ScriptContext's value conversions: to text, to numbers, to primitives and
// truth values, and the relational and equality comparisons.
#include "runtime/context/ValueConversion.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "runtime/context/ScriptContext.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ByteString.h"
#include "runtime/text/CText.h"
#include "runtime/values/MathLibrary.h"
#include "runtime/values/NumberText.h"
#include "runtime/values/Numeric.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"

namespace {

// Turns script values into texts, numbers, primitives and truth values, and builds the less-than
// and equality tests on those conversions. An object is reduced by calling its text or value
// method through callMethod, so a conversion can run script and can fail; a string object skips
// that call when text is wanted. The comparisons bring objects down to primitives first and go on
// to numbers unless both sides are strings. Results depend on three version readings that can
// differ: caseSensitiveNames follows the active movie, inLegacyFrame the call frame, and
// runningVersion the frame or else the root movie. The char texts handed between these functions
// are owned by the receiver, which releases them with freeMemory.
ScriptString* stringOf(ScriptValue value) { return static_cast<ScriptString*>(value.unwrapped().objectPointer()); }

// Does no type test of its own, so callers check for the object type first. The downcast rests on
// the context's rule that every counted object held with the object tag is a ScriptObject.
ScriptObject* objectOf(ScriptValue value) { return static_cast<ScriptObject*>(value.unwrapped().countedObject()); }

// The string a string object wraps (its native data), or null.
ScriptString* wrappedString(ScriptObject& object) {
  // nativeData is a bare integer word, so the kind has to be tested before the word may be read as
  // a string pointer.
  if (object.kind() != ObjectKind::kStringObject) return nullptr;
  const intptr_t data = object.extra().nativeData;
  return data == 0 ? nullptr : reinterpret_cast<ScriptString*>(data);
}

// A text copy the caller frees; an empty string gives the empty text.
char* stringText(ScriptString& string) {
  char* text = string.toMultibyte();
  return text != nullptr ? text : duplicateText("");
}

// The dot-separated target path of the clip a clip value names; null
// (the empty text) when the clip is gone.
char* clipReferenceText(ScriptContext& context, ScriptValue value) {
  const MovieInstance* clip = context.clipOfValue(value);
  return clip != nullptr ? context.targetPathOf(*clip, '.', TargetPathCache::kUse) : nullptr;
}

// Two clip values are equal when they name the same clip, or clips of the
// same dot-separated target path (siblings of one instance name). A value
// whose clip is gone equals only itself.
bool clipReferencesEqual(ScriptContext& context, ScriptValue a, ScriptValue b) {
  const MovieInstance* first = context.clipOfValue(a);
  const MovieInstance* second = context.clipOfValue(b);
  // The case of a gone clip compared with itself is settled by the a == b test in valuesEqual
  // before this function is called.
  if (first == nullptr || second == nullptr) return false;
  if (first == second) return true;
  char* firstPath = context.targetPathOf(*first, '.', TargetPathCache::kUse);
  char* secondPath = context.targetPathOf(*second, '.', TargetPathCache::kUse);
  // A path that could not be had makes the values unequal, so two null paths do not count as a
  // match.
  const bool equal = firstPath != nullptr && secondPath != nullptr && std::strcmp(firstPath, secondPath) == 0;
  freeMemory(firstPath);
  freeMemory(secondPath);
  return equal;
}

}  // namespace

// ---------------------------------------------------------------------------
// To text
// ---------------------------------------------------------------------------

char* ScriptContext::objectToCString(ScriptObject& object) {
  // The wrapped string is taken directly, without calling the object's text method.
  if (ScriptString* string = wrappedString(object)) return stringText(*string);
  ScriptValue result;
  // Only a string result is accepted: a text method that returns the number 5 leads to the
  // placeholder below, as does a call that fails because script is stopped.
  if (callMethod(object, textMethodName(), &result) && result.isString()) return stringText(*stringOf(result));
  return duplicateText(object.isCallable() ? kFunctionPlaceholderText : kObjectPlaceholderText);
}

char* ScriptContext::valueToCString(ScriptValue value) {
  value = value.unwrapped();
  char* text = nullptr;
  switch (value.typeCode()) {
    case ValueType::kInteger:
    case ValueType::kDouble:
      text = duplicateText(formatNumber(value.numberValue()).text());
      break;
    case ValueType::kUndefined:
      // This case asks the active movie's version, while the boolean case below asks the call
      // frame's.
      text = duplicateText(caseSensitiveNames() ? kUndefinedText : "");
      break;
    case ValueType::kString:
    case ValueType::kAtom:
      text = stringText(*stringOf(value));
      break;
    case ValueType::kObject:
      text = objectToCString(*objectOf(value));
      break;
    case ValueType::kNull:
      text = duplicateText(kNullText);
      break;
    case ValueType::kBoolean:
      if (inLegacyFrame()) {
        text = duplicateText(value.booleanValue() ? kLegacyTrueText : kLegacyFalseText);
      } else {
        text = duplicateText(value.booleanValue() ? kTrueText : kFalseText);
      }
      break;
    case ValueType::kClipReference:
      text = clipReferenceText(*this, value);
      break;
    default:
      break;
  }
  // Catches the cases that left no text, such as a clip value whose clip is gone, so that they
  // read as empty text.
  return text != nullptr ? text : duplicateText("");
}

void ScriptContext::valueToByteString(ScriptValue value, ByteString& out) {
  char* text = valueToCString(value);
  (void)out.assign(text);
  freeMemory(text);
}

bool ScriptContext::textMayBeEmpty(ScriptValue value) {
  const ScriptValue plain = value.unwrapped();
  // Being static, this cannot ask for a version, so undefined counts as possibly empty whatever
  // movie is running.
  if (plain.isString()) return plain.stringRef().isEmpty();
  return plain.isUndefined() || plain.isObject() || plain.clipReferenceRecord() != nullptr;
}

// Finds a string that already exists for the value, without running script or formatting anything.
// Null means there is none, and valueToScriptString then builds the text.
ScriptString* ScriptContext::candidateString(ScriptValue value) {
  value = value.unwrapped();
  if (value.tag() == ValueTag::kInteger) return m_atoms->cachedIntegerAtom(value.smallIntegerValue());
  if (value.isString()) return stringOf(value);
  if (value.isObject()) return wrappedString(*objectOf(value));
  return nullptr;
}

ScriptStringRef ScriptContext::valueToScriptString(ScriptValue value) {
  ScriptString* candidate = candidateString(value);
  // An existing string is shared only when its text form is the one the running version uses;
  // otherwise its text is copied out and a string is made anew for that version.
  if (candidate != nullptr && candidate->form() == textFormForVersion(runningVersion())) {
    return ScriptStringRef(*candidate);
  }
  char* text = valueToCString(value);
  const ScriptStringRef string = ScriptStringRef::fromText(*m_atoms, text, runningVersion());
  freeMemory(text);
  return string;
}

// ---------------------------------------------------------------------------
// To numbers
// ---------------------------------------------------------------------------

double ScriptContext::valueToNumber(ScriptValue value, bool noLegacyZero) {
  value = value.unwrapped();
  // The value for input that is no number: 0 in frames below version 5, unless the caller passes
  // noLegacyZero, and NaN elsewhere.
  const double fallback = inLegacyFrame() && !noLegacyZero ? 0.0 : notANumber();
  switch (value.typeCode()) {
    case ValueType::kInteger:
    case ValueType::kDouble:
      return value.numberValue();
    case ValueType::kUndefined:
    case ValueType::kNull:
      // Below version 7 undefined and null count as 0, even where the fallback is NaN. With
      // noLegacyZero, or from version 7 on, they give the fallback.
      return noLegacyZero || caseSensitiveNames() ? fallback : 0.0;
    case ValueType::kBoolean:
      return value.booleanValue() ? 1.0 : 0.0;
    case ValueType::kString:
    case ValueType::kAtom:
      break;
    case ValueType::kObject: {
      ScriptValue primitive;
      if (!valueToPrimitive(value, &primitive, PrimitiveHint::kNumber)) return fallback;
      if (primitive.isNumber()) return primitive.numberValue();
      // Recurses one level at most, because valueToPrimitive succeeds only with a result that is
      // not an object.
      return valueToNumber(primitive, false);
    }
    default:
      return fallback;
  }
  char* text = stringText(*stringOf(value));
  const std::string_view view(text);
  // A failed parse keeps the default: 0 in a legacy frame, which also
  // parses only a prefix.
  const ParseExtent extent = fallback == 0.0 ? ParseExtent::kPrefix : ParseExtent::kWholeText;
  double result = fallback;
  // Frames of versions 1 to 5 take this branch, without the hex and octal tests. Version 5 differs
  // from the older ones in its NaN fallback, and so in parsing the whole text.
  if (hasCallFrame() && runningVersion() < 6) {
    if (!parseDouble(view, &result, extent)) result = fallback;
  } else {
    // Legacy frames went the other way, so the fallback here is NaN and the extent is the whole
    // text.
    std::string_view rest = skipBlanks(view);
    bool negative = false;
    std::string_view unsignedRest = skipSign(rest, &negative);
    int32_t integer = 0;
    if (isHexLiteral(rest)) {
      // For "-0x1F" the sign is split off, substr(2) leaves "1F", which parses as 31, and negating
      // gives -31. The cast comes before the negation because the lowest int32 value cannot be
      // negated as an int32.
      result = parseInt32Radix(unsignedRest.substr(2), &integer, 16, ParseExtent::kWholeText)
                   ? (negative ? -static_cast<double>(integer) : integer)
                   : notANumber();
    } else if (isOctalLiteral(rest)) {
      // The sign stays in the text given to the parser here, unlike in the hex case.
      result = parseInt32Radix(rest, &integer, 8, ParseExtent::kWholeText) ? integer : notANumber();
    } else if (!parseDouble(view, &result, extent)) {
      result = fallback;
    }
  }
  // The string views above point into text, so none of them may be used after this.
  freeMemory(text);
  return result;
}

// ---------------------------------------------------------------------------
// To primitives and truth values
// ---------------------------------------------------------------------------

bool ScriptContext::valueToPrimitive(ScriptValue value, ScriptValue* out, PrimitiveHint hint) {
  value = value.unwrapped();
  // Clip references also pass through unchanged, so a successful result can still be one.
  if (!value.isObject()) {
    *out = value;
    return true;
  }
  ScriptObject& object = *objectOf(value);
  const bool textFirst = hint == PrimitiveHint::kText ||
                         (hint == PrimitiveHint::kByKind && object.kind() == ObjectKind::kTextFirst);
  ScriptValue result;
  // An object without the method still succeeds, with undefined as its primitive; false from
  // callMethod means script is stopped.
  if (!callMethod(object, textFirst ? textMethodName() : valueMethodName(), &result)) return false;
  *out = result.unwrapped();
  return !out->isObject();
}

bool ScriptContext::valueToBoolean(ScriptValue value) {
  value = value.unwrapped();
  switch (value.typeCode()) {
    case ValueType::kObject:
    case ValueType::kClipReference:
      return true;
    case ValueType::kString:
    case ValueType::kAtom:
      // From version 7 on a string is true unless empty, so "0" is true. Below that it falls
      // through to the number test, where "0" and "abc" are both false.
      if (caseSensitiveNames()) return !stringOf(value)->isEmpty();
      [[fallthrough]];
    case ValueType::kInteger:
    case ValueType::kDouble: {
      const double number = toNumber(value);
      return !std::isnan(number) && number != 0.0;
    }
    case ValueType::kBoolean:
      return value.booleanValue();
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Comparisons
// ---------------------------------------------------------------------------

int ScriptContext::lessThan(ScriptValue a, ScriptValue b) {
  a = a.unwrapped();
  b = b.unwrapped();
  if (a.tag() == ValueTag::kInteger && b.tag() == ValueTag::kInteger) {
    return a.smallIntegerValue() < b.smallIntegerValue() ? 1 : 0;
  }
  if (!(a.isNumber() && b.isNumber())) {
    ScriptValue left;
    ScriptValue right;
    // The left side is converted first, and the right side's method is not called when the left
    // fails. A failure answers 0, not the -1 kept for NaN.
    if (!valueToPrimitive(a, &left, PrimitiveHint::kNumber) || !valueToPrimitive(b, &right, PrimitiveHint::kNumber)) {
      return 0;
    }
    // Two strings compare as text; a mixed pair such as 10 and "9" goes on to compare as numbers.
    if (left.isString() && right.isString()) return ScriptString::compare(*stringOf(left), *stringOf(right)) < 0 ? 1 : 0;
    a = left;
    b = right;
  }
  const double x = toNumber(a);
  const double y = toNumber(b);
  if (std::isnan(x) || std::isnan(y)) return -1;
  return x < y ? 1 : 0;
}

bool ScriptContext::valuesEqual(ScriptValue a, ScriptValue b) {
  a = a.unwrapped();
  b = b.unwrapped();
  // Each round converts one side at least one step towards a number, so
  // the comparison ends within a few rounds.
  for (int round = 0; round < 4; ++round) {
    if (a == b) return true;
    const ValueType x = a.typeCode();
    const ValueType y = b.typeCode();
    const bool xNumber = a.isNumber();
    const bool yNumber = b.isNumber();
    const bool xString = a.isString();
    const bool yString = b.isString();
    // Numbers and strings are settled before the type codes are compared, because an integer can
    // equal a double and an atom can equal a plain string although their codes differ.
    if ((xNumber && yNumber)) return numbersEqual(a.numberValue(), b.numberValue());
    if (xString && yString) return ScriptString::compare(*stringOf(a), *stringOf(b)) == 0;
    if (x == y) {
      if (x == ValueType::kUndefined || x == ValueType::kNull) return true;
      if (x == ValueType::kBoolean) return a.booleanValue() == b.booleanValue();
      if (x == ValueType::kClipReference) return clipReferencesEqual(*this, a, b);
      return false;  // objects by identity (same word above)
    }
    if (a.isNullOrUndefined() && b.isNullOrUndefined()) return true;
    if ((xNumber && yString) || (xString && yNumber)) return numbersEqual(toNumber(a), toNumber(b));
    if (x == ValueType::kBoolean) {
      a = ScriptValue::smallInteger(a.booleanValue() ? 1 : 0);
      continue;
    }
    if (y == ValueType::kBoolean) {
      b = ScriptValue::smallInteger(b.booleanValue() ? 1 : 0);
      continue;
    }
    if (x == ValueType::kObject || y == ValueType::kObject) {
      ScriptValue left;
      ScriptValue right;
      // Just one side is an object here, since two objects were settled by identity above; the
      // other side passes through unchanged.
      if (!valueToPrimitive(a, &left, PrimitiveHint::kNumber) || !valueToPrimitive(b, &right, PrimitiveHint::kNumber)) {
        return false;
      }
      a = left;
      b = right;
      continue;
    }
    // Null or undefined against a number or string ends here as unequal, so null does not equal 0,
    // nor false, which has become 0 by then.
    return false;
  }
  return false;
}
