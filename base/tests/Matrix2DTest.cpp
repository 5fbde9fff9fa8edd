// Matrices in both forms: element access, transforms, products that convert
// their operands in place, inversion, rect-to-rect maps, decomposition and
// interpolation.
#include "base/Matrix2D.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace {

// 1.0 in 16.16, the fixed form of the four linear elements. Translations are whole units in both
// forms.
constexpr int32_t kOne = 0x10000;

// A point maps to x' = a * x + c * y + tx and y' = b * x + d * y + ty, which is the order to keep
// in mind when reading the literals below.
Matrix2D fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx = 0, int32_t ty = 0) {
  return Matrix2D::makeFixed(a, b, c, d, tx, ty);
}

// The elements are raw 32-bit words whose meaning depends on the matrix's form. These helpers
// reinterpret the word without converting it, so they give a sensible number only for a matrix
// already in float form.
float floatA(const Matrix2D& m) { return Matrix2D::asFloat(m.a); }
float floatD(const Matrix2D& m) { return Matrix2D::asFloat(m.d); }

TEST(Matrix2DTest, ElementSettersRoundOrTruncateByForm) {
  Matrix2D m;
  m.setA(0.5);
  EXPECT_EQ(m.a, 32768u);
  // 0.99999 * 65536 is about 65535.34 and is stored as 65535. The translations lose their fraction
  // towards zero, so -10.7 gives -10, not -11.
  m.setElements(0.99999, -0.99999, 0, 2, 10.7, -10.7);
  EXPECT_EQ(Matrix2D::asFixed(m.a), 65535);
  EXPECT_EQ(Matrix2D::asFixed(m.b), -65535);
  EXPECT_EQ(m.tx, 10);
  EXPECT_EQ(m.ty, -10);
  EXPECT_DOUBLE_EQ(m.getD(), 2.0);
  Matrix2D f;
  f.setIdentity(MatrixForm::kFloat);
  f.setB(0.1);
  EXPECT_EQ(Matrix2D::asFloat(f.b), 0.1f);
  // Conversion to fixed rounds to nearest: 0.1 * 65536 = 6553.6 becomes 6554, where truncation
  // would give 6553.
  f.toFixed();
  EXPECT_EQ(Matrix2D::asFixed(f.b), 6554);
  EXPECT_EQ(Matrix2D::asFixed(f.a), kOne);
  f.toFloat();
  EXPECT_EQ(floatA(f), 1.0f);
}

TEST(Matrix2DTest, TransformPointInBothForms) {
  // For (10, 20), x is 2 * 10 + 0.5 * 20 + 100 = 130 and y is 20 - 100 = -80. The vector form
  // leaves out the translation and gives (30, 20).
  const Matrix2D fixed = fixedMatrix(2 * kOne, 0, kOne / 2, kOne, 100, -100);
  EXPECT_EQ(Matrix2D::transformPoint(fixed, {10, 20}), (IntPoint{130, -80}));
  EXPECT_EQ(Matrix2D::transformVector(fixed, {10, 20}), (IntPoint{30, 20}));
  Matrix2D floating = fixed;
  floating.toFloat();
  EXPECT_EQ(Matrix2D::transformPoint(floating, {10, 20}), (IntPoint{130, -80}));
  // Rounding in float form is to nearest, ties to even: 0.5 * 5 = 2.5 -> 2.
  const Matrix2D half = Matrix2D::makeFloat(0.5f, 0, 0, 0.5f, 0, 0);
  EXPECT_EQ(Matrix2D::transformPoint(half, {5, 7}), (IntPoint{2, 4}));
  // In fixed form halves round up.
  EXPECT_EQ(Matrix2D::transformPoint(fixedMatrix(kOne / 2, 0, 0, kOne / 2), {5, -5}), (IntPoint{3, -2}));
}

TEST(Matrix2DTest, TransformBoundsTakesAllFourCorners) {
  Matrix2D rotate = fixedMatrix(0, kOne, -kOne, 0);  // 90 degrees
  // The rotation sends (x, y) to (-y, x), so the corner (10, 20) lands on (-20, 10). The low x of
  // the result comes from the high y of the source, so mapping the corners without sorting them
  // again would invert the box.
  EXPECT_EQ(Matrix2D::transformBounds(rotate, {0, 10, 0, 20}), (IntRect{-20, 0, 0, 10}));
  EXPECT_TRUE(Matrix2D::transformBounds(rotate, IntRect{}).isEmpty());
}

