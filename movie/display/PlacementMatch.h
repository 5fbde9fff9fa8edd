// placementMatches: whether two placements have the same transforms.
#pragma once

#include "base/ColourTransform.h"
#include "base/Matrix2D.h"

// True when the matrices are equal (both compared in float form when only
// one of them is float) and the colour transforms are equal.
bool placementMatches(const Matrix2D& matrixA, const Matrix2D& matrixB, const ColourTransform& colourA,
                      const ColourTransform& colourB);
