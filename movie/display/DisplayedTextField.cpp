// The redraw of a bound text field on the display list.
#include "movie/display/DisplayedTextField.h"

#include "movie/display/DisplayNode.h"

void DisplayedTextField::redrawNode() {
  if (DisplayNode* node = boundNode()) node->invalidate();
}