TEST(Matrix2DTest, ConcatOfFixedAndFloatConvertsBothOperandsToFloat) {
  Matrix2D scale = fixedMatrix(2 * kOne, 0, 0, 3 * kOne, 10, 20);
  Matrix2D shift = Matrix2D::makeFloat(1.0f, 0, 0, 1.0f, 5, 5);
  // The operands are passed by pointer because mixed forms are reconciled by rewriting them. Here
  // only scale has to change, and its word for a must then read as 2.0f. The product's translation
  // is 10 * 1 + 5 = 15 and 20 * 1 + 5 = 25.
  const Matrix2D product = Matrix2D::concat(&scale, &shift);
  EXPECT_TRUE(scale.isFloat());
  EXPECT_TRUE(shift.isFloat());
  EXPECT_TRUE(product.isFloat());
  EXPECT_EQ(floatA(scale), 2.0f);
  EXPECT_EQ(floatA(product), 2.0f);
  EXPECT_EQ(floatD(product), 3.0f);
  EXPECT_EQ(product.tx, 15);
  EXPECT_EQ(product.ty, 25);
}

TEST(Matrix2DTest, ConcatOfFixedFormsStaysFixedAndAppliesFirstOperandFirst) {
  Matrix2D rotate = fixedMatrix(0, kOne, -kOne, 0);
  Matrix2D move = fixedMatrix(kOne, 0, 0, kOne, 100, 0);
  // Rotating first takes (10, 0) to (0, 10) and then to (100, 10). With the operands exchanged it
  // goes to (110, 0) and then to (0, 110).
  const Matrix2D rotateThenMove = Matrix2D::concat(&rotate, &move);
  EXPECT_FALSE(rotateThenMove.isFloat());
  EXPECT_FALSE(rotate.isFloat());
  EXPECT_EQ(Matrix2D::transformPoint(rotateThenMove, {10, 0}), (IntPoint{100, 10}));
  const Matrix2D moveThenRotate = Matrix2D::concat(&move, &rotate);
  EXPECT_EQ(Matrix2D::transformPoint(moveThenRotate, {10, 0}), (IntPoint{0, 110}));
}

TEST(Matrix2DTest, ConcatFloatLeavesOperandsAndRoundsTranslationOnce) {
  // concat rounds m.tx * n.a = 0.5 to 0 before adding n.tx = 1;
  // concatFloat rounds 1.5 to 2.
  Matrix2D m = fixedMatrix(kOne, 0, 0, kOne, 1, 0);
  Matrix2D n = Matrix2D::makeFloat(0.5f, 0, 0, 1.0f, 1, 0);
  const Matrix2D separate = Matrix2D::concatFloat(m, n);
  EXPECT_FALSE(m.isFloat());
  EXPECT_TRUE(separate.isFloat());
  EXPECT_EQ(separate.tx, 2);
  // This call has to come after the checks on m above, since it converts m to float form in place.
  const Matrix2D inPlace = Matrix2D::concat(&m, &n);
  EXPECT_EQ(inPlace.tx, 1);
  EXPECT_TRUE(m.isFloat());
}

TEST(Matrix2DTest, InvertingTheFixedReflectionSwapsAndNegatesTranslations) {
  const Matrix2D reflection = fixedMatrix(0, kOne, kOne, 0, 100, 200);
  // The matrix gives x' = y + 100 and y' = x + 200. Solved for the source, x = y' - 200 and y = x'
  // - 100, hence the exchanged translations.
  const Matrix2D inverse = Matrix2D::invert(reflection, MatrixForm::kFixed);
  EXPECT_EQ(inverse, fixedMatrix(0, kOne, kOne, 0, -200, -100));
}

