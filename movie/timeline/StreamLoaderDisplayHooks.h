// StreamLoaderDisplayHooks: what a load asks of the player's display and of
// the desktop shell when the root movie starts or when a loaded movie is
// shown inside a text field, and what a timeline asks once it ran a frame's
// actions.
#pragma once

#include <cstdint>

class MovieInstance;

// A player sets its hooks in its run state
// (PlayerRunState::setLoadDisplayHooks); without them these steps do
// nothing.
class LoadDisplayHooks {
 public:
  // The root movie that starts has a single frame: a quality setting that
  // is automatic becomes high (2); a fixed one stays.
  virtual void selectHighQualityIfAutomatic() = 0;
  // The root movie starts: the pointer position is taken again from the
  // system cursor.
  virtual void refreshPointerPosition() = 0;
  // A loaded movie whose frame header is read: when its display node sits
  // in an editable text field's inline object, the field is given the
  // movie's frame size in pixels; for any other node nothing happens.
  virtual void sizeInlineObject(MovieInstance& movie, int32_t widthPixels, int32_t heightPixels) = 0;
  // The root movie starts: the frame timer starts at its frame interval,
  // the stage is laid out for it and the actions its first frame queued run.
  virtual void startFrameClock(MovieInstance& root) = 0;
  virtual void layOutStage() = 0;
  virtual void runStartActions() = 0;
  // The stage changed outside a frame (a timeline ran a frame's actions on
  // request): the host is asked to paint it soon.
  virtual void askForRedraw() = 0;

 protected:
  ~LoadDisplayHooks() = default;
};
