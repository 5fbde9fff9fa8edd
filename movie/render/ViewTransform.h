// ViewTransform: how the stage maps movie twips onto the rasterizer grid:
// scale modes, alignment, the anti-aliasing factor and the quality flags.
#pragma once

#include <cstdint>

#include "base/IntRect.h"
#include "base/Matrix2D.h"

// The scale-mode word of a player: the mode in its low four bits, the
// alignment flags above.
namespace ScaleWord {
inline constexpr uint32_t kModeMask = 0xF;
inline constexpr uint32_t kShowAll = 0;    //!< the whole frame, uniformly scaled, borders where the aspects differ
inline constexpr uint32_t kNoBorder = 1;   //!< the window filled, uniformly scaled, the frame cut where they differ
inline constexpr uint32_t kExactFit = 2;   //!< the frame stretched onto the window on each axis
inline constexpr uint32_t kNoScale = 3;    //!< one twip is a twentieth of a pixel
inline constexpr uint32_t kAlignLeft = 0x10;
inline constexpr uint32_t kAlignRight = 0x20;
inline constexpr uint32_t kAlignTop = 0x40;
inline constexpr uint32_t kAlignBottom = 0x80;
// Actual size keeps the scale mode and shows the window's size in twips.
inline constexpr uint32_t kActualSizeKeepsMode = 0x1000;
}  // namespace ScaleWord

// The finest anti-aliasing: quality 2, factor 4.
inline constexpr int32_t kMaxViewQuality = 2;

// What the view gives the rasterizer: the matrix from twips to the grid and
// the settings that go with it.
struct ViewSettings {
  Matrix2D matrix;               //!< twips to sub-pixels of the grid
  int32_t factor = 1;            //!< anti-aliasing factor: 1, 2 or 4
  uint8_t qualityFlags = 0;      //!< Rasterizer::kQuality* bits
  int32_t indexedMode = 1;       //!< the rasterizer's indexedMode on palette targets

  friend bool operator==(const ViewSettings&, const ViewSettings&) = default;
};

// What the view is laid out from.
struct ViewRequest {
  IntRect frameRect;             //!< twips; an empty rectangle counts as a point at the origin
  IntRect clientRect;            //!< window pixels; empty or degenerate: the frame's size in pixels
  int32_t quality = 0;           //!< clamped to 0..kMaxViewQuality
  uint32_t scaleWord = 0;
  MatrixForm form = MatrixForm::kFixed;  //!< float scales in a version-8 context
  bool noSmoothing = false;
  bool bestQuality = false;
};

// 1 << quality, the quality clamped to 0..kMaxViewQuality (the rasterizer
// draws at factors 1, 2 and 4 only).
int32_t viewFactorOfQuality(int32_t quality);
// Bitmap smoothing above factor 1 unless turned off; area averaging with
// the best quality.
uint8_t viewQualityFlags(int32_t factor, bool noSmoothing, bool bestQuality);
// Ordered dither at factor 1, error diffusion when the grid is finer.
int32_t viewIndexedMode(int32_t factor);

// The view that lays the frame out in the client rectangle.
ViewSettings computeViewTransform(const ViewRequest& request);

// The view that prints rect (in the node's own twips) onto pageRect (page
// pixels): uniformly scaled to fit, the rectangle's top-left corner at the
// page's origin. nodeToStage is the node's matrix followed by its
// ancestors' up to the stage root.
ViewSettings computeFitToPage(const Matrix2D& nodeToStage, const IntRect& rect, const IntRect& pageRect,
                              int32_t quality, MatrixForm form, bool noSmoothing, bool bestQuality);

// The view matrix divided by its factor: twips to window pixels.
Matrix2D viewToWindowMatrix(const ViewSettings& view);
