// The active fill list's toggles: a fill going in or out at a crossing, painting first when that changes what is seen.
#pragma once

#include "render/FillNode.h"
#include "render/Rasterizer.h"

namespace raster_toggles {

// A fill that hides everything below it wherever it is in: opaque, not
// masked and outside any layer.
inline bool isPlainOpaque(const FillNode& fill) {
  return fill.blendMode == 0 && fill.maskChain == nullptr && fill.layerStack == nullptr;
}

inline int32_t signOf(int32_t v) { return (v > 0) - (v < 0); }

}  // namespace raster_toggles

// The toggles are inline: the crossing handlers and the scanline loop are
// their only callers, and they run for every edge of every sub-row.

// Takes a fill out of the active list; the painting up to the crossing is
// the caller's.
inline void Rasterizer::unlinkActiveFill(FillNode& fill, bool callerSetsState) {
  if (!callerSetsState) fill.inState = 0;
  FillNode* const previous = fill.activePrev;
  FillNode* const next = fill.activeNext;
  // A fill that was never linked here (its state came from elsewhere) has
  // no links to undo. Whether a fill is first or last along the list is as
  // likely as not, so the links are chosen without branching.
  // Both are tested at once, as one branch that is never taken: the
  // compiler would otherwise branch on the first, which is not predictable.
  uintptr_t linked = reinterpret_cast<uintptr_t>(previous) | (activeFillsHead == &fill ? 1u : 0u);
  asm("" : "+r"(linked));
  if (linked == 0) return;
  FillNode** const previousLink = previous != nullptr ? &previous->activeNext : &activeFillsHead;
  FillNode** const nextLink = next != nullptr ? &next->activePrev : &activeFillsTail;
  *previousLink = next;
  *nextLink = previous;
  fill.activeNext = fill.activePrev = nullptr;
  if (raster_toggles::isPlainOpaque(fill)) --plainOpaqueActive;
  // An empty list is known whatever changed before it: the gaps between
  // shapes along a row do not lose what follows them.
  if (activeFillsHead == nullptr) {
    knownStack = fillStacks.emptyList();
    pendingToggle = nullptr;
  } else {
    noteToggle(fill);
  }
}

// Links a fill into the active list after `after` (null: first); the
// painting up to the crossing is the caller's.
inline void Rasterizer::linkActiveFill(FillNode& fill, FillNode* after, bool callerSetsState) {
  FillNode** const afterLink = after != nullptr ? &after->activeNext : &activeFillsHead;
  FillNode* const next = *afterLink;
  fill.activePrev = after;
  fill.activeNext = next;
  *(next != nullptr ? &next->activePrev : &activeFillsTail) = &fill;
  *afterLink = &fill;
  if (!callerSetsState) fill.inState = 1;
  if (raster_toggles::isPlainOpaque(fill)) ++plainOpaqueActive;
  noteToggle(fill);
}

// The place of a fill going in: after the last fill whose key is not below
// its own, found from the tail, which is mostly that fill or a step from it.
inline FillNode* Rasterizer::activeFillBefore(const FillNode& fill) const {
  FillNode* after = activeFillsTail;
  while (after != nullptr && after->depthKey < fill.depthKey) after = after->activePrev;
  return after;
}

inline void Rasterizer::removeActiveFill(FillNode& fill, int32_t x) {
  if (plainOpaqueActive == 0) {
    paintTo(x);
  } else {
    for (const FillNode* above = activeFillsHead;; above = above->activeNext) {
      if (above == nullptr || above == &fill) {
        paintTo(x);
        break;
      }
      if (raster_toggles::isPlainOpaque(*above)) break;
    }
  }
  unlinkActiveFill(fill);
}

inline void Rasterizer::insertActiveFill(FillNode& fill, int32_t x) {
  FillNode* after = nullptr;
  bool paintNeeded = true;
  if (plainOpaqueActive == 0) {
    // Nothing hides the fill, so it is painted up to x wherever it goes.
    after = activeFillBefore(fill);
  } else if (activeFillsTail != nullptr && activeFillsTail->depthKey >= fill.depthKey) {
    after = activeFillsTail;
    paintNeeded = plainOpaqueActive == 0;
  } else {
    for (FillNode* above = activeFillsHead; above != nullptr && above->depthKey >= fill.depthKey;
         above = above->activeNext) {
      if (raster_toggles::isPlainOpaque(*above)) paintNeeded = false;
      after = above;
    }
  }
  if (paintNeeded) paintTo(x);
  linkActiveFill(fill, after);
}

// A fill going in (`in`) or out at x. While no fill hides what is below it,
// either way paints up to x first, and that is done before the choice: the
// choice depends on the fill's state, which is as likely one way as the
// other along a row, and only the linking is then left to it.
[[gnu::always_inline]] inline void Rasterizer::toggleActiveFill(FillNode& fill, int32_t x, bool in,
                                                            bool callerSetsState) {
  if (plainOpaqueActive == 0) {
    paintTo(x);
    if (in)
      linkActiveFill(fill, activeFillBefore(fill), callerSetsState);
    else
      unlinkActiveFill(fill, callerSetsState);
  } else {
    toggleBelowOpaque(fill, x, in);
  }
}

inline void Rasterizer::toggleFill(FillNode* fill, int32_t x) {
  if (fill == nullptr) return;
  toggleActiveFill(*fill, x, fill->inState == 0);
}
