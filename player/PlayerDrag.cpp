// Player: dragging a clip with the pointer, within an optional rectangle.
#include "player/Player.h"

void Player::beginNodeDrag(MovieInstance* clip, int32_t lockCentre, int32_t constrained, int32_t left, int32_t top,
                           int32_t right, int32_t bottom) {
  (void)clip;
  (void)lockCentre;
  (void)constrained;
  (void)left;
  (void)top;
  (void)right;
  (void)bottom;
}

void Player::endNodeDrag() {}

void Player::updateDrag(const IntPoint& point) { (void)point; }

void Player::updateDropTarget() {}
