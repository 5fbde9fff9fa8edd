// Matrix construction, transforms, products, inversion and decomposition.
//
// Arithmetic conventions of the float form: products that the transforms
// take are single-precision float products; sums written float(...) are
// formed in double precision and rounded once to float; every rounding to an
// integer goes through roundToInt (ties to even).
#include "base/Matrix2D.h"

#include <cmath>
#include <numbers>

#include "runtime/values/FixedTrig.h"
#include "runtime/values/Numeric.h"

namespace {

constexpr int32_t kFixedOne = 0x10000;
constexpr int kTrigBits = 16;

// Tolerance of the float-form predicates, chosen to match the fixed form's
// allowance of 16/65536.
constexpr float kFloatTolerance = 16.0f / 65536.0f;
constexpr uint32_t kFixedTolerance = 16;

// The skew test of decompose accepts this much difference per word between
// the matrix and its rebuilt scale-and-rotation.
constexpr int32_t kSkewTolerance = 4096;

// 1/sqrt(2) in 16.16.
constexpr int32_t kInverseSqrt2 = 46341;

// These four conversions see a bare word and not the matrix form, so the caller must have settled
// the form first; a word read in the wrong form yields an unrelated number.
float F(uint32_t word) { return Matrix2D::asFloat(word); }
int32_t X(uint32_t word) { return Matrix2D::asFixed(word); }
uint32_t FW(float value) { return Matrix2D::floatWord(value); }
uint32_t XW(int32_t value) { return Matrix2D::fixedWord(value); }

// The translation part of a float product: float(sum) rounded to an integer.
int32_t roundFloatSum(double sum) { return roundToInt(static_cast<float>(sum)); }

// Shifts left for positive counts and arithmetically right for negative ones.
int32_t shiftBy(int32_t value, int32_t shift) {
  if (shift >= 0) return shiftLeft32(value, static_cast<unsigned>(shift));
  // The count is capped at 31 because shifting a 32-bit value by 32 or more is undefined.
  return value >> (-shift > 31 ? 31 : -shift);
}

uint32_t magnitude(int32_t v) {
  // Negating in unsigned arithmetic gives INT32_MIN its true magnitude of 2^31 without overflow.
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

}  // namespace

Matrix2D Matrix2D::makeFixed(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty) {
  return {XW(a), XW(b), XW(c), XW(d), tx, ty, MatrixForm::kFixed};
}

Matrix2D Matrix2D::makeFloat(float a, float b, float c, float d, int32_t tx, int32_t ty) {
  return {FW(a), FW(b), FW(c), FW(d), tx, ty, MatrixForm::kFloat};
}

// ---------------------------------------------------------------------------
// Construction and element access

void Matrix2D::setIdentity(MatrixForm form) {
  if (form == MatrixForm::kFloat) *this = makeFloat(1.0f, 0, 0, 1.0f, 0, 0);
  else *this = makeFixed(kFixedOne, 0, 0, kFixedOne, 0, 0);
}

void Matrix2D::setScaleFixed(int32_t sx, int32_t sy) { *this = makeFixed(sx, 0, 0, sy, 0, 0); }

void Matrix2D::setScaleFloat(float sx, float sy) { *this = makeFloat(sx, 0, 0, sy, 0, 0); }

// The angle is in 16.16 degrees. The first row (cosine, sine) is the image of the x axis, so 90
// degrees (5898240) takes (100, 0) to about (0, 100).
void Matrix2D::setRotationFixed(int32_t angle) {
  const int32_t cosine = fixedCos(angle, kTrigBits, kTrigBits);
  const int32_t sine = fixedSin(angle, kTrigBits, kTrigBits);
  *this = makeFixed(cosine, sine, wrappingNeg32(sine), cosine, 0, 0);
}

void Matrix2D::setRotationFloat(double angle) {
  // Callers give degrees.
  const double radians = angle * (std::numbers::pi / 180.0);
  const float cosine = static_cast<float>(std::cos(radians));
  const float sine = static_cast<float>(std::sin(radians));
  *this = makeFloat(cosine, sine, -sine, cosine, 0, 0);
}

void Matrix2D::setElements(double a, double b, double c, double d, double tx, double ty) {
  // The matrix keeps its present form, so a caller who wants a particular form must set it before
  // this call.
  if (isFloat()) {
    this->a = FW(static_cast<float>(a));
    this->b = FW(static_cast<float>(b));
    this->c = FW(static_cast<float>(c));
    this->d = FW(static_cast<float>(d));
  } else {
    // These conversions truncate whereas elementWord rounds: 0.00001 * 65536 is about 0.66, which
    // becomes 0 here and 1 there.
    this->a = XW(truncToInt32(a * 65536.0));
    this->b = XW(truncToInt32(b * 65536.0));
    this->c = XW(truncToInt32(c * 65536.0));
    this->d = XW(truncToInt32(d * 65536.0));
  }
  // The translation is a plain integer in both forms and is not scaled by 65536.
  this->tx = truncToInt32(tx);
  this->ty = truncToInt32(ty);
}

double Matrix2D::element(uint32_t word) const {
  if (isFloat()) return F(word);
  // Dividing in double loses nothing: a 32-bit integer over a power of two fits the 53-bit
  // mantissa.
  return X(word) / 65536.0;
}

uint32_t Matrix2D::elementWord(double x) const {
  if (isFloat()) return FW(static_cast<float>(x));
  // The value passes through float before it is scaled, so the fixed word carries at most 24
  // significant bits.
  return XW(roundToInt(static_cast<float>(x) * 65536.0f));
}

void Matrix2D::toFloat() {
  // A second conversion would read float words as 16.16 numbers, so a matrix already in float form
  // must be left alone.
  if (isFloat()) return;
  // A float holds 24 significant bits, so words up to 2^24 in magnitude (256.0) convert exactly
  // and larger ones may lose low bits. The translation needs no conversion.
  a = FW(static_cast<float>(X(a)) / 65536.0f);
  b = FW(static_cast<float>(X(b)) / 65536.0f);
  c = FW(static_cast<float>(X(c)) / 65536.0f);
  d = FW(static_cast<float>(X(d)) / 65536.0f);
  representation = MatrixForm::kFloat;
}

void Matrix2D::toFixed() {
  if (!isFloat()) return;
  a = XW(roundToInt(F(a) * 65536.0f));
  b = XW(roundToInt(F(b) * 65536.0f));
  c = XW(roundToInt(F(c) * 65536.0f));
  d = XW(roundToInt(F(d) * 65536.0f));
  representation = MatrixForm::kFixed;
}

// ---------------------------------------------------------------------------
// Transforms

IntPoint Matrix2D::transformPoint(const Matrix2D& m, IntPoint p) {
  // The linear part is rounded to integers before the translation is added, so the translation
  // itself suffers no float rounding.
  const IntPoint v = transformVector(m, p);
  return {wrappingAdd32(v.x, m.tx), wrappingAdd32(v.y, m.ty)};
}

IntPoint Matrix2D::transformVector(const Matrix2D& m, IntPoint p) {
  if (m.isFloat()) {
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    // A zero element contributes nothing, even against an infinite
    // coordinate product.
    float sumX = F(m.a) != 0 ? F(m.a) * x : 0.0f;
    if (F(m.c) != 0) sumX += F(m.c) * y;
    float sumY = F(m.d) != 0 ? F(m.d) * y : 0.0f;
    if (F(m.b) != 0) sumY += F(m.b) * x;
    return {roundToInt(sumX), roundToInt(sumY)};
  }
  // Comparing raw words with 0 is valid because only the fixed form gets this far; a float -0.0
  // has a nonzero word. With b and c both zero the cross products vanish, and the shorter return
  // below gives the same point.
  if (m.b != 0 || m.c != 0) {
    return {wrappingAdd32(fixMul(X(m.a), p.x), fixMul(X(m.c), p.y)),
            wrappingAdd32(fixMul(X(m.b), p.x), fixMul(X(m.d), p.y))};
  }
  return {fixMul(X(m.a), p.x), fixMul(X(m.d), p.y)};
}

IntRect Matrix2D::transformBounds(const Matrix2D& m, const IntRect& r) {
  IntRect result;
  // Transforming the sentinel would turn an empty rectangle into a real one, so the default empty
  // result is returned instead.
  if (r.isEmpty()) return result;
  // Under rotation or mirroring any corner may become an extreme, so all four are transformed. The
  // result starts empty, and includePoint makes the first corner the initial rectangle.
  for (int corner = 0; corner < 4; ++corner) {
    result.includePoint(transformPoint(m, IntRect::anchorPoint(r, corner)));
  }
  return result;
}

// ---------------------------------------------------------------------------
// Products and inverse

namespace {

Matrix2D concatFloatForms(const Matrix2D& m, const Matrix2D& n) {
  Matrix2D out;
  out.representation = MatrixForm::kFloat;
  const double ma = F(m.a), mb = F(m.b), mc = F(m.c), md = F(m.d);
  const double na = F(n.a), nb = F(n.b), nc = F(n.c), nd = F(n.d);
  // The diagonal case is kept apart so that the cross terms are not formed at all; zero times an
  // infinite element would make them NaN.
  if (mb != 0 || mc != 0 || nb != 0 || nc != 0) {
    out.a = FW(static_cast<float>(ma * na + mb * nc));
    out.b = FW(static_cast<float>(ma * nb + mb * nd));
    out.c = FW(static_cast<float>(mc * na + md * nc));
    out.d = FW(static_cast<float>(mc * nb + md * nd));
    // Only m's transformed translation is rounded; n's is added afterwards as an integer.
    // concatFloat replaces this with a single rounding of the whole sum.
    out.tx = wrappingAdd32(roundFloatSum(m.tx * na + m.ty * nc), n.tx);
    out.ty = wrappingAdd32(roundFloatSum(m.tx * nb + m.ty * nd), n.ty);
  } else {
    out.a = FW(static_cast<float>(ma * na));
    out.b = FW(0.0f);
    out.c = FW(0.0f);
    out.d = FW(static_cast<float>(md * nd));
    out.tx = wrappingAdd32(roundFloatSum(m.tx * na), n.tx);
    out.ty = wrappingAdd32(roundFloatSum(m.ty * nd), n.ty);
  }
  return out;
}

Matrix2D concatFixedForms(const Matrix2D& m, const Matrix2D& n) {
  const int32_t ma = X(m.a), mb = X(m.b), mc = X(m.c), md = X(m.d);
  const int32_t na = X(n.a), nb = X(n.b), nc = X(n.c), nd = X(n.d);
  if (mb != 0 || mc != 0 || nb != 0 || nc != 0) {
    // Each product returns to 16.16 through its own fixMul before the addition, so the errors of
    // two products can add up. A translation times a 16.16 element is an integer again and can be
    // added to n's directly.
    return Matrix2D::makeFixed(
        wrappingAdd32(fixMul(ma, na), fixMul(mb, nc)), wrappingAdd32(fixMul(ma, nb), fixMul(mb, nd)),
        wrappingAdd32(fixMul(mc, na), fixMul(md, nc)), wrappingAdd32(fixMul(mc, nb), fixMul(md, nd)),
        wrappingAdd32(wrappingAdd32(fixMul(m.tx, na), fixMul(m.ty, nc)), n.tx),
        wrappingAdd32(wrappingAdd32(fixMul(m.tx, nb), fixMul(m.ty, nd)), n.ty));
  }
  return Matrix2D::makeFixed(fixMul(ma, na), 0, 0, fixMul(md, nd), wrappingAdd32(fixMul(m.tx, na), n.tx),
                             wrappingAdd32(fixMul(m.ty, nd), n.ty));
}

Matrix2D invertFloat(const Matrix2D& m, MatrixForm singularForm) {
  Matrix2D out;
  const float a = F(m.a), b = F(m.b), c = F(m.c), d = F(m.d);
  if (b == 0 && c == 0) {
    // A zero scale has no inverse. The identity returned in its place takes the form the caller
    // asked for, which need not be the form of m.
    if (a == 0 || d == 0) {
      out.setIdentity(singularForm);
      return out;
    }
    const float ia = 1.0f / a;
    const float id = 1.0f / d;
    // The inverse translation is the negated translation times the inverse scale: a = 2 and tx =
    // 10 give ia = 0.5 and tx = -5.
    return Matrix2D::makeFloat(ia, 0, 0, id, wrappingNeg32(roundFloatSum(static_cast<double>(m.tx) * ia)),
                               wrappingNeg32(roundFloatSum(static_cast<double>(m.ty) * id)));
  }
  // The product of two floats is exact in double, so rounding enters only at the subtraction and
  // the narrowing. A determinant too small for a float becomes 0 and is treated as singular.
  const float det = static_cast<float>(static_cast<double>(a) * d - static_cast<double>(b) * c);
  if (det == 0) {
    out.setIdentity(singularForm);
    return out;
  }
  out = Matrix2D::makeFloat(d / det, -b / det, -c / det, a / det, 0, 0);
  // The translation uses the elements already rounded to float, the same ones that later
  // transforms will multiply by.
  out.tx = wrappingNeg32(roundFloatSum(static_cast<double>(m.tx) * F(out.a) + static_cast<double>(m.ty) * F(out.c)));
  out.ty = wrappingNeg32(roundFloatSum(static_cast<double>(m.tx) * F(out.b) + static_cast<double>(m.ty) * F(out.d)));
  return out;
}

// The determinant of a fixed matrix, scaled so that its quotients keep as
// many bits as the elements allow. Returns the determinant and sets
// *scaleShift to the shift that the dividends need (16 - g).
int32_t normalisedDeterminant(int32_t a, int32_t b, int32_t c, int32_t d, int32_t* scaleShift) {
  // The highest set bit of v is that of the largest element. At least one element must be nonzero,
  // or the first loop would not end; invertFixed ensures this by calling only when b or c is
  // nonzero.
  uint32_t v = magnitude(a) | magnitude(b) | magnitude(c) | magnitude(d);
  int32_t f = 0;
  // The two loops count in f how far v must move to reach bit 29, first in steps of 6 and then
  // singly. For a largest element of 1.0 (0x10000) the first loop gives 12 and the second adds 1,
  // so f = 13 and g = 6.
  while (v < 0x1000000) {
    v <<= 6;
    f += 6;
  }
  while (v < 0x20000000) {
    v <<= 1;
    f += 1;
  }
  int32_t g = 2 * (16 - f);
  int32_t det;
  if (g > 0) {
    const int64_t half = int64_t{1} << (g - 1);
    // Adding half rounds each product to nearest. When f is above 0 the elements are below 2^(30 -
    // f), so each scaled product is at most 2^28 in magnitude and the difference fits in 32 bits.
    const int64_t ad = (static_cast<int64_t>(a) * d + half) >> g;
    const int64_t bc = (static_cast<int64_t>(b) * c + half) >> g;
    det = static_cast<int32_t>(static_cast<uint64_t>(ad - bc));
  } else {
    // Here f is at least 16, so the elements are below 2^14 and the unscaled products fit in 32
    // bits.
    det = wrappingSub32(wrappingMul32(a, d), wrappingMul32(b, c));
    g = 0;
  }
  *scaleShift = 16 - g;
  return det;
}

Matrix2D invertFixed(const Matrix2D& m, MatrixForm singularForm) {
  Matrix2D out;
  const int32_t a = X(m.a), b = X(m.b), c = X(m.c), d = X(m.d);
  if (b == 0 && c == 0) {
    if (a == 0 || d == 0) {
      out.setIdentity(singularForm);
      return out;
    }
    const int32_t ia = fixedDiv(kFixedOne, a);
    const int32_t id = fixedDiv(kFixedOne, d);
    return Matrix2D::makeFixed(ia, 0, 0, id, wrappingNeg32(fixMul(ia, m.tx)), wrappingNeg32(fixMul(id, m.ty)));
  }
  int32_t shift = 0;
  const int32_t det = normalisedDeterminant(a, b, c, d, &shift);
  // The scaled determinant is tested, so a nearly singular matrix whose scaled products round to
  // the same value also yields the identity.
  if (det == 0) {
    out.setIdentity(singularForm);
    return out;
  }
  // The determinant was shifted down by g and the dividends are shifted by 16 - g, so g cancels
  // out in the quotient. With a = b = d = 1.0 and c = 0, det is 2^26 and d shifted by 10 is 2^26,
  // which gives the element 1.0.
  out = Matrix2D::makeFixed(fixedDiv(shiftBy(d, shift), det), wrappingNeg32(fixedDiv(shiftBy(b, shift), det)),
                            wrappingNeg32(fixedDiv(shiftBy(c, shift), det)), fixedDiv(shiftBy(a, shift), det), 0, 0);
  // transformVector ignores the translation of out, so the new linear part can be applied to m's
  // translation before out has its own.
  const IntPoint moved = Matrix2D::transformVector(out, {m.tx, m.ty});
  out.tx = wrappingNeg32(moved.x);
  out.ty = wrappingNeg32(moved.y);
  return out;
}

}  // namespace

Matrix2D Matrix2D::concat(Matrix2D* m, Matrix2D* n) {
  // One float operand makes the whole product float, and the other operand is converted in the
  // caller's object. Pass copies when the operands must keep their form.
  if (m->isFloat() || n->isFloat()) {
    m->toFloat();
    n->toFloat();
    return concatFloatForms(*m, *n);
  }
  return concatFixedForms(*m, *n);
}

Matrix2D Matrix2D::concatFloat(const Matrix2D& m, const Matrix2D& n) {
  Matrix2D mf = m;
  Matrix2D nf = n;
  mf.toFloat();
  nf.toFloat();
  Matrix2D out = concatFloatForms(mf, nf);
  // Here n's translation joins the sum before it is rounded.
  const double na = F(nf.a), nb = F(nf.b), nc = F(nf.c), nd = F(nf.d);
  // With m.tx = 5, a = 0.5 and n.tx = 1, the sum 3.5 rounds to 4 here, while concatFloatForms
  // rounds 2.5 to 2 and arrives at 3.
  out.tx = roundFloatSum(m.tx * na + m.ty * nc + n.tx);
  out.ty = roundFloatSum(m.tx * nb + m.ty * nd + n.ty);
  return out;
}

Matrix2D Matrix2D::invert(const Matrix2D& m, MatrixForm singularForm) {
  return m.isFloat() ? invertFloat(m, singularForm) : invertFixed(m, singularForm);
}

Matrix2D Matrix2D::rectToRect(const IntRect& from, const IntRect& to, MatrixForm form) {
  int32_t fromWidth = wrappingSub32(from.xmax, from.xmin);
  int32_t fromHeight = wrappingSub32(from.ymax, from.ymin);
  // A source with zero or negative width or height counts as one unit, which keeps the divisions
  // below defined; an empty rectangle falls under this too.
  if (fromWidth < 1) fromWidth = 1;
  if (fromHeight < 1) fromHeight = 1;
  const int32_t toWidth = wrappingSub32(to.xmax, to.xmin);
  const int32_t toHeight = wrappingSub32(to.ymax, to.ymin);
  if (form == MatrixForm::kFloat) {
    const float a = static_cast<float>(toWidth) / static_cast<float>(fromWidth);
    const float d = static_cast<float>(toHeight) / static_cast<float>(fromHeight);
    // The translation is fixed by the xmin and ymax sides, so scale errors show at the opposite
    // sides. Mapping x from 10..110 to 50..250 gives a = 2 and tx = 50 - 20 = 30.
    return makeFloat(a, 0, 0, d, roundFloatSum(to.xmin - static_cast<double>(from.xmin) * a),
                     roundFloatSum(to.ymax - static_cast<double>(from.ymax) * d));
  }
  const int32_t a = fixedDiv(toWidth, fromWidth);
  const int32_t d = fixedDiv(toHeight, fromHeight);
  return makeFixed(a, 0, 0, d, wrappingSub32(to.xmin, fixMul(from.xmin, a)),
                   wrappingSub32(to.ymax, fixMul(from.ymax, d)));
}

Matrix2D Matrix2D::interpolate(Matrix2D* m0, Matrix2D* m1, int32_t t, MatrixForm form) {
  Matrix2D out;
  // Both inputs are converted in place to the requested form and stay that way after the call.
  if (form == MatrixForm::kFloat) {
    m0->toFloat();
    m1->toFloat();
    auto blend = [t](uint32_t w0, uint32_t w1) {
      const float e0 = F(w0);
      return FW(static_cast<float>(e0 + static_cast<double>(t) * (F(w1) - e0) / 65536.0));
    };
    // Elements are blended independently, not as angle and scale: halfway between rotations of 0
    // and 180 degrees, 1 and -1 meet at 0 and the linear part collapses.
    out = {blend(m0->a, m1->a), blend(m0->b, m1->b), blend(m0->c, m1->c), blend(m0->d, m1->d), 0, 0,
           MatrixForm::kFloat};
  } else {
    m0->toFixed();
    m1->toFixed();
    auto blend = [t](uint32_t w0, uint32_t w1) {
      return XW(wrappingAdd32(X(w0), fixMul(t, wrappingSub32(X(w1), X(w0)))));
    };
    out = {blend(m0->a, m1->a), blend(m0->b, m1->b), blend(m0->c, m1->c), blend(m0->d, m1->d), 0, 0,
           MatrixForm::kFixed};
  }
  // Both forms share this integer blend: tx from 100 to 300 at t = 16384 gives 150.
  out.tx = wrappingAdd32(m0->tx, fixMul(t, wrappingSub32(m1->tx, m0->tx)));
  out.ty = wrappingAdd32(m0->ty, fixMul(t, wrappingSub32(m1->ty, m0->ty)));
  return out;
}

// ---------------------------------------------------------------------------
// Predicates and measures

bool Matrix2D::isUnrotatedPositiveScale() const {
  // The strict tests on a and d reject mirrored and zero scales; the tolerance applies to b and c
  // alone. The translation plays no part.
  if (isFloat()) {
    return std::fabs(F(b)) <= kFloatTolerance && std::fabs(F(c)) <= kFloatTolerance && F(a) > 0 && F(d) > 0;
  }
  return magnitude(X(b)) <= kFixedTolerance && magnitude(X(c)) <= kFixedTolerance && X(a) > 0 && X(d) > 0;
}

// The translation is not tested, so a matrix that only moves points still counts as nearly the
// identity.
bool Matrix2D::isNearlyIdentity() const {
  if (isFloat()) {
    return std::fabs(F(a) - 1.0f) <= kFloatTolerance && std::fabs(F(b)) <= kFloatTolerance &&
           std::fabs(F(c)) <= kFloatTolerance && std::fabs(F(d) - 1.0f) <= kFloatTolerance;
  }
  return magnitude(wrappingSub32(X(a), kFixedOne)) <= kFixedTolerance && magnitude(X(b)) <= kFixedTolerance &&
         magnitude(X(c)) <= kFixedTolerance && magnitude(wrappingSub32(X(d), kFixedOne)) <= kFixedTolerance;
}

bool Matrix2D::isNotAxisAligned() const {
  // The float form compares by value because -0.0 equals zero although its word is not 0.
  auto zero = [this](uint32_t word) { return isFloat() ? F(word) == 0 : word == 0; };
  if (zero(b) && zero(c)) return false;
  // With a and d both zero the axes trade places, as in a quarter turn, so upright rectangles stay
  // upright. No tolerance is allowed in either test.
  if (zero(a) && zero(d)) return false;
  return true;
}

int32_t Matrix2D::scaleLength(const Matrix2D& m, int32_t n) {
  // The vector (n, n) is sqrt(2) times n long, and the constant takes that factor out again. For n
  // = 100 and a scale of 2, (200, 200) has length 283, which comes back as 200.
  const int32_t length = fixMul(IntPoint::length(transformVector(m, {n, n})), kInverseSqrt2);
  // A positive length is kept at 1 or more, however small the scale.
  if (length == 0 && n > 0) return 1;
  return length;
}

void Matrix2D::decompose(const Matrix2D& m, IntPoint* scales, int32_t* angle, bool* skewed) {
  // Going through the element values brings either form to 16.16 without converting m itself.
  const int32_t a = roundToInt(m.getA() * 65536.0);
  const int32_t b = roundToInt(m.getB() * 65536.0);
  const int32_t c = roundToInt(m.getC() * 65536.0);
  const int32_t d = roundToInt(m.getD() * 65536.0);
  // Each scale is the length of one row, the image of one axis, and so carries no sign. A mirrored
  // matrix such as a = 1, d = -1 gives scales of 1 and 1 with angle 0, and it is the skew test
  // that reports the mismatch.
  const int32_t xScale = IntPoint::length({a, b});
  const int32_t yScale = IntPoint::length({c, d});
  // The angle comes from the first row alone; whether the second row agrees with it is left to the
  // skew test.
  const int32_t rotation = fixedAtan2(b, a, kTrigBits, kTrigBits);
  if (scales != nullptr) *scales = {xScale, yScale};
  if (angle != nullptr) *angle = rotation;
  if (skewed == nullptr) return;
  const Matrix2D copy = makeFixed(a, b, c, d, 0, 0);
  Matrix2D scale;
  scale.setScaleFixed(xScale, yScale);
  Matrix2D rotate;
  rotate.setRotationFixed(rotation);
  // Scaling and then rotating produces perpendicular rows, so a matrix whose rows are not
  // perpendicular differs from the rebuilt one. Both operands are local, so concat may change them
  // freely.
  const Matrix2D rebuilt = concat(&scale, &rotate);
  *skewed = !nearlyEqualFixed(rebuilt, copy, kSkewTolerance);
}

bool Matrix2D::nearlyEqualFixed(const Matrix2D& m, const Matrix2D& n, int32_t tolerance) {
  // The 64-bit parameters keep the difference of two distant 32-bit values from overflowing. Both
  // matrices must already be in fixed form, since the words are read without a check.
  auto close = [tolerance](int64_t x, int64_t y) { return (x > y ? x - y : y - x) <= tolerance; };
  return close(X(m.a), X(n.a)) && close(X(m.b), X(n.b)) && close(X(m.c), X(n.c)) && close(X(m.d), X(n.d)) &&
         close(m.tx, n.tx) && close(m.ty, n.ty);
}

bool Matrix2D::nearlyEqualFloat(const Matrix2D& m, const Matrix2D& n, double epsilon) {
  // Both matrices must be in float form. The same epsilon applies to the integer translations, so
  // a value below 1 demands that they be equal.
  return doublesNearlyEqual(F(m.a), F(n.a), epsilon) && doublesNearlyEqual(F(m.b), F(n.b), epsilon) &&
         doublesNearlyEqual(F(m.c), F(n.c), epsilon) && doublesNearlyEqual(F(m.d), F(n.d), epsilon) &&
         doublesNearlyEqual(m.tx, n.tx, epsilon) && doublesNearlyEqual(m.ty, n.ty, epsilon);
}

// The translation is left out, and both matrices are converted in place. The tolerance is in units
// of the chosen form: 16 for fixed words corresponds to about 0.000244 for float elements.
bool Matrix2D::nearlyEqualLinear(Matrix2D* m, Matrix2D* n, double tolerance, MatrixForm form) {
  if (form == MatrixForm::kFloat) {
    m->toFloat();
    n->toFloat();
    return doublesNearlyEqual(F(m->a), F(n->a), tolerance) && doublesNearlyEqual(F(m->b), F(n->b), tolerance) &&
           doublesNearlyEqual(F(m->c), F(n->c), tolerance) && doublesNearlyEqual(F(m->d), F(n->d), tolerance);
  }
  m->toFixed();
  n->toFixed();
  auto close = [tolerance](int64_t x, int64_t y) { return static_cast<double>(x > y ? x - y : y - x) <= tolerance; };
  return close(X(m->a), X(n->a)) && close(X(m->b), X(n->b)) && close(X(m->c), X(n->c)) && close(X(m->d), X(n->d));
}

// ---------------------------------------------------------------------------
// FloatMatrix

FloatMatrix FloatMatrix::fromMatrix2D(const Matrix2D& m) {
  FloatMatrix out;
  if (m.isFloat()) {
    out.a = F(m.a);
    out.b = F(m.b);
    out.c = F(m.c);
    out.d = F(m.d);
  } else {
    out.a = static_cast<float>(X(m.a)) / 65536.0f;
    out.b = static_cast<float>(X(m.b)) / 65536.0f;
    out.c = static_cast<float>(X(m.c)) / 65536.0f;
    out.d = static_cast<float>(X(m.d)) / 65536.0f;
  }
  // Translations beyond 2^24 in magnitude may lose low bits in the change to float.
  out.tx = static_cast<float>(m.tx);
  out.ty = static_cast<float>(m.ty);
  return out;
}

FloatPoint FloatMatrix::transformPoint(FloatPoint p) const {
  // The result is not rounded to integers, unlike that of Matrix2D::transformPoint, so fractions
  // of a unit survive.
  return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}
