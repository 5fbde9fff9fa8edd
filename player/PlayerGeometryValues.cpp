// Player's readers of geometry out of script objects: rectangles, points
// and matrices given as objects with named members.
#include <cmath>

#include "base/IntPoint.h"
#include "base/IntRect.h"
#include "base/Matrix2D.h"
#include "player/Player.h"
#include "runtime/context/ValueConversion.h"
#include "runtime/values/Numeric.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"


namespace {

// Only unwraps and casts, checking nothing itself: each caller tests isObject() first, because it
// dereferences the result at once.
ScriptObject* objectOf(ScriptValue value) { return static_cast<ScriptObject*>(value.unwrapped().countedObject()); }

// The member converted to a number and truncated toward zero.
bool readMember(Player& player, ScriptObject& object, const char* name, double* out) {
  PropertySlot* slot = object.findPropertyByCString(name);
  // A missing member fails with *out untouched. A present one keeps its fraction here, and the
  // callers truncate after any scaling.
  if (slot == nullptr) return false;
  *out = player.toNumber(slot->value());
  return true;
}

// The word of a linear element in the matrix's form, as Matrix2D::setA
// and its siblings store it.
uint32_t elementWordFor(const Matrix2D& matrix, double x) {
  if (matrix.representation == MatrixForm::kFloat) return Matrix2D::floatWord(static_cast<float>(x));
  // Fixed form is 16.16, so 1.5 becomes 98304; the float form above stores the float's own bits
  // instead.
  return Matrix2D::fixedWord(truncToInt32(x * 65536.0));
}

void setIdentityMatrix(Matrix2D& matrix) {
  const MatrixForm form = matrix.representation;
  matrix = Matrix2D{};
  matrix.representation = form;
  // The form has to be back in place before this line, since elementWordFor reads it to encode
  // 1.0: 65536 in fixed form, the float's bits otherwise.
  matrix.a = matrix.d = elementWordFor(matrix, 1.0);
}

}  // namespace

// All four members are read before out is written, so a failed read leaves the caller's rectangle
// as it was.
bool Player::valueToRect(ScriptValue value, IntRect& out) {
  if (!value.isObject()) return false;
  ScriptObject& object = *objectOf(value);
  double x = 0, y = 0, width = 0, height = 0;
  if (!readMember(*this, object, kXMemberText, &x) || !readMember(*this, object, kYMemberText, &y) ||
      !readMember(*this, object, kWidthMemberText, &width) || !readMember(*this, object, kHeightMemberText, &height)) {
    return false;
  }
  out.xmin = truncToInt32(x);
  out.ymin = truncToInt32(y);
  // Position and size are truncated separately and then added: x 1.7 and width 2.6 give 1 + 2 = 3,
  // not 4. A sum past the 32-bit range wraps.
  out.xmax = wrappingAdd32(truncToInt32(width), out.xmin);
  out.ymax = wrappingAdd32(truncToInt32(height), out.ymin);
  return true;
}

bool Player::valueToPoint(ScriptValue value, IntPoint& out) {
  if (!value.isObject()) return false;
  ScriptObject& object = *objectOf(value);
  double x = 0, y = 0;
  if (!readMember(*this, object, kXMemberText, &x) || !readMember(*this, object, kYMemberText, &y)) return false;
  out.x = truncToInt32(x);
  out.y = truncToInt32(y);
  return true;
}

// The caller chooses the element encoding through out.representation, which is kept. Unlike the
// rectangle and point readers, this one writes as it goes: on failure out holds the identity,
// overwritten by whatever elements were read before the missing one.
bool Player::valueToMatrix(ScriptValue value, Matrix2D& out) {
  setIdentityMatrix(out);
  if (!value.isObject()) return false;
  ScriptObject& object = *objectOf(value);
  double element = 0;
  if (!readMember(*this, object, kMatrixAMemberText, &element)) return false;
  out.a = elementWordFor(out, element);
  if (!readMember(*this, object, kMatrixBMemberText, &element)) return false;
  out.b = elementWordFor(out, element);
  if (!readMember(*this, object, kMatrixCMemberText, &element)) return false;
  out.c = elementWordFor(out, element);
  if (!readMember(*this, object, kMatrixDMemberText, &element)) return false;
  out.d = elementWordFor(out, element);
  if (!readMember(*this, object, kMatrixTxMemberText, &element)) return false;
  // Translation is a whole number of twips in either form. Scaling comes before truncation, so
  // part of a pixel survives: at 20 twips to the pixel, 1.52 gives 30.
  out.tx = truncToInt32(element * kTwipsPerPixel);
  if (!readMember(*this, object, kMatrixTyMemberText, &element)) return false;
  out.ty = truncToInt32(element * kTwipsPerPixel);
  return true;
}
