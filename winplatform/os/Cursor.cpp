// The pointer's shape.
#include "winplatform/os/Cursor.h"

#include "winplatform/os/WindowSystemState.h"

// Keeps the shape in the shared window system state, where cursorShape reads it back, and forwards
// it to the backend when there is one.
void setCursorShape(CursorShape shape) {
  windowSystem().cursor = shape;
  if (PlatformBackend* backend = platformBackend()) backend->setCursorShape(shape);
}

CursorShape cursorShape() { return windowSystem().cursor; }