TEST(Matrix2DTest, SingularMatricesInvertToTheIdentityOfTheGivenForm) {
  // The list mixes full matrices with zero determinant and diagonal ones with a zero scale, where
  // taking reciprocals would divide by zero. Their translation (5, 5) must not survive into the
  // result.
  const Matrix2D singular[] = {
      fixedMatrix(kOne, 2 * kOne, kOne, 2 * kOne, 5, 5),  // zero determinant
      fixedMatrix(0, 0, 0, 0, 5, 5),
      fixedMatrix(kOne, 0, 0, 0, 5, 5),
      Matrix2D::makeFloat(1, 2, 2, 4, 5, 5),
      Matrix2D::makeFloat(0, 0, 0, 3, 5, 5),
  };
  for (const Matrix2D& m : singular) {
    Matrix2D fixedIdentity;
    fixedIdentity.setIdentity(MatrixForm::kFixed);
    Matrix2D floatIdentity;
    floatIdentity.setIdentity(MatrixForm::kFloat);
    // For a singular matrix the form argument alone decides the form of the identity returned, so
    // every matrix is tried with both, whatever its own form.
    EXPECT_EQ(Matrix2D::invert(m, MatrixForm::kFixed), fixedIdentity);
    EXPECT_EQ(Matrix2D::invert(m, MatrixForm::kFloat), floatIdentity);
  }
}

TEST(Matrix2DTest, InverseTimesMatrixIsNearlyTheIdentityInBothForms) {
  // The fixed seed makes a build test the same matrices on every run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> element(-8 * kOne, 8 * kOne);
  std::uniform_int_distribution<int32_t> move(-20000, 20000);
  int tested = 0;
  while (tested < 200) {
    Matrix2D m = fixedMatrix(element(random), element(random), element(random), element(random), move(random),
                             move(random));
    const double det = m.getA() * m.getD() - m.getB() * m.getC();
    // The elements of an inverse grow as 1 / det, and rounding errors grow with them.
    // Near-singular matrices are passed over without being counted, so the loop still ends with
    // 200 tested ones.
    if (std::fabs(det) < 0.25) continue;
    ++tested;
    for (MatrixForm form : {MatrixForm::kFixed, MatrixForm::kFloat}) {
      // A copy, because toFloat rewrites the matrix and both passes have to start from the same m.
      Matrix2D operand = m;
      if (form == MatrixForm::kFloat) operand.toFloat();
      Matrix2D inverse = Matrix2D::invert(operand, form);
      EXPECT_EQ(inverse.isFloat(), form == MatrixForm::kFloat);
      const Matrix2D product = Matrix2D::concat(&operand, &inverse);
      // Only the linear part of the product is compared here; the translations are covered by the
      // point that travels there and back.
      const double tolerance = 0.01;
      EXPECT_NEAR(product.getA(), 1.0, tolerance);
      EXPECT_NEAR(product.getB(), 0.0, tolerance);
      EXPECT_NEAR(product.getC(), 0.0, tolerance);
      EXPECT_NEAR(product.getD(), 1.0, tolerance);
      // A point maps back to itself within the rounding of two transforms.
      const IntPoint there = Matrix2D::transformPoint(operand, {1234, -567});
      const IntPoint back = Matrix2D::transformPoint(inverse, there);
      // transformPoint returns whole units, and the inverse multiplies that rounding error by its
      // own elements, which can be well above 1. One unit of tolerance would therefore be too
      // tight.
      EXPECT_NEAR(back.x, 1234, 8);
      EXPECT_NEAR(back.y, -567, 8);
    }
  }
}

TEST(Matrix2DTest, InvertingAPureScaleUsesReciprocals) {
  const Matrix2D m = fixedMatrix(2 * kOne, 0, 0, 4 * kOne, 100, 100);
  // The translations become -100 / 2 = -50 and -100 / 4 = -25. All the reciprocals are powers of
  // two, so exact comparison works in both forms.
  EXPECT_EQ(Matrix2D::invert(m, MatrixForm::kFixed), fixedMatrix(kOne / 2, 0, 0, kOne / 4, -50, -25));
  const Matrix2D f = Matrix2D::makeFloat(2, 0, 0, 4, 100, 100);
  // The argument says fixed but the inverse is float: an invertible matrix keeps its own form, and
  // the argument matters only for the identity returned for a singular one.
  EXPECT_EQ(Matrix2D::invert(f, MatrixForm::kFixed), Matrix2D::makeFloat(0.5f, 0, 0, 0.25f, -50, -25));
}

