// The stage's button tracking: states shown, transitions run.
#include "movie/display/StageView.h"

// Placeholders until buttons land.
void StageView::setButtonState(DisplayNode&, uint32_t, bool) {}
void StageView::sendButtonEvent(DisplayNode&, int32_t) {}
bool StageView::trackButton(DisplayNode*, bool) { return false; }
uint32_t StageView::buttonTrackingState() const { return kButtonIdle; }
