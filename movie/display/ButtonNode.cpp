// What buttons and the sprites that act as buttons answer about themselves.
#include "movie/display/DisplayNode.h"

// Placeholders until buttons land.
bool DisplayNode::booleanMember(ScriptValue, bool fallback) { return fallback; }
bool DisplayNode::tracksAsMenu() { return false; }
bool DisplayNode::isEnabledForInput() { return true; }
bool DisplayNode::actsAsButton() const { return false; }
void DisplayNode::interactiveStageBounds(IntRect* out, bool) const { *out = IntRect(); }