TEST(Matrix2DTest, RectToRectMapsCornersInBothForms) {
  const IntRect from{0, 100, 0, 50};
  const IntRect to{200, 400, 100, 200};
  for (MatrixForm form : {MatrixForm::kFixed, MatrixForm::kFloat}) {
    const Matrix2D m = Matrix2D::rectToRect(from, to, form);
    // Both axes scale by 2, 200 / 100 and 100 / 50. The origin then tests the translation alone,
    // and (100, 50) tests scale and translation together.
    EXPECT_EQ(m.isFloat(), form == MatrixForm::kFloat);
    EXPECT_EQ(Matrix2D::transformPoint(m, {0, 0}), (IntPoint{200, 100}));
    EXPECT_EQ(Matrix2D::transformPoint(m, {100, 50}), (IntPoint{400, 200}));
  }
}

TEST(Matrix2DTest, DecomposeFindsScaleRotationAndSkew) {
  Matrix2D rotate;
  // The angle is in degrees as 16.16, and decompose reports it in the same unit.
  rotate.setRotationFixed(30 << 16);
  Matrix2D scale;
  scale.setScaleFixed(2 * kOne, 3 * kOne);
  // The scale has to be the first operand. Applied after the rotation, the unequal factors 2 and 3
  // would pull the axes out of square, and the matrix would count as skewed.
  const Matrix2D m = Matrix2D::concat(&scale, &rotate);
  IntPoint scales;
  int32_t angle = 0;
  // Starts as true so that the check below proves decompose wrote false.
  bool skewed = true;
  Matrix2D::decompose(m, &scales, &angle, &skewed);
  EXPECT_NEAR(scales.x, 2 * kOne, 64);
  EXPECT_NEAR(scales.y, 3 * kOne, 64);
  EXPECT_NEAR(angle, 30 << 16, 256);
  EXPECT_FALSE(skewed);
  const Matrix2D skew = fixedMatrix(kOne, 0, kOne, kOne);
  // Results that are not wanted may be null. This matrix sends the axes to (1, 0) and (1, 1),
  // which are 45 degrees apart.
  Matrix2D::decompose(skew, nullptr, nullptr, &skewed);
  EXPECT_TRUE(skewed);
  Matrix2D floating = m;
  floating.toFloat();
  Matrix2D::decompose(floating, &scales, &angle, &skewed);
  EXPECT_NEAR(scales.y, 3 * kOne, 64);
  EXPECT_FALSE(skewed);
}

TEST(Matrix2DTest, RotationInFloatFormTakesDegrees) {
  Matrix2D m;
  // Plain degrees, not 16.16 as in setRotationFixed. The call also switches the matrix, fixed by
  // default, to float form.
  m.setRotationFloat(90);
  EXPECT_TRUE(m.isFloat());
  EXPECT_EQ(Matrix2D::transformPoint(m, {100, 0}), (IntPoint{0, 100}));
}

TEST(Matrix2DTest, PredicatesUseSixteenUnitsOfTolerance) {
  // The limit is inclusive: 16 units of 1/65536 pass and 17 fail. In float form 1.0001 is about
  // 6.6 units off, and the translation (9, 9) is ignored.
  EXPECT_TRUE(fixedMatrix(kOne + 16, -16, 16, kOne - 16).isNearlyIdentity());
  EXPECT_FALSE(fixedMatrix(kOne + 17, 0, 0, kOne).isNearlyIdentity());
  EXPECT_TRUE(Matrix2D::makeFloat(1.0001f, 0, 0, 1, 9, 9).isNearlyIdentity());
  EXPECT_TRUE(fixedMatrix(2 * kOne, 16, 0, 5).isUnrotatedPositiveScale());
  EXPECT_FALSE(fixedMatrix(-2 * kOne, 0, 0, 5).isUnrotatedPositiveScale());
  EXPECT_FALSE(Matrix2D::makeFloat(1, 0.01f, 0, 1, 0, 0).isUnrotatedPositiveScale());
  EXPECT_FALSE(fixedMatrix(kOne, 0, 0, kOne).isNotAxisAligned());
  EXPECT_FALSE(fixedMatrix(0, kOne, kOne, 0).isNotAxisAligned());
  // No tolerance applies here: a single unit in b is enough. A matrix with zeros on the diagonal,
  // as in the line before, still counts as axis aligned.
  EXPECT_TRUE(fixedMatrix(kOne, 1, 0, kOne).isNotAxisAligned());
}

