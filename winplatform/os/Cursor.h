// The pointer's shape.
#pragma once

enum class CursorShape { kArrow, kTextBeam, kHand, kGrab, kCross };

// Sets the shape shown while the pointer is over this process's windows.
void setCursorShape(CursorShape shape);
CursorShape cursorShape();
