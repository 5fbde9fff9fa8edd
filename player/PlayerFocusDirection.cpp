// Player: moving the keyboard focus with the arrow keys to the nearest
// focusable node in a direction.
#include "movie/display/DisplayNode.h"
#include "player/Player.h"
#include "player/PlayerFocusGuard.h"

namespace {

enum Direction : int32_t { kUp = 0, kDown = 1, kRight = 2, kLeft = 3 };
constexpr int32_t kDirections = 4;

// Whether the candidate's range across the direction meets F's: x for up
// and down, y for right and left.
bool overlapsAcross(int32_t direction, const IntRect& from, const IntRect& r) {
  if (direction == kUp || direction == kDown) return from.xmax >= r.xmin && r.xmax >= from.xmin;
  return from.ymax >= r.ymin && r.ymax >= from.ymin;
}

bool whollyBelow(const IntRect& from, const IntRect& r) { return from.ymax < r.ymin; }

// True when the new candidate a replaces the best so far, b, for the
// direction from the rectangle from.
bool replacesCandidate(int32_t direction, const IntRect& from, const Player::FocusRecord& a,
                       const Player::FocusRecord& b) {
  if (a.node == nullptr) return false;
  if (b.node == nullptr) return true;
  const bool aOverlaps = overlapsAcross(direction, from, a.bounds);
  const bool bOverlaps = overlapsAcross(direction, from, b.bounds);
  if (aOverlaps != bOverlaps) return aOverlaps;
  if (!aOverlaps && direction == kDown) {
    const bool aBelow = whollyBelow(from, a.bounds);
    const bool bBelow = whollyBelow(from, b.bounds);
    if (aBelow != bBelow) return bBelow;
  }
  return IntRect::gapLength(from, a.bounds) < IntRect::gapLength(from, b.bounds);
}

}  // namespace

void Player::moveFocusInDirection(int32_t direction) {
  KeyFocusState& keys = m_keys;
  FocusRecord from = keys.focusRecord;
  // Without a focus the search starts from an empty rectangle at the origin.
  const IntRect origin = from.node != nullptr ? from.bounds : IntRect{0, 0, 0, 0};
  // The release runs the button's actions, which may remove the node.
  FocusGuard held(*this, from.node);
  releaseKeyboardButton(ReleaseRedraw::kNotAsked);
  from.node = held.node();
  for (FocusRecord& candidate : keys.directionCandidates) candidate = FocusRecord();
  bool explicitOrder = false;
  const int32_t count = collectStageFocusables(&explicitOrder);
  for (int32_t i = 0; i < count; ++i) {
    DisplayNode* node = keys.focusables[i];
    if (node == nullptr || node == from.node) continue;
    FocusRecord candidate{node, IntRect()};
    node->interactiveStageBounds(&candidate.bounds, false);
    const IntRect& r = candidate.bounds;
    const bool lies[kDirections] = {r.ymax < origin.ymax, r.ymax > origin.ymax, r.xmax > origin.xmax,
                                    r.xmin < origin.xmin};
    for (int32_t d = 0; d < kDirections; ++d) {
      if (lies[d] && replacesCandidate(d, origin, candidate, keys.directionCandidates[d])) {
        keys.directionCandidates[d] = candidate;
      }
    }
  }
  const FocusRecord chosen = direction >= 0 && direction < kDirections ? keys.directionCandidates[direction]
                                                                       : FocusRecord();
  if (chosen.node != nullptr) {
    keys.focusRecord = chosen;
    setFocusTarget(chosen.node);
  } else if (from.node != nullptr) {
    keys.focusRecord = from;
    setFocusTarget(from.node);
  }
}