TEST(Matrix2DTest, ScaleLengthIsAtLeastOneForPositiveLengths) {
  EXPECT_NEAR(Matrix2D::scaleLength(fixedMatrix(2 * kOne, 0, 0, 2 * kOne), 20), 40, 1);
  // 20 * 1/65536 would round to 0 but is raised to 1, so a positive length does not vanish. A
  // length of 0 stays 0.
  EXPECT_EQ(Matrix2D::scaleLength(fixedMatrix(1, 0, 0, 1), 20), 1);
  EXPECT_EQ(Matrix2D::scaleLength(fixedMatrix(1, 0, 0, 1), 0), 0);
}

TEST(Matrix2DTest, NearlyEqualLinearConvertsToTheContextForm) {
  Matrix2D m = fixedMatrix(kOne, 0, 0, kOne, 0, 0);
  Matrix2D n = Matrix2D::makeFloat(1.0f, 0, 0, 1.0f, 500, 500);
  // The form argument is the form both operands are converted to, in place: this call turns n
  // fixed and the later one turns both float. The translations, 0 against 500, play no part,
  // whereas nearlyEqualFixed below does compare them.
  EXPECT_TRUE(Matrix2D::nearlyEqualLinear(&m, &n, 0, MatrixForm::kFixed));
  EXPECT_FALSE(n.isFloat());
  EXPECT_TRUE(Matrix2D::nearlyEqualLinear(&m, &n, 0, MatrixForm::kFloat));
  EXPECT_TRUE(m.isFloat());
  EXPECT_TRUE(Matrix2D::nearlyEqualFixed(fixedMatrix(10, 0, 0, 10, 3, 3), fixedMatrix(12, 0, 0, 8, 1, 5), 2));
  EXPECT_FALSE(Matrix2D::nearlyEqualFixed(fixedMatrix(10, 0, 0, 10, 3, 3), fixedMatrix(10, 0, 0, 10, 0, 3), 2));
}

TEST(Matrix2DTest, InterpolateAtTheEndsAndTheMiddle) {
  struct Case {
    MatrixForm form;
    int32_t t;
    double a;
    int32_t tx;
  };
  const Case cases[] = {
      {MatrixForm::kFixed, 0, 1.0, 0},      {MatrixForm::kFixed, 0x8000, 2.0, 50},
      {MatrixForm::kFixed, 0x10000, 3.0, 100}, {MatrixForm::kFloat, 0, 1.0, 0},
      {MatrixForm::kFloat, 0x8000, 2.0, 50}, {MatrixForm::kFloat, 0x10000, 3.0, 100},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because interpolate converts its operands. One starts fixed and
    // the other float, so either target form requires a conversion.
    Matrix2D m0 = fixedMatrix(kOne, 0, 0, kOne, 0, 0);
    Matrix2D m1 = Matrix2D::makeFloat(3, 0, 0, 3, 100, 0);
    const Matrix2D out = Matrix2D::interpolate(&m0, &m1, c.t, c.form);
    EXPECT_EQ(out.isFloat(), c.form == MatrixForm::kFloat);
    EXPECT_EQ(m0.isFloat(), c.form == MatrixForm::kFloat) << "operands converted in place";
    EXPECT_EQ(m1.isFloat(), c.form == MatrixForm::kFloat);
    EXPECT_DOUBLE_EQ(out.getA(), c.a);
    EXPECT_EQ(out.tx, c.tx);
  }
}

TEST(FloatMatrixTest, CopiesBothForms) {
  // The point (4, 4) gives 0.5 * 4 + 10 = 12 and 2 * 4 + 20 = 28. These values are exact in float,
  // so no tolerance is needed.
  const FloatMatrix f = FloatMatrix::fromMatrix2D(fixedMatrix(kOne / 2, 0, 0, 2 * kOne, 10, 20));
  EXPECT_EQ(f.a, 0.5f);
  EXPECT_EQ(f.d, 2.0f);
  const FloatPoint p = f.transformPoint({4, 4});
  EXPECT_EQ(p.x, 12.0f);
  EXPECT_EQ(p.y, 28.0f);
}

}  // namespace
