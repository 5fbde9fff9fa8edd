// Value conversions: to text, to numbers, to primitives and truth values,
// the relational and equality comparisons, and the object readers.
#include "runtime/ValueConversion.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "base/IntPoint.h"
#include "base/IntRect.h"
#include "movie/Matrix2D.h"
#include "movie/MovieInstance.h"
#include "movie/Player.h"
#include "runtime/AtomTable.h"
#include "runtime/ByteString.h"
#include "runtime/CText.h"
#include "runtime/MathLibrary.h"
#include "runtime/NumberText.h"
#include "runtime/Numeric.h"
#include "runtime/ScriptObject.h"
#include "runtime/ScriptString.h"

namespace {

// Casts without a test, so callers must first make sure that the value is a string or an atom.
ScriptString* stringOf(ScriptValue value) { return static_cast<ScriptString*>(value.unwrapped().objectPointer()); }

ScriptObject* objectOf(ScriptValue value) { return static_cast<ScriptObject*>(value.unwrapped().countedObject()); }

// The string a string object wraps (its native data), or null.
ScriptString* wrappedString(ScriptObject& object) {
  if (object.kind() != ObjectKind::kStringObject) return nullptr;
  const intptr_t data = object.extra().nativeData;
  return data == 0 ? nullptr : reinterpret_cast<ScriptString*>(data);
}

// A text copy the caller frees; an empty string gives the empty text.
char* stringText(ScriptString& string) {
  // The empty text is copied too, so callers can free the result in either case.
  char* text = string.toMultibyte();
  return text != nullptr ? text : duplicateText("");
}

// The dot-separated target path of the clip a clip value names; null
// (the empty text) when the clip is gone.
char* clipReferenceText(Player& player, ScriptValue value) {
  const MovieInstance* clip = value.toClip();
  return clip != nullptr ? player.targetPathOf(*clip, '.', TargetPathCache::kUse) : nullptr;
}

// Two clip values are equal when they name the same clip, or clips of the
// same dot-separated target path (siblings of one instance name). A value
// whose clip is gone equals only itself.
bool clipReferencesEqual(Player& player, ScriptValue a, ScriptValue b) {
  const MovieInstance* first = a.toClip();
  const MovieInstance* second = b.toClip();
  if (first == nullptr || second == nullptr) return false;
  if (first == second) return true;
  char* firstPath = player.targetPathOf(*first, '.', TargetPathCache::kUse);
  char* secondPath = player.targetPathOf(*second, '.', TargetPathCache::kUse);
  // A path that could not be made counts as unequal. Both texts are freed afterwards, and
  // freeMemory accepts null.
  const bool equal = firstPath != nullptr && secondPath != nullptr && std::strcmp(firstPath, secondPath) == 0;
  freeMemory(firstPath);
  freeMemory(secondPath);
  return equal;
}

}  // namespace

// ---------------------------------------------------------------------------
// To text
// ---------------------------------------------------------------------------

char* Player::objectToCString(ScriptObject& object) {
  // A wrapped string is read directly, without calling the object's text method. Other objects are
  // asked through that method, and only a string result is used; a failed call or a number gives
  // the placeholder text.
  if (ScriptString* string = wrappedString(object)) return stringText(*string);
  ScriptValue result;
  if (callMethod(object, textMethodName(), &result) && result.isString()) return stringText(*stringOf(result));
  return duplicateText(object.isCallable() ? kFunctionPlaceholderText : kObjectPlaceholderText);
}

