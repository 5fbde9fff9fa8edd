// The display-property indexes and the legacy-frame matrix columns that the
// player's display-property getters and setters share.
#pragma once

#include <cstdint>

#include "base/IntPoint.h"
#include "base/Matrix2D.h"
#include "runtime/text/ReservedNames.h"

// ORDER: display property index (ReservedNames::kDisplayPropertyNames).
namespace DisplayPropertyIndex {
inline constexpr int32_t kX = 0;
inline constexpr int32_t kY = 1;
inline constexpr int32_t kXScale = 2;
inline constexpr int32_t kYScale = 3;
inline constexpr int32_t kCurrentFrame = 4;
inline constexpr int32_t kTotalFrames = 5;
inline constexpr int32_t kAlpha = 6;
inline constexpr int32_t kVisible = 7;
inline constexpr int32_t kWidth = 8;
inline constexpr int32_t kHeight = 9;
inline constexpr int32_t kRotation = 10;
inline constexpr int32_t kTargetPath = 11;
inline constexpr int32_t kFramesLoaded = 12;
inline constexpr int32_t kName = 13;
inline constexpr int32_t kDropTarget = 14;
inline constexpr int32_t kUrl = 15;
inline constexpr int32_t kQuality = 16;
inline constexpr int32_t kFocusRectangle = 17;
inline constexpr int32_t kSoundBufferTime = 18;
inline constexpr int32_t kQualityName = 19;
inline constexpr int32_t kMouseX = 20;
inline constexpr int32_t kMouseY = 21;
inline constexpr int32_t kCount = 22;
static_assert(kCount == ReservedNames::kDisplayPropertyCount);
}  // namespace DisplayPropertyIndex

namespace display_properties {

// The matrix columns: (a, b) maps the x axis, (c, d) the y axis.
enum class MatrixColumn : uint8_t { kFirst, kSecond };

// A column of the matrix as 16.16 numbers, as legacy frames measure it:
// the matrix is converted in place to the form given (float in a version-8
// context), and float elements are taken times 65536, truncated.
IntPoint legacyColumn(Matrix2D& matrix, MatrixColumn column, MatrixForm form);

}  // namespace display_properties
