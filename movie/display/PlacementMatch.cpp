// placementMatches: the transform comparison of the rebuild merge.
#include "movie/display/PlacementMatch.h"

bool placementMatches(const Matrix2D& matrixA, const Matrix2D& matrixB, const ColourTransform& colourA,
                      const ColourTransform& colourB) {
  Matrix2D a = matrixA;
  Matrix2D b = matrixB;
  // The comparison converts copies: the nodes keep their own forms.
  if (a.isFloat() != b.isFloat()) {
    if (!a.isFloat()) a.toFloat();
    if (!b.isFloat()) b.toFloat();
  }
  return a == b && ColourTransform::equals(colourA, colourB);
}
