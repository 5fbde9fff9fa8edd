// DisplayedTextField: a bound text field shown by a display node, which the bindings' redraw invalidates.
#pragma once

#include "text/EditableTextBindings.h"

class DisplayNode;

// The text layer's bindings ask a field to be drawn again; a field on the
// display list answers by invalidating the node that shows it.
class DisplayedTextField : public BoundTextField {
 public:
  // The node that shows the field, or null.
  virtual DisplayNode* boundNode() const = 0;
  void redrawNode() final;
};
