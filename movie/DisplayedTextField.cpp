// The redraw of a bound text field on the display list.
#include "movie/DisplayedTextField.h"

#include "movie/DisplayNode.h"

void DisplayedTextField::redrawNode() {
  if (DisplayNode* node = boundNode()) node->invalidate();
}
