// The 2D affine matrix in its two forms (16.16 fixed point and single
// floats), with transforms, products, inversion and decomposition.
#pragma once

#include <bit>
#include <cstdint>

#include "base/IntPoint.h"
#include "base/IntRect.h"

// Which form a matrix's linear part has. Content of version 8 and later runs
// with float matrices, older content with fixed ones; operations that meet
// both forms convert their operands in place, so a fixed matrix that once
// met a float one stays float.
enum class MatrixForm : int32_t {
  kFixed = 0,
  kFloat = 1,
};

// A point maps as x' = a*x + c*y + tx, y' = b*x + d*y + ty.
//
//   a, b, c, d: 32-bit words holding either a 16.16 number (fixed form) or
//               the bits of a float (float form); use the accessors below.
//   tx, ty:     translations in twips, integers in both forms.
struct Matrix2D {
  uint32_t a = 0x10000;
  uint32_t b = 0;
  uint32_t c = 0;
  uint32_t d = 0x10000;
  int32_t tx = 0;
  int32_t ty = 0;
  MatrixForm representation = MatrixForm::kFixed;

  friend bool operator==(const Matrix2D&, const Matrix2D&) = default;

  // Word accessors for the two forms.
  static float asFloat(uint32_t word) { return std::bit_cast<float>(word); }
  static int32_t asFixed(uint32_t word) { return static_cast<int32_t>(word); }
  static uint32_t floatWord(float value) { return std::bit_cast<uint32_t>(value); }
  static uint32_t fixedWord(int32_t value) { return static_cast<uint32_t>(value); }

  bool isFloat() const { return representation == MatrixForm::kFloat; }

  static Matrix2D makeFixed(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty);
  static Matrix2D makeFloat(float a, float b, float c, float d, int32_t tx, int32_t ty);

  // ---- Construction and element access ----
  void setIdentity(MatrixForm form);
  void setScaleFixed(int32_t sx, int32_t sy);
  void setScaleFloat(float sx, float sy);
  // 16.16 degrees.
  void setRotationFixed(int32_t angle);
  // Degrees.
  void setRotationFloat(double angle);
  // Float form stores floats; fixed form stores each element times 65536
  // truncated toward zero. Translations are truncated toward zero.
  void setElements(double a, double b, double c, double d, double tx, double ty);
  double getA() const { return element(this->a); }
  double getB() const { return element(this->b); }
  double getC() const { return element(this->c); }
  double getD() const { return element(this->d); }
  void setA(double x) { this->a = elementWord(x); }
  void setB(double x) { this->b = elementWord(x); }
  void setC(double x) { this->c = elementWord(x); }
  void setD(double x) { this->d = elementWord(x); }
  void toFloat();
  void toFixed();

  // ---- Transforms ----
  static IntPoint transformPoint(const Matrix2D& m, IntPoint p);
  static IntPoint transformVector(const Matrix2D& m, IntPoint p);
  static IntRect transformBounds(const Matrix2D& m, const IntRect& r);

  // ---- Products and inverse ----
  // m followed by n. When either is float, the other is converted to float
  // in place first.
  static Matrix2D concat(Matrix2D* m, Matrix2D* n);
  // The same product in float form without touching the operands.
  static Matrix2D concatFloat(const Matrix2D& m, const Matrix2D& n);
  // A singular matrix inverts to the identity in singularForm.
  static Matrix2D invert(const Matrix2D& m, MatrixForm singularForm);
  // Scale and translation mapping `from` onto `to`.
  static Matrix2D rectToRect(const IntRect& from, const IntRect& to, MatrixForm form);
  // Each element m0 + t * (m1 - m0), t a 16.16 ratio; both operands are
  // converted to `form` in place first.
  static Matrix2D interpolate(Matrix2D* m0, Matrix2D* m1, int32_t t, MatrixForm form);

  // ---- Predicates and measures ----
  bool isUnrotatedPositiveScale() const;
  bool isNearlyIdentity() const;
  bool isNotAxisAligned() const;
  // The length that n twips along a diagonal have after m, divided by sqrt(2).
  static int32_t scaleLength(const Matrix2D& m, int32_t n);
  // Scales (16.16), rotation (16.16 degrees) and whether the matrix holds a
  // skew; each output may be null.
  static void decompose(const Matrix2D& m, IntPoint* scales, int32_t* angle, bool* skewed);

  static bool nearlyEqualFixed(const Matrix2D& m, const Matrix2D& n, int32_t tolerance);
  static bool nearlyEqualFloat(const Matrix2D& m, const Matrix2D& n, double epsilon);
  // Compares the linear parts only, after converting both to `form` in place.
  static bool nearlyEqualLinear(Matrix2D* m, Matrix2D* n, double tolerance, MatrixForm form);

 private:
  double element(uint32_t word) const;
  uint32_t elementWord(double x) const;
};

// Six floats, for the glyph and gradient code.
struct FloatMatrix {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float tx = 0;
  float ty = 0;

  static FloatMatrix fromMatrix2D(const Matrix2D& m);
  FloatPoint transformPoint(FloatPoint p) const;
};