// Gives a new text that the caller must free. Cases that have no text of their own, such as a clip
// that is gone, leave text null and end as the empty text at the bottom.
char* Player::valueToCString(ScriptValue value) {
  value = value.unwrapped();
  char* text = nullptr;
  switch (value.typeCode()) {
    case ValueType::kInteger:
    case ValueType::kDouble:
      text = duplicateText(formatNumber(value.numberValue()).text());
      break;
    case ValueType::kUndefined:
      // Undefined has a visible text only where names are case-sensitive; otherwise it reads as
      // empty.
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
  return text != nullptr ? text : duplicateText("");
}

void Player::valueToByteString(ScriptValue value, ByteString& out) {
  char* text = valueToCString(value);
  (void)out.assign(text);
  // valueToCString hands over ownership, so the temporary text is freed here once out has been
  // assigned.
  freeMemory(text);
}

// Finds a string that already exists for the value, so that valueToScriptString can skip the trip
// through text. Null only means that the value must be converted the long way.
ScriptString* Player::candidateString(ScriptValue value) {
  value = value.unwrapped();
  if (value.tag() == ValueTag::kInteger) return m_atoms->cachedIntegerAtom(value.smallIntegerValue());
  if (value.isString()) return stringOf(value);
  if (value.isObject()) return wrappedString(*objectOf(value));
  return nullptr;
}

ScriptStringRef Player::valueToScriptString(ScriptValue value) {
  ScriptString* candidate = candidateString(value);
  // An existing string is reused only when its form suits the running version. Otherwise its text
  // is extracted and a new string is built from it.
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

double Player::valueToNumber(ScriptValue value, bool noLegacyZero) {
  value = value.unwrapped();
  // The result for values that have no number: 0 in a legacy frame unless the caller refuses that,
  // NaN elsewhere. It also decides below whether a string is parsed whole or by prefix.
  const double fallback = inLegacyFrame() && !noLegacyZero ? 0.0 : notANumber();
  switch (value.typeCode()) {
    case ValueType::kInteger:
    case ValueType::kDouble:
      return value.numberValue();
    case ValueType::kUndefined:
    case ValueType::kNull:
      // Without noLegacyZero, undefined and null give 0 wherever names are not case-sensitive,
      // even outside a legacy frame.
      return noLegacyZero || caseSensitiveNames() ? fallback : 0.0;
    case ValueType::kBoolean:
      return value.booleanValue() ? 1.0 : 0.0;
    case ValueType::kString:
    case ValueType::kAtom:
      break;
    case ValueType::kObject: {
      ScriptValue primitive;
      // valueToPrimitive never succeeds with an object, so the call below recurses only once. An
      // object whose value method returns the string "12" becomes 12.
      if (!valueToPrimitive(value, &primitive, PrimitiveHint::kNumber)) return fallback;
      if (primitive.isNumber()) return primitive.numberValue();
      // Passes false, so a string result from the object follows the legacy zero rule even if the
      // caller turned it off.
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
  // Running code below version 6 knows only decimal numbers. Without a frame the newer rules
  // apply, whatever the version.
  if (hasCallFrame() && runningVersion() < 6) {
    if (!parseDouble(view, &result, extent)) result = fallback;
  } else {
    // The literal tests see the text with its sign, while the hexadecimal digits are taken from
    // the unsigned rest after the two characters of the prefix: "0x1F" parses "1F" and gives 31.
    // The sign is applied to a double, so negating INT32_MIN cannot overflow. Bad digits give NaN
    // here, not the fallback.
    std::string_view rest = skipBlanks(view);
    bool negative = false;
    std::string_view unsignedRest = skipSign(rest, &negative);
    int32_t integer = 0;
    if (isHexLiteral(rest)) {
      result = parseInt32Radix(unsignedRest.substr(2), &integer, 16, ParseExtent::kWholeText)
                   ? (negative ? -static_cast<double>(integer) : integer)
                   : notANumber();
    } else if (isOctalLiteral(rest)) {
      // The whole text, with any sign, goes to the parser with radix 8, so the digits "017" give
      // 15.
      result = parseInt32Radix(rest, &integer, 8, ParseExtent::kWholeText) ? integer : notANumber();
    } else if (!parseDouble(view, &result, extent)) {
      // Sets the default again, so that nothing a failed parse left in result is returned.
      result = fallback;
    }
  }
  freeMemory(text);
  return result;
}

// ---------------------------------------------------------------------------
// To primitives and truth values
// ---------------------------------------------------------------------------

bool Player::valueToPrimitive(ScriptValue value, ScriptValue* out, PrimitiveHint hint) {
  // Objects are converted by one method call, the text or the value method depending on the hint,
  // and the other method is not tried if the first fails. Values that are not objects pass through
  // unchanged.
  value = value.unwrapped();
  if (!value.isObject()) {
    *out = value;
    return true;
  }
  ScriptObject& object = *objectOf(value);
  const bool textFirst = hint == PrimitiveHint::kText ||
                         (hint == PrimitiveHint::kByKind && object.kind() == ObjectKind::kTextFirst);
  ScriptValue result;
  if (!callMethod(object, textFirst ? textMethodName() : valueMethodName(), &result)) return false;
  *out = result.unwrapped();
  // A method that returns another object counts as a failure, although out already holds that
  // object; callers must test the result before they use out.
  return !out->isObject();
}

bool Player::valueToBoolean(ScriptValue value) {
  value = value.unwrapped();
  switch (value.typeCode()) {
    case ValueType::kObject:
    case ValueType::kClipReference:
      return true;
    case ValueType::kString:
    case ValueType::kAtom:
      // With case-sensitive names a string is true when it is not empty, so "0" is true. Otherwise
      // it falls through to the number test, where "0" is false and "5" is true.
      if (caseSensitiveNames()) return !stringOf(value)->isEmpty();
      [[fallthrough]];
    case ValueType::kInteger:
    case ValueType::kDouble: {
      const double number = toNumber(value);
      // NaN needs its own test because it differs from 0.0 and would otherwise count as true.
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

int Player::lessThan(ScriptValue a, ScriptValue b) {
  // Gives 1 for less, 0 for not less and -1 when a side is NaN and the two have no order. A failed
  // object conversion gives 0, not -1.
  a = a.unwrapped();
  b = b.unwrapped();
  // Two small integers need no conversion, so they are compared directly.
  if (a.tag() == ValueTag::kInteger && b.tag() == ValueTag::kInteger) {
    return a.smallIntegerValue() < b.smallIntegerValue() ? 1 : 0;
  }
  if (!(a.isNumber() && b.isNumber())) {
    ScriptValue left;
    ScriptValue right;
    // The left side is converted first, and if that fails the right side's method is not called.
    if (!valueToPrimitive(a, &left, PrimitiveHint::kNumber) || !valueToPrimitive(b, &right, PrimitiveHint::kNumber)) {
      return 0;
    }
    // Strings are compared as text only when both sides are strings. In a mixed pair such as "10"
    // and 9 both become numbers, and 10 < 9 gives 0.
    if (left.isString() && right.isString()) return ScriptString::compare(*stringOf(left), *stringOf(right)) < 0 ? 1 : 0;
    a = left;
    b = right;
  }
  const double x = toNumber(a);
  const double y = toNumber(b);
  if (std::isnan(x) || std::isnan(y)) return -1;
  return x < y ? 1 : 0;
}

// Loose equality: values of different types are converted step by step until a rule decides. Two
// objects are equal only when they are the same object; no method is called to compare them.
bool Player::valuesEqual(ScriptValue a, ScriptValue b) {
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
    if ((xNumber && yNumber)) return numbersEqual(a.numberValue(), b.numberValue());
    if (xString && yString) return ScriptString::compare(*stringOf(a), *stringOf(b)) == 0;
    if (x == y) {
      if (x == ValueType::kUndefined || x == ValueType::kNull) return true;
      if (x == ValueType::kBoolean) return a.booleanValue() == b.booleanValue();
      if (x == ValueType::kClipReference) return clipReferencesEqual(*this, a, b);
      return false;  // objects by identity (same word above)
    }
    if (a.isNullOrUndefined() && b.isNullOrUndefined()) return true;
    // A string meets a number as a number, so "5" equals 5.
    if ((xNumber && yString) || (xString && yNumber)) return numbersEqual(toNumber(a), toNumber(b));
    if (x == ValueType::kBoolean) {
      // The boolean becomes 1 or 0 and the next round compares again: true against "1" turns into
      // 1 against "1", which the number rule then finds equal.
      a = ScriptValue::smallInteger(a.booleanValue() ? 1 : 0);
      continue;
    }
    if (y == ValueType::kBoolean) {
      b = ScriptValue::smallInteger(b.booleanValue() ? 1 : 0);
      continue;
    }
    // Only one side can be an object here, since two objects were settled above. The other side
    // passes through valueToPrimitive unchanged, and a failed conversion means not equal.
    if (x == ValueType::kObject || y == ValueType::kObject) {
      ScriptValue left;
      ScriptValue right;
      if (!valueToPrimitive(a, &left, PrimitiveHint::kNumber) || !valueToPrimitive(b, &right, PrimitiveHint::kNumber)) {
        return false;
      }
      a = left;
      b = right;
      continue;
    }
    // Pairs without a rule are unequal, for example undefined against a number.
    return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Object readers
// ---------------------------------------------------------------------------

namespace {

// The member converted to a number and truncated toward zero.
bool readMember(Player& player, ScriptObject& object, const char* name, double* out) {
  // False means that the member is missing, and out is then untouched. The full double is stored,
  // which valueToMatrix needs for elements such as 0.5; callers that want integers truncate it
  // themselves.
  PropertySlot* slot = object.findPropertyByCString(name);
  if (slot == nullptr) return false;
  *out = player.toNumber(slot->value());
  return true;
}

// The word of a linear element in the matrix's form, as Matrix2D::setA
// and its siblings store it. Written here because the test programs of the
// runtime link the movie library only twice around the library cycle, and
// Matrix2D's out-of-line members would pull in a third round.
uint32_t elementWordFor(const Matrix2D& matrix, double x) {
  if (matrix.representation == MatrixForm::kFloat) return Matrix2D::floatWord(static_cast<float>(x));
  // The fixed form has 16 fraction bits: 1.5 is stored as 98304.
  return Matrix2D::fixedWord(truncToInt32(x * 65536.0));
}

void setIdentityMatrix(Matrix2D& matrix) {
  // The form is saved because the reset overwrites it, and it must be back in place before
  // elementWordFor reads it to encode 1.0.
  const MatrixForm form = matrix.representation;
  matrix = Matrix2D{};
  matrix.representation = form;
  matrix.a = matrix.d = elementWordFor(matrix, 1.0);
}

}  // namespace

bool Player::valueToRect(ScriptValue value, IntRect& out) {
  if (!value.isObject()) return false;
  ScriptObject& object = *objectOf(value);
  double x = 0, y = 0, width = 0, height = 0;
  // All four members are read before out is written, so a missing one leaves the caller's
  // rectangle unchanged.
  if (!readMember(*this, object, kXMemberText, &x) || !readMember(*this, object, kYMemberText, &y) ||
      !readMember(*this, object, kWidthMemberText, &width) || !readMember(*this, object, kHeightMemberText, &height)) {
    return false;
  }
  out.xmin = truncToInt32(x);
  out.ymin = truncToInt32(y);
  // Origin and size are truncated separately and then added: x 10.7 with width 5.9 gives 10 and
  // 15, not 16. The sum wraps around when it passes the 32-bit range.
  out.xmax = wrappingAdd32(truncToInt32(width), out.xmin);
  out.ymax = wrappingAdd32(truncToInt32(height), out.ymin);
  return true;
}

bool Player::valueToPoint(ScriptValue value, IntPoint& out) {
  if (!value.isObject()) return false;
  ScriptObject& object = *objectOf(value);
  double x = 0, y = 0;
  // As in valueToRect, out is written only when both members exist.
  if (!readMember(*this, object, kXMemberText, &x) || !readMember(*this, object, kYMemberText, &y)) return false;
  out.x = truncToInt32(x);
  out.y = truncToInt32(y);
  return true;
}

bool Player::valueToMatrix(ScriptValue value, Matrix2D& out) {
  // out must arrive with its representation set, since that form decides how each element is
  // stored. It becomes the identity even when the value is not an object.
  setIdentityMatrix(out);
  if (!value.isObject()) return false;
  ScriptObject& object = *objectOf(value);
  double element = 0;
  if (!readMember(*this, object, kMatrixAMemberText, &element)) return false;
  out.a = elementWordFor(out, element);
  // Elements are stored as they are read, so a failure keeps the earlier ones: if the third member
  // is missing, a and b are set and the rest stays identity.
  if (!readMember(*this, object, kMatrixBMemberText, &element)) return false;
  out.b = elementWordFor(out, element);
  if (!readMember(*this, object, kMatrixCMemberText, &element)) return false;
  out.c = elementWordFor(out, element);
  if (!readMember(*this, object, kMatrixDMemberText, &element)) return false;
  out.d = elementWordFor(out, element);
  if (!readMember(*this, object, kMatrixTxMemberText, &element)) return false;
  // Translation is a plain integer in twips whatever the matrix form. Scaling before truncating
  // keeps the fraction of a pixel that twips can express.
  out.tx = truncToInt32(element * kTwipsPerPixel);
  if (!readMember(*this, object, kMatrixTyMemberText, &element)) return false;
  out.ty = truncToInt32(element * kTwipsPerPixel);
  return true;
}
