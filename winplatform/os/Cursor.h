// The pointer's shape.
#pragma once

// kBlank shows no pointer (a movie that hides it).
enum class CursorShape { kArrow, kTextBeam, kHand, kGrab, kCross, kBlank };

// Sets the shape shown while the pointer is over this process's windows.
void setCursorShape(CursorShape shape);
CursorShape cursorShape();
